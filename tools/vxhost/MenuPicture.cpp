#include "MenuPicture.h"

#include <algorithm>
#include <string>
#include <thread>

#include "HostConsole.h"
#include "WinHandles.h"

namespace {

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
  // In parentheses: windows.h without NOMINMAX makes min and max macros.
  All.left = (std::max)(LONG{0}, All.left - Margin);
  All.top = (std::max)(LONG{0}, All.top - Margin);
  All.right = (std::min)(static_cast<LONG>(::GetSystemMetrics(SM_CXSCREEN)), All.right + Margin);
  All.bottom = (std::min)(static_cast<LONG>(::GetSystemMetrics(SM_CYSCREEN)), All.bottom + Margin);
  Out("picture: " + std::to_string(All.right - All.left) + "x" + std::to_string(All.bottom - All.top) + "+" +
      std::to_string(All.left) + "+" + std::to_string(All.top) + "\n");
  for (int i = 0; i < 600 && ::GetFileAttributesW(DoneFile.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(100);
  ::PostMessageA(Host, WM_CANCELMODE, 0, 0);
}

}  // namespace

// TrackPopupMenu needs a shown window in the foreground; a white one behind the menus
// gives the picture a plain background.
bool ShowMenuOnScreen(HMENU Menu, const std::wstring& DoneFile) {
  WNDCLASSW Class{};
  Class.lpfnWndProc = ::DefWindowProcW;
  Class.hInstance = ::GetModuleHandleW(nullptr);
  Class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  Class.lpszClassName = L"VxHostPicture";
  ::RegisterClassW(&Class);
  const TWindowHandle Window(::CreateWindowExW(0, Class.lpszClassName, L"vxhost", WS_POPUP, 0, 0, ::GetSystemMetrics(SM_CXSCREEN),
                                ::GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, Class.hInstance, nullptr));
  const HWND Host = Window.get();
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
  Out("the menu closed (TrackPopupMenu returned " + std::to_string(static_cast<int>(Chosen)) + "; nothing invoked)\n");
  return true;
}
