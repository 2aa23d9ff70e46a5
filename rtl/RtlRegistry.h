// Windows only: a thin accessor over the registry API holding a root key, a registry view,
// at most one open key with its path below the root, a lazy-write flag, and the system's
// answer to the last call.
#pragma once

#include <string>

#include "RtlStrings.h"
#include "WinHandles.h"

// Which of the two registries of a 64-bit system a key is opened in. Default is the
// caller's own; a 32-bit system has one view and ignores the choice.
enum class TRegView { Default, Bits32, Bits64 };

class TRegistry {
public:
  // Root HKEY_CURRENT_USER, the default view, lazy write on, no key open.
  TRegistry() = default;
  explicit TRegistry(HKEY Root, TRegView View = TRegView::Default) : RootKey_(Root), View_(View) {}
  ~TRegistry() { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return RootKey_; }
  // A different root closes the open key.
  void SetRootKey(HKEY Value);
  TRegView View() const { return View_; }
  // A different view closes the open key: it belongs to the other registry.
  void SetView(TRegView Value);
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
  // itself is never deleted (ERROR_INVALID_PARAMETER).
  bool DeleteKey(const std::string& Key);
  // Deletes the key only while it holds no subkey and no value (else ERROR_DIR_NOT_EMPTY).
  bool DeleteKeyIfEmpty(const std::string& Key);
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
  // A REG_DWORD value of exactly four bytes; false for any other type or size
  // (ERROR_UNSUPPORTED_TYPE).
  bool ReadDword(const std::string& Name, DWORD& Value) const;
  bool WriteValue(const std::string& Name, DWORD Type, const void* Data, DWORD Size);
  bool WriteDword(const std::string& Name, DWORD Value);
  // A REG_SZ value: the text and its terminating NUL.
  bool WriteString(const std::string& Name, const std::string& Value);
  // The same from UTF-16, through the wide API: no code page stands between.
  bool WriteWideString(const std::wstring& Name, const std::wstring& Value);

  // The system's answer to the last of the calls above that answer true or false (CloseKey,
  // the root, the view and the flags leave it): ERROR_SUCCESS after true, else why, such as
  // ERROR_FILE_NOT_FOUND for a missing key or value, ERROR_ACCESS_DENIED, or
  // ERROR_INVALID_HANDLE when no key is open.
  LONG LastError() const { return LastError_; }

private:
  // The key a path starts from, and the path with its leading "\" dropped.
  HKEY BaseFor(const std::string& Key, std::string& SubKey) const;
  // KEY_WOW64_32KEY or KEY_WOW64_64KEY for a chosen view, else 0.
  REGSAM ViewFlag() const;
  // Keeps Code as the last error and answers whether it is success.
  bool Result(LONG Code) const {
    LastError_ = Code;
    return Code == ERROR_SUCCESS;
  }

  HKEY RootKey_ = HKEY_CURRENT_USER;
  TRegKey CurrentKey_;
  std::string CurrentPath_;
  bool LazyWrite_ = true;
  bool ReadOnly_ = false;
  TRegView View_ = TRegView::Default;
  mutable LONG LastError_ = ERROR_SUCCESS;
};
