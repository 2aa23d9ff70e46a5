// Registry mode of the settings store: keys and values live in the registry below
// RootKey_ and the prefix Path_; nothing of the tree is used.
#include "NwIni.h"

#include <string>
#include <utility>

#include "NwStrUtils.h"
#include "NwTools.h"
#include "RtlFinally.h"
#include "RtlRegistry.h"

void TRegistryDeleter::operator()(TRegistry* Registry) const { delete Registry; }

namespace {

// Predefined root handles are 32-bit values that the headers sign-extend.
HKEY RootHandle(uintptr_t Value) {
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(static_cast<uint32_t>(Value))));
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A raw block from the library's memory routines.
class TMemBlock {
public:
  explicit TMemBlock(size_t Size) { NwMemoryRoutines.MemAlloc(P_, Size ? Size : 1); }
  ~TMemBlock() { NwMemoryRoutines.MemFree(P_); }
  TMemBlock(const TMemBlock&) = delete;
  TMemBlock& operator=(const TMemBlock&) = delete;
  BYTE* get() const { return static_cast<BYTE*>(P_); }

private:
  void* P_ = nullptr;
};

// Reads a value's data with exactly the queried size. A value another writer made larger
// (ERROR_MORE_DATA) or gave another type since the query is unreadable.
bool ReadData(HKEY Key, const std::string& Name, DWORD Type, DWORD Size, TMemBlock& Block, DWORD& Got) {
  if (!Block.get()) return false;
  DWORD type = 0, got = Size;
  if (::RegQueryValueExA(Key, Name.c_str(), nullptr, &type, Block.get(), &got) != ERROR_SUCCESS) return false;
  if (type != Type || got > Size) return false;
  Got = got;
  return true;
}

// A REG_DWORD value of exactly four bytes; false for any other type or size.
bool ReadDword(HKEY Key, const std::string& Name, DWORD& Data) {
  DWORD type = 0, data = 0, got = sizeof data;
  if (::RegQueryValueExA(Key, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &got) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || got != sizeof data)
    return false;
  Data = data;
  return true;
}

// Text of a multi-string: every string followed by CR LF. Data that lacks its terminating
// NULs is read as if they were there, so no string is lost or glued to the next.
std::string MultiStringText(std::string Data) {
  if (Data.empty() || Data == std::string(1, '\0')) return std::string();
  while (Data.size() < 2 || Data.compare(Data.size() - 2, 2, std::string(2, '\0')) != 0) Data.push_back('\0');
  std::string text;
  text.reserve(Data.size() * 2);
  for (char c : Data) {
    if (c == '\0')
      text += "\r\n";
    else
      text += c;
  }
  text.resize(text.size() - 2);  // the list's final terminator
  return text;
}

}  // namespace

void TNwIniFile::RegSwitchOn() {
  if (UseRegistry_) return;
  // The accessor starts with lazy write on whatever LazyWrite_ says; only later changes reach it.
  Registry_.reset(new TRegistry);
  Registry_->SetRootKey(RootHandle(RootKey_));
  if (Path_.empty()) Path_ = "\\SOFTWARE";
  // A base key the user may not write (HKEY_LOCAL_MACHINE) is still opened to be read.
  if (!Registry_->OpenKey(Path_ + CurrentKey_, true)) Registry_->OpenKey(Path_ + CurrentKey_, false, true);
  UseRegistry_ = true;
}

void TNwIniFile::RegSwitchOff() {
  Registry_.reset();
  UseRegistry_ = false;
}

void TNwIniFile::RegSetRoot() {
  if (Registry_) Registry_->SetRootKey(RootHandle(RootKey_));
}

void TNwIniFile::RegSetPath(const std::string& Value) {
  if (Value == Path_ || !Registry_) return;
  std::string path = Value;
  if (!path.empty() && path.back() == '\\') path.pop_back();
  if (path.empty() || path[0] != '\\') path.insert(0, 1, '\\');
  if (Registry_->OpenKey(path, true) || Registry_->OpenKey(path, false, true)) Path_ = path;
}

void TNwIniFile::RegSetLazyWrite() {
  if (Registry_) Registry_->SetLazyWrite(LazyWrite_);
}

