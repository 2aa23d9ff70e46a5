// The registry entries that make COM and Explorer use the handler, written by
// DllRegisterServer (or DllInstall for one user) and removed by DllUnregisterServer.
#pragma once

#include <windows.h>

#include <string>

// The handler class identifier and its registry text form.
extern const CLSID CLSID_VxShellCtxMenu;
constexpr const char HandlerClassText[] = "{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}";

// Where the entries go: below HKEY_CLASSES_ROOT for every user, or below
// HKEY_CURRENT_USER\Software\Classes for the user who registers (no administrator rights).
enum TRegScope { rsMachine, rsUser };

// DllInstall's command line: "user" (any case) is the current user, none or an empty one the
// machine; false for any other text.
bool ScopeOfInstallCommand(const wchar_t* CmdLine, TRegScope& Scope);

// Writes the entries for the DLL at LibraryPath, with VxFiles.exe beside it, in the registry
// view of this DLL's bitness. Stops at the first key or value that cannot be written and
// returns its error.
HRESULT RegisterHandler(const std::string& LibraryPath, TRegScope Scope = rsMachine);
// Removes the class key of this DLL's view, and the hooks and the file type that both
// bitnesses write only when the other view has no class key either. A missing key is
// success, one that exists and stays is a failure (the first such error), after every key
// has been tried.
HRESULT UnregisterHandler(TRegScope Scope = rsMachine);
