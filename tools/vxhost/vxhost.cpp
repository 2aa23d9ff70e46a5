// vxhost: right-clicks files the way Explorer does, through the registered context-menu
// handler, and prints the menu it builds; optionally invokes one of its items. With
// --modern it shows the Windows 11 menu instead: the command tree of the DLL's command class.
//   vxhost [options] [FILE...]        (vxhost --help)
// Exit code: 0 every call answered as expected, 1 a call did not, 2 usage, 3 the class is
// not registered (or, --modern, the DLL or its class is not there), 4 the selection could
// not be made (a missing file).
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "WinHandles.h"
#include "RtlCodePage.h"
#include "ShellSelection.h"
#include "VxIdentity.h"

namespace {

const CLSID HandlerClsid = {0x6B1E2A90, 0x4C3D, 0x4F7A, {0x9E, 0x21, 0x5D, 0x8C, 0x0B, 0x7F, 0x3A, 0x14}};

const char Usage[] =
    "usage: vxhost [options] [FILE...]\n"
    "Creates the context-menu handler through COM, hands it FILE... (items of one folder) as\n"
    "Explorer does, prints the menu it builds with identifiers, states, verbs and help texts,\n"
    "and optionally invokes an item. Without files Initialize is not called.\n"
    "  --clsid {GUID}      handler class (default {6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14})\n"
    "  --first N           idCmdFirst (default 1)\n"
    "  --last N            idCmdLast (default 0x7FFF)\n"
    "  --flags F           uFlags: a number or names joined by '|' (normal, defaultonly,\n"
    "                      verbsonly, explore, noverbs, canrename, nodefault, extendedverbs)\n"
    "  --index N           indexMenu (default 0)\n"
    "  --cch N             buffer size for GetCommandString (default 260)\n"
    "  --invoke ITEM       InvokeCommand for an item offset (a number) or a caption, with or\n"
    "                      without its '&', in any case (expects S_OK for an offset of the\n"
    "                      menu, E_FAIL else)\n"
    "  --verb TEXT         InvokeCommand with a verb string (expects E_FAIL)\n"
    "  --close-messages    print and close the message boxes the handler shows\n"
    "  --brief             the menu without verbs and help texts (GetCommandString not called)\n"
    "  --picture FILE      show the menu on the screen (TrackPopupMenu in a shown window) and\n"
    "                      open its submenus with the keyboard as a user would; print the\n"
    "                      rectangle of the open menus as \"picture: WxH+X+Y\" and keep them\n"
    "                      open until FILE exists (at most 60 s), then close them\n"
    "Windows 11 menu:\n"
    "  --modern            take the command class straight from the DLL's DllGetClassObject,\n"
    "                      as a package's COM catalog does, hand it FILE... as a shell item\n"
    "                      array (any folders; none: a null array) and print its command tree\n"
    "                      with titles, tooltips, icons, flags and states; --invoke TITLE\n"
    "                      invokes the shown, enabled command of that title ('&' and case\n"
    "                      ignored); --brief leaves out tooltips, icons and canonical names\n"
    "                      (icons and canonical names are shown where a command has one)\n"
    "  --dll PATH          the DLL (default: the InprocServer32 path of the handler class)\n"
    "  --command-clsid {GUID}  the command class (default " VX_COMMAND_CLSID_TEXT ")\n";

// The console takes UTF-8 (main sets its output code page).
std::string Utf8(const std::wstring& Text) { return WideToUtf8Shown(Text); }

// The selected paths for the screen, one per line; a long selection shows its first three and
// its last.
std::string SelectionLines(const std::vector<std::wstring>& Files) {
  std::string Names;
  const size_t Count = Files.size();
  for (size_t i = 0; i < Count; ++i) {
    if (Count > 8 && i == 3) {
      Names += "\n  ... " + std::to_string(Count - 4) + " more ...";
      i = Count - 2;
      continue;
    }
    Names += "\n  " + Utf8(FullPathOf(Files[i]));
  }
  return Names;
}

void Out(const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), stdout);
  std::fflush(stdout);
}
void Err(const std::string& Text) {
  std::fflush(stdout);
  std::fwrite(Text.data(), 1, Text.size(), stderr);
  std::fflush(stderr);
}

std::string Hex(unsigned long Value, int Digits = 8) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%0*lX", Digits, Value);
  return Text;
}

struct THResultName {
  HRESULT Code;
  const char* Name;
};
constexpr THResultName HResultNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_PENDING, "E_PENDING"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)"},
};

std::string HResultText(HRESULT hr) {
  for (const THResultName& Row : HResultNames)
    if (Row.Code == hr) return Row.Name;
  return Hex(static_cast<unsigned long>(hr));
}
// "S_OK" or "0x80004005 E_FAIL": the number whenever it is not plain S_OK or S_FALSE.
std::string Shown(HRESULT hr) {
  if (hr == S_OK || hr == S_FALSE) return HResultText(hr);
  const std::string Name = HResultText(hr);
  const std::string Number = Hex(static_cast<unsigned long>(hr));
  return Name == Number ? Number : Number + " " + Name;
}

