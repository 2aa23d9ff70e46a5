// TCtxMenu: the context-menu handler Explorer creates for each menu it builds. It takes
// the selection (IShellExtInit), adds the product submenu with help texts (IContextMenu)
// and carries out the chosen command.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ComServer.h"
#include "DropFiles.h"
#include "NwIni.h"

class TCtxMenu final : public TComObject<TCtxMenu, IShellExtInit, IContextMenu, ISupportErrorInfo> {
public:
  // A new handler with no references (the factory's creation function).
  static IUnknown* Create();
  static TComObjectFactory& Factory();

  // IUnknown (AddRef and Release: TComObject)
  STDMETHODIMP QueryInterface(REFIID Iid, void** Result) override;
  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID Iid) override;
  // IShellExtInit
  STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE Folder, IDataObject* Data, HKEY ProgIdKey) override;
  // IContextMenu
  STDMETHODIMP QueryContextMenu(HMENU Menu, UINT IndexMenu, UINT IdCmdFirst, UINT IdCmdLast, UINT Flags) override;
  STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* Info) override;
  STDMETHODIMP GetCommandString(UINT_PTR IdCmd, UINT Type, UINT* Reserved, CHAR* Name, UINT CchMax) override;

  // Opens the settings store on the product key, once.
  void OpenSettings();

  // The two recent commands as the menu shows them: item offsets, -1 where there is none.
  static void ReadRecentCommands(int32_t (&Recent)[2]);
  // The command path for a selection that comes as paths (the Windows 11 menu): a handler
  // of its own takes the names as Initialize does and carries out the item as InvokeCommand.
  static HRESULT RunOnSelection(const std::vector<std::wstring>& Names, int32_t Offset);

private:
  friend class TComObject<TCtxMenu, IShellExtInit, IContextMenu, ISupportErrorInfo>;
  TCtxMenu() = default;
  ~TCtxMenu();

  // True when the product key is the store's key; otherwise reads give their defaults and
  // writes are skipped, so no other key is ever touched.
  bool SettingsUsable() const;
  int32_t ReadRecentCmd(const char* Name);
  void RecentCommands(int32_t (&Recent)[2]);
  // Records Offset as the most recent command.
  void UpdateRecentCommands(int32_t Offset);
  // Tells the user which selected names could not be handed on; true when there were any.
  static bool ReportNamesLeftOut(const std::vector<std::wstring>& LeftOut);
  // Replaces the selection; nothing can fail.
  void TakeSelection(std::unique_ptr<TDropNames> Names) noexcept;
  // The chosen item offset, after InvokeCommand has read it.
  HRESULT RunItem(int32_t Offset);
  // Files: the paths for the main application; LeftOut: the selected names that cannot go.
  void RunMainApplication(int32_t Offset, const std::vector<std::string>& Files,
                          const std::vector<std::wstring>& LeftOut);
  // The plain send command: mails the files through the system's mailer.
  uint32_t SendSelectionByMail(const std::vector<std::string>& Files, const std::vector<std::wstring>& LeftOut);

  // The names as Initialize read them, checked only when a command is chosen; null until
  // a selection was taken.
  std::unique_ptr<TDropNames> Selection_;
  uint32_t FirstCmdId = 0;
  std::unique_ptr<TNwIniFile> Settings;
};
