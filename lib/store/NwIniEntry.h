// The tree of the settings store: entries that are keys, values or both, each owning its
// children and its value's storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "NwProbeTable.h"
#include "NwSlotPages.h"
#include "RtlStrings.h"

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

// Gives a block of the library's memory routines back through them.
struct TNwMemFree {
  void operator()(void* Block) const;
};
// NUL-terminated text in a block from MemAlloc; null is "".
using TNwStrBlock = std::unique_ptr<char, TNwMemFree>;
// Raw bytes in a block from MemAlloc.
using TNwDataBlock = std::unique_ptr<uint8_t, TNwMemFree>;

// How a name index lies (NwProbeTable.h), for the tests and benchmarks that check it
// stays cheap whatever the names.
using TNwIniIndexShape = TNwProbeShape;

// The empty name: its length, 0, and nothing after it.
inline constexpr char kNoName[5] = {};

struct TNwIniChildren;  // NwIniChildren.h: the children and their name index
class TNwIniTextFormat;    // NwIniText.h: the readers, which fill the tree
class TNwIniBinaryFormat;  // NwIniBinary.h
class TNwIniLoadIndex;  // NwIniLoadIndex.h
class TNwSlotPages;  // NwSlotPages.h
struct TNwIniArena;  // NwIniArena.h

// One node of the tree: a key, a value, or a key that also holds a value. An entry owns
// its children and its value's storage. Entries live in the pages of their tree
// (NwIniPages.h): a tree's root comes with its pages, every other entry from NewChild.
// Only an entry that has children carries the parts for them, and the names and texts a
// load gives the tree lie in the tree's arena, not in blocks of their own (a large file
// holds millions of entries, so every byte of an entry counts).
class TNwIniEntry {
public:
  TNwIniEntry(const TNwIniEntry&) = delete;
  TNwIniEntry& operator=(const TNwIniEntry&) = delete;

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
  std::string Name() const { return std::string(Name_, NameSize()); }
  const char* NameData() const { return Name_; }
  size_t NameSize() const {
    uint32_t n;
    std::memcpy(&n, Name_ - 4, 4);
    return n;
  }
  uint32_t NameHash() const;  // StringCrc32 of the normalised name (the indexes use a hash of their own)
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
  // A removal costs the same in a key of any size; the first access by index at or behind
  // a removed child closes the gaps, in one pass over the list.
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
  // The index of the children's names; Names 0 while there is none.
  TNwIniIndexShape NameIndexShape() const;

  // The value as text: booleans as "true"/"false" ("1"/"0" with BoolDigits), decimal
  // integers, the string itself, the lines of a multi-string each ended by CR LF, the hex
  // text of binary data, a float as DoubleToText spells it with DecimalPoint for its
  // point; "" for no value.
  std::string ValueText(char DecimalPoint = '.', bool BoolDigits = false) const;

private:
  // The readers fill a tree with names and texts that stay in its arena.
  friend class TNwIniTextFormat;
  friend class TNwIniBinaryFormat;
  friend class TNwIniLoadIndex;
  // The tree's pages make its root and end it.
  friend class TNwIniPages;
  TNwIniEntry() = default;
  // Destroys the subtree first; Delete gives the slot back.
  ~TNwIniEntry();
  // The root of a tree, in Pages.
  static TNwIniEntry* NewRoot(TNwSlotPages& Pages);
  // Releases the own parts of every entry in Pages, without a walk of the tree; the
  // pages are freed after.
  static void EndTree(const TNwSlotPages& Pages) noexcept;
  // Destroys Entry with its subtree and gives its slot back to its page.
  static void Delete(TNwIniEntry* Entry) noexcept;
  enum : uint8_t { kNameOwned = 1, kValueOwned = 2 };
  // The readers hash a name once for the lookup and, when it is new, for the child. The
  // hash is the indexes' own (nwini::IndexHash), not NameHash.
  uint32_t IndexHash() const;
  // Removes the child at Position of the children's list, with its subtree.
  void RemoveAt(uint32_t Position);
  TNwIniEntry* FindChildHashed(const char* Name, size_t Size, uint32_t Hash) const;
  static TNwIniEntry* NewChildHashed(TNwIniEntry& Parent, const char* Name, size_t Size, uint32_t Hash, bool IsKey);
  // A value entry whose name stays where it is, in the tree's arena (TNwIniArena::CopyName
  // wrote it): the readers' way, inline for them.
  static TNwIniEntry* NewBorrowedChild(TNwIniEntry& Parent, const char* Name, uint32_t Hash) {
    TNwIniEntry* child = new (TNwSlotPages::AllocateNear(&Parent)) TNwIniEntry;
    child->Name_ = Name;
    child->Attach(Parent, Hash);
    return child;
  }
  // A string or binary value that stays in bytes the store keeps.
  void BorrowString(const char* Text, size_t Size);
  void BorrowBinary(const uint8_t* Data, int32_t Size);
  // The list of a multi-string, to append to; null for any other type.
  TStringList* EditLines() { return ValueType_ == ivtMultiString ? V_.Lines : nullptr; }
  // Attaches this new entry at the end of Parent's children (Hash: its name's); on an
  // exception destroys it, with nothing left behind.
  void Attach(TNwIniEntry& Parent, uint32_t Hash);
  // Destroys every descendant, last to first, without one level of recursion or any
  // memory per level of depth.
  void DestroySubtree() noexcept;
  // Frees the blocks the entry owns (name, value, its children's list), not the children:
  // the end of a whole tree releases each entry where it lies.
  void ReleaseOwnParts() noexcept;
  // Whether ReleaseOwnParts has anything to do: most entries of a loaded tree own nothing.
  bool OwnsParts() const {
    return Keys_ || (Flags_ & (kNameOwned | kValueOwned)) || ValueType_ == ivtMultiString;
  }
  void FreeName();

  TNwIniEntry* Parent_ = nullptr;  // not owning: the parent owns this entry
  TNwIniChildren* Keys_ = nullptr;  // owned; made with the first child
  // The name's bytes, with its length in the four bytes before them: a name lies in a
  // block of its own or in the tree's arena, written that way (TNwIniArena::CopyName).
  const char* Name_ = kNoName + 4;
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
