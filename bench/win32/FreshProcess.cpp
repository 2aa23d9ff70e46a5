// One fresh-process right-click, for scripts/bench-fresh.sh: loads a handler DLL by its path
// (no registration: the class object comes from its own DllGetClassObject), creates the handler,
// initializes it with a two-file CF_HDROP selection and fills a menu; then the same again in the
// same process. Prints one line: the microseconds of each step, cold then warm, and the private
// bytes before the load and after each menu.
//   vx_fresh_bench --dll PATH (--ours | --baseline) [--prime DLL] FILE1 FILE2
// A program, not a test: its only output is the line (or the step that failed, exit 1).
#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "DropData.h"
#include "Registration.h"

namespace {

// The baseline's class (BareHandler.cpp).
constexpr CLSID BareClassId = {0x6d1c3e2a, 0x7b41, 0x4f0e, {0x9a, 0x53, 0x2c, 0x8e, 0x41, 0xb7, 0xd9, 0x05}};

using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

double Frequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return static_cast<double>(f.QuadPart);
}

LONGLONG Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

// The process's private commit. PagefileUsage is that figure on Windows (PrivateUsage repeats
// it), and the one Wine fills in.
SIZE_T PrivateBytes() {
  PROCESS_MEMORY_COUNTERS Counters{};
  Counters.cb = sizeof Counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &Counters, sizeof Counters)) return 0;
  return Counters.PagefileUsage;
}

struct TSteps {
  double Load = 0, ClassObject = 0, Instance = 0, Initialize = 0, Menu = 0;
  double Total() const { return Load + ClassObject + Instance + Initialize + Menu; }
};

// One right-click as the shell makes it: the module (loaded again, the warm time is a reference
// count), its class object, a new handler, Initialize, QueryContextMenu into a new menu.
// The handler and menu stay alive until the process ends, as the memory is measured after.
bool RightClick(const wchar_t* Dll, const CLSID& ClassId, IDataObject* Data, TSteps& Steps, const char*& Failed) {
  const double Us = 1e6 / Frequency();
  LONGLONG t0 = Now();
  HMODULE Module = LoadLibraryW(Dll);
  LONGLONG t1 = Now();
  Steps.Load = (t1 - t0) * Us;
  if (!Module) return Failed = "LoadLibrary", false;

  t0 = Now();
  auto GetClassObject = reinterpret_cast<TGetClassObject>(reinterpret_cast<void*>(GetProcAddress(Module, "DllGetClassObject")));
  IClassFactory* Factory = nullptr;
  const HRESULT Got = GetClassObject ? GetClassObject(ClassId, IID_IClassFactory, reinterpret_cast<void**>(&Factory)) : E_FAIL;
  t1 = Now();
  Steps.ClassObject = (t1 - t0) * Us;
  if (FAILED(Got)) return Failed = "DllGetClassObject", false;

  t0 = Now();
  IShellExtInit* Init = nullptr;
  const HRESULT Made = Factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&Init));
  Factory->Release();
  t1 = Now();
  Steps.Instance = (t1 - t0) * Us;
  if (FAILED(Made)) return Failed = "CreateInstance", false;

  t0 = Now();
  const HRESULT Initialized = Init->Initialize(nullptr, Data, nullptr);
  t1 = Now();
  Steps.Initialize = (t1 - t0) * Us;
  if (FAILED(Initialized)) return Failed = "Initialize", false;

  t0 = Now();
  IContextMenu* Menu = nullptr;
  HRESULT Filled = Init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&Menu));
  HMENU Popup = CreatePopupMenu();
  if (SUCCEEDED(Filled)) Filled = Menu->QueryContextMenu(Popup, 0, 1, 0x7FFF, CMF_NORMAL);
  t1 = Now();
  Steps.Menu = (t1 - t0) * Us;
  if (FAILED(Filled) || HRESULT_CODE(Filled) == 0) return Failed = "QueryContextMenu", false;
  return true;
}

}  // namespace

int wmain(int Argc, wchar_t** Argv) {
  const wchar_t* Dll = nullptr;
  const CLSID* ClassId = nullptr;
  const wchar_t* Prime = nullptr;
  std::vector<std::wstring> Files;
  for (int i = 1; i < Argc; ++i) {
    if (std::wcscmp(Argv[i], L"--dll") == 0 && i + 1 < Argc) Dll = Argv[++i];
    else if (std::wcscmp(Argv[i], L"--ours") == 0) ClassId = &CLSID_VxShellCtxMenu;
    else if (std::wcscmp(Argv[i], L"--baseline") == 0) ClassId = &BareClassId;
    else if (std::wcscmp(Argv[i], L"--prime") == 0 && i + 1 < Argc) Prime = Argv[++i];
    else Files.push_back(Argv[i]);
  }
  if (!Dll || !ClassId || Files.size() != 2) {
    std::fprintf(stderr, "usage: vx_fresh_bench --dll PATH (--ours | --baseline) [--prime DLL] FILE1 FILE2\n");
    return 2;
  }
  // The shell's threads are in a single-threaded apartment before any handler loads.
  if (FAILED(OleInitialize(nullptr))) return 1;
  TDropData* Data = TDropData::FromNames(Files);
  // A DLL loaded first, untimed: the first load in a process pays the loader's own start-up,
  // which a shell process has paid long before it loads a handler.
  if (Prime && !LoadLibraryW(Prime)) return 1;

  const SIZE_T Before = PrivateBytes();
  TSteps Cold, Warm;
  const char* Failed = nullptr;
  bool Ok = RightClick(Dll, *ClassId, Data, Cold, Failed);
  const SIZE_T AfterCold = PrivateBytes();
  Ok = Ok && RightClick(Dll, *ClassId, Data, Warm, Failed);
  const SIZE_T AfterWarm = PrivateBytes();
  if (!Ok) {
    std::fprintf(stderr, "vx_fresh_bench: %s failed\n", Failed);
    return 1;
  }
  std::printf("bits=%u load=%.1f class=%.1f instance=%.1f init=%.1f qcm=%.1f total=%.1f "
              "wload=%.1f wclass=%.1f winstance=%.1f winit=%.1f wqcm=%.1f wtotal=%.1f "
              "mem0=%zu mem1=%zu mem2=%zu\n",
              unsigned(sizeof(void*) * 8), Cold.Load, Cold.ClassObject, Cold.Instance, Cold.Initialize, Cold.Menu,
              Cold.Total(), Warm.Load, Warm.ClassObject, Warm.Instance, Warm.Initialize, Warm.Menu, Warm.Total(),
              static_cast<size_t>(Before), static_cast<size_t>(AfterCold), static_cast<size_t>(AfterWarm));
  std::fflush(stdout);
  // No cleanup: the process ends here, as the measure is of one process's first right-clicks.
  ExitProcess(0);
}
