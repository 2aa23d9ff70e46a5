/*
 * Drives a registered context-menu handler through one classic session: create it through COM,
 * hand it the selection, let it fill a popup menu, then read that menu back and optionally invoke
 * an item or a verb. RunClassic keeps the order, and THost does the reading and invoking. The walk
 * over the menu must come before an invocation, because it gathers the items that a caption is
 * looked up in and that decide which answer is expected. Unexpected answers are marked in the
 * output and remembered, so the session goes on where it can and the exit code still shows the
 * failure.
 */
#include "ClassicHost.h"

#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HResultNames.h"
#include "HostConsole.h"
#include "MenuPicture.h"
#include "MessageBoxCloser.h"
#include "RtlCodePage.h"
#include "ShellSelection.h"
#include "WinHandles.h"

namespace {

// A plain entry of the menu or of a popup inside it; separators and the popups themselves are not
// kept.
struct TItem {
  // Counted from 0 within the entry's own menu, so entries of different popups can share a value.
  int Position;
  UINT Id;
  int Offset;  // -1: not one of the handler's identifiers
  std::wstring Caption;
  // Also true for an entry that is disabled without being grayed.
  bool Grayed;
};

// The handler's menu read back item by item, and its commands invoked, checking each answer.
class THost {
public:
  // Keeps a reference to the options and a plain pointer to the menu, so both must outlive the
  // host.
  THost(const TOptions& o, IContextMenu* Menu) : O_(o), Menu_(Menu) {}

  bool Ok() const { return Ok_; }
  const std::vector<TItem>& Items() const { return Items_; }
  void Fail() { Ok_ = false; }

  // Walks the menu depth first and calls itself for each popup. Used is the number of identifiers
  // the handler reported; it stays the same at every depth because popups draw on the same block.
  void PrintMenu(HMENU Menu, int Depth, UINT Used) {
    const int Count = ::GetMenuItemCount(Menu);
    for (int Pos = 0; Pos < Count; ++Pos) {
      wchar_t Text[1024] = {};
      // Set up anew for each entry, since GetMenuItemInfo overwrites cch with the length of the
      // text it returned.
      MENUITEMINFOW mi{};
      mi.cbSize = sizeof mi;
      mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
      mi.dwTypeData = Text;
      mi.cch = static_cast<UINT>(sizeof Text / sizeof Text[0]);
      const std::string Indent(2 + Depth * 4, ' ');
      char PosText[16];
      std::snprintf(PosText, sizeof PosText, "%2d  ", Pos);
      // TRUE makes Pos a position; with FALSE it would be taken for an identifier.
      if (!::GetMenuItemInfoW(Menu, static_cast<UINT>(Pos), TRUE, &mi)) {
        Out(Indent + PosText + "(GetMenuItemInfo failed)\n");
        Fail();
        continue;
      }
      if (mi.fType & MFT_SEPARATOR) {
        Out(Indent + PosText + "---- separator\n");
        continue;
      }
      const std::string State = StateText(mi.fState);
      if (mi.hSubMenu) {
        Out(Indent + PosText + "popup  \"" + Utf8(Text) + "\"  " + State + "  (" +
            std::to_string(::GetMenuItemCount(mi.hSubMenu)) + " entries)\n");
        PrintMenu(mi.hSubMenu, Depth + 1, Used);
        continue;
      }
      // With First 100 and Used 3, identifiers 100 to 102 are the handler's and get offsets 0 to
      // 2, while 103 is outside. Subtracting avoids the overflow that First + Used could run into.
      const bool Ours = mi.wID >= O_.First && mi.wID - O_.First < Used;
      const int Offset = Ours ? static_cast<int>(mi.wID - O_.First) : -1;
      Out(Indent + PosText + "item   \"" + Utf8(Text) + "\"  id " + std::to_string(mi.wID) +
          (Ours ? "  offset " + std::to_string(Offset) : "  (outside the block the handler claimed)") + "  " + State +
          "\n");
      // Entries outside the block are recorded too, with offset -1, and do not count as a failure.
      Items_.push_back({Pos, mi.wID, Offset, Text, (mi.fState & (MFS_GRAYED | MFS_DISABLED)) != 0});
      if (Ours && !O_.Brief) PrintCommandStrings(static_cast<UINT>(Offset), Indent + "      ");
    }
  }

