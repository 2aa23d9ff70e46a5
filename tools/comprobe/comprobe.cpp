// comprobe {CLSID}: prints the class's InprocServer32 registration (UTF-8) and what
// CoGetClassObject(CLSCTX_INPROC_SERVER, IID_IClassFactory) answers for it.
// Exit code: 0 when COM reached the server's DllGetClassObject (S_OK or the server's own
// CLASS_E_CLASSNOTAVAILABLE), 3 when the class is not registered, 1 otherwise.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "RtlCodePage.h"
#include "WinHandles.h"

namespace {

const char* HResultName(HRESULT hr) {
  switch (hr) {
    case S_OK: return "S_OK";
    case CLASS_E_CLASSNOTAVAILABLE: return "CLASS_E_CLASSNOTAVAILABLE";
    case REGDB_E_CLASSNOTREG: return "REGDB_E_CLASSNOTREG";
    case E_NOINTERFACE: return "E_NOINTERFACE";
    case CO_E_DLLNOTFOUND: return "CO_E_DLLNOTFOUND";
    case CO_E_ERRORINDLL: return "CO_E_ERRORINDLL";
    case HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND): return "HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)";
    default: return "";
  }
}

// A string value of an open key, read wide: the server's path may lie outside the ANSI
// code page. False when missing or not text.
bool ReadString(HKEY Key, const wchar_t* Name, std::wstring& Data) {
  wchar_t Buffer[1024] = {};
  DWORD Size = sizeof Buffer - sizeof Buffer[0];
  DWORD Type = 0;
  if (::RegQueryValueExW(Key, Name, nullptr, &Type, reinterpret_cast<BYTE*>(Buffer), &Size) != ERROR_SUCCESS ||
      (Type != REG_SZ && Type != REG_EXPAND_SZ))
    return false;
  Data = Buffer;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: comprobe {CLSID}\n");
    return 2;
  }
  const std::string ClassText = argv[1];
  std::wstring Wide;
  CLSID Clsid;
  if (!AnsiToWide(ClassText, Wide) || FAILED(::CLSIDFromString(&Wide[0], &Clsid))) {
    std::fprintf(stderr, "comprobe: %s is not a class identifier\n", ClassText.c_str());
    return 2;
  }

  const std::string KeyName = "CLSID\\" + ClassText + "\\InprocServer32";
  TRegKey Key;
  std::wstring Server;
  if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, KeyName.c_str(), 0, KEY_READ, Key.put()) == ERROR_SUCCESS) {
    std::wstring Threading;
    ReadString(Key.get(), nullptr, Server);
    ReadString(Key.get(), L"ThreadingModel", Threading);
    std::printf("HKCR\\%s\n  (default)      = %s\n  ThreadingModel = %s\n", KeyName.c_str(),
                WideToUtf8Shown(Server).c_str(), WideToUtf8Shown(Threading).c_str());
  } else {
    std::printf("HKCR\\%s: no such key\n", KeyName.c_str());
  }

  HRESULT hr = ::CoInitialize(nullptr);
  if (FAILED(hr)) {
    std::printf("CoInitialize: 0x%08lX\n", static_cast<unsigned long>(hr));
    return 1;
  }
  TComPtr<IClassFactory> Factory;
  hr = ::CoGetClassObject(Clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, Factory.put_void());
  std::printf("CoGetClassObject(%s, CLSCTX_INPROC_SERVER, IID_IClassFactory) = 0x%08lX %s\n",
              ClassText.c_str(), static_cast<unsigned long>(hr), HResultName(hr));
  Factory.reset();
  // The answer must be the server's own, not COM's: the DLL is in this process now.
  const bool Loaded = !Server.empty() && ::GetModuleHandleW(Server.c_str()) != nullptr;
  std::printf("%s loaded in this process: %s\n", Server.empty() ? "server" : WideToUtf8Shown(Server).c_str(),
              Loaded ? "yes" : "no");
  ::CoUninitialize();

  if (Loaded && (hr == S_OK || hr == CLASS_E_CLASSNOTAVAILABLE)) return 0;
  return hr == REGDB_E_CLASSNOTREG ? 3 : 1;
}
