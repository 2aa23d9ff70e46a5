#include "RtlRegistry.h"

#include <vector>

#include "RtlKeyPath.h"

namespace {

const TKeyPath kPath('\\');

// Names of subkeys (Values false) or values of Key; Names only changes on success.
// Another writer may add longer names while we walk, so a too-small buffer grows and the
// same index is asked again.
LONG EnumNames(HKEY Key, bool Values, std::vector<std::string>& Names) {
  std::vector<std::string> names;
  DWORD maxKey = 0, maxValue = 0;
  LONG rc = ::RegQueryInfoKeyA(Key, nullptr, nullptr, nullptr, nullptr, &maxKey, nullptr, nullptr, &maxValue,
                               nullptr, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<char> buf((Values ? maxValue : maxKey) + 1u);
  for (DWORD index = 0;;) {
    DWORD len = static_cast<DWORD>(buf.size());
    rc = Values ? ::RegEnumValueA(Key, index, buf.data(), &len, nullptr, nullptr, nullptr, nullptr)
                : ::RegEnumKeyExA(Key, index, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) {
      Names.swap(names);
      return ERROR_SUCCESS;
    }
    if (rc == ERROR_MORE_DATA && buf.size() < 0x10000u) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != ERROR_SUCCESS) return rc;
    names.emplace_back(buf.data(), len);
    ++index;
  }
}

// RegDeleteKeyA works in the caller's own view only; a chosen view needs the Ex form.
LONG DeleteOneKey(HKEY Parent, const std::string& SubKey, REGSAM View) {
  return View ? ::RegDeleteKeyExA(Parent, SubKey.c_str(), View, 0) : ::RegDeleteKeyA(Parent, SubKey.c_str());
}

LONG DeleteTree(HKEY Parent, const std::string& SubKey, REGSAM View) {
  {
    TRegKey key;
    LONG rc = ::RegOpenKeyExA(Parent, SubKey.c_str(), 0, KEY_ALL_ACCESS | View, key.put());
    if (rc != ERROR_SUCCESS) return rc;
    // Collect first: deleting while enumerating shifts the indices.
    std::vector<std::string> children;
    rc = EnumNames(key.get(), false, children);
    if (rc != ERROR_SUCCESS) return rc;
    for (const std::string& child : children) {
      rc = DeleteTree(key.get(), child, View);
      if (rc != ERROR_SUCCESS) return rc;
    }
  }
  return DeleteOneKey(Parent, SubKey, View);
}

}  // namespace

void TRegistry::SetRootKey(HKEY Value) {
  if (Value == RootKey_) return;
  CloseKey();
  RootKey_ = Value;
}

void TRegistry::SetView(TRegView Value) {
  if (Value == View_) return;
  CloseKey();
  View_ = Value;
}

REGSAM TRegistry::ViewFlag() const {
  switch (View_) {
    case TRegView::Bits32:
      return KEY_WOW64_32KEY;
    case TRegView::Bits64:
      return KEY_WOW64_64KEY;
    default:
      return 0;
  }
}

HKEY TRegistry::BaseFor(const std::string& Key, std::string& SubKey) const {
  SubKey = kPath.Names(Key);
  if (kPath.IsAbsolute(Key)) return RootKey_;
  return CurrentKey_ ? CurrentKey_.get() : RootKey_;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate, bool ReadOnly) {
  const REGSAM access = (ReadOnly ? KEY_READ : KEY_ALL_ACCESS) | ViewFlag();
  std::string subKey;
  const HKEY base = BaseFor(Key, subKey);
  const bool relativeToOpen = base != RootKey_;
  TRegKey key;
  LONG rc;
  if (CanCreate && !subKey.empty())
    rc = ::RegCreateKeyExA(base, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                           key.put(), nullptr);
  else
    rc = ::RegOpenKeyExA(base, subKey.c_str(), 0, access, key.put());
  if (!Result(rc)) return false;

  std::string path = relativeToOpen ? kPath.Child(CurrentPath_, subKey) : subKey;
  // An empty subkey may hand back the very handle it was given; it must not be closed twice.
  if (key.get() == CurrentKey_.get()) CurrentKey_.release();
  CloseKey();
  CurrentKey_ = std::move(key);
  CurrentPath_ = std::move(path);
  ReadOnly_ = ReadOnly;
  return true;
}

void TRegistry::CloseKey() {
  if (CurrentKey_ && !LazyWrite_) ::RegFlushKey(CurrentKey_.get());
  CurrentKey_.reset();
  CurrentPath_.clear();
  ReadOnly_ = false;
}

bool TRegistry::DeleteKey(const std::string& Key) {
  std::string subKey;
  const HKEY base = BaseFor(Key, subKey);
  if (subKey.empty()) return Result(ERROR_INVALID_PARAMETER);
  return Result(DeleteTree(base, subKey, ViewFlag()));
}