bool TNwIniFile::RegOpenStoreKey(const std::string& Key, bool CanCreate, bool Write) {
  if (!Registry_) return false;
  const bool same = Key.empty() || SameTextAscii(Key, CurrentKey_);
  // The open key serves unless it was opened to be read and is now to be written.
  if (same && (!Write || !Registry_->CurrentKey() || !Registry_->ReadOnly())) return true;
  std::string key = same ? CurrentKey_ : Key;
  if (key.empty() || key[0] != '\\') {
    if (CurrentKey_.empty() || CurrentKey_.back() != '\\')
      key = CurrentKey_ + "\\" + key;
    else
      key = CurrentKey_ + key;
  }
  if (!key.empty() && key.back() == '\\') key.pop_back();
  if (!Path_.empty() && Path_.back() == '\\' && !key.empty() && key[0] == '\\') key.erase(0, 1);

  const std::string previous = Registry_->CurrentPath();
  const bool hadKey = Registry_->CurrentKey() != nullptr;
  const bool previousReadOnly = Registry_->ReadOnly();
  Registry_->CloseKey();
  const bool opened = Registry_->OpenKey(Path_ + key, CanCreate, !Write);
  if (!opened) {
    // The previous key again, as it was opened, but never created: another program may
    // have deleted it, and a failed open must not bring it back.
    if (hadKey && !Registry_->OpenKey("\\" + previous, false, previousReadOnly) && !previousReadOnly)
      Registry_->OpenKey("\\" + previous, false, true);
    if (!Registry_->CurrentKey()) return false;  // nothing open: CurrentKey keeps its text
  }

  std::string current = Registry_->CurrentPath();
  if (current.empty() || current[0] != '\\') current.insert(0, 1, '\\');
  // Only a whole-component prefix: "\SOFTWARE\X" is no prefix of "\SOFTWARE\XY".
  if (Path_ != "\\" && StartsWith(current, Path_) &&
      (current.size() == Path_.size() || current[Path_.size()] == '\\'))
    current.erase(0, Path_.size());
  if (current.empty()) current = "\\";
  CurrentKey_ = current;
  return opened;
}

void TNwIniFile::RegReopenSaved(const std::string& Saved) { RegOpenStoreKey(Saved, false, false); }

bool TNwIniFile::RegKeyExists(const std::string& Key) {
  const std::string saved = CurrentKey_;
  TFinally restore([&] { RegReopenSaved(saved); });
  return RegOpenStoreKey(Key, false, false);
}

bool TNwIniFile::RegEnumSubKeys(const std::string& Key, TStringList& List) {
  const std::string saved = CurrentKey_;
  TFinally restore([&] { RegReopenSaved(saved); });
  // Created when missing, as the Part says; only read rights are asked for.
  return RegOpenStoreKey(Key, true, false) && Registry_->GetKeyNames(List);
}

bool TNwIniFile::RegEnumValues(const std::string& Key, TStringList& List) {
  const std::string saved = CurrentKey_;
  TFinally restore([&] { RegReopenSaved(saved); });
  if (!RegOpenStoreKey(Key, true, false) || !Registry_->GetValueNames(List)) return false;
  // A name that is also a subkey counts as the key, as in the tree; "" is the key itself,
  // which drops the unnamed default value.
  for (int i = List.Count() - 1; i >= 0; --i)
    if (KeyExists(List[i])) List.Delete(i);
  return true;
}

bool TNwIniFile::RegClearKey(const std::string& Key) {
  const std::string saved = CurrentKey_;
  TFinally restore([&] { RegReopenSaved(saved); });
  if (!RegOpenStoreKey(Key, false)) return false;
  const std::string prefix = CurrentKey_ == "\\" ? std::string() : CurrentKey_;
  TStringList names;
  if (EnumSubKeys("", names))
    for (const std::string& name : names) Delete(prefix + "\\" + name, "");
  if (EnumValues("", names))
    for (const std::string& name : names) Delete("", name);
  return true;
}

bool TNwIniFile::RegDelete(const std::string& Key, const std::string& ValueName) {
  if (!Registry_) return false;
  if (!ValueName.empty()) {
    const std::string saved = CurrentKey_;
    TFinally restore([&] { RegReopenSaved(saved); });
    return RegOpenStoreKey(Key, false) && Registry_->DeleteValue(ValueName);
  }
  const std::string k = FullKeyPath(Key);
  const std::string registryPath = (Path_ == "\\" && !k.empty() && k[0] == '\\') ? k : Path_ + k;
  // Windows NT refuses to delete keys that still have subkeys, so empty it through the store.
  if (IsWinNT) ClearKey(k);
  const bool deleted = Registry_->DeleteKey(registryPath);
  // One name is one entry: a value beside the key with the same name goes too.
  if (!k.empty()) Delete(ExtractParentKey(k), ExtractKeyName(k));
  return deleted;
}

