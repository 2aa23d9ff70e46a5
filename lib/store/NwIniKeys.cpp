// The store's keys and values, kept by its back end (NwIniBackEnd.h), and its key paths.
#include "NwIni.h"
#include "NwIniBackEnd.h"
#include "NwIniInternal.h"
#include "RtlKeyPath.h"
#include "NwStrUtils.h"

// ---- keys ------------------------------------------------------------------------------

bool TNwIniFile::OpenKey(const std::string& Key, bool CanCreate) { return BackEnd_->OpenKey(Key, CanCreate); }

bool TNwIniFile::KeyExists(const std::string& Key) { return BackEnd_->KeyExists(Key); }

TNwIniEntry* TNwIniFile::GetValueEntry(const std::string& Key, const std::string& ValueName) {
  return BackEnd_->GetValueEntry(Key, ValueName);
}

bool TNwIniFile::EnumSubKeys(const std::string& Key, TStringList& List) { return BackEnd_->EnumSubKeys(Key, List); }

bool TNwIniFile::EnumValues(const std::string& Key, TStringList& List) { return BackEnd_->EnumValues(Key, List); }

bool TNwIniFile::ClearKey(const std::string& Key) { return BackEnd_->ClearKey(Key); }

bool TNwIniFile::Delete(const std::string& Key, const std::string& ValueName) {
  return BackEnd_->Delete(Key, ValueName);
}

bool TNwIniFile::RenameKey(const std::string& Key, const std::string& NewName) {
  return BackEnd_->RenameKey(Key, NewName);
}

bool TNwIniFile::RenameValue(const std::string& Key, const std::string& ValueName, const std::string& NewName) {
  return BackEnd_->RenameValue(Key, ValueName, NewName);
}

// ---- typed values --------------------------------------------------------------------

TNwIniEntry* TNwIniFile::CreateValue(const std::string& Key, const std::string& ValueName) {
  return BackEnd_->CreateValue(Key, ValueName);
}

void TNwIniFile::SetValueType(const std::string& Key, const std::string& ValueName, TIniValueType NewType) {
  BackEnd_->SetValueType(Key, ValueName, NewType);
}

bool TNwIniFile::ReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default,
                             int32_t& Value) {
  return BackEnd_->ReadInteger(Key, ValueName, Default, Value);
}

bool TNwIniFile::ReadString(const std::string& Key, const std::string& ValueName, const std::string& Default,
                            std::string& Value) {
  return BackEnd_->ReadString(Key, ValueName, Default, Value);
}

bool TNwIniFile::WriteInteger(const std::string& Key, const std::string& ValueName, int32_t Value) {
  return BackEnd_->WriteInteger(Key, ValueName, Value);
}

bool TNwIniFile::WriteString(const std::string& Key, const std::string& ValueName, const std::string& Value) {
  return BackEnd_->WriteString(Key, ValueName, Value);
}

bool TNwIniFile::WriteBool(const std::string& Key, const std::string& ValueName, bool Value) {
  return WriteTreeValue(Key, ValueName, "WriteBool", [Value](TNwIniEntry& e) { e.SetBool(Value); });
}

bool TNwIniFile::WriteFloat(const std::string& Key, const std::string& ValueName, double Value) {
  return WriteTreeValue(Key, ValueName, "WriteFloat", [Value](TNwIniEntry& e) { e.SetFloat(Value); });
}

bool TNwIniFile::WriteBinary(const std::string& Key, const std::string& ValueName, const void* Data, int32_t Size) {
  // The copy is made before the entry is touched, so a failed allocation changes nothing.
  TNwDataBlock block = nwini::NewDataBlock(Data, Size);
  const int32_t size = block ? Size : 0;
  return WriteTreeValue(Key, ValueName, "WriteBinary",
                                  [&block, size](TNwIniEntry& e) { e.TakeBinary(std::move(block), size); });
}

bool TNwIniFile::WriteMultiString(const std::string& Key, const std::string& ValueName, const TStringList& Items) {
  std::unique_ptr<TStringList> lines(new TStringList);
  for (const std::string& item : Items) lines->Add(item);
  return WriteTreeValue(Key, ValueName, "WriteMultiString",
                                  [&lines](TNwIniEntry& e) { e.TakeLines(std::move(lines)); });
}

bool TNwIniFile::WriteTreeValue(const std::string& Key, const std::string& ValueName, const char* Operation,
                                const std::function<void(TNwIniEntry&)>& Fill) {
  if (BackEnd_->IsRegistry()) throw ENwIniError(std::string(Operation) + " method is not available when using registry.");
  return Tree_->WriteValue(Key, ValueName, Fill);
}

TIniValueType TNwIniFile::ValueTypeOf(const std::string& Key, const std::string& ValueName) {
  return BackEnd_->ValueTypeOf(Key, ValueName);
}

// ---- key paths -------------------------------------------------------------------------

std::string TNwIniFile::FullKeyPath(const std::string& Key) const {
  return TKeyPath(Delimiter_).Full(CurrentKey_, Key);
}

std::string TNwIniFile::ExtractKeyName(const std::string& Key) const {
  const TKeyPath path(Delimiter_);
  return path.Name(path.Full(CurrentKey_, Key));
}

std::string TNwIniFile::ExtractParentKey(const std::string& Key) const {
  const TKeyPath path(Delimiter_);
  return path.Parent(path.Full(CurrentKey_, Key));
}