  // Verb is either a real string or an offset packed by MAKEINTRESOURCEA. The answer must equal
  // Expected exactly: S_FALSE where S_OK is expected is a failure.
  HRESULT Invoke(const char* Verb, const std::string& What, HRESULT Expected) {
    CMINVOKECOMMANDINFO ci{};
    ci.cbSize = sizeof ci;
    ci.lpVerb = Verb;
    ci.nShow = SW_SHOWNORMAL;
    const HRESULT hr = Menu_->InvokeCommand(&ci);
    const bool AsExpected = hr == Expected;
    Out("InvokeCommand(" + What + ") = " + Shown(hr) +
        (AsExpected ? "" : "   <-- expected " + Shown(Expected)) + "\n");
    if (!AsExpected) Fail();
    return hr;
  }

private:
  static std::string StateText(UINT State) {
    std::string Text;
    // Both MFS_ constants hold the two bits MF_GRAYED (1) and MF_DISABLED (2), so four values are
    // possible and 3, both bits set, takes the default branch.
    switch (State & (MFS_GRAYED | MFS_DISABLED)) {
      case 0: Text = "enabled"; break;
      case MF_GRAYED: Text = "grayed"; break;
      case MF_DISABLED: Text = "disabled"; break;
      default: Text = "grayed, disabled"; break;
    }
    if (State & MFS_CHECKED) Text += ", checked";
    if (State & MFS_DEFAULT) Text += ", default";
    return Text;
  }

  // One request into a buffer filled with a pattern, so that "left untouched" shows.
  HRESULT AnsiString(UINT Offset, UINT Type, std::string& Text, bool& Touched) {
    // One element more than the handler is told about; the loops below stop at Cch as well, so a
    // reply without a terminator cannot lead them past the buffer.
    std::vector<char> Buffer(O_.Cch + 1, '\x7F');
    const HRESULT hr = Menu_->GetCommandString(Offset, Type, nullptr, Buffer.data(), O_.Cch);
    Touched = false;
    for (UINT i = 0; i < O_.Cch; ++i) Touched = Touched || Buffer[i] != '\x7F';
    Text.clear();
    // For an untouched buffer this collects the pattern itself, so callers must look at Touched
    // before using Text.
    for (UINT i = 0; i < O_.Cch && Buffer[i]; ++i) Text += Buffer[i];
    return hr;
  }
  HRESULT WideString(UINT Offset, UINT Type, std::wstring& Text, bool& Touched) {
    std::vector<wchar_t> Buffer(O_.Cch + 1, L'\x7F7F');
    // The interface declares the buffer as LPSTR for both kinds; Type tells the handler to write
    // wide characters, and the size counts characters, not bytes.
    const HRESULT hr = Menu_->GetCommandString(Offset, Type, nullptr, reinterpret_cast<LPSTR>(Buffer.data()), O_.Cch);
    Touched = false;
    for (UINT i = 0; i < O_.Cch; ++i) Touched = Touched || Buffer[i] != L'\x7F7F';
    Text.clear();
    for (UINT i = 0; i < O_.Cch && Buffer[i]; ++i) Text += Buffer[i];
    return hr;
  }

  void PrintPair(UINT Offset, const char* Label, UINT TypeA, UINT TypeW, const std::string& Indent) {
    std::string A;
    std::wstring W;
    bool TouchedA = false, TouchedW = false;
    const HRESULT ha = AnsiString(Offset, TypeA, A, TouchedA);
    const HRESULT hw = WideString(Offset, TypeW, W, TouchedW);
    // Two untouched buffers do not count as agreement. The ANSI text is widened first so that like
    // is compared with like.
    const bool Agree = TouchedA && TouchedW && AnsiToWideShown(A) == W;
    Out(Indent + Label + " A " + (TouchedA ? "\"" + Utf8(AnsiToWideShown(A)) + "\"" : "(buffer untouched)") + " " + Shown(ha) +
        "\n" + Indent + std::string(std::char_traits<char>::length(Label), ' ') + " W " +
        (TouchedW ? "\"" + Utf8(W) + "\"" : "(buffer untouched)") + " " + Shown(hw) +
        (Agree ? "   (A and W agree)" : "   <-- A and W differ") + "\n");
    if (ha != S_OK || hw != S_OK || !Agree) Fail();
  }

