/*
 * Puts a product submenu into Explorer's context menu and runs what is chosen from it. Initialize
 * copies the selected names out of the CF_HDROP block into the runner, and QueryContextMenu builds
 * the submenu from layout tables. A command row gets the identifier IdCmdFirst plus its item
 * offset; Explorer later passes back just the offset, so GetCommandString and InvokeCommand work
 * without the menu. The runner acts on the last selection it took, so Initialize has to succeed
 * before a command has names to work on.
 */
#include "CtxMenu.h"

#include <memory>

#include "DropFiles.h"
#include "MenuCmds.h"
#include "MenuLayout.h"
#include "Registration.h"
#include "RtlCodePage.h"
#include "VxModule.h"
#include "WinHandles.h"

namespace {

// ---- the classic menu -------------------------------------------------------------------

// What the rows need besides the layout: the first identifier Explorer granted, and the
// two recent commands.
struct TMenuIdsAndRecent {
  UINT IdCmdFirst;
  // Item offsets, not menu identifiers; NoRecentCommand marks an empty slot. Index 0 serves
  // mikRecent1, index 1 mikRecent2.
  int32_t Recent[2];
};

// Declared ahead because FillMenu and InsertSubmenu call each other.
bool FillMenu(HMENU Menu, TMenuLayout Layout, const TMenuIdsAndRecent& Context);

// Fills the popup before attaching it, so the parent never shows a partial submenu. On failure Sub
// destroys the popup together with any submenus already attached to it.
bool InsertSubmenu(HMENU Menu, UINT Position, const char* Caption, TMenuLayout Layout,
                   const TMenuIdsAndRecent& Context) {
  TMenuHandle Sub(CreatePopupMenu());
  if (!Sub || !FillMenu(Sub.get(), Layout, Context)) return false;
  if (!InsertMenuA(Menu, Position, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(Sub.get()), Caption))
    return false;
  Sub.release();  // the parent menu owns it now
  return true;
}

// Expects an empty menu, since a row's index is also its position. Stops at the first row that
// fails and leaves the earlier ones in place; the caller's handle then destroys the whole menu. A
// layout must not contain its own submenu row, or the recursion would not end.
bool FillMenu(HMENU Menu, TMenuLayout Layout, const TMenuIdsAndRecent& Context) {
  for (size_t i = 0; i < Layout.Count; ++i) {
    const UINT Position = static_cast<UINT>(i);
    const TMenuRow& Row = Layout.Rows[i];
    BOOL Ok = TRUE;
    switch (Row.Kind) {
      case mikCommand:
        // With IdCmdFirst 100, offset 5 becomes identifier 105, and Explorer reports 5 when it is
        // chosen.
        Ok = InsertMenuA(Menu, Position, MF_BYPOSITION | MF_STRING, Context.IdCmdFirst + Row.Offset,
                         ItemCaption(Row.Offset));
        break;
      case mikRecent1:
      case mikRecent2: {
        const int Which = Row.Kind == mikRecent1 ? 0 : 1;
        const int32_t Offset = Context.Recent[Which];
        // A filled slot reuses the identifier of the command's ordinary row, so both run the same
        // command. An empty slot becomes a grayed row that cannot be chosen.
        if (Offset == NoRecentCommand)
          Ok = InsertMenuA(Menu, Position, MF_BYPOSITION | MF_STRING | MF_GRAYED | MF_DISABLED,
                           Context.IdCmdFirst + PlaceholderOffset, RecentPlaceholder[Which]);
        else
          Ok = InsertMenuA(Menu, Position, MF_BYPOSITION | MF_STRING, Context.IdCmdFirst + Offset,
                           ItemCaption(Offset));
        break;
      }
      case mikSeparator: Ok = InsertMenuA(Menu, Position, MF_BYPOSITION | MF_SEPARATOR, 0, "-"); break;
      case mikMailMenu:
        Ok = InsertSubmenu(Menu, Position, MailMenuCaption, LayoutOf(MailLayout), Context);
        break;
      case mikCompressMenu:
        Ok = InsertSubmenu(Menu, Position, CompressMenuCaption, LayoutOf(CompressLayout), Context);
        break;
    }
    if (!Ok) return false;
  }
  return true;
}

// ---- texts for GetCommandString --------------------------------------------------------

void CopyAnsi(const char* Text, char* Buffer, UINT CchMax) {
  // CchMax includes the terminator: 8 leaves room for 7 characters. At 0 not even the terminator
  // fits, so the buffer stays untouched.
  if (CchMax == 0) return;
  lstrcpynA(Buffer, Text, static_cast<int>(CchMax));
}

// The texts are ANSI; their wide form is cut the same way, at CchMax - 1 characters.
void CopyWide(const char* Text, wchar_t* Buffer, UINT CchMax) {
  if (CchMax == 0) return;
  lstrcpynW(Buffer, AnsiToWideShown(Text).c_str(), static_cast<int>(CchMax));
}

}  // namespace

