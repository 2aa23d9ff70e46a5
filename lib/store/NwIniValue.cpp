// The value slot of an entry of the settings store: its typed writes and its text.
#include <cstring>
#include <memory>
#include <string>

#include "NwIniEntry.h"
#include "NwIniInternal.h"
#include "NwIniNames.h"
#include "NwStrUtils.h"
#include "NwTools.h"

using nwini::CheckedSize;

namespace nwini {

TNwStrBlock NewStrBlock(const std::string& Text) {
  const size_t n = std::strlen(Text.c_str());  // up to the first NUL
  if (n == 0) return nullptr;
  CheckedSize(n);
  void* block = nullptr;
  NwMemoryRoutines.MemAlloc(block, n + 1);
  std::memcpy(block, Text.data(), n);
  static_cast<char*>(block)[n] = '\0';
  return TNwStrBlock(static_cast<char*>(block));
}

TNwDataBlock NewDataBlock(const void* Data, int32_t Size) {
  if (!Data || Size <= 0) return nullptr;
  void* block = nullptr;
  NwMemoryRoutines.MemAlloc(block, static_cast<size_t>(Size));
  std::memcpy(block, Data, static_cast<size_t>(Size));
  return TNwDataBlock(static_cast<uint8_t*>(block));
}

}  // namespace nwini

void TNwMemFree::operator()(void* Block) const {
  if (Block) NwMemoryRoutines.MemFree(Block);
}

void TNwIniEntry::ClearValue() {
  switch (ValueType_) {
    case ivtString:
      if (Flags_ & kValueOwned) NwMemoryRoutines.MemFree(const_cast<char*>(V_.Str));
      break;
    case ivtBinary:
      if (Flags_ & kValueOwned) NwMemoryRoutines.MemFree(const_cast<uint8_t*>(V_.Bin));
      break;
    case ivtMultiString:
      delete V_.Lines;
      break;
    default:
      break;
  }
  Flags_ &= static_cast<uint8_t>(~kValueOwned);
  V_.Real = 0.0;
  V_.Str = nullptr;
  VSize_ = 0;
  BoolValue_ = 0;
  ValueType_ = ivtUnknown;
}

void TNwIniEntry::SetBool(bool Value) {
  ClearValue();
  BoolValue_ = Value ? 1 : 0;
  ValueType_ = ivtBoolean;
}

void TNwIniEntry::SetBoolByte(uint8_t Value) {
  ClearValue();
  BoolValue_ = Value;
  ValueType_ = ivtBoolean;
}

void TNwIniEntry::SetInteger(int32_t Value) {
  ClearValue();
  V_.Int = Value;
  ValueType_ = ivtInteger;
}

void TNwIniEntry::SetString(const std::string& Value) { TakeString(nwini::NewStrBlock(Value)); }

void TNwIniEntry::TakeString(TNwStrBlock Text) {
  ClearValue();
  if (Text) {
    VSize_ = static_cast<uint32_t>(std::strlen(Text.get()));
    V_.Str = Text.release();
    Flags_ |= kValueOwned;
  }
  ValueType_ = ivtString;
}

void TNwIniEntry::BorrowString(const char* Text, size_t Size) {
  const uint32_t size = CheckedSize(Size);
  ClearValue();
  V_.Str = size ? Text : nullptr;
  VSize_ = size;
  ValueType_ = ivtString;
}

void TNwIniEntry::SetMultiString(const TStringList& Items) {
  std::unique_ptr<TStringList> lines(new TStringList);
  for (const std::string& item : Items) lines->Add(item);
  TakeLines(std::move(lines));
}

void TNwIniEntry::TakeLines(std::unique_ptr<TStringList> Items) {
  if (!Items) Items.reset(new TStringList);
  ClearValue();
  V_.Lines = Items.release();
  ValueType_ = ivtMultiString;
}

void TNwIniEntry::SetBinary(const void* Data, int32_t Size) {
  TNwDataBlock block = nwini::NewDataBlock(Data, Size);
  const int32_t size = block ? Size : 0;
  TakeBinary(std::move(block), size);
}

void TNwIniEntry::TakeBinary(TNwDataBlock Data, int32_t Size) {
  ClearValue();
  if (Data && Size > 0) {
    VSize_ = static_cast<uint32_t>(Size);
    V_.Bin = Data.release();
    Flags_ |= kValueOwned;
  }
  ValueType_ = ivtBinary;
}

void TNwIniEntry::BorrowBinary(const uint8_t* Data, int32_t Size) {
  ClearValue();
  if (Data && Size > 0) {
    V_.Bin = Data;
    VSize_ = static_cast<uint32_t>(Size);
  }
  ValueType_ = ivtBinary;
}

void TNwIniEntry::SetFloat(double Value) {
  ClearValue();
  V_.Real = Value;
  ValueType_ = ivtFloat;
}

void TNwIniEntry::SetEmptyValue(TIniValueType Type) {
  if (Type == ivtMultiString) {
    TakeLines(std::unique_ptr<TStringList>(new TStringList));
    return;
  }
  ClearValue();
  ValueType_ = Type;
}

std::string TNwIniEntry::ValueText(char DecimalPoint, bool BoolDigits) const {
  switch (ValueType_) {
    case ivtBoolean:
      if (BoolDigits) return BoolValue_ ? "1" : "0";
      return BoolValue_ ? "true" : "false";
    case ivtInteger:
      return std::to_string(V_.Int);
    case ivtString:
      return StrText();
    case ivtMultiString:
      return V_.Lines ? V_.Lines->Text() : std::string();
    case ivtBinary:
      return DataToHexText(BinData(), BinSize());
    case ivtFloat: {
      std::string text = nwini::FloatText(V_.Real);
      if (DecimalPoint != '.') ReplaceFirst(text, ".", std::string(1, DecimalPoint));
      return text;
    }
    default:
      return std::string();
  }
}