struct TFlagName {
  UINT Flag;
  const char* Name;
};
constexpr TFlagName MenuFlagNames[] = {
    {CMF_NORMAL, "normal"},       {CMF_DEFAULTONLY, "defaultonly"}, {CMF_VERBSONLY, "verbsonly"},
    {CMF_EXPLORE, "explore"},     {CMF_NOVERBS, "noverbs"},         {CMF_CANRENAME, "canrename"},
    {CMF_NODEFAULT, "nodefault"}, {CMF_EXTENDEDVERBS, "extendedverbs"},
};

std::string FlagsText(UINT Flags) {
  if (Flags == CMF_NORMAL) return "CMF_NORMAL";
  std::string Text;
  UINT Left = Flags;
  for (const TFlagName& Row : MenuFlagNames) {
    if (Row.Flag && (Flags & Row.Flag) == Row.Flag) {
      std::string Name = Row.Name;
      for (char& c : Name) c = static_cast<char>(c - 'a' + 'A');
      Text += (Text.empty() ? "CMF_" : "|CMF_") + Name;
      Left &= ~Row.Flag;
    }
  }
  if (Left) Text += (Text.empty() ? "" : "|") + Hex(Left, 1);
  return Text;
}

bool ParseNumber(const std::wstring& Text, unsigned long& Value) {
  if (Text.empty()) return false;
  wchar_t* End = nullptr;
  Value = std::wcstoul(Text.c_str(), &End, 0);
  return End && *End == L'\0';
}

bool ParseFlags(const std::wstring& Text, UINT& Flags) {
  unsigned long Number = 0;
  if (ParseNumber(Text, Number)) {
    Flags = static_cast<UINT>(Number);
    return true;
  }
  UINT Result = 0;
  size_t Start = 0;
  while (Start <= Text.size()) {
    size_t End = Text.find(L'|', Start);
    if (End == std::wstring::npos) End = Text.size();
    const std::string Name = Utf8(Text.substr(Start, End - Start));
    bool Known = false;
    for (const TFlagName& Row : MenuFlagNames)
      if (::lstrcmpiA(Name.c_str(), Row.Name) == 0) {
        Result |= Row.Flag;
        Known = true;
      }
    if (!Known) return false;
    Start = End + 1;
  }
  Flags = Result;
  return true;
}

struct TOptions {
  CLSID Clsid = HandlerClsid;
  std::wstring ClsidText = L"{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}";
  UINT First = 1;
  UINT Last = 0x7FFF;
  UINT Flags = CMF_NORMAL;
  UINT Index = 0;
  UINT Cch = 260;
  bool HasInvoke = false;
  std::wstring Invoke;
  bool HasVerb = false;
  std::wstring Verb;
  std::string VerbAnsi;  // what InvokeCommand gets: the exact ANSI form
  bool CloseMessages = false;
  bool Brief = false;
  bool HasPicture = false;
  std::wstring PictureDone;
  bool Modern = false;
  std::wstring Dll;
  CLSID CommandClsid = {};
  std::wstring CommandClsidText = L"" VX_COMMAND_CLSID_TEXT;
  std::vector<std::wstring> Files;
};

// 0 parsed, 1 help shown, 2 usage error (reported).
int ParseOptions(int argc, wchar_t** argv, TOptions& o) {
  ::CLSIDFromString(&o.CommandClsidText[0], &o.CommandClsid);
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    auto Value = [&](std::wstring& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    auto Number = [&](UINT& n) {
      std::wstring v;
      unsigned long x = 0;
      if (!Value(v) || !ParseNumber(v, x)) return false;
      n = static_cast<UINT>(x);
      return true;
    };
    std::wstring v;
    bool Ok = true;
    if (a == L"--help" || a == L"-h") {
      Out(Usage);
      return 1;
    } else if (a == L"--clsid") {
      Ok = Value(o.ClsidText) && SUCCEEDED(::CLSIDFromString(&o.ClsidText[0], &o.Clsid));
    } else if (a == L"--first") {
      Ok = Number(o.First);
    } else if (a == L"--last") {
      Ok = Number(o.Last);
    } else if (a == L"--index") {
      Ok = Number(o.Index);
    } else if (a == L"--cch") {
      Ok = Number(o.Cch);
    } else if (a == L"--flags") {
      Ok = Value(v) && ParseFlags(v, o.Flags);
    } else if (a == L"--invoke") {
      Ok = Value(o.Invoke);
      o.HasInvoke = true;
    } else if (a == L"--verb") {
      Ok = Value(o.Verb) && WideToAnsi(o.Verb, o.VerbAnsi);
      o.HasVerb = true;
    } else if (a == L"--close-messages") {
      o.CloseMessages = true;
    } else if (a == L"--brief") {
      o.Brief = true;
    } else if (a == L"--picture") {
      Ok = Value(o.PictureDone);
      o.HasPicture = true;
    } else if (a == L"--modern") {
      o.Modern = true;
    } else if (a == L"--dll") {
      Ok = Value(o.Dll) && !o.Dll.empty();
    } else if (a == L"--command-clsid") {
      Ok = Value(o.CommandClsidText) && SUCCEEDED(::CLSIDFromString(&o.CommandClsidText[0], &o.CommandClsid));
    } else if (a == L"--") {
      for (++i; i < argc; ++i) o.Files.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == L'-') {
      Err("vxhost: unknown option " + Utf8(a) + "\n" + Usage);
      return 2;
    } else {
      o.Files.push_back(a);
    }
    if (!Ok) {
      Err("vxhost: " + Utf8(a) + " needs a valid value\n" + Usage);
      return 2;
    }
  }
  return 0;
}

