// The settings store: a tree of keys and typed values, kept in memory with a text or
// binary settings file, or in the Windows registry below a root key and a path prefix.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "NwList.h"
#include "RtlClasses.h"
#include "RtlExcept.h"
#include "RtlStreams.h"
#include "RtlStrings.h"

class ENwIniError : public Exception {
public:
  using Exception::Exception;
};

// The numbers are stored in the binary settings file.
enum TIniValueType : uint8_t {
  ivtUnknown = 0,
  ivtBoolean = 1,
  ivtInteger = 2,
  ivtString = 3,
  ivtMultiString = 4,
  ivtBinary = 5,
  ivtFloat = 6,
};

enum TRegRootType : uint8_t {
  rrtUnknown = 0,
  rrtHKEY_CLASSES_ROOT = 1,
  rrtHKEY_CURRENT_USER = 2,
  rrtHKEY_LOCAL_MACHINE = 3,
  rrtHKEY_USERS = 4,
  rrtHKEY_CURRENT_CONFIG = 5,
};

// Gives a block of the library's memory routines back through them.
struct TNwMemFree {
  void operator()(void* Block) const;
};
// NUL-terminated text in a block from MemAlloc; null is "".
using TNwStrBlock = std::unique_ptr<char, TNwMemFree>;
// Raw bytes in a block from MemAlloc.
using TNwDataBlock = std::unique_ptr<uint8_t, TNwMemFree>;

struct TNwIniChildren;  // NwIniEntry.cpp: the children and their name index

// One node of the tree: a key, a value, or a key that also holds a value. An entry owns
// its children and its value's storage. Only an entry that has children carries the
// parts for them, and a name or text the readers took from a loaded file stays in that
// file's bytes, which the store keeps (a large file holds millions of entries).
class TNwIniEntry : public TObject {
public:
  TNwIniEntry();
  ~TNwIniEntry() override;
  TNwIniEntry(const TNwIniEntry&) = delete;
  TNwIniEntry& operator=(const TNwIniEntry&) = delete;
  const char* ClassName() const override { return "TNwIniEntry"; }

  // The one way a child comes to life: made, named and attached at the end of Parent's
  // children, or, when any step throws, destroyed again with nothing left behind.
  static TNwIniEntry* NewChild(TNwIniEntry& Parent, const std::string& Name, bool IsKey);
  static TNwIniEntry* NewChild(TNwIniEntry& Parent, const char* Name, size_t Size, bool IsKey);

  // First child, in list order, whose normalised name (ASCII upper case, trimmed of
  // bytes up to 32) equals that of Name; null when none.
  TNwIniEntry* FindChild(const std::string& Name) const;
  // The same for the Size bytes at Name, without copying them.
  TNwIniEntry* FindChild(const char* Name, size_t Size) const;
  void SetName(const std::string& AName);
  // Releases the value's storage; ValueType becomes ivtUnknown.
  void ClearValue();

  // Typed writes of the value slot. Each makes the new value first and replaces the old
  // one only then, so a failed allocation leaves the entry as it was.
  void SetBool(bool Value);
  // The byte of a boolean as a binary file holds it (nonzero is true), kept as it is so
  // that the file is written back the same.
  void SetBoolByte(uint8_t Value);
  void SetInteger(int32_t Value);
  // The text up to its first NUL.
  void SetString(const std::string& Value);
  void SetMultiString(const TStringList& Items);
  void SetBinary(const void* Data, int32_t Size);
  void SetFloat(double Value);
  // The empty value of a type (false, 0, "", no items, no bytes); ivtUnknown clears.
  void SetEmptyValue(TIniValueType Type);
  // Installs already made parts, which cannot fail.
  void TakeString(TNwStrBlock Text);
  void TakeBinary(TNwDataBlock Data, int32_t Size);
  void TakeLines(std::unique_ptr<TStringList> Items);
  // A value entry becomes a key as well; its value stays.
  void MakeKey() { IsKey_ = true; }

