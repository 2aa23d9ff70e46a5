// Windows forms of the tools: version, message queue, debugger output, GUIDs, processes.
#include <objbase.h>
#include <windows.h>

#include <vector>

#include "NwTools.h"
#include "RtlCodePage.h"
#include "RtlFiles.h"
#include "WinHandles.h"

namespace {

bool IsAnsiLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

bool AnsiCodePageIsMultiByte() {
  CPINFO info{};
  return GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
}

}  // namespace

namespace NwToolsPlatform {

bool QueryIsWinNT() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;  // the 148-byte record
  static_assert(sizeof(OSVERSIONINFOA) == 148, "version record size");
  if (!GetVersionExA(&info)) return false;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

char QueryDecimalSeparator() {
  char buf[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) > 0 && buf[0]) return buf[0];
  return '.';
}

size_t PathLastCharStart(const std::string& Path) { return LastCharStart(Path, IsAnsiLeadByte); }

}  // namespace NwToolsPlatform

bool TNwMessagePump::ProcessMessage() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message != WM_QUIT) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

void DebugOutput(const std::string& Text) { OutputDebugStringA(Text.c_str()); }

std::string MakeTempFileName(const std::string& Directory) {
  std::string dir = Directory;
  if (dir.empty()) {
    // The name is for the ANSI file calls: a folder they cannot reach (untold, no exact
    // ANSI form, MAX_PATH or longer) leaves it in the current folder.
    std::string ansi;
    if (WideToAnsi(SystemTempFolder(), ansi) && !ansi.empty() && ansi.size() < MAX_PATH)
      dir = IncludeTrailingDelimiter(ansi);
  }

  GUID guid{};
  wchar_t wide[39] = {};
  CoCreateGuid(&guid);
  StringFromGUID2(guid, wide, 39);
  char ansi[80] = {};
  WideCharToMultiByte(CP_ACP, 0, wide, 39, ansi, sizeof ansi - 1, nullptr, nullptr);
  std::string text(ansi, sizeof ansi - 1);
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  text = text.substr(b, e - b);
  if (text.size() >= 2) text = text.substr(1, text.size() - 2);

  std::string name = dir + text;
  if (AnsiCodePageIsMultiByte()) {
    LowerCaseSingleByteLetters(name, IsAnsiLeadByte);
  } else if (!name.empty()) {
    CharLowerBuffA(&name[0], static_cast<DWORD>(name.size()));
  }
  return name;
}

TNwProcessHandle LaunchProgram(const std::string& Program, const std::string& Params,
                               const std::string& Directory) {
  std::wstring Wide;
  if (!AnsiToWide(Program, Wide)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return InvalidProcessHandle;
  }
  return LaunchProgram(Wide, Params, Directory);
}

TNwProcessHandle LaunchProgram(const std::wstring& Program, const std::string& Params,
                               const std::string& Directory) {
  std::wstring params, dir;
  if (!AnsiToWide(Params, params) || !AnsiToWide(Directory, dir)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return InvalidProcessHandle;
  }
  const bool quote = Program.find(L' ') != std::wstring::npos;
  // CreateProcessW may write into the command line, so it is a buffer of its own.
  std::wstring cmd = (quote ? L"\"" + Program + L"\"" : Program) + L" " + params;
  // An empty text as directory makes CreateProcess fail with ERROR_DIRECTORY; null keeps
  // the caller's folder.
  const wchar_t* currentDir = dir.empty() ? nullptr : dir.c_str();

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS,
                      nullptr, currentDir, &si, &pi))
    return InvalidProcessHandle;
  TKernelHandle thread(pi.hThread);
  return reinterpret_cast<TNwProcessHandle>(pi.hProcess);
}

void CloseProcessHandle(TNwProcessHandle Process) {
  if (Process != InvalidProcessHandle && Process != 0) CloseHandle(reinterpret_cast<HANDLE>(Process));
}

uint32_t LastSystemError() { return GetLastError(); }