// Message boxes of this process, read and closed as a user would, so that a run without
// anyone at the screen does not wait for a click.
class TMessageCloser {
public:
  explicit TMessageCloser(bool Enabled) {
    if (Enabled) Thread_ = std::thread([this] { Run(); });
  }
  ~TMessageCloser() {
    Stop_ = true;
    if (Thread_.joinable()) Thread_.join();
  }
  TMessageCloser(const TMessageCloser&) = delete;
  TMessageCloser& operator=(const TMessageCloser&) = delete;

private:
  // Read through the wide calls: a message may name paths outside the ANSI code page.
  static BOOL CALLBACK OnWindow(HWND w, LPARAM) {
    DWORD Pid = 0;
    ::GetWindowThreadProcessId(w, &Pid);
    wchar_t Class[64] = {};
    ::GetClassNameW(w, Class, 64);
    if (Pid != ::GetCurrentProcessId() || std::wstring(Class) != L"#32770" || !::IsWindowVisible(w)) return TRUE;
    wchar_t Caption[256] = {};
    ::GetWindowTextW(w, Caption, 256);
    std::wstring Text;
    for (HWND c = ::FindWindowExW(w, nullptr, L"Static", nullptr); c; c = ::FindWindowExW(w, c, L"Static", nullptr)) {
      wchar_t Buffer[4096] = {};
      ::GetWindowTextW(c, Buffer, 4096);
      if (Buffer[0]) Text = Buffer;
    }
    std::wstring Flat;
    for (wchar_t ch : Text) Flat += ch == L'\r' ? std::wstring() : ch == L'\n' ? std::wstring(L"\n               ") : std::wstring(1, ch);
    Out("  message box \"" + Utf8(Caption) + "\":\n               " + Utf8(Flat) + "\n  (closed by vxhost)\n");
    ::PostMessageA(w, WM_COMMAND, IDOK, 0);
    return TRUE;
  }
  void Run() {
    while (!Stop_) {
      ::EnumWindows(OnWindow, 0);
      ::Sleep(200);
    }
  }
  std::atomic<bool> Stop_{false};
  std::thread Thread_;
};

struct TItem {
  int Position;
  UINT Id;
  int Offset;  // -1: not one of the handler's identifiers
  std::wstring Caption;
  bool Grayed;
};

class THost {
public:
  THost(const TOptions& o, IContextMenu* Menu) : O_(o), Menu_(Menu) {}

  bool Ok() const { return Ok_; }
  const std::vector<TItem>& Items() const { return Items_; }
  void Fail() { Ok_ = false; }

