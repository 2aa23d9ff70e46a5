// TCtxMenu: the context-menu handler Explorer creates for each menu it builds. It takes
// the selection (IShellExtInit), adds the product submenu with help texts (IContextMenu)
// and hands the chosen command to its runner.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "CommandRunner.h"
#include "ComServer.h"
#include "RecentCommands.h"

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

private:
  friend class TComObject<TCtxMenu, IShellExtInit, IContextMenu, ISupportErrorInfo>;
  TCtxMenu() = default;
  ~TCtxMenu() = default;

  // Each uses those declared before it, which therefore outlive it.
  TProductSettings Settings_;
  TRecentCommands Recent_{Settings_};
  TCommandRunner Runner_{Settings_, Recent_};
};
