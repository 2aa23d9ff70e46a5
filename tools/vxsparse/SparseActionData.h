// What the sparse package's custom actions are told (their CustomActionData) and decide from
// it, without Windows: the step, the Windows build that needs it, and the Windows PowerShell
// text that does it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class ESparseScope { User, Machine };

// "SCOPE|FORCE|NAME|FAMILY|FOLDER|PACKAGE", as the package's type-51 actions write it: no path
// holds '|', so the folder is what lies between the fourth and the last separator.
struct TSparseActionData {
  ESparseScope Scope = ESparseScope::User;
  bool Force = false;        // attempt it below Windows 11 too (tests)
  std::wstring Name;         // the package's identity name
  std::wstring Family;       // NAME_PUBLISHERID
  std::wstring Folder;       // the external location: the install folder
  std::wstring Package;      // the installed .msix; empty at removal
};

// Nothing when the data is malformed or names an unusable identity.
std::optional<TSparseActionData> ParseSparseActionData(std::wstring_view Data);

// Windows 11 is build 22000 and later; an unreadable build is not Windows 11.
constexpr unsigned long kFirstWindows11Build = 22000;
bool IsWindows11Build(std::wstring_view CurrentBuildNumber);

// The step's name as the script knows it: "register-user", "unregister-machine", ...
std::wstring SparseStepName(bool Register, ESparseScope Scope);

// The fixed Windows PowerShell text that does every step. The data reaches it only through
// the environment variables below, never as part of the text.
std::wstring_view SparseScriptText();
inline constexpr const wchar_t* kSparseEnvironment[] = {L"VX_SPARSE_STEP", L"VX_SPARSE_NAME", L"VX_SPARSE_FAMILY",
                                                        L"VX_SPARSE_FOLDER", L"VX_SPARSE_PACKAGE"};
