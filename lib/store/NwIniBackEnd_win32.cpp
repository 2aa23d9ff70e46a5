// The registry back end of the settings store: keys and values live in the registry
// below the store's root key and the prefix Path_; nothing of the tree is used.
#include "NwIniBackEnd.h"

#include <cstring>
#include <string>
#include <utility>

#include "RtlKeyPath.h"
#include "NwStrUtils.h"
#include "NwTools.h"
#include "RtlFinally.h"
#include "RtlRegistry.h"

namespace {

// Predefined root handles are 32-bit values that the headers sign-extend.
HKEY RootHandle(uintptr_t Value) {
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(static_cast<uint32_t>(Value))));
}

// The registry's paths part names with a backslash whatever the store's delimiter was.
const TKeyPath kRegistryPath('\\');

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

std::string NotInRegistry(const char* Operation) {
  return std::string(Operation) + " method is not available when using registry.";
}

}  // namespace

class TNwIniRegistryBackEnd : public TNwIniBackEnd {
public:
  explicit TNwIniRegistryBackEnd(const TNwIniBackEndState& State);

  bool IsRegistry() const override { return true; }
  void SetDelimiter(char Value) override {
    if (Value != '\\') throw ENwIniError("Changing delimiter is not available when using registry.");
    State_.Delimiter = Value;
  }
  void SetPath(const std::string& Value) override;
  void RootChanged() override { Registry_.SetRootKey(RootHandle(Store_.RootKey())); }
  void LazyWriteChanged() override { Registry_.SetLazyWrite(Store_.LazyWrite()); }

  bool OpenKey(const std::string& Key, bool CanCreate) override {
    // A key the user may only read is still opened, for reading.
    return OpenStoreKey(Key, CanCreate, true) || OpenStoreKey(Key, false, false);
  }
  bool KeyExists(const std::string& Key) override;
  TNwIniEntry* GetValueEntry(const std::string&, const std::string&) override {
    throw ENwIniError(NotInRegistry("GetValueEntry"));
  }
  bool EnumSubKeys(const std::string& Key, TStringList& List) override;
  bool EnumValues(const std::string& Key, TStringList& List) override;
  bool ClearKey(const std::string& Key) override;
  bool Delete(const std::string& Key, const std::string& ValueName) override;
  bool RenameKey(const std::string&, const std::string&) override {
    throw ENwIniError("Key can not be renamed when using registry.");
  }
  bool RenameValue(const std::string& Key, const std::string& ValueName, const std::string& NewName) override;
  TNwIniEntry* CreateValue(const std::string&, const std::string&) override {
    throw ENwIniError(NotInRegistry("CreateValue"));
  }
  void SetValueType(const std::string&, const std::string&, TIniValueType) override {
    throw ENwIniError(NotInRegistry("SetValueType"));
  }
  bool ReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default, int32_t& Value) override;
  bool ReadString(const std::string& Key, const std::string& ValueName, const std::string& Default,
                  std::string& Value) override;
  bool WriteInteger(const std::string& Key, const std::string& ValueName, int32_t Value) override;
  bool WriteString(const std::string& Key, const std::string& ValueName, const std::string& Value) override;
  TIniValueType ValueTypeOf(const std::string& Key, const std::string& ValueName) override;

private:
  // Opens Key for reading only, or for writing too (Write); an open key that only reads
  // is opened again for a write.
  bool OpenStoreKey(const std::string& Key, bool CanCreate, bool Write = true);
  // Reopens the remembered key, for reading, without creating it.
  void ReopenSaved(const std::string& Saved) { OpenStoreKey(Saved, false, false); }

  TNwIniBackEndState State_;
  TNwIniFile& Store_;
  TRegistry Registry_;
};

TNwIniBackEndPtr NewRegistryBackEnd(const TNwIniBackEndState& State) {
  return TNwIniBackEndPtr(new TNwIniRegistryBackEnd(State));
}