bool TNwIniFile::RegRenameValue(const std::string& Key, const std::string& ValueName, const std::string& NewName) {
  const std::string saved = CurrentKey_;
  TFinally restore([&] { RegReopenSaved(saved); });
  if (!RegOpenStoreKey(Key, false)) return false;
  // As in file mode: true only when the value now bears the new name.
  try {
    return Registry_->RenameValue(ValueName, NewName);
  } catch (...) {
    return false;
  }
}

bool TNwIniFile::RegReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default,
                                int32_t& Value) {
  Value = Default;
  const std::string saved = CurrentKey_;
  TFinally restore([&] { RegReopenSaved(saved); });
  if (!RegOpenStoreKey(Key, false, false)) return false;
  const HKEY key = Registry_->CurrentKey();
  // One query: a value of another type or size is refused by ReadDword itself.
  DWORD data = 0;
  if (!key || !ReadDword(key, ValueName, data)) return false;
  Value = static_cast<int32_t>(data);
  return true;
}

bool TNwIniFile::RegReadString(const std::string& Key, const std::string& ValueName, const std::string& Default,
                               std::string& Value) {
  Value = Default;
  const std::string saved = CurrentKey_;
  TFinally restore([&] { RegReopenSaved(saved); });
  if (!RegOpenStoreKey(Key, false, false)) return false;
  const HKEY key = Registry_->CurrentKey();
  DWORD type = 0, size = 0;
  if (!key || ::RegQueryValueExA(key, ValueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {  // environment references stay unexpanded
      TMemBlock block(size);
      DWORD got = 0;
      if (!ReadData(key, ValueName, type, size, block, got)) return false;
      // The data need not hold a NUL: the text ends at the first one or at the data's end.
      const char* text = reinterpret_cast<const char*>(block.get());
      size_t len = 0;
      while (len < got && text[len] != '\0') ++len;
      Value.assign(text, len);
      return true;
    }
    case REG_MULTI_SZ: {
      TMemBlock block(size);
      DWORD got = 0;
      if (!ReadData(key, ValueName, type, size, block, got)) return false;
      Value = MultiStringText(std::string(reinterpret_cast<const char*>(block.get()), got));
      return true;
    }
    case REG_DWORD: {
      DWORD data = 0;
      if (!ReadDword(key, ValueName, data)) return false;
      Value = std::to_string(static_cast<int32_t>(data));
      return true;
    }
    case REG_BINARY: {
      TMemBlock block(size);
      DWORD got = 0;
      if (!ReadData(key, ValueName, type, size, block, got)) return false;
      Value = DataToHexText(block.get(), static_cast<int32_t>(got));
      return true;
    }
    default:
      return false;
  }
}

bool TNwIniFile::RegWriteInteger(const std::string& Key, const std::string& ValueName, int32_t Value) {
  const std::string saved = CurrentKey_;
  TFinally restore([&] { RegReopenSaved(saved); });
  if (!RegOpenStoreKey(Key, true) || !Registry_->CurrentKey()) return false;
  const DWORD data = static_cast<DWORD>(Value);
  return ::RegSetValueExA(Registry_->CurrentKey(), ValueName.c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
}

bool TNwIniFile::RegWriteString(const std::string& Key, const std::string& ValueName, const std::string& Value) {
  const std::string saved = CurrentKey_;
  TFinally restore([&] { RegReopenSaved(saved); });
  if (!RegOpenStoreKey(Key, true) || !Registry_->CurrentKey()) return false;
  return ::RegSetValueExA(Registry_->CurrentKey(), ValueName.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(Value.c_str()),
                          static_cast<DWORD>(Value.size() + 1)) == ERROR_SUCCESS;
}

TIniValueType TNwIniFile::RegValueTypeOf(const std::string& Key, const std::string& ValueName) {
  const std::string saved = CurrentKey_;
  TFinally restore([&] { RegReopenSaved(saved); });
  DWORD type = REG_NONE;
  if (!RegOpenStoreKey(Key, false, false) || !Registry_->CurrentKey() ||
      ::RegQueryValueExA(Registry_->CurrentKey(), ValueName.c_str(), nullptr, &type, nullptr, nullptr) !=
          ERROR_SUCCESS)
    return ivtUnknown;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return ivtString;
    case REG_MULTI_SZ:
      return ivtMultiString;
    case REG_DWORD:
      return ivtInteger;
    case REG_BINARY:
      return ivtBinary;
    default:  // a missing value, and types the store has no slot for (REG_QWORD, REG_NONE, ...)
      return ivtUnknown;
  }
}
