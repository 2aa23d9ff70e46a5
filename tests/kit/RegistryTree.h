// Registry keys read exactly (wide calls, texts as UTF-8) for the registration tests: a
// value outside the ANSI code page compares as it is stored, not as "?".
#pragma once

#include <windows.h>

#include <map>
#include <string>

using TRegValues = std::map<std::string, std::string>;  // name ("" for the default) to "type:data"
using TRegTree = std::map<std::string, TRegValues>;     // key path below the root to its values

// Every key below Root\Path in View (Path itself as ""), with its values; empty when the
// key is missing.
TRegTree ReadRegTree(HKEY Root, const std::string& Path, REGSAM View = 0);
// The keys the handler writes, below Classes (HKLM\Software\Classes or HKCU\Software\Classes).
TRegTree ReadHandlerKeys(HKEY Root, REGSAM View = 0);
// How ReadRegTree shows a REG_SZ value.
std::string RegText(const std::string& Utf8);

// What registration of the DLL at Dll, with the program at Program, leaves below Classes
// (UTF-8 paths): the keys of ReadHandlerKeys with their values.
TRegTree HandlerEntries(const std::string& Dll, const std::string& Program);
