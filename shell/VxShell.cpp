// COM entry points and self-registration of the Explorer extension.
#include "VxShell.h"

#include <objbase.h>

#include <cstring>

#include "WinHandles.h"

namespace {

HINSTANCE ModuleInstance = nullptr;

// The library path written into a step's value.
constexpr const char* LibraryPath = nullptr;

struct TRegStep {
  const char* Key;    // below HKEY_CLASSES_ROOT
  const char* Value;  // nullptr: the key's default value
  const char* Data;   // LibraryPath: the DLL's full file name
};

// Consecutive steps on one key reuse the open key.
constexpr TRegStep RegSteps[] = {
    {"CLSID\\{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}", nullptr, "Vaultrix Files"},
    {"CLSID\\{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}\\InprocServer32", nullptr, LibraryPath},
    {"CLSID\\{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}\\InprocServer32", "ThreadingModel", "Apartment"},
};

// Each removed with everything below it; a missing key is passed over.
constexpr const char* RemovedKeys[] = {
    "CLSID\\{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}",
};

}  // namespace

HINSTANCE VxModuleInstance() noexcept { return ModuleInstance; }

extern "C" BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
  if (Reason == DLL_PROCESS_ATTACH) ModuleInstance = Instance;
  return TRUE;
}

STDAPI DllCanUnloadNow() { return S_OK; }

STDAPI DllGetClassObject(REFCLSID, REFIID, LPVOID* Result) {
  if (!Result) return E_POINTER;
  *Result = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllRegisterServer() {
  char Path[MAX_PATH + 1] = {};
  if (::GetModuleFileNameA(ModuleInstance, Path, MAX_PATH) == 0)
    return HRESULT_FROM_WIN32(::GetLastError());

  TRegKey Key;
  const char* KeyName = nullptr;
  for (const TRegStep& Step : RegSteps) {
    if (!KeyName || std::strcmp(KeyName, Step.Key) != 0) {
      LONG rc = ::RegCreateKeyExA(HKEY_CLASSES_ROOT, Step.Key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, Key.addressof(), nullptr);
      if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
      KeyName = Step.Key;
    }
    const char* Data = Step.Data ? Step.Data : Path;
    LONG rc = ::RegSetValueExA(Key.get(), Step.Value, 0, REG_SZ, reinterpret_cast<const BYTE*>(Data),
                               static_cast<DWORD>(std::strlen(Data) + 1));
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  for (const char* Key : RemovedKeys) ::RegDeleteTreeA(HKEY_CLASSES_ROOT, Key);
  return S_OK;
}
