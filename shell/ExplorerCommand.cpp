#include "ExplorerCommand.h"

#include <shlwapi.h>

#include <cstring>
#include <new>
#include <string>

#include "MenuCmds.h"
#include "Registration.h"
#include "RtlCodePage.h"
#include "VxModule.h"

namespace {

// A copy of Text that the shell owns and frees with CoTaskMemFree.
HRESULT DuplicateShellText(const std::wstring& Text, LPWSTR* Result) {
  if (!Result) return E_POINTER;
  *Result = nullptr;
  const size_t Bytes = (Text.size() + 1) * sizeof(wchar_t);
  auto* Copy = static_cast<wchar_t*>(CoTaskMemAlloc(Bytes));
  if (!Copy) return E_OUTOFMEMORY;
  std::memcpy(Copy, Text.c_str(), Bytes);
  *Result = Copy;
  return S_OK;
}

// A caption as a title: the accelerator marks go, a doubled "&&" stays as one "&".
std::wstring TitleOf(const char* Caption) {
  std::string Title;
  for (const char* p = Caption; *p; ++p) {
    if (*p == '&') {
      if (p[1] != '&') continue;
      ++p;
    }
    Title += *p;
  }
  return AnsiToWideShown(Title);
}

TMenuLayout SubmenuLayout(TMenuItemKind Kind) {
  switch (Kind) {
    case mikMailMenu: return LayoutOf(MailLayout);
    case mikCompressMenu: return LayoutOf(CompressLayout);
    default: return LayoutOf(ProductLayout);
  }
}

// The rows as the tree shows them: a recent command as the command it repeats; the
// placeholders of missing ones are left out (a Windows 11 menu hides what cannot be
// chosen), and so is a separator that would then stand first.
std::vector<TExplorerCommand::TNodeRow> VisibleRows(TMenuLayout Layout, const int32_t (&Recent)[2]) {
  std::vector<TExplorerCommand::TNodeRow> Rows;
  for (size_t i = 0; i < Layout.Count; ++i) {
    TExplorerCommand::TNodeRow Node = {Layout.Rows[i], 0};
    if (Node.Row.Kind == mikRecent1 || Node.Row.Kind == mikRecent2) {
      Node.RecentSlot = Node.Row.Kind == mikRecent1 ? 1 : 2;
      const int32_t Offset = Recent[Node.RecentSlot - 1];
      if (!IsValidItem(Offset)) continue;
      Node.Row = {mikCommand, Offset};
    }
    if (Node.Row.Kind == mikSeparator && Rows.empty()) continue;
    Rows.push_back(Node);
  }
  return Rows;
}

// The file-system paths of the items; items without one (a printer, a search) are left out.
std::vector<std::wstring> SelectedPaths(IShellItemArray* Items) {
  std::vector<std::wstring> Paths;
  DWORD Count = 0;
  if (!Items || FAILED(Items->GetCount(&Count))) return Paths;
  for (DWORD i = 0; i < Count; ++i) {
    TComPtr<IShellItem> Item;
    if (FAILED(Items->GetItemAt(i, Item.put())) || !Item) continue;
    TCoTaskString Path;
    if (SUCCEEDED(Item->GetDisplayName(SIGDN_FILESYSPATH, Path.put())) && Path) Paths.emplace_back(Path.get());
  }
  return Paths;
}

// Whether the item at Index lies in the file system, from the attributes it already carries.
bool IsFileSystemItem(IShellItemArray* Items, DWORD Index) {
  TComPtr<IShellItem> Item;
  SFGAOF Attributes = 0;
  return SUCCEEDED(Items->GetItemAt(Index, Item.put())) && Item &&
         SUCCEEDED(Item->GetAttributes(SFGAO_FILESYSTEM, &Attributes)) && (Attributes & SFGAO_FILESYSTEM) != 0;
}

// Whether any item lies in the file system: S_OK with the answer, or E_PENDING when that
// needs more than the first item and it is not OK to be slow (a large selection can take
// a long time to ask item by item).
HRESULT HoldsFileSystemItem(IShellItemArray* Items, bool OkToBeSlow, bool& Holds) {
  Holds = false;
  DWORD Count = 0;
  if (!Items || FAILED(Items->GetCount(&Count)) || Count == 0) return S_OK;
  if (IsFileSystemItem(Items, 0)) {
    Holds = true;
    return S_OK;
  }
  if (Count == 1) return S_OK;
  if (!OkToBeSlow) return E_PENDING;
  for (DWORD i = 1; i < Count && !Holds; ++i) Holds = IsFileSystemItem(Items, i);
  return S_OK;
}

// A node's name: a fixed base with the node's kind, its recent slot and its command's code
// in the last bytes, so that it is the same in every build and no two nodes share one.
GUID CanonicalNameOf(uint8_t Kind, uint8_t RecentSlot, uint32_t Code) {
  GUID Name = {0x6b48adab, 0x487c, 0x42a2, {0x82, 0x54, Kind, RecentSlot, static_cast<uint8_t>(Code >> 24),
                                            static_cast<uint8_t>(Code >> 16), static_cast<uint8_t>(Code >> 8),
                                            static_cast<uint8_t>(Code)}};
  return Name;
}

const TInterfaceEntry<TExplorerCommand> CommandInterfaces[] = {
    {&IID_IUnknown, [](TExplorerCommand* o) -> IUnknown* { return o; }},
    {&IID_IExplorerCommand, [](TExplorerCommand* o) -> IUnknown* { return o; }},
};
const TInterfaceEntry<TEnumExplorerCommand> EnumInterfaces[] = {
    {&IID_IUnknown, [](TEnumExplorerCommand* o) -> IUnknown* { return o; }},
    {&IID_IEnumExplorerCommand, [](TEnumExplorerCommand* o) -> IUnknown* { return o; }},
};

}  // namespace