  // ---- reading the entry
  // The name exactly as supplied.
  std::string Name() const { return std::string(Name_, NameSize_); }
  const char* NameData() const { return Name_; }
  size_t NameSize() const { return NameSize_; }
  uint32_t NameHash() const { return NameHash_; }  // StringCrc32 of the normalised name
  bool IsKey() const { return IsKey_; }
  TIniValueType ValueType() const { return ValueType_; }
  TNwIniEntry* Parent() const { return Parent_; }  // null for the root
  // The value slot; each reads its type's value and gives 0, "" or null for any other.
  uint8_t BoolValue() const { return ValueType_ == ivtBoolean ? BoolValue_ : 0; }  // nonzero is true
  int32_t IntValue() const { return ValueType_ == ivtInteger ? V_.Int : 0; }
  double FloatValue() const { return ValueType_ == ivtFloat ? V_.Real : 0.0; }
  std::string StrText() const { return std::string(StrData(), StrSize()); }
  const char* StrData() const { return ValueType_ == ivtString && V_.Str ? V_.Str : ""; }
  size_t StrSize() const { return ValueType_ == ivtString ? VSize_ : 0; }
  const TStringList* Lines() const { return ValueType_ == ivtMultiString ? V_.Lines : nullptr; }
  const uint8_t* BinData() const { return ValueType_ == ivtBinary ? V_.Bin : nullptr; }
  int32_t BinSize() const { return ValueType_ == ivtBinary ? static_cast<int32_t>(VSize_) : 0; }

  // ---- the children, keys and values mixed, in the order they were added
  int32_t ChildCount() const;
  // ENwListError for an index out of range.
  TNwIniEntry* Child(int32_t Index) const;
  int32_t IndexOfChild(const TNwIniEntry* Child) const;
  // Removes the child at Index, which destroys it with its subtree.
  void DeleteChild(int32_t Index);
  // Removes Child from the children, which destroys it with its subtree.
  void RemoveChild(TNwIniEntry* Child);
  // Removes every child, last to first.
  void ClearChildren();

  // The value as text: booleans as "true"/"false" ("1"/"0" with BoolDigits), decimal
  // integers, the string itself, the lines of a multi-string each ended by CR LF, the hex
  // text of binary data, a float as DoubleToText spells it with DecimalPoint for its
  // point; "" for no value.
  std::string ValueText(char DecimalPoint = '.', bool BoolDigits = false) const;

private:
  friend class TNwIniFile;
  friend struct TNwIniChildren;
  enum : uint8_t { kNameOwned = 1, kValueOwned = 2 };
  // The readers hash a name once for the lookup and, when it is new, for the child; a
  // Borrowed name stays where it is (in the bytes of the loaded file, kept by the store).
  static uint32_t NormalisedNameHash(const char* Name, size_t Size);
  TNwIniEntry* FindChildHashed(const char* Name, size_t Size, uint32_t Hash) const;
  static TNwIniEntry* NewChildHashed(TNwIniEntry& Parent, const char* Name, size_t Size, uint32_t Hash, bool IsKey,
                                     bool Borrowed = false);
  // A string or binary value that stays in bytes the store keeps.
  void BorrowString(const char* Text, size_t Size);
  void BorrowBinary(const uint8_t* Data, int32_t Size);
  // The list of a multi-string, to append to; null for any other type.
  TStringList* EditLines() { return ValueType_ == ivtMultiString ? V_.Lines : nullptr; }
  // Attaches this entry once, at the end of AParent's children; on an exception the
  // entry is not in the list.
  void SetParent(TNwIniEntry* AParent);
  // Destroys every descendant without one level of recursion per level of depth.
  void DestroySubtree();
  void FreeName();

  TNwIniEntry* Parent_ = nullptr;  // not owning: the parent owns this entry
  TNwIniChildren* Keys_ = nullptr;  // owned; made with the first child
  const char* Name_ = "";
  uint32_t NameSize_ = 0;
  uint32_t NameHash_ = 0;
  union {
    int32_t Int;
    double Real;
    const char* Str;  // StrSize bytes, no NUL among them
    TStringList* Lines;  // owned
    const uint8_t* Bin;
  } V_{};
  uint32_t VSize_ = 0;  // ivtString: the text's length; ivtBinary: BinSize
  bool IsKey_ = false;
  TIniValueType ValueType_ = ivtUnknown;
  uint8_t BoolValue_ = 0;
  uint8_t Flags_ = 0;  // kNameOwned, kValueOwned
};

// Normalised form of a name, as lookups compare it.
std::string NormaliseIniName(const std::string& Name);

