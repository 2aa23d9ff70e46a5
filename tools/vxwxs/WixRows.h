// The extension's registry entries as WiX rows, from the table DllRegisterServer writes
// (shell/RegistrationTable.h): the packages register exactly what regsvr32 does.
#pragma once

#include <array>
#include <cstdint>
#include <string>

enum class TWixRowSet { Class64, Class32, Shared };

struct TWixRowOptions {
  std::string Root;     // "HKLM" or "HKCU"; the rows go below its Software\Classes
  bool RegistryKeyPath; // the first row is the component's key path (a user's profile)
};

// The file ids and the folder property the rows name; the fragment uses the same.
constexpr const char WixLibrary64Id[] = "VxShell64.dll";
constexpr const char WixLibrary32Id[] = "VxShell.dll";
constexpr const char WixFolderProperty[] = "INSTALLFOLDER";
constexpr const char WixProgramFile[] = "VxFiles.exe";

// An <Include> with one RegistryValue per step of the set; throws std::runtime_error for a
// step the installer cannot write as it stands.
std::string WixRows(TWixRowSet Set, const TWixRowOptions& Options);

// Text for a formatted column: brackets would name properties.
std::string EscapeFormatted(const std::string& Text);
std::string EscapeXml(const std::string& Text);

std::array<uint8_t, 20> Sha1(const std::string& Data);
// A name-based GUID (RFC 4122 version 5) in braces, upper case: the same version of a
// package always gets the same product code, a new version a new one.
std::string NameGuid(const std::string& NamespaceGuid, const std::string& Name);
