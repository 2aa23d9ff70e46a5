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

#include <string>

#include "ClassicHost.h"
#include "CommandTreeHost.h"
#include "HResultNames.h"
#include "HostConsole.h"
#include "HostOptions.h"
#include "WinHandles.h"

int main() {
  ::SetConsoleOutputCP(CP_UTF8);
  int argc = 0;
  const TLocalMem<wchar_t**> argv(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  if (!argv) {
    Err("vxhost: cannot read the command line\n");
    return 2;
  }
  TOptions Options;
  const int Parsed = ParseOptions(argc, argv.get(), Options);
  if (Parsed == 1) return 0;
  if (Parsed != 0) return 2;
  if (Options.Modern && (Options.HasVerb || Options.HasPicture)) {
    Err("vxhost: --verb and --picture belong to the classic menu, not to --modern\n" + std::string(HostUsage));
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
  return Options.Modern ? RunCommandTree(Options) : RunClassic(Options);
}
