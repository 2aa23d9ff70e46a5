// Typed value access: creating and typing values, the typed reads and the
// typed writes of every value type.
#include <cmath>

#include "NwIni.h"
#include "NwIniInternal.h"
#include "NwStrUtils.h"
#include "NwTools.h"

namespace {

// Integer text of the typed reads: blanks, then a signed decimal number or an unsigned
// hexadecimal one behind "$", "x", "X", "0x" or "0X"; nothing after the digits.
bool ParseIntegerText(const std::string& t, int32_t& Out) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i == t.size()) return false;
  bool hex = false;
  if (t[i] == '$' || t[i] == 'x' || t[i] == 'X') {
    hex = true;
    ++i;
  } else if (t[i] == '0' && i + 1 < t.size() && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (hex) {
    if (i == t.size()) return false;
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
      const int d = HexDigitValue(t[i], false);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFu) return false;
    }
    Out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  return DecimalTextToInt(t.substr(i), Out);
}

std::string FloatText(double Value) {
  std::string text = DoubleToText(Value);
  if (DecimalSeparator != '.') ReplaceFirst(text, ".", std::string(1, DecimalSeparator));
  return text;
}

}  // namespace

TNwIniEntry* TNwIniFile::CreateValue(const std::string& Key, const std::string& ValueName) {
  if (UseRegistry_) throw ENwIniError("CreateValue method is not available when using registry.");
  const std::string saved = CurrentKey_;
  TNwIniEntry* entry = nullptr;
  try {
    if (OpenKey(Key, true)) {
      if (!ValueName.empty()) entry = CurrentEntry_->FindChild(ValueName);
      else if (CurrentEntry_ != Root_.get()) entry = CurrentEntry_;
      if (entry) entry->ClearValue();
      else entry = TNwIniEntry::NewChild(*CurrentEntry_, ValueName, false);
      Modified_ = true;
    }
  } catch (...) {
    OpenKey(saved, false);
    throw;
  }
  OpenKey(saved, false);
  return entry;
}

void TNwIniFile::SetValueType(const std::string& Key, const std::string& ValueName, TIniValueType NewType) {
  if (UseRegistry_) throw ENwIniError("SetValueType method is not available when using registry.");
  TNwIniEntry* entry = CreateValue(Key, ValueName);
  if (entry) entry->SetEmptyValue(NewType);
  Modified_ = true;
}

bool TNwIniFile::ReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default,
                             int32_t& Value) {
  if (UseRegistry_) return RegReadInteger(Key, ValueName, Default, Value);
  Value = Default;
  TNwIniEntry* entry = GetValueEntry(Key, ValueName);
  if (!entry) return false;
  switch (entry->ValueType()) {
    case ivtBoolean:
      Value = entry->BoolValue();
      return true;
    case ivtInteger:
      Value = entry->IntValue();
      return true;
    case ivtFloat: {
      // Halves go to the even neighbour; the low 32 bits of the rounded number are kept
      // (fmod is exact, and unlike a cast it is defined for every finite size).
      if (!std::isfinite(entry->FloatValue())) return false;
      double low = std::fmod(std::nearbyint(entry->FloatValue()), 4294967296.0);
      if (low < 0) low += 4294967296.0;
      Value = static_cast<int32_t>(static_cast<uint32_t>(low));
      return true;
    }
    case ivtString: {
      int32_t v = 0;
      if (!ParseIntegerText(entry->StrText(), v)) return false;
      Value = v;
      return true;
    }
    default:
      return false;
  }
}