bool TRegistry::DeleteKeyIfEmpty(const std::string& Key) {
  std::string subKey;
  const HKEY base = BaseFor(Key, subKey);
  if (subKey.empty()) return Result(ERROR_INVALID_PARAMETER);
  {
    TRegKey key;
    LONG rc = ::RegOpenKeyExA(base, subKey.c_str(), 0, KEY_READ | ViewFlag(), key.put());
    if (rc != ERROR_SUCCESS) return Result(rc);
    DWORD subKeys = 0, values = 0;
    rc = ::RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return Result(rc);
    if (subKeys != 0 || values != 0) return Result(ERROR_DIR_NOT_EMPTY);
  }
  return Result(DeleteOneKey(base, subKey, ViewFlag()));
}

bool TRegistry::DeleteValue(const std::string& Name) {
  if (!CurrentKey_) return Result(ERROR_INVALID_HANDLE);
  return Result(::RegDeleteValueA(CurrentKey_.get(), Name.c_str()));
}

bool TRegistry::ValueExists(const std::string& Name) const {
  if (!CurrentKey_) return Result(ERROR_INVALID_HANDLE);
  return Result(::RegQueryValueExA(CurrentKey_.get(), Name.c_str(), nullptr, nullptr, nullptr, nullptr));
}

bool TRegistry::GetKeyNames(TStringList& List) const {
  std::vector<std::string> names;
  if (!CurrentKey_) return Result(ERROR_INVALID_HANDLE);
  if (!Result(EnumNames(CurrentKey_.get(), false, names))) return false;
  List.Clear();
  for (const std::string& n : names) List.Add(n);
  return true;
}

bool TRegistry::GetValueNames(TStringList& List) const {
  std::vector<std::string> names;
  if (!CurrentKey_) return Result(ERROR_INVALID_HANDLE);
  if (!Result(EnumNames(CurrentKey_.get(), true, names))) return false;
  List.Clear();
  for (const std::string& n : names) List.Add(n);
  return true;
}

bool TRegistry::RenameValue(const std::string& OldName, const std::string& NewName) {
  if (!ValueExists(OldName)) return false;
  if (ValueExists(NewName)) return Result(ERROR_ALREADY_EXISTS);
  DWORD type = 0;
  std::string data;
  if (!ReadValue(OldName, type, data)) return false;
  // The old value goes only once its copy stands.
  if (!WriteValue(NewName, type, data.data(), static_cast<DWORD>(data.size()))) return false;
  return DeleteValue(OldName);
}

bool TRegistry::GetValueType(const std::string& Name, DWORD& Type) const {
  DWORD type = REG_NONE;
  if (!CurrentKey_) return Result(ERROR_INVALID_HANDLE);
  if (!Result(::RegQueryValueExA(CurrentKey_.get(), Name.c_str(), nullptr, &type, nullptr, nullptr))) return false;
  Type = type;
  return true;
}

bool TRegistry::ReadValue(const std::string& Name, DWORD& Type, std::string& Data) const {
  if (!CurrentKey_) return Result(ERROR_INVALID_HANDLE);
  const HKEY key = CurrentKey_.get();
  LONG rc = ERROR_MORE_DATA;
  // The value may grow between the size query and the read; ask again then.
  for (int attempt = 0; attempt < 4 && rc == ERROR_MORE_DATA; ++attempt) {
    DWORD type = 0, size = 0;
    rc = ::RegQueryValueExA(key, Name.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) break;
    std::string data(size + 1u, '\0');  // never an empty buffer, which would only ask the size again
    DWORD got = size;
    rc = ::RegQueryValueExA(key, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &got);
    if (rc == ERROR_SUCCESS && got > size) rc = ERROR_MORE_DATA;
    if (rc == ERROR_SUCCESS) {
      data.resize(got);
      Type = type;
      Data.swap(data);
    }
  }
  return Result(rc);
}

bool TRegistry::ReadDword(const std::string& Name, DWORD& Value) const {
  DWORD type = 0, data = 0, got = sizeof data;
  if (!CurrentKey_) return Result(ERROR_INVALID_HANDLE);
  LONG rc = ::RegQueryValueExA(CurrentKey_.get(), Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &got);
  // More than four bytes, or four that are no REG_DWORD: there, but no number of ours.
  if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && (type != REG_DWORD || got != sizeof data)))
    rc = ERROR_UNSUPPORTED_TYPE;
  if (!Result(rc)) return false;
  Value = data;
  return true;
}

bool TRegistry::WriteValue(const std::string& Name, DWORD Type, const void* Data, DWORD Size) {
  if (!CurrentKey_) return Result(ERROR_INVALID_HANDLE);
  return Result(
      ::RegSetValueExA(CurrentKey_.get(), Name.c_str(), 0, Type, static_cast<const BYTE*>(Data), Size));
}

bool TRegistry::WriteDword(const std::string& Name, DWORD Value) {
  return WriteValue(Name, REG_DWORD, &Value, sizeof Value);
}

bool TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  return WriteValue(Name, REG_SZ, Value.c_str(), static_cast<DWORD>(Value.size() + 1));
}

bool TRegistry::WriteWideString(const std::wstring& Name, const std::wstring& Value) {
  if (!CurrentKey_) return Result(ERROR_INVALID_HANDLE);
  return Result(::RegSetValueExW(CurrentKey_.get(), Name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(Value.c_str()),
                                 static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t))));
}
