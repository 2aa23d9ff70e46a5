// The registry entries that make COM and Explorer use the handler, written by
// DllRegisterServer and removed by DllUnregisterServer, all below HKEY_CLASSES_ROOT.
#pragma once

#include <windows.h>

#include <string>

// The handler class identifier and its registry text form.
extern const CLSID CLSID_VxShellCtxMenu;
constexpr const char HandlerClassText[] = "{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}";

// Writes the entries for the DLL at LibraryPath, with VxFiles.exe beside it. Stops at the
// first key or value that cannot be written and returns its error.
HRESULT RegisterHandler(const std::string& LibraryPath);
// Removes the entries; a missing key is success, one that exists and stays is a failure
// (the first such error), after every key has been tried.
HRESULT UnregisterHandler();