bool TNwIniFile::ReadString(const std::string& Key, const std::string& ValueName, const std::string& Default,
                            std::string& Value) {
  if (UseRegistry_) return RegReadString(Key, ValueName, Default, Value);
  Value = Default;
  TNwIniEntry* entry = GetValueEntry(Key, ValueName);
  if (!entry) return false;
  switch (entry->ValueType()) {
    case ivtMultiString:
      Value = entry->Lines() ? entry->Lines()->Text() : std::string();
      return true;
    case ivtString:
      Value = entry->StrText();
      return true;
    case ivtInteger:
      Value = std::to_string(entry->IntValue());
      return true;
    case ivtFloat:
      Value = FloatText(entry->FloatValue());
      return true;
    case ivtBoolean:
      Value = entry->BoolValue() ? "true" : "false";
      return true;
    case ivtBinary:
      Value = DataToHexText(entry->BinData(), entry->BinSize());
      return true;
    default:
      return false;
  }
}

bool TNwIniFile::WriteTyped(const std::string& Key, const std::string& ValueName, const char* Operation,
                            const std::function<void(TNwIniEntry&)>& Fill) {
  if (UseRegistry_) throw ENwIniError(std::string(Operation) + " method is not available when using registry.");
  const std::string saved = CurrentKey_;
  bool ok = false;
  try {
    if (OpenKey(Key, true)) {
      TNwIniEntry* entry = CreateValue(std::string(), ValueName);
      if (!entry) {  // the root holds no value of its own
        OpenKey(saved, false);
        return false;
      }
      Fill(*entry);
      ok = true;
      Modified_ = true;
      if (!LazyWrite_) Save();  // an error leaves the current key at Key
    }
  } catch (...) {
    if (LazyWrite_) OpenKey(saved, false);
    throw;
  }
  OpenKey(saved, false);
  return ok;
}

bool TNwIniFile::WriteInteger(const std::string& Key, const std::string& ValueName, int32_t Value) {
  if (UseRegistry_) return RegWriteInteger(Key, ValueName, Value);
  return WriteTyped(Key, ValueName, "WriteInteger", [Value](TNwIniEntry& e) { e.SetInteger(Value); });
}

bool TNwIniFile::WriteString(const std::string& Key, const std::string& ValueName, const std::string& Value) {
  if (UseRegistry_) return RegWriteString(Key, ValueName, Value);
  // The block is made before the entry is touched, so a failed allocation changes nothing.
  TNwStrBlock text = nwini::NewStrBlock(Value);
  return WriteTyped(Key, ValueName, "WriteString", [&text](TNwIniEntry& e) { e.TakeString(std::move(text)); });
}

bool TNwIniFile::WriteBool(const std::string& Key, const std::string& ValueName, bool Value) {
  return WriteTyped(Key, ValueName, "WriteBool", [Value](TNwIniEntry& e) { e.SetBool(Value); });
}

bool TNwIniFile::WriteFloat(const std::string& Key, const std::string& ValueName, double Value) {
  return WriteTyped(Key, ValueName, "WriteFloat", [Value](TNwIniEntry& e) { e.SetFloat(Value); });
}

bool TNwIniFile::WriteBinary(const std::string& Key, const std::string& ValueName, const void* Data, int32_t Size) {
  TNwDataBlock block = nwini::NewDataBlock(Data, Size);
  const int32_t size = block ? Size : 0;
  return WriteTyped(Key, ValueName, "WriteBinary",
                    [&block, size](TNwIniEntry& e) { e.TakeBinary(std::move(block), size); });
}

bool TNwIniFile::WriteMultiString(const std::string& Key, const std::string& ValueName, const TStringList& Items) {
  std::unique_ptr<TStringList> lines(new TStringList);
  for (const std::string& item : Items) lines->Add(item);
  return WriteTyped(Key, ValueName, "WriteMultiString",
                    [&lines](TNwIniEntry& e) { e.TakeLines(std::move(lines)); });
}

TIniValueType TNwIniFile::ValueTypeOf(const std::string& Key, const std::string& ValueName) {
  if (UseRegistry_) return RegValueTypeOf(Key, ValueName);
  TNwIniEntry* entry = GetValueEntry(Key, ValueName);
  return entry ? entry->ValueType() : ivtUnknown;
}
