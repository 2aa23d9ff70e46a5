#include "Registration.h"

#include <shlobj.h>

#include "RegistrationTable.h"
#include "RtlRegistry.h"
#include "VxModule.h"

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

// The other bitness's view; on a system with one view the choice is ignored and this is ours.
constexpr TRegView OtherView = sizeof(void*) == 8 ? TRegView::Bits32 : TRegView::Bits64;

// A key below the scope's classes key, from the scope's root.
std::string ClassesPath(const TScopeRoot& Row, const char* Key) {
  std::string Path = std::string("\\") + Row.Path;
  if (Key) Path.append("\\").append(Key);
  return Path;
}

bool OtherViewHasClass(const TScopeRoot& Row) {
  TRegistry Other(Row.Root, OtherView);
  return Other.OpenKey(ClassesPath(Row, ClassKey), false, true);
}

// Removes the keys above Key that hold nothing now, up to the classes key.
void PruneEmptyParents(TRegistry& Reg, const TScopeRoot& Row, std::string Key) {
  for (size_t Cut = Key.rfind('\\'); Cut != std::string::npos; Cut = Key.rfind('\\')) {
    Key.resize(Cut);
    if (!Reg.DeleteKeyIfEmpty(ClassesPath(Row, Key.c_str()))) return;
  }
}

HRESULT WriteEntries(TRegistry& Reg, const TScopeRoot& Row, const std::wstring& LibraryPath) {
  const std::wstring ProgramPath = VxProgramBeside(LibraryPath);
  const char* KeyName = nullptr;
  for (const TRegStep& Step : RegSteps) {
    if (!KeyName || lstrcmpA(KeyName, Step.Key) != 0) {
      if (!Reg.OpenKey(ClassesPath(Row, Step.Key), true)) return HRESULT_FROM_WIN32(Reg.LastError());
      KeyName = Step.Key;
    }
    // Wide values: the paths are the module's exact ones, whatever the ANSI code page.
    const std::wstring Data = StepData(Step, LibraryPath, ProgramPath);
    const std::wstring Name = Step.Value ? std::wstring(Step.Value, Step.Value + lstrlenA(Step.Value)) : std::wstring();
    if (!Reg.WriteWideString(Name, Data)) return HRESULT_FROM_WIN32(Reg.LastError());
    if (Step.CloseAfter) {
      Reg.CloseKey();
      KeyName = nullptr;
    }
  }
  return S_OK;
}

HRESULT RemoveEntries(TRegistry& Reg, const TScopeRoot& Row) {
  HRESULT Result = S_OK;
  bool KeepShared = false;
  for (const TRemovedKey& Removed : RemovedKeys) {
    if (Removed.Shared && KeepShared) continue;
    const bool Deleted = Reg.DeleteKey(ClassesPath(Row, Removed.Key));
    const LONG rc = Reg.LastError();
    if (Deleted && Row.PruneEmptyParents) PruneEmptyParents(Reg, Row, Removed.Key);
    if (!Deleted && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND && Result == S_OK)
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
  const TScopeRoot& Row = RootOf(Scope);
  TRegistry Reg(Row.Root);
  if (!Reg.OpenKey(ClassesPath(Row, nullptr), true)) return HRESULT_FROM_WIN32(Reg.LastError());
  const HRESULT Result = WriteEntries(Reg, Row, LibraryPath);
  NotifyAssociationsChanged();
  return Result;
}

HRESULT UnregisterHandler(TRegScope Scope) {
  const TScopeRoot& Row = RootOf(Scope);
  TRegistry Reg(Row.Root);
  if (!Reg.OpenKey(ClassesPath(Row, nullptr), false)) {
    // No classes key of the user's: nothing of ours below it.
    const LONG rc = Reg.LastError();
    return rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
  }
  const HRESULT Result = RemoveEntries(Reg, Row);
  NotifyAssociationsChanged();
  return Result;
}
