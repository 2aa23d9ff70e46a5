#include "MapiBinding.h"

#include <mutex>
#include <string>

namespace SimpleMapi {
namespace {

const wchar_t LibraryName[] = L"MAPI32.DLL";

enum TEntry { eLogon, eSendMail, eSendMailW, eLogoff, EntryCount };
constexpr const char* EntryNames[EntryCount] = {"MAPILogon", "MAPISendMail", "MAPISendMailW", "MAPILogoff"};

// Two first sends on two threads must load the library once and see whole entry points.
std::mutex BindingLock;
// Deliberately no owner that frees it in a destructor: static destructors run under the
// loader lock, where FreeLibrary must not be called. ReleaseMapiLibrary frees it.
HMODULE Library = nullptr;
FARPROC Entries[EntryCount] = {};
int CallsRunning = 0;

// Only the system directory's copy: the current directory may hold a planted MAPI32.DLL.
HMODULE LoadSystemLibrary() {
  std::wstring dir(MAX_PATH, L'\0');
  for (int tries = 0; tries < 4; ++tries) {
    const UINT n = GetSystemDirectoryW(&dir[0], static_cast<UINT>(dir.size()));
    if (n == 0) return nullptr;
    if (n < dir.size()) {
      dir.resize(n);
      return LoadLibraryW((dir + L"\\" + LibraryName).c_str());
    }
    dir.resize(n);
  }
  return nullptr;
}

// One call into the library: the entry point, looked up on first use, and a count that
// keeps ReleaseMapiLibrary from freeing the library under the running call.
class TMapiCall {
public:
  explicit TMapiCall(TEntry Entry) {
    std::lock_guard<std::mutex> guard(BindingLock);
    if (!Library) Library = LoadSystemLibrary();
    if (!Library) return;
    if (!Entries[Entry]) Entries[Entry] = GetProcAddress(Library, EntryNames[Entry]);
    Proc_ = Entries[Entry];
    if (Proc_) ++CallsRunning;
  }
  ~TMapiCall() {
    if (!Proc_) return;
    std::lock_guard<std::mutex> guard(BindingLock);
    --CallsRunning;
  }
  TMapiCall(const TMapiCall&) = delete;
  TMapiCall& operator=(const TMapiCall&) = delete;

  template <typename TFunction>
  TFunction* Get() const {
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<TFunction*>(reinterpret_cast<void (*)()>(Proc_));
  }
  explicit operator bool() const { return Proc_ != nullptr; }

private:
  FARPROC Proc_ = nullptr;
};

constexpr ULONG Unavailable = 1;

}  // namespace

ULONG MAPILogon(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, FLAGS flFlags,
                ULONG ulReserved, LPLHANDLE lplhSession) {
  TMapiCall call(eLogon);
  if (!call) return Unavailable;
  return call.Get<MAPILOGON>()(ulUIParam, lpszProfileName, lpszPassword, flFlags, ulReserved, lplhSession);
}

ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags,
                   ULONG ulReserved) {
  TMapiCall call(eSendMail);
  if (!call) return Unavailable;
  return call.Get<MAPISENDMAIL>()(lhSession, ulUIParam, lpMessage, flFlags, ulReserved);
}

ULONG MAPISendMailW(LHANDLE lhSession, ULONG_PTR ulUIParam, MapiMessageW* lpMessage, FLAGS flFlags,
                    ULONG ulReserved) {
  typedef ULONG(WINAPI TSendMailW)(LHANDLE, ULONG_PTR, MapiMessageW*, FLAGS, ULONG);
  TMapiCall call(eSendMailW);
  if (!call) return Unavailable;
  return call.Get<TSendMailW>()(lhSession, ulUIParam, lpMessage, flFlags, ulReserved);
}

ULONG MAPILogoff(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags, ULONG ulReserved) {
  TMapiCall call(eLogoff);
  if (!call) return Unavailable;
  return call.Get<MAPILOGOFF>()(lhSession, ulUIParam, flFlags, ulReserved);
}

bool HasMAPISendMailW() { return static_cast<bool>(TMapiCall(eSendMailW)); }

void ReleaseMapiLibrary() {
  std::lock_guard<std::mutex> guard(BindingLock);
  if (!Library || CallsRunning > 0) return;
  FreeLibrary(Library);
  Library = nullptr;
  for (FARPROC& entry : Entries) entry = nullptr;
}

}  // namespace SimpleMapi
