/*
 * Polls the top-level windows from a thread of its own about every 200 ms; for a visible dialog of
 * this process it prints the caption and text, then posts IDOK. The thread starts only when
 * enabled, and the destructor sets the stop flag and joins, so it may wait for the current round.
 */
#include "MessageBoxCloser.h"

#include <string>

#include "HostConsole.h"

TMessageCloser::TMessageCloser(bool Enabled) {
  if (Enabled) Thread_ = std::thread([this] { Run(); });
}

TMessageCloser::~TMessageCloser() {
  Stop_ = true;
  if (Thread_.joinable()) Thread_.join();
}

// Read through the wide calls: a message may name paths outside the ANSI code page.
BOOL CALLBACK TMessageCloser::OnWindow(HWND w, LPARAM) {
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
    // The last Static with text wins; a message box's icon is a Static too.
    if (Buffer[0]) Text = Buffer;
  }
  std::wstring Flat;
  for (wchar_t ch : Text) Flat += ch == L'\r' ? std::wstring() : ch == L'\n' ? std::wstring(L"\n               ") : std::wstring(1, ch);
  Out("  message box \"" + Utf8(Caption) + "\":\n               " + Utf8(Flat) + "\n  (closed by vxhost)\n");
  ::PostMessageA(w, WM_COMMAND, IDOK, 0);
  return TRUE;
}

void TMessageCloser::Run() {
  while (!Stop_) {
    ::EnumWindows(OnWindow, 0);
    ::Sleep(200);
  }
}