// ---- COM identity -----------------------------------------------------------------------

namespace {
// Read by both QueryInterface and InterfaceSupportsErrorInfo, so a new row changes both answers.
// IUnknown goes through IShellExtInit because the class has one IUnknown per interface base, and
// COM identity needs the same pointer every time.
const TInterfaceEntry<TCtxMenu> CtxMenuInterfaces[] = {
    {&IID_IUnknown, [](TCtxMenu* o) -> IUnknown* { return static_cast<IShellExtInit*>(o); }},
    {&IID_ISupportErrorInfo, [](TCtxMenu* o) -> IUnknown* { return static_cast<ISupportErrorInfo*>(o); }},
    {&IID_IShellExtInit, [](TCtxMenu* o) -> IUnknown* { return static_cast<IShellExtInit*>(o); }},
    {&IID_IContextMenu, [](TCtxMenu* o) -> IUnknown* { return static_cast<IContextMenu*>(o); }},
};
}  // namespace

IUnknown* TCtxMenu::Create() { return static_cast<IShellExtInit*>(new TCtxMenu); }

// Built on the first call and shared by all later ones. The factory keeps a reference to the class
// id, not a copy, so that constant must live as long as the factory.
TComObjectFactory& TCtxMenu::Factory() {
  static TComObjectFactory Instance(CLSID_VxShellCtxMenu, &TCtxMenu::Create);
  return Instance;
}

STDMETHODIMP TCtxMenu::QueryInterface(REFIID Iid, void** Result) {
  return QueryInterfaceFromTable(this, CtxMenuInterfaces, Iid, Result);
}

STDMETHODIMP TCtxMenu::InterfaceSupportsErrorInfo(REFIID Iid) {
  return InterfaceInTable(CtxMenuInterfaces, Iid) ? S_OK : S_FALSE;
}

// ---- IShellExtInit ----------------------------------------------------------------------

STDMETHODIMP TCtxMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* Data, HKEY) {
  return ComGuard([&]() -> HRESULT {
    Settings_.Open();
    if (!Data) return E_FAIL;
    // Declared before Medium and so destroyed after it: the medium is released while the data
    // object is still referenced.
    const TComPtr<IDataObject> Hold = TComPtr<IDataObject>::Share(Data);

    FORMATETC Format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    TStgMedium Medium;
    const HRESULT hr = Data->GetData(&Format, Medium.put());
    if (FAILED(hr)) return hr;
    // hGlobal is a union member, meaningful only when tymed says TYMED_HGLOBAL. Medium releases
    // whatever came, even when it is refused here.
    const HGLOBAL Block = Medium.get().tymed == TYMED_HGLOBAL ? Medium.get().hGlobal : nullptr;
    if (!Block) return E_INVALIDARG;

    // The names are kept as the block holds them: a right-click does no conversion and no
    // file-system work per name, which for thousands of names takes seconds.
    std::unique_ptr<TDropNames> Names(new TDropNames);
    {
      // The inner scope unlocks the block before Medium releases it.
      TGlobalLock Lock(Block);
      if (!Lock.get()) return E_INVALIDARG;
      if (!ReadDropFiles(Lock.get(), GlobalSize(Block), *Names)) return E_INVALIDARG;
    }
    // The old selection stays until the new one is complete.
    Runner_.TakeSelection(std::move(Names));
    return S_OK;
  });
}

// ---- IContextMenu: the menu ---------------------------------------------------------------

