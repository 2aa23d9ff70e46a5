#include "Registration.h"

#include <shlobj.h>

#include "RegistrationTable.h"
#include "VxModule.h"
#include "WinHandles.h"

static_assert(CLSID_VxShellCtxMenu.Data1 == 0x6B1E2A90 && CLSID_VxShellCtxMenu.Data4[7] == 0x14,
              "the handler class Explorer knows");

namespace {

constexpr const char ClassKey[] = "CLSID\\" VX_HANDLER_CLSID_TEXT;

struct TScopeRoot {
  TRegScope Scope;
  HKEY Root;
  const char* Path;        // the classes key below Root
  bool PruneEmptyParents;  // the keys above ours were made for them and go with them
};

// Machine-wide entries go to HKLM\Software\Classes itself: a write through
// HKEY_CLASSES_ROOT lands in the user's copy of a key that the user has registered too.
const TScopeRoot ScopeRoots[] = {
    {rsMachine, HKEY_LOCAL_MACHINE, "Software\\Classes", false},
    {rsUser, HKEY_CURRENT_USER, "Software\\Classes", true},
};

const TScopeRoot& RootOf(TRegScope Scope) {
  for (const TScopeRoot& Row : ScopeRoots)
    if (Row.Scope == Scope) return Row;
  return ScopeRoots[0];
}

// The other bitness's view; on a system with one view the flag is ignored and this is ours.
constexpr REGSAM OtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// The key the scope's entries lie below; Owned holds it.
LONG OpenRoot(const TScopeRoot& Row, bool Create, TRegKey& Owned, HKEY& Root) {
  TRegKey Key;
  const LONG rc = Create ? RegCreateKeyExA(Row.Root, Row.Path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                           nullptr, Key.put(), nullptr)
                         : RegOpenKeyExA(Row.Root, Row.Path, 0, KEY_ALL_ACCESS, Key.put());
  if (rc != ERROR_SUCCESS) return rc;
  Owned = std::move(Key);
  Root = Owned.get();
  return ERROR_SUCCESS;
}

// Asked from the predefined root with the whole path: the view flag applies to that path.
bool OtherViewHasClass(const TScopeRoot& Row) {
  const std::string Path = std::string(Row.Path) + "\\" + ClassKey;
  TRegKey Key;
  return RegOpenKeyExA(Row.Root, Path.c_str(), 0, KEY_READ | OtherView, Key.put()) == ERROR_SUCCESS;
}

bool IsEmptyKey(HKEY Root, const std::string& Path) {
  TRegKey Key;
  if (RegOpenKeyExA(Root, Path.c_str(), 0, KEY_READ, Key.put()) != ERROR_SUCCESS) return false;
  DWORD SubKeys = 0, Values = 0;
  return RegQueryInfoKeyA(Key.get(), nullptr, nullptr, nullptr, &SubKeys, nullptr, nullptr, &Values, nullptr,
                          nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         SubKeys == 0 && Values == 0;
}

// Removes the keys above Key that hold nothing now, up to the root.
void PruneEmptyParents(HKEY Root, std::string Key) {
  for (size_t Cut = Key.rfind('\\'); Cut != std::string::npos; Cut = Key.rfind('\\')) {
    Key.resize(Cut);
    if (!IsEmptyKey(Root, Key) || RegDeleteKeyA(Root, Key.c_str()) != ERROR_SUCCESS) return;
  }
}

HRESULT WriteEntries(HKEY Root, const std::wstring& LibraryPath) {
  const std::wstring ProgramPath = VxProgramBeside(LibraryPath);
  TRegKey Key;
  const char* KeyName = nullptr;
  for (const TRegStep& Step : RegSteps) {
    if (!Key || lstrcmpA(KeyName, Step.Key) != 0) {
      const LONG rc = RegCreateKeyExA(Root, Step.Key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                      Key.put(), nullptr);
      if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
      KeyName = Step.Key;
    }
    // Wide values: the paths are the module's exact ones, whatever the ANSI code page.
    const std::wstring Data = StepData(Step, LibraryPath, ProgramPath);
    const std::wstring Name = Step.Value ? std::wstring(Step.Value, Step.Value + lstrlenA(Step.Value)) : std::wstring();
    const LONG rc = RegSetValueExW(Key.get(), Step.Value ? Name.c_str() : nullptr, 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(Data.c_str()),
                                   static_cast<DWORD>((Data.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    if (Step.CloseAfter) Key.reset();
  }
  return S_OK;
}

HRESULT RemoveEntries(const TScopeRoot& Row, HKEY Root) {
  HRESULT Result = S_OK;
  bool KeepShared = false;
  for (const TRemovedKey& Removed : RemovedKeys) {
    if (Removed.Shared && KeepShared) continue;
    const LONG rc = RegDeleteTreeA(Root, Removed.Key);
    if (rc == ERROR_SUCCESS && Row.PruneEmptyParents) PruneEmptyParents(Root, Removed.Key);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND && Result == S_OK)
      Result = HRESULT_FROM_WIN32(rc);
    if (!Removed.Shared) KeepShared = OtherViewHasClass(Row);
  }
  return Result;
}

// Explorer reads the handlers again without a restart.
void NotifyAssociationsChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace

bool ScopeOfInstallCommand(const wchar_t* CmdLine, TRegScope& Scope) {
  if (!CmdLine || !*CmdLine) {
    Scope = rsMachine;
    return true;
  }
  if (lstrcmpiW(CmdLine, L"user") == 0) {
    Scope = rsUser;
    return true;
  }
  return false;
}

HRESULT RegisterHandler(const std::wstring& LibraryPath, TRegScope Scope) {
  if (LibraryPath.empty()) return E_FAIL;
  TRegKey Owned;
  HKEY Root = nullptr;
  const LONG rc = OpenRoot(RootOf(Scope), true, Owned, Root);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  const HRESULT Result = WriteEntries(Root, LibraryPath);
  NotifyAssociationsChanged();
  return Result;
}

HRESULT UnregisterHandler(TRegScope Scope) {
  const TScopeRoot& Row = RootOf(Scope);
  TRegKey Owned;
  HKEY Root = nullptr;
  const LONG rc = OpenRoot(Row, false, Owned, Root);
  // No classes key of the user's: nothing of ours below it.
  if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  const HRESULT Result = RemoveEntries(Row, Root);
  NotifyAssociationsChanged();
  return Result;
}