// The accessor starts with lazy write on whatever LazyWrite_ says; only later changes reach it.
TNwIniRegistryBackEnd::TNwIniRegistryBackEnd(const TNwIniBackEndState& State)
    : State_(State), Store_(State.Store) {
  Registry_.SetRootKey(RootHandle(Store_.RootKey()));
  if (State_.Path.empty()) State_.Path = "\\SOFTWARE";
  // A base key the user may not write (HKEY_LOCAL_MACHINE) is still opened to be read.
  const std::string base = State_.Path + State_.CurrentKey;
  if (!Registry_.OpenKey(base, true)) Registry_.OpenKey(base, false, true);
}

void TNwIniRegistryBackEnd::SetPath(const std::string& Value) {
  const std::string path = kRegistryPath.RootPath(Value);
  if (Registry_.OpenKey(path, true) || Registry_.OpenKey(path, false, true)) State_.Path = path;
}

bool TNwIniRegistryBackEnd::OpenStoreKey(const std::string& Key, bool CanCreate, bool Write) {
  std::string& current = State_.CurrentKey;
  const std::string& prefix = State_.Path;
  const bool same = Key.empty() || SameTextAscii(Key, current);
  // The open key serves unless it was opened to be read and is now to be written.
  if (same && (!Write || !Registry_.CurrentKey() || !Registry_.ReadOnly())) return true;
  const std::string key = kRegistryPath.RegistryKey(current, same ? current : Key);

  const std::string previous = Registry_.CurrentPath();
  const bool hadKey = Registry_.CurrentKey() != nullptr;
  const bool previousReadOnly = Registry_.ReadOnly();
  Registry_.CloseKey();
  const bool opened = Registry_.OpenKey(kRegistryPath.BelowPrefix(prefix, key), CanCreate, !Write);
  if (!opened) {
    // The previous key again, as it was opened, but never created: another program may
    // have deleted it, and a failed open must not bring it back.
    if (hadKey && !Registry_.OpenKey("\\" + previous, false, previousReadOnly) && !previousReadOnly)
      Registry_.OpenKey("\\" + previous, false, true);
    if (!Registry_.CurrentKey()) return false;  // nothing open: CurrentKey keeps its text
  }

  current = kRegistryPath.AbovePrefix(prefix, Registry_.CurrentPath());
  return opened;
}

bool TNwIniRegistryBackEnd::KeyExists(const std::string& Key) {
  const std::string saved = State_.CurrentKey;
  TFinally restore([&] { ReopenSaved(saved); });
  return OpenStoreKey(Key, false, false);
}

bool TNwIniRegistryBackEnd::EnumSubKeys(const std::string& Key, TStringList& List) {
  const std::string saved = State_.CurrentKey;
  TFinally restore([&] { ReopenSaved(saved); });
  // Created when missing, as in the tree; only read rights are asked for.
  return OpenStoreKey(Key, true, false) && Registry_.GetKeyNames(List);
}

bool TNwIniRegistryBackEnd::EnumValues(const std::string& Key, TStringList& List) {
  const std::string saved = State_.CurrentKey;
  TFinally restore([&] { ReopenSaved(saved); });
  if (!OpenStoreKey(Key, true, false) || !Registry_.GetValueNames(List)) return false;
  // A name that is also a subkey counts as the key, as in the tree; "" is the key itself,
  // which drops the unnamed default value.
  for (int i = List.Count() - 1; i >= 0; --i)
    if (Store_.KeyExists(List[i])) List.Delete(i);
  return true;
}

bool TNwIniRegistryBackEnd::ClearKey(const std::string& Key) {
  const std::string saved = State_.CurrentKey;
  TFinally restore([&] { ReopenSaved(saved); });
  if (!OpenStoreKey(Key, false)) return false;
  const std::string current = State_.CurrentKey;
  TStringList names;
  if (Store_.EnumSubKeys("", names))
    for (const std::string& name : names) Store_.Delete(kRegistryPath.Full(current, name), "");
  if (Store_.EnumValues("", names))
    for (const std::string& name : names) Store_.Delete("", name);
  return true;
}

