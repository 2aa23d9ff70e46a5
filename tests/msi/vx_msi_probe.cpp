// What the installer tests read from Windows, exactly (reg.exe prints through the OEM code page):
//   vx_msi_probe dump [--32|--64] [--skip KEY]... KEY...
//                                        every key and value below KEY, one per line, UTF-8;
//                                        a skipped key is left out with all below it
//   vx_msi_probe message SECONDS          the text of the next message box, which it then closes
// Exit code 0 on success, 1 when the key or the message box is not there, 2 for bad usage.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "RtlCodePage.h"
#include "WinHandles.h"

namespace {

std::string Utf8(const std::wstring& Text) { return WideToUtf8Shown(Text); }

// Control characters would break the one-line form; the tests compare these lines.
std::string Shown(const std::wstring& Text) {
  std::string Out;
  for (wchar_t c : Text) {
    if (c < 0x20) {
      char Esc[8];
      std::snprintf(Esc, sizeof Esc, "\\x%02X", static_cast<unsigned>(c));
      Out += Esc;
    } else {
      Out += Utf8(std::wstring(1, c));
    }
  }
  return Out;
}

const char* TypeName(DWORD Type) {
  switch (Type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_DWORD: return "REG_DWORD";
    case REG_QWORD: return "REG_QWORD";
    case REG_BINARY: return "REG_BINARY";
    case REG_NONE: return "REG_NONE";
    default: return "REG_OTHER";
  }
}

std::string Data(DWORD Type, const std::vector<BYTE>& Bytes) {
  if (Type == REG_SZ || Type == REG_EXPAND_SZ || Type == REG_MULTI_SZ) {
    std::wstring Text(reinterpret_cast<const wchar_t*>(Bytes.data()), Bytes.size() / sizeof(wchar_t));
    // A REG_SZ stored without its terminator is not the same value as one with it.
    return Shown(Text) + (Bytes.size() % 2 ? " (odd size)" : "");
  }
  std::string Out;
  char Two[3];
  for (BYTE b : Bytes) {
    std::snprintf(Two, sizeof Two, "%02x", b);
    Out += Two;
  }
  return Out;
}

// Each key is opened below its parent's handle: walking the whole path from the root for each
// of tens of thousands of keys is most of a dump's time under Wine.
std::vector<std::string> Skipped;

bool IsSkipped(const std::string& Shown_) {
  for (const std::string& Key : Skipped)
    if (lstrcmpiA(Key.c_str(), Shown_.c_str()) == 0) return true;
  return false;
}

bool Dump(HKEY Parent, const std::wstring& Name, const std::string& Shown_, REGSAM View) {
  if (IsSkipped(Shown_)) return true;
  TRegKey Key;
  if (RegOpenKeyExW(Parent, Name.c_str(), 0, KEY_READ | View, Key.put()) != ERROR_SUCCESS) return false;
  std::printf("%s\n", Shown_.c_str());
  DWORD SubKeys = 0, MaxSubKey = 0, Values = 0, MaxName = 0, MaxData = 0;
  if (RegQueryInfoKeyW(Key.get(), nullptr, nullptr, nullptr, &SubKeys, &MaxSubKey, nullptr, &Values, &MaxName, &MaxData,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  for (DWORD i = 0; i < Values; ++i) {
    std::vector<wchar_t> Name(MaxName + 2);
    std::vector<BYTE> Bytes(MaxData + 2);
    DWORD NameLength = static_cast<DWORD>(Name.size()), Size = static_cast<DWORD>(Bytes.size()), Type = 0;
    if (RegEnumValueW(Key.get(), i, Name.data(), &NameLength, nullptr, &Type, Bytes.data(), &Size) != ERROR_SUCCESS)
      continue;
    Bytes.resize(Size);
    const std::wstring ValueName(Name.data(), NameLength);
    std::printf("%s\t%s\t%s\t%s\n", Shown_.c_str(), ValueName.empty() ? "@" : Shown(ValueName).c_str(), TypeName(Type),
                Data(Type, Bytes).c_str());
  }
  for (DWORD i = 0; i < SubKeys; ++i) {
    std::vector<wchar_t> Name(MaxSubKey + 2);
    DWORD Length = static_cast<DWORD>(Name.size());
    if (RegEnumKeyExW(Key.get(), i, Name.data(), &Length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    const std::wstring Sub(Name.data(), Length);
    Dump(Key.get(), Sub, Shown_ + "\\" + Shown(Sub), View);
  }
  return true;
}

int DumpCommand(int argc, wchar_t** argv) {
  REGSAM View = 0;
  int i = 2;
  if (i < argc && std::wcscmp(argv[i], L"--32") == 0) View = KEY_WOW64_32KEY, ++i;
  else if (i < argc && std::wcscmp(argv[i], L"--64") == 0) View = KEY_WOW64_64KEY, ++i;
  for (; i + 1 < argc && std::wcscmp(argv[i], L"--skip") == 0; i += 2) Skipped.push_back(Shown(argv[i + 1]));
  if (i == argc) return 2;
  int Status = 0;
  for (; i < argc; ++i) {
    const std::wstring Full = argv[i];
    const size_t Cut = Full.find(L'\\');
    const std::wstring RootName = Full.substr(0, Cut), Path = Cut == std::wstring::npos ? L"" : Full.substr(Cut + 1);
    HKEY Root = RootName == L"HKLM" ? HKEY_LOCAL_MACHINE : RootName == L"HKCU" ? HKEY_CURRENT_USER : nullptr;
    if (!Root) return 2;
    if (!Dump(Root, Path, Shown(Full), View)) Status = 1;
  }
  return Status;
}

struct TFound {
  HWND Dialog = nullptr;
};

BOOL CALLBACK FindDialog(HWND Window, LPARAM Param) {
  wchar_t Class[16] = {};
  GetClassNameW(Window, Class, 16);
  if (IsWindowVisible(Window) && std::wcscmp(Class, L"#32770") == 0) {
    reinterpret_cast<TFound*>(Param)->Dialog = Window;
    return FALSE;
  }
  return TRUE;
}

std::wstring WindowText(HWND Window) {
  std::wstring Text(static_cast<size_t>(GetWindowTextLengthW(Window)) + 1, L'\0');
  Text.resize(static_cast<size_t>(GetWindowTextW(Window, &Text[0], static_cast<int>(Text.size()))));
  return Text;
}

BOOL CALLBACK PrintStatic(HWND Child, LPARAM) {
  wchar_t Class[16] = {};
  GetClassNameW(Child, Class, 16);
  if (_wcsicmp(Class, L"Static") == 0) {
    const std::wstring Text = WindowText(Child);
    if (!Text.empty()) std::printf("text=%s\n", Shown(Text).c_str());
  }
  return TRUE;
}

int MessageCommand(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const ULONGLONG Deadline = GetTickCount64() + static_cast<ULONGLONG>(_wtoi(argv[2])) * 1000;
  TFound Found;
  while (!Found.Dialog) {
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&Found));
    if (Found.Dialog) break;
    if (GetTickCount64() > Deadline) return 1;
    Sleep(50);
  }
  std::printf("caption=%s\n", Shown(WindowText(Found.Dialog)).c_str());
  EnumChildWindows(Found.Dialog, PrintStatic, 0);
  std::fflush(stdout);
  PostMessageW(Found.Dialog, WM_COMMAND, IDOK, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // A dump is tens of thousands of lines: one write per line would be most of its time.
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  int Status = 2;
  if (argc >= 2 && std::wcscmp(argv[1], L"dump") == 0) Status = DumpCommand(argc, argv);
  if (argc >= 2 && std::wcscmp(argv[1], L"message") == 0) Status = MessageCommand(argc, argv);
  if (Status == 2) std::fprintf(stderr, "usage: vx_msi_probe dump [--32|--64] KEY... | message SECONDS\n");
  return Status;
}