  void PrintCommandStrings(UINT Offset, const std::string& Indent) {
    PrintPair(Offset, "verb", GCS_VERBA, GCS_VERBW, Indent);
    PrintPair(Offset, "help", GCS_HELPTEXTA, GCS_HELPTEXTW, Indent);
    // Validation asks only whether the offset exists, so no buffer is passed.
    const HRESULT va = Menu_->GetCommandString(Offset, GCS_VALIDATEA, nullptr, nullptr, 0);
    const HRESULT vw = Menu_->GetCommandString(Offset, GCS_VALIDATEW, nullptr, nullptr, 0);
    Out(Indent + "validate A " + Shown(va) + ", W " + Shown(vw) + "\n");
    if (va != S_OK || vw != S_OK) Fail();
  }

  const TOptions& O_;
  IContextMenu* Menu_;
  std::vector<TItem> Items_;
  // Goes from true to false and never back, so one failure decides the result.
  bool Ok_ = true;
};

}  // namespace

// COM must already be initialized on the calling thread. Returns 0 when all went as expected, 1
// for a COM failure or an unexpected answer, 2 when no enabled item has the caption, 3 when the
// class is not registered, 4 when the selection could not be made.
int RunClassic(const TOptions& o) {
  HRESULT hr = S_OK;

  TComPtr<IShellExtInit> Init;
  hr = ::CoCreateInstance(o.Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                          Init.put_void());
  Out("CoCreateInstance(" + Utf8(o.ClsidText) + ", CLSCTX_INPROC_SERVER, IID_IShellExtInit) = " + Shown(hr) + "\n");
  if (FAILED(hr)) {
    if (hr == REGDB_E_CLASSNOTREG) {
      Err("vxhost: the class " + Utf8(o.ClsidText) + " is not registered (regsvr32 VxShell.dll registers it)\n");
      return 3;
    }
    Err("vxhost: COM could not create the handler\n");
    return 1;
  }
  // The module that holds the object's code: which DLL COM loaded for this host's bitness.
  HMODULE Server = nullptr;
  // A COM object begins with the pointer to its method table, which lies in the module that
  // implements it. The reference count is left alone, so Server needs no FreeLibrary.
  if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           *reinterpret_cast<LPCWSTR*>(Init.get()), &Server)) {
    std::wstring Name(MAX_PATH, L'\0');
    DWORD Length = 0;
    // A result equal to the buffer size means the path was cut off, so the buffer doubles (260,
    // 520, ...) until the path fits.
    while ((Length = ::GetModuleFileNameW(Server, &Name[0], static_cast<DWORD>(Name.size()))) == Name.size())
      Name.resize(Name.size() * 2);
    Name.resize(Length);
    Out("handler served by " + Utf8(Name) + " (" + std::to_string(sizeof(void*) * 8) + "-bit host)\n");
  }
  TComPtr<IContextMenu> Menu;
  hr = Init->QueryInterface(IID_IContextMenu, Menu.put_void());
  Out("QueryInterface(IID_IContextMenu) = " + Shown(hr) + "\n");
  if (FAILED(hr)) return 1;

  TMessageCloser Closer(o.CloseMessages);
  bool Ok = true;
  if (o.Files.empty()) {
    Out("no files: Initialize not called (a handler that never got a selection)\n");
  } else {
    TComPtr<IDataObject> Data;
    std::wstring Error;
    hr = MakeSelectionDataObject(o.Files, Data.put(), Error);
    if (FAILED(hr)) {
      Err("vxhost: " + Utf8(Error) + "\n");
      return 4;
    }
    Out("selection (a shell data object from GetUIObjectOf):" + SelectionLines(o.Files) + "\n");
    hr = Init->Initialize(nullptr, Data.get(), nullptr);
    Out("Initialize(nullptr, data object, nullptr) = " + Shown(hr) + "\n");
    // Stricter than FAILED: S_FALSE spoils the result too, but the menu is still asked for.
    Ok = Ok && hr == S_OK;
  }

  TMenuHandle Popup(::CreatePopupMenu());
  hr = Menu->QueryContextMenu(Popup.get(), o.Index, o.First, o.Last, o.Flags);
  // On success the low 16 bits of the result carry the number of identifiers used, so 0x00000005
  // means 5. After a failure Used is 0 and no entry counts as the handler's.
  const UINT Used = SUCCEEDED(hr) ? HRESULT_CODE(hr) : 0;
  Out("QueryContextMenu(hmenu, " + std::to_string(o.Index) + ", " + std::to_string(o.First) + ", " +
      std::to_string(o.Last) + ", " + FlagsText(o.Flags) + ") = " + Hex(static_cast<unsigned long>(hr)) +
      (SUCCEEDED(hr) ? " (" + std::to_string(Used) + " identifiers used)" : " " + HResultText(hr)) + "\n");
  Ok = Ok && SUCCEEDED(hr);

  // Picture mode ends here, without a printed menu or an invocation; after an earlier failure the
  // menu is not shown at all.
  if (o.HasPicture) return Ok && ShowMenuOnScreen(Popup.get(), o.PictureDone) ? 0 : 1;

  THost Host(o, Menu.get());
  Out("menu (" + std::to_string(::GetMenuItemCount(Popup.get())) + " entries):\n");
  Host.PrintMenu(Popup.get(), 0, Used);
  Ok = Ok && Host.Ok();

  if (o.HasInvoke) {
    unsigned long Number = 0;
    int Offset = -1;
    std::string What;
    // Text that reads as a number is an offset, even if some caption looks the same; anything else
    // is searched for as a caption.
    if (ParseNumber(o.Invoke, Number)) {
      Offset = static_cast<int>(Number);
      What = "offset " + std::to_string(Offset);
    } else {
      bool GrayedOnly = false;
      for (const TItem& Item : Host.Items()) {
        if (Item.Offset < 0) continue;
        if (Item.Caption == o.Invoke ||
            ::lstrcmpiW(WithoutAmpersand(Item.Caption).c_str(), WithoutAmpersand(o.Invoke).c_str()) == 0) {
          if (Item.Grayed) {
            // The search goes on, because a later enabled item may have the same caption; the flag
            // only chooses the message when none does.
            GrayedOnly = true;
            continue;
          }
          Offset = Item.Offset;
          What = "offset " + std::to_string(Offset) + ", \"" + Utf8(Item.Caption) + "\"";
          break;
        }
      }
      if (Offset < 0) {
        Err("vxhost: " + std::string(GrayedOnly ? "the item is grayed: " : "no item has the caption ") + "\"" +
            Utf8(o.Invoke) + "\"\n");
        return 2;
      }
    }
    // A number may deliberately name an offset that is grayed or absent: the handler must then
    // refuse with E_FAIL, and only an enabled item must give S_OK.
    bool InMenu = false;
    for (const TItem& Item : Host.Items()) InMenu = InMenu || (Item.Offset == Offset && !Item.Grayed);
    Out("\n");
    Host.Invoke(MAKEINTRESOURCEA(Offset), What, InMenu ? S_OK : E_FAIL);
  }
  if (o.HasVerb) {
    Out("\n");
    // A verb passed by name is expected to be refused, so S_OK here counts as a failure.
    Host.Invoke(o.VerbAnsi.c_str(), "verb \"" + Utf8(o.Verb) + "\"", E_FAIL);
  }
  // Asked again because the invocations above may have failed since the menu was printed.
  Ok = Ok && Host.Ok();
  return Ok ? 0 : 1;
}
