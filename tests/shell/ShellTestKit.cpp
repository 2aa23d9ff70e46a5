#include "ShellTestKit.h"

#include <shellapi.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "MailTestSupport.h"
#include "RtlCodePage.h"
#include "VxVersion.h"

const CLSID HandlerClsid = {0x6B1E2A90, 0x4C3D, 0x4F7A, {0x9E, 0x21, 0x5D, 0x8C, 0x0B, 0x7F, 0x3A, 0x14}};

std::string WinPath(const std::string& Path) {
  std::string Result = Path;
  for (char& c : Result)
    if (c == '/') c = '\\';
  if (!Result.empty() && Result[0] == '\\') Result.insert(0, "Z:");
  return Result;
}

std::wstring Widen(const std::string& Text) { return AnsiToWideShown(Text); }

std::string Utf8(const std::wstring& Text) { return WideToUtf8Shown(Text); }

std::wstring FromUtf8(const std::string& Text) {
  std::wstring Wide;
  CodePageToWide(CP_UTF8, Text.data(), Text.size(), Wide);
  return Wide;
}

std::string NamesLeftOutMessage(const std::vector<std::string>& Names) {
  std::string Text = "These files were left out: their names hold characters that Vaultrix Files cannot receive.";
  for (const std::string& Name : Names) Text += "\r\n" + Name;
  return Text;
}

int RunAndWait(const std::string& CommandLine, DWORD TimeoutMs) {
  std::vector<char> Line(CommandLine.begin(), CommandLine.end());
  Line.push_back('\0');
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessA(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process))
    return -1;
  DWORD Code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(Process.hProcess, TimeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(Process.hProcess, &Code);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return static_cast<int>(Code);
}

// ---- folders ----------------------------------------------------------------------------

namespace {

// Removes a folder given with its trailing "\".
void RemoveTree(const std::wstring& Folder) { MailTest::RemoveTree(Folder.substr(0, Folder.size() - 1)); }

}  // namespace

TScratchFolder::TScratchFolder(const std::string& Name) {
  char Temp[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, Temp);
  Path_ = std::string(Temp) + Name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
  RemoveTree(Widen(Path_));
  CreateDirectoryA(Path_.c_str(), nullptr);
}

TScratchFolder::~TScratchFolder() { RemoveTree(Widen(Path_)); }

