// Windows only: a thin accessor over the registry API holding a root key, at most one
// open key with its path below the root, and a lazy-write flag.
#pragma once

#include <string>

#include "RtlStrings.h"
#include "WinHandles.h"

class TRegistry {
public:
  // Root HKEY_CURRENT_USER, lazy write on, no key open.
  TRegistry() = default;
  ~TRegistry() { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return RootKey_; }
  // A different root closes the open key.
  void SetRootKey(HKEY Value);
  bool LazyWrite() const { return LazyWrite_; }
  void SetLazyWrite(bool Value) { LazyWrite_ = Value; }

  // "\A\B" is taken from the root; any other path from the open key, or from the root
  // when none is open. On success the previous key is closed and CurrentPath() is the
  // path below the root without a leading "\". On failure nothing changes.
  // ReadOnly asks for read access only (KEY_READ), else for full access; with CanCreate a
  // missing key is created either way.
  bool OpenKey(const std::string& Key, bool CanCreate, bool ReadOnly = false);
  // True when the open key was opened for reading only.
  bool ReadOnly() const { return ReadOnly_; }
  // Flushes first when lazy write is off; afterwards no key is open and the path is empty.
  void CloseKey();
  const std::string& CurrentPath() const { return CurrentPath_; }
  HKEY CurrentKey() const { return CurrentKey_.get(); }

  // Deletes the key and everything below it, depth-first; path as for OpenKey. The root
  // itself is never deleted.
  bool DeleteKey(const std::string& Key);
  bool DeleteValue(const std::string& Name);
  bool ValueExists(const std::string& Name) const;
  // The open key's subkey or value names in enumeration order; false leaves List untouched.
  bool GetKeyNames(TStringList& List) const;
  bool GetValueNames(TStringList& List) const;
  // Copies data and type of OldName to NewName and deletes OldName, only when OldName
  // exists and NewName does not. True when the value was renamed.
  bool RenameValue(const std::string& OldName, const std::string& NewName);

  // Values of the open key. A read that fails leaves its out-parameters as they were.
  // The type of a value.
  bool GetValueType(const std::string& Name, DWORD& Type) const;
  // Type and data of a value, read whole even while another writer makes it larger.
  bool ReadValue(const std::string& Name, DWORD& Type, std::string& Data) const;
  // A REG_DWORD value of exactly four bytes; false for any other type or size.
  bool ReadDword(const std::string& Name, DWORD& Value) const;
  bool WriteValue(const std::string& Name, DWORD Type, const void* Data, DWORD Size);
  bool WriteDword(const std::string& Name, DWORD Value);
  // A REG_SZ value: the text and its terminating NUL.
  bool WriteString(const std::string& Name, const std::string& Value);

private:
  // The key a path starts from, and the path with its leading "\" dropped.
  HKEY BaseFor(const std::string& Key, std::string& SubKey) const;

  HKEY RootKey_ = HKEY_CURRENT_USER;
  TRegKey CurrentKey_;
  std::string CurrentPath_;
  bool LazyWrite_ = true;
  bool ReadOnly_ = false;
};