  void PrintMenu(HMENU Menu, int Depth, UINT Used) {
    const int Count = ::GetMenuItemCount(Menu);
    for (int Pos = 0; Pos < Count; ++Pos) {
      wchar_t Text[1024] = {};
      MENUITEMINFOW mi{};
      mi.cbSize = sizeof mi;
      mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
      mi.dwTypeData = Text;
      mi.cch = static_cast<UINT>(sizeof Text / sizeof Text[0]);
      const std::string Indent(2 + Depth * 4, ' ');
      char PosText[16];
      std::snprintf(PosText, sizeof PosText, "%2d  ", Pos);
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
      const bool Ours = mi.wID >= O_.First && mi.wID - O_.First < Used;
      const int Offset = Ours ? static_cast<int>(mi.wID - O_.First) : -1;
      Out(Indent + PosText + "item   \"" + Utf8(Text) + "\"  id " + std::to_string(mi.wID) +
          (Ours ? "  offset " + std::to_string(Offset) : "  (outside the block the handler claimed)") + "  " + State +
          "\n");
      Items_.push_back({Pos, mi.wID, Offset, Text, (mi.fState & (MFS_GRAYED | MFS_DISABLED)) != 0});
      if (Ours && !O_.Brief) PrintCommandStrings(static_cast<UINT>(Offset), Indent + "      ");
    }
  }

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
    std::vector<char> Buffer(O_.Cch + 1, '\x7F');
    const HRESULT hr = Menu_->GetCommandString(Offset, Type, nullptr, Buffer.data(), O_.Cch);
    Touched = false;
    for (UINT i = 0; i < O_.Cch; ++i) Touched = Touched || Buffer[i] != '\x7F';
    Text.clear();
    for (UINT i = 0; i < O_.Cch && Buffer[i]; ++i) Text += Buffer[i];
    return hr;
  }
  HRESULT WideString(UINT Offset, UINT Type, std::wstring& Text, bool& Touched) {
    std::vector<wchar_t> Buffer(O_.Cch + 1, L'\x7F7F');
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
    const HRESULT va = Menu_->GetCommandString(Offset, GCS_VALIDATEA, nullptr, nullptr, 0);
    const HRESULT vw = Menu_->GetCommandString(Offset, GCS_VALIDATEW, nullptr, nullptr, 0);
    Out(Indent + "validate A " + Shown(va) + ", W " + Shown(vw) + "\n");
    if (va != S_OK || vw != S_OK) Fail();
  }

  const TOptions& O_;
  IContextMenu* Menu_;
  std::vector<TItem> Items_;
  bool Ok_ = true;
};

// ---- the menu on the screen --------------------------------------------------------------

// The rectangle around the open menus of this process, with a margin, inside the screen.
BOOL CALLBACK AddMenuWindow(HWND w, LPARAM Param) {
  DWORD Pid = 0;
  ::GetWindowThreadProcessId(w, &Pid);
  char Class[16] = {};
  ::GetClassNameA(w, Class, sizeof Class);
  RECT r;
  if (Pid == ::GetCurrentProcessId() && std::string(Class) == "#32768" && ::IsWindowVisible(w) &&
      ::GetWindowRect(w, &r)) {
    RECT& All = *reinterpret_cast<RECT*>(Param);
    if (All.right <= All.left) All = r;
    else ::UnionRect(&All, &All, &r);
  }
  return TRUE;
}

void PressKey(BYTE Key) {
  ::keybd_event(Key, 0, 0, 0);
  ::keybd_event(Key, 0, KEYEVENTF_KEYUP, 0);
  ::Sleep(250);
}

