// The registry entries that make COM and Explorer use the handler, written by
// DllRegisterServer (or DllInstall for one user) and removed by DllUnregisterServer.
#pragma once

#include <windows.h>

#include <string>

#include "VxIdentity.h"

// A class identifier from its registry text form ("{8-4-4-4-12}", hexadecimal digits).
constexpr GUID GuidFromText(const char (&Text)[39]) {
  auto Digit = [](char c) -> unsigned {
    return c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10) : unsigned(c - 'A' + 10);
  };
  auto Hex = [&](int At, int Count) -> unsigned long {
    unsigned long Value = 0;
    for (int i = 0; i < Count; ++i) Value = Value * 16 + Digit(Text[At + i]);
    return Value;
  };
  return GUID{Hex(1, 8),
              static_cast<unsigned short>(Hex(10, 4)),
              static_cast<unsigned short>(Hex(15, 4)),
              {static_cast<unsigned char>(Hex(20, 2)), static_cast<unsigned char>(Hex(22, 2)),
               static_cast<unsigned char>(Hex(25, 2)), static_cast<unsigned char>(Hex(27, 2)),
               static_cast<unsigned char>(Hex(29, 2)), static_cast<unsigned char>(Hex(31, 2)),
               static_cast<unsigned char>(Hex(33, 2)), static_cast<unsigned char>(Hex(35, 2))}};
}

// The handler class and its registry text form; the Windows 11 command class, which the
// package registers (not regsvr32).
constexpr const char HandlerClassText[] = VX_HANDLER_CLSID_TEXT;
constexpr CLSID CLSID_VxShellCtxMenu = GuidFromText(VX_HANDLER_CLSID_TEXT);
constexpr CLSID CLSID_VxShellCommand = GuidFromText(VX_COMMAND_CLSID_TEXT);

// Where the entries go: below HKEY_LOCAL_MACHINE\Software\Classes for every user, or below
// HKEY_CURRENT_USER\Software\Classes for the user who registers (no administrator rights).
enum TRegScope { rsMachine, rsUser };

// DllInstall's command line: "user" (any case) is the current user, none or an empty one the
// machine; false for any other text.
bool ScopeOfInstallCommand(const wchar_t* CmdLine, TRegScope& Scope);

// Writes the entries for the DLL at LibraryPath, with VxFiles.exe beside it, in the registry
// view of this DLL's bitness. Stops at the first key or value that cannot be written and
// returns its error.
HRESULT RegisterHandler(const std::wstring& LibraryPath, TRegScope Scope = rsMachine);
// Removes the class key of this DLL's view, and the hooks and the file type that both
// bitnesses write only when the other view has no class key either. A missing key is
// success, one that exists and stays is a failure (the first such error), after every key
// has been tried.
HRESULT UnregisterHandler(TRegScope Scope = rsMachine);
