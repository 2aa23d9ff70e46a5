// Small fixtures of the mail tests: files and folders of long paths, the registry value that
// says whether a mailer is registered, waits that keep a window thread answering.
#pragma once

#include <windows.h>

#include <tlhelp32.h>

#include <string>

#include "RtlCodePage.h"
#include "TestKit.h"
#include "WinHandles.h"

namespace MailTest {

// Long paths reach the file system only with this prefix.
inline std::wstring Extended(const std::string& Path) { return L"\\\\?\\" + Widen(Path); }

inline bool MakeFolder(const std::string& Path) { return CreateDirectoryW(Extended(Path).c_str(), nullptr) != FALSE; }

inline bool MakeFile(const std::string& Path) {
  TKernelHandle f(CreateFileW(Extended(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  return f && WriteFile(f.get(), "x", 1, &written, nullptr);
}

// Waits for Handle while answering this thread's window messages, as the window's thread
// must for another thread's EnableWindow to return.
inline bool WaitPumping(HANDLE Handle, DWORD TimeoutMs) {
  const DWORD end = GetTickCount() + TimeoutMs;
  for (;;) {
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<int>(end - now) > 0 ? end - now : 0;
    const DWORD r = MsgWaitForMultipleObjects(1, &Handle, FALSE, left, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
}

// Polls Condition for up to TimeoutMs while answering window messages.
template <typename TCondition>
bool PumpUntil(TCondition Condition, DWORD TimeoutMs) {
  return WaitUntil(
      [&] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        return Condition();
      },
      TimeoutMs, 10);
}

inline int ThreadCount() {
  TKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  return count;
}

inline std::string SystemMailerPath() {
  wchar_t dir[MAX_PATH + 1] = {};
  GetSystemDirectoryW(dir, MAX_PATH);
  return WideToAnsiShown(dir) + "\\MAPI32.DLL";
}

inline bool MailerLoaded() { return GetModuleHandleA(SystemMailerPath().c_str()) != nullptr; }

const char MessagingKey[] = "SOFTWARE\\Microsoft\\Windows Messaging Subsystem";

// Sets the value "MAPI" that says whether a mailer is registered, and puts back "1", as a
// fresh prefix has it, when it goes.
class TMapiRegistration {
public:
  TMapiRegistration() { RegCreateKeyExA(HKEY_LOCAL_MACHINE, MessagingKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, Key_.put(), nullptr); }
  ~TMapiRegistration() { Set(REG_SZ, "1", 2); }
  TMapiRegistration(const TMapiRegistration&) = delete;
  TMapiRegistration& operator=(const TMapiRegistration&) = delete;
  bool Set(DWORD Type, const void* Data, DWORD Size) {
    return RegSetValueExA(Key_.get(), "MAPI", 0, Type, static_cast<const BYTE*>(Data), Size) == ERROR_SUCCESS;
  }
  bool Remove() { return RegDeleteValueA(Key_.get(), "MAPI") == ERROR_SUCCESS; }

private:
  TRegKey Key_;
};

}  // namespace MailTest
