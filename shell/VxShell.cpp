// The DLL's entry points: load, COM activation and unloading, self-registration.
#include <windows.h>
#include <objbase.h>

#include <cstdlib>

#include "ComServer.h"
#include "CtxMenu.h"
#include "ExplorerCommand.h"
#include "Registration.h"
#include "VxModule.h"
#include "vaMail.h"

namespace {

// The module's class factories, looked up by class identifier.
TComObjectFactory* const Factories[] = {&TCtxMenu::Factory(), &TExplorerCommand::Factory()};

}  // namespace

#if defined(__GLIBCXX__)
// libstdc++'s default terminate handler prints the exception's type through the demangler,
// which the DLL would carry (about 46 KB) for a message nobody sees in Explorer: no exception
// leaves a COM method (ComGuard), and a terminate ends the process at once either way. Ours
// takes its place at link time.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
  if (Reason == DLL_PROCESS_ATTACH) VxSetModuleInstance(Instance);
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID ClassId, REFIID Iid, LPVOID* Result) {
  return ComModuleGetClassObject(Factories, sizeof Factories / sizeof *Factories, ClassId, Iid, Result);
}

STDAPI DllCanUnloadNow() {
  if (!ComModuleCountsAreZero() || MailWatchersRunning()) return S_FALSE;
  // The module may be unloaded after this answer: the mail library goes now, not under
  // the loader lock.
  ReleaseMailLibrary();
  VxReleaseModuleResources();
  return S_OK;
}

STDAPI DllRegisterServer() {
  return ComGuard([] { return RegisterHandler(VxModuleFileName()); });
}

STDAPI DllUnregisterServer() {
  return ComGuard([] { return UnregisterHandler(); });
}

// regsvr32 /n /i:user registers for the current user only, /u /n /i:user removes that again.
STDAPI DllInstall(BOOL Install, LPCWSTR CmdLine) {
  return ComGuard([&] {
    TRegScope Scope = rsMachine;
    if (!ScopeOfInstallCommand(CmdLine, Scope)) return E_INVALIDARG;
    return Install ? RegisterHandler(VxModuleFileName(), Scope) : UnregisterHandler(Scope);
  });
}