// ---- the command objects ------------------------------------------------------------------

IUnknown* TExplorerCommand::Create() { return new TExplorerCommand(nkRoot, {{mikCommand, 0}, 0}); }

TComObjectFactory& TExplorerCommand::Factory() {
  static TComObjectFactory Instance(CLSID_VxShellCommand, &TExplorerCommand::Create);
  return Instance;
}

STDMETHODIMP TExplorerCommand::QueryInterface(REFIID Iid, void** Result) {
  return QueryInterfaceFromTable(this, CommandInterfaces, Iid, Result);
}

STDMETHODIMP TExplorerCommand::GetTitle(IShellItemArray*, LPWSTR* Name) {
  return ComGuard([&]() -> HRESULT {
    if (Kind_ == nkRoot) return DuplicateShellText(AnsiToWideShown(ProductMenuCaption), Name);
    switch (Row_.Kind) {
      case mikCommand: return DuplicateShellText(TitleOf(ItemCaption(Row_.Offset)), Name);
      case mikMailMenu: return DuplicateShellText(TitleOf(MailMenuCaption), Name);
      case mikCompressMenu: return DuplicateShellText(TitleOf(CompressMenuCaption), Name);
      default: return DuplicateShellText(std::wstring(), Name);
    }
  });
}

STDMETHODIMP TExplorerCommand::GetIcon(IShellItemArray*, LPWSTR* Icon) {
  return ComGuard([&]() -> HRESULT {
    if (!Icon) return E_POINTER;
    *Icon = nullptr;
    if (Kind_ != nkRoot) return E_NOTIMPL;
    const std::wstring Path = VxModuleFileName();
    if (Path.empty()) return E_FAIL;
    return DuplicateShellText(Path + L",-" + std::to_wstring(IconProduct), Icon);
  });
}

STDMETHODIMP TExplorerCommand::GetToolTip(IShellItemArray*, LPWSTR* InfoTip) {
  return ComGuard([&]() -> HRESULT {
    if (!InfoTip) return E_POINTER;
    *InfoTip = nullptr;
    const char* Help = Kind_ == nkRow && Row_.Kind == mikCommand ? CmdHelpText(CmdOfItem(Row_.Offset)) : nullptr;
    if (!Help) return E_NOTIMPL;
    return DuplicateShellText(AnsiToWideShown(Help), InfoTip);
  });
}

STDMETHODIMP TExplorerCommand::GetCanonicalName(GUID* CommandName) {
  if (!CommandName) return E_POINTER;
  *CommandName = GUID_NULL;
  if (Kind_ == nkRoot) {
    *CommandName = CanonicalNameOf(0, 0, 0);
    return S_OK;
  }
  switch (Row_.Kind) {
    case mikCommand: *CommandName = CanonicalNameOf(1, RecentSlot_, static_cast<uint32_t>(CmdOfItem(Row_.Offset))); break;
    case mikMailMenu: *CommandName = CanonicalNameOf(2, 0, 0); break;
    case mikCompressMenu: *CommandName = CanonicalNameOf(3, 0, 0); break;
    default: return E_NOTIMPL;  // a separator is never chosen
  }
  return S_OK;
}