std::string TScratchFolder::MakeFile(const std::string& Name, size_t Size) const {
  const std::string Full = Path_ + Name;
  HANDLE File = CreateFileA(Full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (File != INVALID_HANDLE_VALUE) {
    std::string Data(Size, 'x');
    DWORD Done = 0;
    WriteFile(File, Data.data(), static_cast<DWORD>(Data.size()), &Done, nullptr);
    CloseHandle(File);
  }
  return Full;
}

std::wstring TScratchFolder::MakeFileW(const std::wstring& Name) const {
  const std::wstring Full = Widen(Path_) + Name;
  HANDLE File = CreateFileW(Full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
  return Full;
}

// ---- the installed DLL --------------------------------------------------------------------

TInstalledShell::TInstalledShell(const std::string& Folder, bool WithMainApplication) {
  DllPath_ = Folder + VX_SHELL_FILE_NAME;
  ProgramPath_ = Folder + "VxFiles.exe";
  CopyFileA(WinPath(VX_SHELL_DLL).c_str(), DllPath_.c_str(), FALSE);
  if (WithMainApplication) CopyFileA(WinPath(VX_FILES_EXE).c_str(), ProgramPath_.c_str(), FALSE);
  RegisterResult_ = RunAndWait("regsvr32 /s \"" + DllPath_ + "\"");
}

TInstalledShell::~TInstalledShell() {
  RunAndWait("regsvr32 /u /s \"" + DllPath_ + "\"");
  // COM keeps the DLL loaded until CoFreeUnusedLibraries; the copy stays until then.
  CoFreeUnusedLibraries();
}

HRESULT TInstalledShell::CanUnloadNow() const {
  HMODULE Module = GetModuleHandleA(DllPath_.c_str());
  if (!Module) return E_FAIL;
  using TCanUnload = HRESULT(STDAPICALLTYPE*)();
  auto Proc = reinterpret_cast<TCanUnload>(reinterpret_cast<void*>(GetProcAddress(Module, "DllCanUnloadNow")));
  return Proc ? Proc() : E_FAIL;
}

// ---- selections -----------------------------------------------------------------------------

std::vector<unsigned char> TDropData::BlockFor(const std::vector<std::wstring>& Names, bool Wide) {
  std::vector<unsigned char> Block(sizeof(DROPFILES));
  DROPFILES Header{};
  Header.pFiles = sizeof(DROPFILES);
  Header.fWide = Wide;
  std::memcpy(Block.data(), &Header, sizeof Header);
  auto Append = [&](const void* Data, size_t Size) {
    const unsigned char* p = static_cast<const unsigned char*>(Data);
    Block.insert(Block.end(), p, p + Size);
  };
  for (const std::wstring& Name : Names) {
    if (Wide) {
      Append(Name.c_str(), (Name.size() + 1) * sizeof(wchar_t));
    } else {
      const std::string Ansi = WideToAnsiShown(Name);
      Append(Ansi.c_str(), Ansi.size() + 1);
    }
  }
  const wchar_t End = 0;
  Append(&End, Wide ? sizeof End : 1);
  return Block;
}

TDropData* TDropData::FromNames(const std::vector<std::wstring>& Names, bool Wide) {
  return FromBlock(BlockFor(Names, Wide));
}

TDropData* TDropData::FromBlock(const std::vector<unsigned char>& Block) {
  TDropData* Data = new TDropData;
  Data->Block_ = Block;
  return Data;
}

TDropData* TDropData::Failing(HRESULT Result) {
  TDropData* Data = new TDropData;
  Data->Failure_ = Result;
  return Data;
}

STDMETHODIMP TDropData::QueryInterface(REFIID Iid, void** Result) {
  if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDataObject)) {
    AddRef();
    *Result = static_cast<IDataObject*>(this);
    return S_OK;
  }
  *Result = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TDropData::Release() {
  const ULONG Count = --Refs_;
  if (Count == 0) delete this;
  return Count;
}

STDMETHODIMP TDropData::GetData(FORMATETC* Format, STGMEDIUM* Medium) {
  LastFormat_ = *Format;
  if (Failure_ != S_OK) return Failure_;
  if (Format->cfFormat != CF_HDROP || !(Format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
  HGLOBAL Global = GlobalAlloc(GMEM_MOVEABLE, Block_.size());
  if (!Global) return E_OUTOFMEMORY;
  std::memcpy(GlobalLock(Global), Block_.data(), Block_.size());
  GlobalUnlock(Global);
  Medium->tymed = TYMED_HGLOBAL;
  Medium->hGlobal = Global;
  Medium->pUnkForRelease = nullptr;
  return S_OK;
}

// ---- handlers ----------------------------------------------------------------------------------

THandler::THandler() {
  Created = CoCreateInstance(HandlerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                             reinterpret_cast<void**>(&Init));
  if (SUCCEEDED(Created)) Created = Init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&Menu));
}

THandler::~THandler() {
  if (Menu) Menu->Release();
  if (Init) Init->Release();
}

HRESULT THandler::InitializeWith(const std::vector<std::wstring>& Names) {
  TDropData* Data = TDropData::FromNames(Names);
  const HRESULT hr = Initialize(Data);
  Data->Release();
  return hr;
}

HRESULT THandler::Invoke(int Offset) {
  CMINVOKECOMMANDINFO Info{};
  Info.cbSize = sizeof Info;
  Info.lpVerb = MAKEINTRESOURCEA(Offset);
  Info.nShow = SW_SHOWNORMAL;
  return Menu->InvokeCommand(&Info);
}

// ---- the stand-in's log --------------------------------------------------------------------------

namespace {

std::vector<TVxFilesRecord> ParseLog(const std::string& Text, bool& Complete) {
  std::vector<TVxFilesRecord> Records;
  std::istringstream In(Text);
  std::string Line;
  TVxFilesRecord* Current = nullptr;
  Complete = true;
  while (std::getline(In, Line)) {
    if (Line == "[record]") {
      Records.emplace_back();
      Current = &Records.back();
      Complete = false;
      continue;
    }
    if (Line == "[end]") {
      Current = nullptr;
      Complete = true;
      continue;
    }
    if (!Current) continue;
    const size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    const std::string Name = Line.substr(0, Eq), Value = Line.substr(Eq + 1);
    if (Name == "cmdline") Current->CmdLine = Value;
    else if (Name == "cwd") Current->Cwd = Value;
    else if (Name == "code") Current->Code = Value;
    else if (Name == "verb") Current->Verb = Value;
    else if (Name == "list") Current->List = Value;
    else if (Name == "listhex") Current->ListHex = Value;
    else if (Name == "path") Current->Paths.push_back(Value);
    else if (Name == "error") Current->Error = Value;
  }
  return Records;
}

}  // namespace

std::vector<TVxFilesRecord> ReadVxFilesLog(const std::string& Log, size_t Count, DWORD TimeoutMs) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  std::vector<TVxFilesRecord> Records;
  for (;;) {
    std::ifstream In(Log, std::ios::binary);
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    bool Complete = false;
    Records = ParseLog(Text, Complete);
    if ((Records.size() >= Count && Complete) || std::chrono::steady_clock::now() > Deadline) return Records;
    Sleep(50);
  }
}

