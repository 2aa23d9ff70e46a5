// The Windows 11 menu: the handler's commands as a tree of IExplorerCommand objects, with
// the classic submenu's layout, captions and help texts, and the same command path.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "CommandRunner.h"
#include "ComServer.h"
#include "MenuLayout.h"
#include "RecentCommands.h"

class TExplorerCommand final : public TComObject<TExplorerCommand, IExplorerCommand> {
public:
  // The root "Process with Vaultrix Files" with no references (the factory's creation function).
  static IUnknown* Create();
  static TComObjectFactory& Factory();

  STDMETHODIMP QueryInterface(REFIID Iid, void** Result) override;

  STDMETHODIMP GetTitle(IShellItemArray* Items, LPWSTR* Name) override;
  STDMETHODIMP GetIcon(IShellItemArray* Items, LPWSTR* Icon) override;
  STDMETHODIMP GetToolTip(IShellItemArray* Items, LPWSTR* InfoTip) override;
  STDMETHODIMP GetCanonicalName(GUID* CommandName) override;
  STDMETHODIMP GetState(IShellItemArray* Items, BOOL OkToBeSlow, EXPCMDSTATE* State) override;
  STDMETHODIMP Invoke(IShellItemArray* Items, IBindCtx* BindContext) override;
  STDMETHODIMP GetFlags(EXPCMDFLAGS* Flags) override;
  STDMETHODIMP EnumSubCommands(IEnumExplorerCommand** Commands) override;

  // What a node of the tree is: the root, a row of a layout (command, separator, submenu).
  enum TNodeKind { nkRoot, nkRow };

  // A row as the tree shows it; RecentSlot is 1 or 2 for a recent command's row, else 0.
  struct TNodeRow {
    TMenuRow Row;
    uint8_t RecentSlot;
  };

private:
  TExplorerCommand(TNodeKind Kind, TNodeRow Row) noexcept : Kind_(Kind), Row_(Row.Row), RecentSlot_(Row.RecentSlot) {}
  ~TExplorerCommand() = default;
  friend class TComObject<TExplorerCommand, IExplorerCommand>;
  friend class TEnumExplorerCommand;

  TNodeKind Kind_;
  TMenuRow Row_;  // for nkRow; a recent row is resolved to its command when enumerated
  uint8_t RecentSlot_;
  // The root reads the recent commands, a command row runs: each opens the store on use.
  TProductSettings Settings_;
  TRecentCommands Recent_{Settings_};
  TCommandRunner Runner_{Settings_, Recent_};
};

// The subcommands of one node, in menu order.
class TEnumExplorerCommand final : public TComObject<TEnumExplorerCommand, IEnumExplorerCommand> {
public:
  explicit TEnumExplorerCommand(std::vector<TExplorerCommand::TNodeRow> Rows) : Rows_(std::move(Rows)) {}

  STDMETHODIMP QueryInterface(REFIID Iid, void** Result) override;

  STDMETHODIMP Next(ULONG Count, IExplorerCommand** Commands, ULONG* Fetched) override;
  STDMETHODIMP Skip(ULONG Count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumExplorerCommand** Copy) override;

private:
  friend class TComObject<TEnumExplorerCommand, IEnumExplorerCommand>;
  ~TEnumExplorerCommand() = default;

  std::vector<TExplorerCommand::TNodeRow> Rows_;
  size_t Position_ = 0;
};