// Opens the product submenu and its "&Compress" submenu as a user would, reports where the
// menus are, waits for the capture and closes them.
void OpenSubmenus(HWND Host, std::wstring DoneFile) {
  ::Sleep(500);
  PressKey(VK_DOWN);   // the product entry
  PressKey(VK_RIGHT);  // its submenu
  PressKey('C');       // "&Compress"
  ::Sleep(500);
  RECT All{};
  ::EnumWindows(AddMenuWindow, reinterpret_cast<LPARAM>(&All));
  const int Margin = 12;
  All.left = std::max(0L, All.left - Margin);
  All.top = std::max(0L, All.top - Margin);
  All.right = std::min(static_cast<LONG>(::GetSystemMetrics(SM_CXSCREEN)), All.right + Margin);
  All.bottom = std::min(static_cast<LONG>(::GetSystemMetrics(SM_CYSCREEN)), All.bottom + Margin);
  Out("picture: " + std::to_string(All.right - All.left) + "x" + std::to_string(All.bottom - All.top) + "+" +
      std::to_string(All.left) + "+" + std::to_string(All.top) + "\n");
  for (int i = 0; i < 600 && ::GetFileAttributesW(DoneFile.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(100);
  ::PostMessageA(Host, WM_CANCELMODE, 0, 0);
}

// TrackPopupMenu needs a shown window in the foreground; a white one behind the menus
// gives the picture a plain background.
bool ShowMenuOnScreen(HMENU Menu, const std::wstring& DoneFile) {
  WNDCLASSW Class{};
  Class.lpfnWndProc = ::DefWindowProcW;
  Class.hInstance = ::GetModuleHandleW(nullptr);
  Class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  Class.lpszClassName = L"VxHostPicture";
  ::RegisterClassW(&Class);
  HWND Host = ::CreateWindowExW(0, Class.lpszClassName, L"vxhost", WS_POPUP, 0, 0, ::GetSystemMetrics(SM_CXSCREEN),
                                ::GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, Class.hInstance, nullptr);
  if (!Host) {
    Err("vxhost: cannot create the window for the menu\n");
    return false;
  }
  ::ShowWindow(Host, SW_SHOW);
  ::UpdateWindow(Host);
  ::SetForegroundWindow(Host);
  std::thread User(OpenSubmenus, Host, DoneFile);
  const UINT Chosen = static_cast<UINT>(
      ::TrackPopupMenu(Menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY, 24, 24, 0, Host, nullptr));
  User.join();
  ::DestroyWindow(Host);
  Out("the menu closed (TrackPopupMenu returned " + std::to_string(static_cast<int>(Chosen)) + "; nothing invoked)\n");
  return true;
}

std::wstring WithoutAmpersand(const std::wstring& Text) {
  std::wstring Result;
  for (wchar_t c : Text)
    if (c != L'&') Result += c;
  return Result;
}

int Run(const TOptions& o) {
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
  if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           *reinterpret_cast<LPCWSTR*>(Init.get()), &Server)) {
    std::wstring Name(MAX_PATH, L'\0');
    DWORD Length = 0;
    while ((Length = ::GetModuleFileNameW(Server, &Name[0], static_cast<DWORD>(Name.size()))) == Name.size())
      Name.resize(Name.size() * 2);
    Name.resize(Length);
    Out("handler served by " + Utf8(Name) + " (" + std::to_string(sizeof(void*) * 8) + "-bit host)\n");
  }
  TComPtr<IContextMenu> Menu;
  hr = Init.get()->QueryInterface(IID_IContextMenu, Menu.put_void());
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
    hr = Init.get()->Initialize(nullptr, Data.get(), nullptr);
    Out("Initialize(nullptr, data object, nullptr) = " + Shown(hr) + "\n");
    Ok = Ok && hr == S_OK;
  }

  TMenuHandle Popup(::CreatePopupMenu());
  hr = Menu.get()->QueryContextMenu(Popup.get(), o.Index, o.First, o.Last, o.Flags);
  const UINT Used = SUCCEEDED(hr) ? HRESULT_CODE(hr) : 0;
  Out("QueryContextMenu(hmenu, " + std::to_string(o.Index) + ", " + std::to_string(o.First) + ", " +
      std::to_string(o.Last) + ", " + FlagsText(o.Flags) + ") = " + Hex(static_cast<unsigned long>(hr)) +
      (SUCCEEDED(hr) ? " (" + std::to_string(Used) + " identifiers used)" : " " + HResultText(hr)) + "\n");
  Ok = Ok && SUCCEEDED(hr);

  if (o.HasPicture) return Ok && ShowMenuOnScreen(Popup.get(), o.PictureDone) ? 0 : 1;

  THost Host(o, Menu.get());
  Out("menu (" + std::to_string(::GetMenuItemCount(Popup.get())) + " entries):\n");
  Host.PrintMenu(Popup.get(), 0, Used);
  Ok = Ok && Host.Ok();

  if (o.HasInvoke) {
    unsigned long Number = 0;
    int Offset = -1;
    std::string What;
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
    bool InMenu = false;
    for (const TItem& Item : Host.Items()) InMenu = InMenu || (Item.Offset == Offset && !Item.Grayed);
    Out("\n");
    Host.Invoke(MAKEINTRESOURCEA(Offset), What, InMenu ? S_OK : E_FAIL);
  }
  if (o.HasVerb) {
    Out("\n");
    Host.Invoke(o.VerbAnsi.c_str(), "verb \"" + Utf8(o.Verb) + "\"", E_FAIL);
  }
  Ok = Ok && Host.Ok();
  return Ok ? 0 : 1;
}

// ---- the Windows 11 menu -------------------------------------------------------------------

// The library the handler class is registered with: the copy a package's DLL lies beside.
bool RegisteredLibrary(const std::wstring& ClsidText, std::wstring& Path) {
  const std::wstring Key = L"CLSID\\" + ClsidText + L"\\InprocServer32";
  DWORD Size = 0;
  if (::RegGetValueW(HKEY_CLASSES_ROOT, Key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &Size) != ERROR_SUCCESS)
    return false;
  std::wstring Value(Size / sizeof(wchar_t) + 1, L'\0');
  Size = static_cast<DWORD>(Value.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CLASSES_ROOT, Key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, &Value[0], &Size) != ERROR_SUCCESS)
    return false;
  Value.resize(::wcslen(Value.c_str()));
  Path = Value;
  return !Path.empty();
}

// A string the callee allocated with CoTaskMemAlloc, taken over and freed.
std::wstring TakeTaskString(LPWSTR Text) {
  std::wstring Result = Text ? Text : L"";
  ::CoTaskMemFree(Text);
  return Result;
}

