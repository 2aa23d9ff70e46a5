#include "ShellTestKit.h"

#include <shellapi.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "RegistryTree.h"
#include "RtlCodePage.h"
#include "VxVersion.h"

std::string NamesLeftOutMessage(const std::vector<std::string>& Names) {
  std::string Text = "These files were left out: their names hold characters that Vaultrix Files cannot receive.";
  for (const std::string& Name : Names) Text += "\r\n" + Name;
  return Text;
}

// ---- the installed DLL --------------------------------------------------------------------

TInstalledShell::TInstalledShell(const std::string& Folder, bool WithMainApplication, bool Register) {
  DllPath_ = Folder + VX_SHELL_FILE_NAME;
  ProgramPath_ = Folder + "VxFiles.exe";
  CopyFileA(WinPath(VX_SHELL_DLL).c_str(), DllPath_.c_str(), FALSE);
  if (WithMainApplication) CopyFileA(WinPath(VX_FILES_EXE).c_str(), ProgramPath_.c_str(), FALSE);
  if (Register) RegisterResult_ = RunAndWait("regsvr32 /s \"" + DllPath_ + "\"");
  Registered_ = Register;
}

TInstalledShell::~TInstalledShell() {
  if (Registered_) RunAndWait("regsvr32 /u /s \"" + DllPath_ + "\"");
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
  std::vector<TVxFilesRecord> Records;
  WaitUntil(
      [&] {
        std::ifstream In(Log, std::ios::binary);
        const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        bool Complete = false;
        Records = ParseLog(Text, Complete);
        return Records.size() >= Count && Complete;
      },
      TimeoutMs, 50);
  return Records;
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

std::vector<std::string> TMessageBoxWatcher::WaitForTexts(size_t Count, DWORD TimeoutMs) {
  WaitUntil([&] { return Texts().size() >= Count; }, TimeoutMs);
  return Texts();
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
      WaitUntil([&] { return !IsWindow(Found.Box) || !IsWindowVisible(Found.Box); }, 2000);
    }
    Sleep(30);
  }
}

// ---- settings ---------------------------------------------------------------------------------------

namespace ProductSettings {

// Values, not the key: a handler may hold the key open, and a key deleted under it
// would swallow its writes.
void Clear() {
  TRegKey h;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Key, 0, KEY_ALL_ACCESS, h.put()) != ERROR_SUCCESS) return;
  RegDeleteValueA(h.get(), "RecentCmd1");
  RegDeleteValueA(h.get(), "RecentCmd2");
  RegDeleteTreeA(h.get(), "Options");
}

void SetInt(const char* Name, int32_t Value) {
  TRegKey h;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, h.put(), nullptr) !=
      ERROR_SUCCESS)
    return;
  DWORD Data = static_cast<DWORD>(Value);
  RegSetValueExA(h.get(), Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Data), sizeof Data);
}

void SetString(const char* SubKey, const char* Name, const char* Value) {
  std::string Path = Key;
  if (SubKey && *SubKey) Path += std::string("\\") + SubKey;
  TRegKey h;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, h.put(), nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(h.get(), Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value),
                 static_cast<DWORD>(std::strlen(Value) + 1));
}

bool GetInt(const char* Name, int32_t& Value) {
  const TRegTree Tree = ReadRegTree(HKEY_CURRENT_USER, Key);
  const auto Values = Tree.find("");
  if (Values == Tree.end()) return false;
  const auto Found = Values->second.find(Name);
  const std::string Dword = std::to_string(REG_DWORD) + ":";
  if (Found == Values->second.end() || Found->second.size() != Dword.size() + 4 ||
      Found->second.compare(0, Dword.size(), Dword) != 0)
    return false;
  DWORD Data = 0;
  std::memcpy(&Data, Found->second.data() + Dword.size(), sizeof Data);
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