struct TNwIniArena;  // NwIniInternal.h
struct TNwIniArenaDeleter {
  void operator()(TNwIniArena* Arena) const;
};

class TNwIniBackEnd;  // NwIniBackEnd.h: the tree or the registry
struct TNwIniBackEndDeleter {
  void operator()(TNwIniBackEnd* BackEnd) const;
};

class TNwIniFile : public TComponent {
public:
  using TNotifyEvent = std::function<void(TObject* Sender)>;

  explicit TNwIniFile(TComponent* AOwner = nullptr);
  ~TNwIniFile() override;
  const char* ClassName() const override { return "TNwIniFile"; }

  // ---- keys
  bool OpenKey(const std::string& Key, bool CanCreate);
  bool KeyExists(const std::string& Key);
  virtual TNwIniEntry* GetValueEntry(const std::string& Key, const std::string& ValueName);
  bool EnumSubKeys(const std::string& Key, TStringList& List);
  bool EnumValues(const std::string& Key, TStringList& List);
  virtual bool ClearKey(const std::string& Key);
  bool Delete(const std::string& Key, const std::string& ValueName);
  virtual bool RenameKey(const std::string& Key, const std::string& NewName);
  virtual bool RenameValue(const std::string& Key, const std::string& ValueName, const std::string& NewName);
  std::string FullKeyPath(const std::string& Key) const;
  std::string ExtractKeyName(const std::string& Key) const;
  std::string ExtractParentKey(const std::string& Key) const;

  // ---- typed values
  TNwIniEntry* CreateValue(const std::string& Key, const std::string& ValueName);
  virtual void SetValueType(const std::string& Key, const std::string& ValueName, TIniValueType NewType);
  bool ReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default, int32_t& Value);
  bool ReadString(const std::string& Key, const std::string& ValueName, const std::string& Default,
                  std::string& Value);
  bool WriteInteger(const std::string& Key, const std::string& ValueName, int32_t Value);
  // As WriteInteger, for a string value (REG_SZ in the registry).
  bool WriteString(const std::string& Key, const std::string& ValueName, const std::string& Value);
  // The other value types, file mode only (registry mode raises ENwIniError). Each
  // creates Key when missing, sets Modified and saves at once when LazyWrite is false.
  bool WriteBool(const std::string& Key, const std::string& ValueName, bool Value);
  bool WriteFloat(const std::string& Key, const std::string& ValueName, double Value);
  bool WriteBinary(const std::string& Key, const std::string& ValueName, const void* Data, int32_t Size);
  bool WriteMultiString(const std::string& Key, const std::string& ValueName, const TStringList& Items);
  // The type of a value (registry types mapped to the nearest one); ivtUnknown when absent.
  TIniValueType ValueTypeOf(const std::string& Key, const std::string& ValueName);

  // ---- the settings file
  bool Load();
  bool Save();
  // The same readers and writers on a stream, in the current format, without events:
  // LoadFromStream empties the tree first and ends with Modified false; SaveToStream
  // changes nothing in the store. For tools, benchmarks and fuzzing.
  bool LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);

  // ---- properties
  bool BinaryMode() const { return BinaryMode_; }
  void SetBinaryMode(bool Value) { BinaryMode_ = Value; }
  const std::string& Comment() const { return Comment_; }
  void SetComment(const std::string& Value) { Comment_ = Value; }
  char Delimiter() const { return Delimiter_; }
  void SetDelimiter(char Value);
  char DivChar() const { return DivChar_; }
  void SetDivChar(char Value) { DivChar_ = Value; }
  bool LazyWrite() const { return LazyWrite_; }
  void SetLazyWrite(bool Value);
  const std::string& Path() const { return Path_; }
  void SetPath(const std::string& Value);
  bool Simple() const { return Simple_; }
  void SetSimple(bool Value);
  TRegRootType RegRoot() const;
  void SetRegRoot(TRegRootType Value);
  bool UseRegistry() const;
  void SetUseRegistry(bool Value);
  const std::string& WarningMessage() const { return WarningMessage_; }
  void SetWarningMessage(const std::string& Value) { WarningMessage_ = Value; }
  bool TrimSpaces() const { return TrimSpaces_; }
  void SetTrimSpaces(bool Value) { TrimSpaces_ = Value; }

  TNotifyEvent OnBeforeLoad, OnAfterLoad, OnBeforeSave, OnAfterSave;

  // ---- state
  const std::string& CurrentKey() const { return CurrentKey_; }
  TNwIniEntry* CurrentEntry() const { return CurrentEntry_; }
  TNwIniEntry* Root() const { return Root_.get(); }
  bool Modified() const { return Modified_; }
  // The registry root handle value (0x80000001 for HKEY_CURRENT_USER).
  uintptr_t RootKey() const { return RootKey_; }