STDMETHODIMP TExplorerCommand::GetState(IShellItemArray* Items, BOOL OkToBeSlow, EXPCMDSTATE* State) {
  return ComGuard([&]() -> HRESULT {
    if (!State) return E_POINTER;
    *State = ECS_ENABLED;
    if (Kind_ != nkRoot) return S_OK;
    // Only the items' own attributes are asked: no disk is touched.
    bool Holds = false;
    const HRESULT hr = HoldsFileSystemItem(Items, OkToBeSlow != FALSE, Holds);
    if (hr != S_OK) return hr;
    if (!Holds) *State = ECS_HIDDEN;
    return S_OK;
  });
}

STDMETHODIMP TExplorerCommand::Invoke(IShellItemArray* Items, IBindCtx*) {
  return ComGuard([&]() -> HRESULT {
    if (Kind_ != nkRow || Row_.Kind != mikCommand) return E_NOTIMPL;
    Runner_.TakePaths(SelectedPaths(Items));
    return Runner_.Run(Row_.Offset);
  });
}

STDMETHODIMP TExplorerCommand::GetFlags(EXPCMDFLAGS* Flags) {
  if (!Flags) return E_POINTER;
  if (Kind_ == nkRoot || Row_.Kind == mikMailMenu || Row_.Kind == mikCompressMenu)
    *Flags = ECF_HASSUBCOMMANDS;
  else if (Row_.Kind == mikSeparator)
    *Flags = ECF_ISSEPARATOR;
  else
    *Flags = ECF_DEFAULT;
  return S_OK;
}

STDMETHODIMP TExplorerCommand::EnumSubCommands(IEnumExplorerCommand** Commands) {
  return ComGuard([&]() -> HRESULT {
    if (!Commands) return E_POINTER;
    *Commands = nullptr;
    if (Kind_ == nkRow && Row_.Kind != mikMailMenu && Row_.Kind != mikCompressMenu) return E_NOTIMPL;
    int32_t Recent[2] = {NoRecentCommand, NoRecentCommand};
    if (Kind_ == nkRoot) Recent_.Read(Recent);
    const TMenuLayout Layout = Kind_ == nkRoot ? LayoutOf(ProductLayout) : SubmenuLayout(Row_.Kind);
    return HandOutNewObject(new TEnumExplorerCommand(VisibleRows(Layout, Recent)), IID_IEnumExplorerCommand,
                            reinterpret_cast<void**>(Commands));
  });
}

// ---- the enumerator ------------------------------------------------------------------------

STDMETHODIMP TEnumExplorerCommand::QueryInterface(REFIID Iid, void** Result) {
  return QueryInterfaceFromTable(this, EnumInterfaces, Iid, Result);
}

STDMETHODIMP TEnumExplorerCommand::Next(ULONG Count, IExplorerCommand** Commands, ULONG* Fetched) {
  return ComGuard([&]() -> HRESULT {
    if (!Commands || (Count > 1 && !Fetched)) return E_POINTER;
    ULONG Done = 0;
    try {
      for (; Done < Count && Position_ < Rows_.size(); ++Done, ++Position_) {
        TExplorerCommand* Command = new TExplorerCommand(TExplorerCommand::nkRow, Rows_[Position_]);
        Command->AddRef();
        Commands[Done] = Command;
      }
    } catch (...) {
      for (ULONG i = 0; i < Done; ++i) Commands[i]->Release();
      throw;
    }
    if (Fetched) *Fetched = Done;
    return Done == Count ? S_OK : S_FALSE;
  });
}

STDMETHODIMP TEnumExplorerCommand::Skip(ULONG Count) {
  const size_t Left = Rows_.size() - Position_;
  Position_ += Count < Left ? Count : Left;
  return Count <= Left ? S_OK : S_FALSE;
}

STDMETHODIMP TEnumExplorerCommand::Reset() {
  Position_ = 0;
  return S_OK;
}

STDMETHODIMP TEnumExplorerCommand::Clone(IEnumExplorerCommand** Copy) {
  return ComGuard([&]() -> HRESULT {
    if (!Copy) return E_POINTER;
    *Copy = nullptr;
    TEnumExplorerCommand* Twin = new TEnumExplorerCommand(Rows_);
    Twin->Position_ = Position_;
    return HandOutNewObject(Twin, IID_IEnumExplorerCommand, reinterpret_cast<void**>(Copy));
  });
}