// ---- message boxes ---------------------------------------------------------------------------------

TMessageBoxWatcher::TMessageBoxWatcher() : Thread_([this] { Run(); }) {}

TMessageBoxWatcher::~TMessageBoxWatcher() {
  Stop_ = true;
  Thread_.join();
}

std::vector<std::string> TMessageBoxWatcher::Texts() {
  std::lock_guard<std::mutex> Hold(Lock_);
  return Texts_;
}

namespace {

struct TFoundBox {
  HWND Box = nullptr;
};

BOOL CALLBACK FindOwnDialog(HWND Window, LPARAM Param) {
  DWORD Process = 0;
  GetWindowThreadProcessId(Window, &Process);
  char Class[64] = {};
  GetClassNameA(Window, Class, sizeof Class);
  if (Process == GetCurrentProcessId() && std::strcmp(Class, "#32770") == 0 && IsWindowVisible(Window)) {
    reinterpret_cast<TFoundBox*>(Param)->Box = Window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindStaticText(HWND Child, LPARAM Param) {
  char Class[64] = {};
  GetClassNameA(Child, Class, sizeof Class);
  // The icon of a box is a Static too, without text.
  if (std::strcmp(Class, "Static") == 0) {
    wchar_t Text[8192] = {};
    if (GetWindowTextW(Child, Text, 8192) > 0) {
      *reinterpret_cast<std::string*>(Param) = WideToUtf8Shown(Text);
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

void TMessageBoxWatcher::Run() {
  while (!Stop_) {
    TFoundBox Found;
    EnumWindows(FindOwnDialog, reinterpret_cast<LPARAM>(&Found));
    if (Found.Box) {
      std::string Text;
      EnumChildWindows(Found.Box, FindStaticText, reinterpret_cast<LPARAM>(&Text));
      {
        std::lock_guard<std::mutex> Hold(Lock_);
        Texts_.push_back(Text);
      }
      PostMessageA(Found.Box, WM_COMMAND, IDOK, 0);
      // Until it is gone, so that it is read once.
      for (int i = 0; i < 100 && IsWindow(Found.Box) && IsWindowVisible(Found.Box); ++i) Sleep(20);
    }
    Sleep(30);
  }
}

// ---- settings ---------------------------------------------------------------------------------------

namespace ProductSettings {

// Values, not the key: a handler may hold the key open, and a key deleted under it
// would swallow its writes.
void Clear() {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Key, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return;
  RegDeleteValueA(h, "RecentCmd1");
  RegDeleteValueA(h, "RecentCmd2");
  RegDeleteTreeA(h, "Options");
  RegCloseKey(h);
}

void SetInt(const char* Name, int32_t Value) {
  HKEY h = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
    return;
  DWORD Data = static_cast<DWORD>(Value);
  RegSetValueExA(h, Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Data), sizeof Data);
  RegCloseKey(h);
}

void SetString(const char* SubKey, const char* Name, const char* Value) {
  std::string Path = Key;
  if (SubKey && *SubKey) Path += std::string("\\") + SubKey;
  HKEY h = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(h, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value), static_cast<DWORD>(std::strlen(Value) + 1));
  RegCloseKey(h);
}

bool GetInt(const char* Name, int32_t& Value) {
  DWORD Data = 0, Size = sizeof Data, Type = 0;
  if (RegGetValueA(HKEY_CURRENT_USER, Key, Name, RRF_RT_ANY, &Type, &Data, &Size) != ERROR_SUCCESS ||
      Type != REG_DWORD || Size != 4)
    return false;
  Value = static_cast<int32_t>(Data);
  return true;
}

}  // namespace ProductSettings

std::vector<TMenuItem> MenuItems(HMENU Menu) {
  std::vector<TMenuItem> Items;
  const int Count = GetMenuItemCount(Menu);
  for (int i = 0; i < Count; ++i) {
    char Text[256] = {};
    MENUITEMINFOA Info{};
    Info.cbSize = sizeof Info;
    Info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    Info.dwTypeData = Text;
    Info.cch = sizeof Text;
    TMenuItem Item;
    if (GetMenuItemInfoA(Menu, static_cast<UINT>(i), TRUE, &Info)) {
      Item.Type = Info.fType;
      Item.State = Info.fState;
      Item.Id = Info.wID;
      Item.Sub = Info.hSubMenu;
      Item.Text = (Info.fType & MFT_SEPARATOR) ? "-" : Text;
    }
    Items.push_back(Item);
  }
  return Items;
}