protected:
  void Loaded() override;
  virtual void SplitLine(const std::string& Line, std::string& Name, std::string& Value, bool& HasDivider);
  virtual void DoBeforeSave();
  virtual void DoAfterLoad();
  virtual void DoBeforeLoad();
  virtual void DoAfterSave();

private:
  // Text format (NwIniText.cpp): the writer of one key's header and values, the check
  // that the reader gives back what the writer writes, and the reader.
  struct TTextLine;
  // What the reader makes of one line of the file (the line's number counts from 1).
  void ParseTextLine(const std::string& Raw, int LineNumber, TTextLine& Out);
  void ParseTextLine(const char* Raw, size_t Size, int LineNumber, TTextLine& Out);
  // SplitLine on the Size bytes at Line, giving ranges of them; a SplitLine of a derived
  // class is called with copies.
  void SplitLineRange(const char* Line, size_t Size, TTextLine& Out);
  void WriteTextKey(TStream& File, const std::string& KeyPath, TNwIniEntry* Key);
  // Raises ENwIniError, naming the key and the value, when a name or text of the tree
  // would not come back from the file the text writer makes of it.
  void CheckTextWritable();
  bool ReadsBackPlainly(const std::string& Name, const std::string& Text) const;
  // The lines of the Size bytes at Text (up to the first NUL), split in place; Text is
  // kept by Arena_, so names and strings stay in it.
  void ReadTextLines(const char* Text, size_t Size);
  // Binary format (NwIniBinary.cpp), read from the Size bytes at Data kept by Arena_.
  void WriteBinaryKey(TStream& Stream, const std::string& KeyPath, TNwIniEntry* Key);
  void ReadBinary(const char* Data, size_t Size);
  // A header's key opened (created when missing) from the root, in the tree whatever the
  // mode; the key's entry, or null when the path cannot be opened. The current key is the
  // root afterwards.
  TNwIniEntry* OpenSectionKey(const std::string& KeyPath);

  // The back ends work on the store's state (NwIniBackEnd.cpp, NwIniBackEnd_win32.cpp).
  friend class TNwIniTreeBackEnd;
  friend class TNwIniRegistryBackEnd;

  // File-mode helpers (NwIniFile.cpp).
  void ClearTree();
  // Reads the rest of Stream into the arena and the tree from it.
  void ReadSettings(TStream& Stream);
  void ReadSettingsBytes(std::string Bytes);
  void WriteSettings(TStream& Stream);
  void WriteSettingsFile();
  void FinishLoad();

  bool BinaryMode_ = false;
  std::string Comment_ = ";";
  TNwIniEntry* CurrentEntry_ = nullptr;
  std::string CurrentKey_;
  char Delimiter_ = '\\';
  char DivChar_ = '=';
  bool LazyWrite_ = true;
  bool Modified_ = false;
  std::string Path_;
  uintptr_t RootKey_ = 0x80000001u;
  // The loaded file's bytes and what the readers made of them, kept for the tree's
  // borrowed names and texts; emptied with the tree, so it only holds the last load.
  std::unique_ptr<TNwIniArena, TNwIniArenaDeleter> Arena_;
  std::unique_ptr<TNwIniEntry> Root_;
  // The tree is there in either mode (the readers fill it); the registry only in
  // registry mode. BackEnd_ is the one the keys and values go to.
  std::unique_ptr<TNwIniBackEnd, TNwIniBackEndDeleter> Tree_;
  std::unique_ptr<TNwIniBackEnd, TNwIniBackEndDeleter> Registry_;
  TNwIniBackEnd* BackEnd_ = nullptr;
  bool Simple_ = false;
  std::string WarningMessage_ = "Automatically generated file. DO NOT MODIFY!!!";
  bool TrimSpaces_ = false;
  std::string LineText_;  // the reader's copy of a line for a derived SplitLine
};