constexpr TFlagName CommandFlagNames[] = {
    {ECF_HASSUBCOMMANDS, "ECF_HASSUBCOMMANDS"},   {ECF_HASSPLITBUTTON, "ECF_HASSPLITBUTTON"},
    {ECF_HIDELABEL, "ECF_HIDELABEL"},             {ECF_ISSEPARATOR, "ECF_ISSEPARATOR"},
    {ECF_HASLUASHIELD, "ECF_HASLUASHIELD"},       {ECF_SEPARATORBEFORE, "ECF_SEPARATORBEFORE"},
    {ECF_SEPARATORAFTER, "ECF_SEPARATORAFTER"},   {ECF_ISDROPDOWN, "ECF_ISDROPDOWN"},
    {ECF_TOGGLEABLE, "ECF_TOGGLEABLE"},           {ECF_AUTOMENUICONS, "ECF_AUTOMENUICONS"},
};
constexpr TFlagName CommandStateNames[] = {
    {ECS_DISABLED, "ECS_DISABLED"}, {ECS_HIDDEN, "ECS_HIDDEN"},   {ECS_CHECKBOX, "ECS_CHECKBOX"},
    {ECS_CHECKED, "ECS_CHECKED"},   {ECS_RADIOCHECK, "ECS_RADIOCHECK"},
};

template <size_t N>
std::string BitsText(DWORD Bits, const TFlagName (&Names)[N], const char* Zero) {
  if (Bits == 0) return Zero;
  std::string Text;
  DWORD Left = Bits;
  for (const TFlagName& Row : Names)
    if (Bits & Row.Flag) {
      Text += (Text.empty() ? "" : "|") + std::string(Row.Name);
      Left &= ~Row.Flag;
    }
  if (Left) Text += (Text.empty() ? "" : "|") + Hex(Left, 1);
  return Text;
}

// One command of the tree as a host sees it.
struct TCommandNode {
  TComPtr<IExplorerCommand> Command;
  HRESULT TitleResult = E_FAIL;
  std::wstring Title;
  EXPCMDFLAGS Flags = 0;
  EXPCMDSTATE State = ECS_ENABLED;
  std::vector<TCommandNode> Children;
};

class TCommandTree {
public:
  TCommandTree(const TOptions& o, IShellItemArray* Selection) : O_(o), Selection_(Selection) {}

  bool Ok() const { return Ok_; }

  // Reads a command and, when it is shown and has subcommands, its subcommands, as a menu
  // that opens them would; prints what it read.
  void Read(TCommandNode& Node, int Depth, const std::string& Position) {
    IExplorerCommand* c = Node.Command.get();
    const std::string Indent(2 + Depth * 4, ' ');
    const std::string Detail = Indent + "      ";
    const HRESULT hf = c->GetFlags(&Node.Flags);
    if (FAILED(hf)) {
      Out(Indent + Position + "GetFlags = " + Shown(hf) + "   <-- a command without flags\n");
      Ok_ = false;
      return;
    }
    const std::string Flags = BitsText(Node.Flags, CommandFlagNames, "ECF_DEFAULT");
    if (Node.Flags & ECF_ISSEPARATOR) {
      Out(Indent + Position + "---- separator  " + Flags + "\n");
      return;
    }
    LPWSTR Text = nullptr;
    Node.TitleResult = c->GetTitle(Selection_, &Text);
    Node.Title = TakeTaskString(Text);
    const std::string State = StateText(Node);
    const bool HasSub = (Node.Flags & ECF_HASSUBCOMMANDS) != 0;
    std::string Line = Indent + Position + (HasSub ? "popup    " : "command  ");
    Line += SUCCEEDED(Node.TitleResult) ? "\"" + Utf8(Node.Title) + "\"" : "(GetTitle = " + Shown(Node.TitleResult) + ")";
    Line += "  " + Flags + "  " + State;
    if (FAILED(Node.TitleResult)) Ok_ = false;

    if (HasSub && !(Node.State & ECS_HIDDEN)) ReadChildren(Node);
    if (HasSub && !(Node.State & ECS_HIDDEN)) Line += "  (" + std::to_string(Node.Children.size()) + " entries)";
    Out(Line + "\n");
    if (!O_.Brief) PrintTexts(c, Detail);
    if (Node.State & ECS_HIDDEN) {
      if (HasSub) Out(Detail + "(hidden: its subcommands are not asked for)\n");
      return;
    }
    for (size_t i = 0; i < Node.Children.size(); ++i) {
      char PosText[16];
      std::snprintf(PosText, sizeof PosText, "%2u  ", static_cast<unsigned>(i));
      Read(Node.Children[i], Depth + 1, PosText);
    }
  }