STDMETHODIMP TCtxMenu::QueryContextMenu(HMENU Menu, UINT IndexMenu, UINT IdCmdFirst, UINT IdCmdLast, UINT) {
  // Each early return is a success code with 0 identifiers used, so Explorer's menu carries on
  // without this entry. The range is counted in 64 bits: 100 to 109 gives 10, while 0 to UINT_MAX
  // would wrap to 0 in 32 bits.
  return ComGuard([&]() -> HRESULT {
    // Claiming identifiers beyond the granted block would lend ours to other handlers.
    if (IdCmdLast < IdCmdFirst || uint64_t(IdCmdLast) - IdCmdFirst + 1 < uint64_t(ItemCount))
      return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    Settings_.Open();
    TMenuIdsAndRecent Context{IdCmdFirst, {NoRecentCommand, NoRecentCommand}};
    Recent_.Read(Context.Recent);

    TMenuHandle Product(CreatePopupMenu());
    if (!Product || !FillMenu(Product.get(), LayoutOf(ProductLayout), Context))
      return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    if (!InsertMenuA(Menu, IndexMenu, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(Product.get()),
                     ProductMenuCaption))
      return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    Product.release();  // Explorer's menu owns it now
    // The product icon beside the entry; a menu without it is still whole.
    MENUITEMINFOA Icon{};
    Icon.cbSize = sizeof Icon;
    Icon.fMask = MIIM_BITMAP;
    Icon.hbmpItem = VxMenuBitmap();
    if (Icon.hbmpItem) SetMenuItemInfoA(Menu, IndexMenu, TRUE, &Icon);
    // The low word tells Explorer how many identifiers are taken, whichever rows are shown: if it
    // were 20 with IdCmdFirst 100, the next handler could start at 120.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, ItemCount);
  });
}

STDMETHODIMP TCtxMenu::GetCommandString(UINT_PTR IdCmd, UINT Type, UINT*, CHAR* Name, UINT CchMax) {
  return ComGuard([&]() -> HRESULT {
    // Too large a value becomes -1 instead of being cut: 0x100000005 would otherwise pass as
    // offset 5.
    const int32_t Offset = IdCmd <= UINT_PTR(INT32_MAX) ? static_cast<int32_t>(IdCmd) : -1;
    const bool Valid = IsValidItem(Offset);
    // Stays empty for an invalid item or a missing help text; the caller then gets an empty string
    // and S_OK.
    const char* Text = "";
    switch (Type) {
      case GCS_VALIDATEA:
      case GCS_VALIDATEW: return Valid ? S_OK : S_FALSE;
      case GCS_VERBA:
      case GCS_VERBW:
        if (Valid) Text = ItemVerb(Offset);
        break;
      case GCS_HELPTEXTA:
      case GCS_HELPTEXTW:
        if (Valid) {
          const char* Help = CmdHelpText(CmdOfItem(Offset));
          if (Help) Text = Help;
        }
        break;
      default: return E_INVALIDARG;
    }
    // Checked only here because the validate requests above need no buffer.
    if (CchMax > 0 && !Name) return E_POINTER;
    // The W request types carry this bit; for them Name really points to wide characters, and
    // CchMax counts those, not bytes.
    if (Type & GCS_UNICODE)
      CopyWide(Text, reinterpret_cast<wchar_t*>(Name), CchMax);
    else
      CopyAnsi(Text, Name, CchMax);
    return S_OK;
  });
}

// ---- IContextMenu: the command --------------------------------------------------------------

STDMETHODIMP TCtxMenu::InvokeCommand(CMINVOKECOMMANDINFO* Info) {
  return ComGuard([&]() -> HRESULT {
    Settings_.Open();
    if (!Info) return E_INVALIDARG;
    // A verb string rather than an item offset: a pointer with bits above the low word.
    if ((reinterpret_cast<UINT_PTR>(Info->lpVerb) >> 16) != 0) return E_FAIL;
    // The upper bits are known to be zero here, so LOWORD loses nothing: an lpVerb of 5 is offset
    // 5.
    return Runner_.Run(LOWORD(reinterpret_cast<UINT_PTR>(Info->lpVerb)));
  });
}
