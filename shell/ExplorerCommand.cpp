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
std::vector<TMenuRow> VisibleRows(TMenuLayout Layout, const int32_t (&Recent)[2]) {
  std::vector<TMenuRow> Rows;
  for (size_t i = 0; i < Layout.Count; ++i) {
    TMenuRow Row = Layout.Rows[i];
    if (Row.Kind == mikRecent1 || Row.Kind == mikRecent2) {
      const int32_t Offset = Recent[Row.Kind == mikRecent1 ? 0 : 1];
      if (!IsValidItem(Offset)) continue;
      Row = {mikCommand, Offset};
    }
    if (Row.Kind == mikSeparator && Rows.empty()) continue;
    Rows.push_back(Row);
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

// Whether any item lies in the file system, from the attributes the items already carry.
bool HoldsFileSystemItem(IShellItemArray* Items) {
  DWORD Count = 0;
  if (!Items || FAILED(Items->GetCount(&Count)) || Count == 0) return false;
  SFGAOF Attributes = 0;
  return SUCCEEDED(Items->GetAttributes(SIATTRIBFLAGS_OR, SFGAO_FILESYSTEM, &Attributes)) &&
         (Attributes & SFGAO_FILESYSTEM) != 0;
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

IUnknown* TExplorerCommand::Create() { return new TExplorerCommand(nkRoot, {mikCommand, 0}); }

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
  return E_NOTIMPL;
}

STDMETHODIMP TExplorerCommand::GetState(IShellItemArray* Items, BOOL, EXPCMDSTATE* State) {
  return ComGuard([&]() -> HRESULT {
    if (!State) return E_POINTER;
    // Only the items' own attributes are asked: quick, and no disk is touched.
    *State = Kind_ == nkRoot && !HoldsFileSystemItem(Items) ? ECS_HIDDEN : ECS_ENABLED;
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