  // The shown, enabled command without subcommands titled Title ('&' and case ignored),
  // depth first; null when there is none. Hidden says whether a hidden or disabled one matched.
  const TCommandNode* Find(const TCommandNode& Node, const std::wstring& Title, bool& Hidden) const {
    const bool Matches = !(Node.Flags & (ECF_ISSEPARATOR | ECF_HASSUBCOMMANDS)) && SUCCEEDED(Node.TitleResult) &&
                         ::lstrcmpiW(WithoutAmpersand(Node.Title).c_str(), WithoutAmpersand(Title).c_str()) == 0;
    if (Matches && !(Node.State & (ECS_HIDDEN | ECS_DISABLED))) return &Node;
    Hidden = Hidden || Matches;
    for (const TCommandNode& Child : Node.Children)
      if (const TCommandNode* Found = Find(Child, Title, Hidden)) return Found;
    return nullptr;
  }

private:
  // Asked quickly first, as Explorer does while it builds the menu; slowly only when the
  // command says it needs the time.
  std::string StateText(TCommandNode& Node) {
    HRESULT hr = Node.Command.get()->GetState(Selection_, FALSE, &Node.State);
    std::string Text;
    if (hr == E_PENDING) {
      Text = "(quick: E_PENDING) ";
      hr = Node.Command.get()->GetState(Selection_, TRUE, &Node.State);
    }
    if (FAILED(hr)) {
      Ok_ = false;
      Node.State = ECS_HIDDEN;
      return Text + "GetState = " + Shown(hr) + "   <-- no state";
    }
    return Text + BitsText(Node.State, CommandStateNames, "ECS_ENABLED");
  }

  void ReadChildren(TCommandNode& Node) {
    TComPtr<IEnumExplorerCommand> Enum;
    const HRESULT hr = Node.Command.get()->EnumSubCommands(Enum.put());
    if (FAILED(hr) || !Enum.get()) {
      Out("    EnumSubCommands = " + Shown(hr) + "   <-- a command with ECF_HASSUBCOMMANDS gives no subcommands\n");
      Ok_ = false;
      return;
    }
    // More than any menu holds: an enumerator that never ends is a fault, not a long menu.
    for (int i = 0; i < 1000; ++i) {
      IExplorerCommand* Next = nullptr;
      ULONG Fetched = 0;
      const HRESULT hn = Enum.get()->Next(1, &Next, &Fetched);
      if (hn != S_OK || Fetched != 1 || !Next) {
        if (Next) Next->Release();
        if (FAILED(hn)) {
          Out("    IEnumExplorerCommand::Next = " + Shown(hn) + "\n");
          Ok_ = false;
        }
        return;
      }
      Node.Children.emplace_back();
      Node.Children.back().Command.reset(Next);
    }
    Out("    IEnumExplorerCommand::Next did not end after 1000 commands\n");
    Ok_ = false;
  }

  void PrintTexts(IExplorerCommand* c, const std::string& Indent) {
    LPWSTR Text = nullptr;
    HRESULT hr = c->GetToolTip(Selection_, &Text);
    std::wstring Value = TakeTaskString(Text);
    Out(Indent + "tooltip " + (SUCCEEDED(hr) ? "\"" + Utf8(Value) + "\"" : Shown(hr)) + "\n");
    if (FAILED(hr) && hr != E_NOTIMPL) Ok_ = false;
    // A command without an icon or canonical name says E_NOTIMPL: shown only when it has one.
    Text = nullptr;
    hr = c->GetIcon(Selection_, &Text);
    Value = TakeTaskString(Text);
    if (hr != E_NOTIMPL) Out(Indent + "icon    " + (SUCCEEDED(hr) ? "\"" + Utf8(Value) + "\"" : Shown(hr)) + "\n");
    if (FAILED(hr) && hr != E_NOTIMPL) Ok_ = false;
    GUID Name{};
    hr = c->GetCanonicalName(&Name);
    wchar_t GuidText[40] = {};
    if (SUCCEEDED(hr)) ::StringFromGUID2(Name, GuidText, 40);
    if (hr != E_NOTIMPL) Out(Indent + "name    " + (SUCCEEDED(hr) ? Utf8(GuidText) : Shown(hr)) + "\n");
    if (FAILED(hr) && hr != E_NOTIMPL) Ok_ = false;
  }

  const TOptions& O_;
  IShellItemArray* Selection_;
  bool Ok_ = true;
};

using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using TCanUnloadNow = HRESULT(STDAPICALLTYPE*)();