bool TNwIniRegistryBackEnd::Delete(const std::string& Key, const std::string& ValueName) {
  if (!ValueName.empty()) {
    const std::string saved = State_.CurrentKey;
    TFinally restore([&] { ReopenSaved(saved); });
    return OpenStoreKey(Key, false) && Registry_.DeleteValue(ValueName);
  }
  const std::string k = Store_.FullKeyPath(Key);
  const std::string registryPath = kRegistryPath.DeletePath(State_.Path, k);
  // Windows NT refuses to delete keys that still have subkeys, so empty it through the store.
  if (IsWinNT) Store_.ClearKey(k);
  const bool deleted = Registry_.DeleteKey(registryPath);
  // One name is one entry: a value beside the key with the same name goes too.
  if (!k.empty()) Store_.Delete(Store_.ExtractParentKey(k), Store_.ExtractKeyName(k));
  return deleted;
}

bool TNwIniRegistryBackEnd::RenameValue(const std::string& Key, const std::string& ValueName,
                                        const std::string& NewName) {
  const std::string saved = State_.CurrentKey;
  TFinally restore([&] { ReopenSaved(saved); });
  if (!OpenStoreKey(Key, false)) return false;
  // As in file mode: true only when the value now bears the new name.
  try {
    return Registry_.RenameValue(ValueName, NewName);
  } catch (...) {
    return false;
  }
}

bool TNwIniRegistryBackEnd::ReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default,
                                        int32_t& Value) {
  Value = Default;
  const std::string saved = State_.CurrentKey;
  TFinally restore([&] { ReopenSaved(saved); });
  DWORD data = 0;
  if (!OpenStoreKey(Key, false, false) || !Registry_.ReadDword(ValueName, data)) return false;
  Value = static_cast<int32_t>(data);
  return true;
}

bool TNwIniRegistryBackEnd::ReadString(const std::string& Key, const std::string& ValueName,
                                       const std::string& Default, std::string& Value) {
  Value = Default;
  const std::string saved = State_.CurrentKey;
  TFinally restore([&] { ReopenSaved(saved); });
  DWORD type = REG_NONE;
  std::string data;
  if (!OpenStoreKey(Key, false, false) || !Registry_.ReadValue(ValueName, type, data)) return false;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:  // environment references stay unexpanded
      // The data need not hold a NUL: the text ends at the first one or at the data's end.
      Value.assign(data.c_str());
      return true;
    case REG_MULTI_SZ:
      Value = MultiStringText(std::move(data));
      return true;
    case REG_DWORD: {
      if (data.size() != sizeof(DWORD)) return false;
      DWORD number = 0;
      std::memcpy(&number, data.data(), sizeof number);
      Value = std::to_string(static_cast<int32_t>(number));
      return true;
    }
    case REG_BINARY:
      Value = DataToHexText(data.data(), static_cast<int32_t>(data.size()));
      return true;
    default:
      return false;
  }
}

bool TNwIniRegistryBackEnd::WriteInteger(const std::string& Key, const std::string& ValueName, int32_t Value) {
  const std::string saved = State_.CurrentKey;
  TFinally restore([&] { ReopenSaved(saved); });
  return OpenStoreKey(Key, true) && Registry_.WriteDword(ValueName, static_cast<DWORD>(Value));
}

bool TNwIniRegistryBackEnd::WriteString(const std::string& Key, const std::string& ValueName,
                                        const std::string& Value) {
  const std::string saved = State_.CurrentKey;
  TFinally restore([&] { ReopenSaved(saved); });
  return OpenStoreKey(Key, true) && Registry_.WriteString(ValueName, Value);
}

TIniValueType TNwIniRegistryBackEnd::ValueTypeOf(const std::string& Key, const std::string& ValueName) {
  const std::string saved = State_.CurrentKey;
  TFinally restore([&] { ReopenSaved(saved); });
  DWORD type = REG_NONE;
  if (!OpenStoreKey(Key, false, false) || !Registry_.GetValueType(ValueName, type)) return ivtUnknown;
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
