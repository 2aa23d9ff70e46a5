// Without a Windows registry the store has file mode only: switching registry mode on is
// refused, so the other registry members are never reached.
#include "NwIni.h"

void TRegistryDeleter::operator()(TRegistry*) const {}

void TNwIniFile::RegSwitchOn() { throw ENwIniError("Registry mode is not available on this platform."); }

void TNwIniFile::RegSwitchOff() { UseRegistry_ = false; }

void TNwIniFile::RegSetRoot() {}

void TNwIniFile::RegSetPath(const std::string&) {}

void TNwIniFile::RegSetLazyWrite() {}

bool TNwIniFile::RegOpenStoreKey(const std::string&, bool, bool) { return false; }

void TNwIniFile::RegReopenSaved(const std::string&) {}

bool TNwIniFile::RegKeyExists(const std::string&) { return false; }

bool TNwIniFile::RegEnumSubKeys(const std::string&, TStringList&) { return false; }

bool TNwIniFile::RegEnumValues(const std::string&, TStringList&) { return false; }

bool TNwIniFile::RegClearKey(const std::string&) { return false; }

bool TNwIniFile::RegDelete(const std::string&, const std::string&) { return false; }

bool TNwIniFile::RegRenameValue(const std::string&, const std::string&, const std::string&) { return false; }

bool TNwIniFile::RegReadInteger(const std::string&, const std::string&, int32_t Default, int32_t& Value) {
  Value = Default;
  return false;
}

bool TNwIniFile::RegReadString(const std::string&, const std::string&, const std::string& Default,
                               std::string& Value) {
  Value = Default;
  return false;
}

bool TNwIniFile::RegWriteInteger(const std::string&, const std::string&, int32_t) { return false; }

bool TNwIniFile::RegWriteString(const std::string&, const std::string&, const std::string&) { return false; }

TIniValueType TNwIniFile::RegValueTypeOf(const std::string&, const std::string&) { return ivtUnknown; }