int RunModern(const TOptions& o) {
  HRESULT hr = S_OK;

  std::wstring Dll = o.Dll;
  if (Dll.empty() && !RegisteredLibrary(o.ClsidText, Dll)) {
    Err("vxhost: the class " + Utf8(o.ClsidText) +
        " is not registered (regsvr32 VxShell.dll registers it; --dll names the DLL instead)\n");
    return 3;
  }
  // Freed only when the DLL says it may be: a live object would run unloaded code.
  TModuleHandle Module(::LoadLibraryW(Dll.c_str()));
  if (!Module.get()) {
    const DWORD Code = ::GetLastError();
    Err("vxhost: LoadLibrary(" + Utf8(Dll) + ") failed (system error " + std::to_string(Code) + ")\n");
    return 3;
  }
  Out("Windows 11 menu: " + Utf8(Dll) + " loaded as a package's COM catalog would (" +
      std::to_string(sizeof(void*) * 8) + "-bit host)\n");
  auto GetClassObject =
      reinterpret_cast<TGetClassObject>(reinterpret_cast<void*>(::GetProcAddress(Module.get(), "DllGetClassObject")));
  auto CanUnloadNow =
      reinterpret_cast<TCanUnloadNow>(reinterpret_cast<void*>(::GetProcAddress(Module.get(), "DllCanUnloadNow")));
  if (!GetClassObject || !CanUnloadNow) {
    Err("vxhost: " + Utf8(Dll) + " exports no DllGetClassObject or DllCanUnloadNow\n");
    Module.release();
    return 3;
  }

  TMessageCloser Closer(o.CloseMessages);
  bool Ok = true;
  {
    TComPtr<IClassFactory> Factory;
    hr = GetClassObject(o.CommandClsid, IID_IClassFactory, Factory.put_void());
    Out("DllGetClassObject(" + Utf8(o.CommandClsidText) + ", IID_IClassFactory) = " + Shown(hr) + "\n");
    if (FAILED(hr)) {
      Err("vxhost: the DLL does not hand out the command class " + Utf8(o.CommandClsidText) + "\n");
      Module.release();
      return 3;
    }
    TCommandNode Root;
    hr = Factory.get()->CreateInstance(nullptr, IID_IExplorerCommand, Root.Command.put_void());
    Out("CreateInstance(nullptr, IID_IExplorerCommand) = " + Shown(hr) + "\n");
    if (FAILED(hr)) {
      Module.release();
      return 1;
    }
    Factory.reset();

    TComPtr<IShellItemArray> Selection;
    if (o.Files.empty()) {
      Out("no files: the commands are asked with a null item array\n");
    } else {
      std::wstring Error;
      hr = MakeSelectionItemArray(o.Files, Selection.put(), Error);
      if (FAILED(hr)) {
        Err("vxhost: " + Utf8(Error) + "\n");
        Root.Command.reset();
        if (CanUnloadNow() != S_OK) Module.release();
        return 4;
      }
      Out("selection (a shell item array from SHCreateShellItemArrayFromIDLists):" + SelectionLines(o.Files) + "\n");
    }

    TCommandTree Tree(o, Selection.get());
    Out("command tree:\n");
    Tree.Read(Root, 0, "root  ");
    Ok = Tree.Ok();

    if (o.HasInvoke) {
      bool Hidden = false;
      const TCommandNode* Chosen = (Root.State & ECS_HIDDEN) ? nullptr : Tree.Find(Root, o.Invoke, Hidden);
      if (!Chosen) {
        Err("vxhost: " +
            std::string((Root.State & ECS_HIDDEN) ? "the menu is hidden for this selection: "
                        : Hidden              ? "the command is hidden or disabled: "
                                              : "no command has the title ") +
            "\"" + Utf8(o.Invoke) + "\"\n");
        Root = TCommandNode();
        if (CanUnloadNow() != S_OK) Module.release();
        return 2;
      }
      hr = Chosen->Command.get()->Invoke(Selection.get(), nullptr);
      Out("\nInvoke(\"" + Utf8(Chosen->Title) + "\") = " + Shown(hr) + (hr == S_OK ? "" : "   <-- expected S_OK") + "\n");
      Ok = Ok && hr == S_OK;
    }
  }
  // Everything of the tree is released: the DLL must now agree to be unloaded.
  hr = CanUnloadNow();
  Out("\nDllCanUnloadNow() = " + Shown(hr) + " after the tree is released" + (hr == S_OK ? "" : "   <-- expected S_OK") +
      "\n");
  if (hr != S_OK) {
    Ok = false;
    Module.release();
  }
  return Ok ? 0 : 1;
}

}  // namespace

int main() {
  ::SetConsoleOutputCP(CP_UTF8);
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv) {
    Err("vxhost: cannot read the command line\n");
    return 2;
  }
  TOptions Options;
  const int Parsed = ParseOptions(argc, argv, Options);
  ::LocalFree(argv);
  if (Parsed == 1) return 0;
  if (Parsed != 0) return 2;
  if (Options.Modern && (Options.HasVerb || Options.HasPicture)) {
    Err("vxhost: --verb and --picture belong to the classic menu, not to --modern\n" + std::string(Usage));
    return 2;
  }
  const HRESULT hr = ::CoInitialize(nullptr);
  if (FAILED(hr)) {
    Err("vxhost: CoInitialize failed: " + Shown(hr) + "\n");
    return 1;
  }
  // Both modes release their COM objects before they return.
  struct TUninit {
    ~TUninit() { ::CoUninitialize(); }
  } Uninit;
  return Options.Modern ? RunModern(Options) : Run(Options);
}
