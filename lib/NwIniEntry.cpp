// The tree of the settings store: entries, their value slot and the readers' index.
#include "NwIniEntry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "NwCRC32.h"
#include "NwIniArena.h"
#include "NwIniChildren.h"
#include "NwIniHash.h"
#include "NwIniInternal.h"
#include "NwIniPages.h"
#include "NwList.h"
#include "NwStrUtils.h"
#include "NwTools.h"

namespace {

constexpr int32_t kIndexThreshold = 16;
// The readers' index takes over sooner: without it every new name is compared with every
// child's.
constexpr uint32_t kLoadIndexThreshold = 4;
// The readers' table holds a name in four slots up to 16,384 names (at most 512 KiB, reused
// from key to key), so that a new name seldom finds its first slot taken; in two beyond.
inline size_t LoadIndexRoom(size_t Names) { return Names <= 16384 ? Names * 4 : Names * 2; }

// The bounds of a name without the bytes up to 32 around it.
inline void TrimBounds(const char* p, size_t& b, size_t& e) {
  while (b < e && nwini::IsBlank(p[b])) ++b;
  while (e > b && nwini::IsBlank(p[e - 1])) --e;
}

// The one upper-casing of names, ASCII letters only (the hash does the same eight bytes
// at a time).
struct TUpperMap {
  uint8_t Map[256];
  constexpr TUpperMap() : Map() {
    for (int i = 0; i < 256; ++i) Map[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
  }
};
constexpr TUpperMap kUpper;

inline char Upper(char c) { return static_cast<char>(kUpper.Map[static_cast<unsigned char>(c)]); }

// StringCrc32 of the normalised name, without making the normalised copy.
uint32_t NormalisedHash(const char* p, size_t n) {
  size_t b = 0, e = n;
  TrimBounds(p, b, e);
  return UpperAsciiBufferCrc32(0, p + b, e - b);
}

// Compares the normalised form of Name with the normalised form of Key, without copying.
bool NormalisedEquals(const char* Name, size_t Size, const char* Key, size_t KeySize) {
  size_t b = 0, e = Size, kb = 0, ke = KeySize;
  TrimBounds(Name, b, e);
  TrimBounds(Key, kb, ke);
  const size_t n = e - b;
  if (n != ke - kb) return false;
  // Names of one key that differ mostly differ at the end ("Item1", "Item2").
  if (n > 0 && Upper(Name[e - 1]) != Upper(Key[ke - 1])) return false;
  for (size_t i = 0; i < n; ++i)
    if (Upper(Name[b + i]) != Upper(Key[kb + i])) return false;
  return true;
}

// Byte equality, without a call for the short names most files have: two words that
// may overlap cover up to 16 bytes.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  if (n > 16 || n < 8) return n == 0 || std::memcmp(a, b, n) == 0;
  uint64_t a1, a2, b1, b2;
  std::memcpy(&a1, a, 8);
  std::memcpy(&b1, b, 8);
  std::memcpy(&a2, a + n - 8, 8);
  std::memcpy(&b2, b + n - 8, 8);
  return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

uint32_t CheckedSize(size_t Size) {
  if (Size > static_cast<size_t>(INT32_MAX)) throw std::length_error("TNwIniEntry: text too long");
  return static_cast<uint32_t>(Size);
}

}  // namespace

namespace nwini {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string TrimRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

size_t NameRoom(size_t Size) { return size_t{CheckedSize(Size)} + 4; }

char* PutName(char* Room, const char* Name, size_t Size) {
  const uint32_t size = CheckedSize(Size);
  std::memcpy(Room, &size, 4);
  std::memcpy(Room + 4, Name, Size);
  return Room + 4;
}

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

std::string NormaliseIniName(const std::string& Name) {
  std::string key = nwini::Trim(Name);
  for (char& c : key) c = Upper(c);
  return key;
}

// ---- lifetime and the children -------------------------------------------------------

TNwIniEntry::~TNwIniEntry() {
  if (Keys_ && Keys_->Live() > 0) DestroySubtree();
  ReleaseOwnParts();
}

void TNwIniEntry::ReleaseOwnParts() noexcept {
  delete Keys_;
  Keys_ = nullptr;
  ClearValue();
  FreeName();
}

void TNwIniEntry::FreeName() {
  if (Flags_ & kNameOwned) NwMemoryRoutines.MemFree(const_cast<char*>(Name_ - 4));
  Flags_ &= static_cast<uint8_t>(~kNameOwned);
  Name_ = kNoName + 4;
}

TNwIniEntry* TNwIniEntry::NewChild(TNwIniEntry& Parent, const std::string& Name, bool IsKey) {
  return NewChild(Parent, Name.data(), Name.size(), IsKey);
}

TNwIniEntry* TNwIniEntry::NewChild(TNwIniEntry& Parent, const char* Name, size_t Size, bool IsKey) {
  // The hash only goes into an index the parent has.
  const bool indexed = Parent.Keys_ && Parent.Keys_->SlotCount;
  return NewChildHashed(Parent, Name, Size, indexed ? nwini::IndexHash(Name, Size) : 0, IsKey);
}

uint32_t TNwIniEntry::NormalisedNameHash(const char* Name, size_t Size) { return nwini::IndexHash(Name, Size); }

uint32_t TNwIniEntry::NameHash() const { return NormalisedHash(Name_, NameSize()); }

uint32_t TNwIniEntry::IndexHash() const { return nwini::IndexHash(Name_, NameSize()); }

namespace {
// An owned copy of a name, its length before it; null for the empty one.
char* NewNameBlock(const char* Name, size_t Size) {
  const size_t room = nwini::NameRoom(Size);
  if (Size == 0) return nullptr;
  void* block = nullptr;
  NwMemoryRoutines.MemAlloc(block, room);
  return nwini::PutName(static_cast<char*>(block), Name, Size);
}
}  // namespace

TNwIniEntry* TNwIniEntry::NewChildHashed(TNwIniEntry& Parent, const char* Name, size_t Size, uint32_t Hash,
                                         bool IsKey, bool Borrowed) {
  CheckedSize(Size);
  char* copy = Borrowed ? nullptr : NewNameBlock(Name, Size);
  TNwIniEntry* child = nullptr;
  try {
    child = TNwIniPages::NewEntry(Parent);
  } catch (...) {
    if (copy) NwMemoryRoutines.MemFree(copy - 4);
    throw;
  }
  child->IsKey_ = IsKey;
  if (Borrowed) {
    child->Name_ = Name;
  } else if (copy) {
    child->Name_ = copy;
    child->Flags_ |= kNameOwned;
  }
  try {
    child->SetParent(&Parent, Hash);
  } catch (...) {
    TNwIniPages::DeleteEntry(child);  // not attached: nothing is left behind
    throw;
  }
  return child;
}

void TNwIniEntry::DestroySubtree() noexcept {
  // Each step takes the last child of the entry in hand and goes down into it; an entry
  // without children left is destroyed, and the walk goes back up through its parent.
  if (Keys_) Keys_->Drop();
  TNwIniEntry* e = this;
  for (;;) {
    TNwIniChildren* k = e->Keys_;
    if (TNwIniEntry* last = k ? k->PopLast() : nullptr) {
      e = last;
      continue;
    }
    if (e == this) return;
    TNwIniEntry* const parent = e->Parent_;
    TNwIniPages::DeleteEntry(e);
    e = parent;
  }
}

int32_t TNwIniEntry::ChildCount() const { return Keys_ ? static_cast<int32_t>(Keys_->Live()) : 0; }

TNwIniEntry* TNwIniEntry::Child(int32_t Index) const {
  if (Index < 0 || Index >= ChildCount()) throw ENwListError(Format(SListIndexError, Index));
  return Keys_->Items[Keys_->PositionAt(static_cast<uint32_t>(Index))];
}

int32_t TNwIniEntry::IndexOfChild(const TNwIniEntry* Child) const {
  if (!Keys_ || !Child) return -1;
  const int64_t pos = Keys_->PositionOf(Child);
  return pos < 0 ? -1 : static_cast<int32_t>(Keys_->IndexAt(static_cast<uint32_t>(pos)));
}

void TNwIniEntry::DeleteChild(int32_t Index) {
  if (Index < 0 || Index >= ChildCount()) throw ENwListError(Format(SListIndexError, Index));
  RemoveAt(Keys_->PositionAt(static_cast<uint32_t>(Index)));
}

void TNwIniEntry::ClearChildren() {
  if (Keys_ && Keys_->Live() > 0) DestroySubtree();
}

TNwIniEntry* TNwIniEntry::FindChild(const std::string& Name) const { return FindChild(Name.data(), Name.size()); }

TNwIniEntry* TNwIniEntry::FindChild(const char* Name, size_t Size) const {
  // A few children are walked: the name need not be hashed.
  if (Keys_ && !Keys_->SlotCount && Keys_->Live() < static_cast<uint32_t>(kIndexThreshold))
    return FindChildHashed(Name, Size, 0);
  return FindChildHashed(Name, Size, nwini::IndexHash(Name, Size));
}

TNwIniEntry* TNwIniEntry::FindChildHashed(const char* Name, size_t Size, uint32_t h) const {
  if (!Keys_) return nullptr;
  TNwIniChildren& k = *Keys_;
  if (!k.SlotCount && k.Live() >= static_cast<uint32_t>(kIndexThreshold)) {
    try {
      k.Build();
    } catch (const std::bad_alloc&) {
      k.Drop();  // the walk below gives the same answer
    }
  }
  if (k.SlotCount) {
    uint32_t best = UINT32_MAX;
    const TNwIniChildren::TSlot* const slots = k.Slots;
    const size_t mask = k.Mask();
    for (size_t i = h & mask; slots[i].Place; i = (i + 1) & mask) {
      if (slots[i].Hash != h || slots[i].Place - 1 >= best) continue;
      const TNwIniEntry* c = k.At(slots[i].Place - 1);
      if (NormalisedEquals(c->Name_, c->NameSize(), Name, Size)) best = slots[i].Place - 1;
    }
    return best == UINT32_MAX ? nullptr : k.At(best);
  }
  for (uint32_t i = k.Begin; i < k.End; ++i) {
    TNwIniEntry* c = k.At(i);
    if (c && NormalisedEquals(c->Name_, c->NameSize(), Name, Size)) return c;
  }
  return nullptr;
}

void TNwIniEntry::SetName(const std::string& AName) {
  char* copy = NewNameBlock(AName.data(), AName.size());  // the step that may fail, first
  const uint32_t hash = nwini::IndexHash(AName.data(), AName.size());
  if (Parent_ && Parent_->Keys_ && Parent_->Keys_->SlotCount) {
    TNwIniChildren& k = *Parent_->Keys_;
    const int64_t pos = k.PositionOf(this);
    if (pos >= 0) {
      const size_t i = k.SlotOf(IndexHash(), static_cast<uint32_t>(pos));
      if (i < k.SlotCount) k.EraseSlot(i);
      k.Put(hash, static_cast<uint32_t>(pos));  // the slot just freed: no growth
    }
  }
  FreeName();
  if (copy) {
    Name_ = copy;
    Flags_ |= kNameOwned;
  }
}

void TNwIniEntry::SetParent(TNwIniEntry* AParent, uint32_t Hash) {
  if (!AParent) {
    Parent_ = nullptr;
    return;
  }
  if (!AParent->Keys_) AParent->Keys_ = new TNwIniChildren;
  const uint32_t pos = AParent->Keys_->Append(this);  // the one step that can fail
  Parent_ = AParent;
  AParent->Keys_->Add(Hash, pos);
}

void TNwIniEntry::RemoveChild(TNwIniEntry* Child) {
  if (!Child || !Keys_) return;
  TNwIniChildren& k = *Keys_;
  // The index finds the child's position at once; without one (a failed allocation) the
  // list is walked.
  if (!k.SlotCount && k.Live() >= static_cast<uint32_t>(kIndexThreshold)) {
    try {
      k.Build();
    } catch (const std::bad_alloc&) {
      k.Drop();
    }
  }
  const int64_t pos = k.PositionOf(Child);
  if (pos >= 0) RemoveAt(static_cast<uint32_t>(pos));
}

void TNwIniEntry::RemoveAt(uint32_t Position) {
  TNwIniChildren& k = *Keys_;
  TNwIniEntry* const child = k.At(Position);
  k.Unindex(child->IndexHash(), Position);
  k.RemoveAt(Position);
  TNwIniPages::DeleteEntry(child);
}

TNwIniIndexShape TNwIniEntry::NameIndexShape() const {
  if (!Keys_ || !Keys_->SlotCount) return TNwIniIndexShape();
  const TNwIniChildren& k = *Keys_;
  return nwini::IndexShapeOf(
      k.SlotCount, [&](size_t i) { return k.Slots[i].Place != 0; }, [&](size_t i) { return k.Slots[i].Hash; });
}

// ---- the value slot ------------------------------------------------------------------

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
      std::string text = DoubleToText(V_.Real);
      if (DecimalPoint != '.') ReplaceFirst(text, ".", std::string(1, DecimalPoint));
      return text;
    }
    default:
      return std::string();
  }
}

// ---- the readers' index ----------------------------------------------------------------

TNwIniLoadIndex::~TNwIniLoadIndex() {
  if (Key_) Key_->Keys_->Fit();
}

void TNwIniLoadIndex::Put(uint32_t Hash, uint32_t Position) {
  const size_t mask = Slots_.size() - 1;
  size_t i = Hash & mask;
  while (Slots_[i].Place) i = (i + 1) & mask;
  Slots_[i] = TSlot{Hash, Position + 1};
}

void TNwIniLoadIndex::Cover(const TNwIniEntry& Key) {
  TNwIniChildren* k = Key.Keys_;
  if (k && k->Holes) k->Close();
  const uint32_t begin = k ? k->Begin : 0, end = k ? k->End : 0, count = end - begin;
  if (Key_ == &Key && Moves_ == k->Moves && Indexed_ <= end) {
    // Children appended by others (subkeys of a header) since the last lookup.
    for (; Indexed_ < end; ++Indexed_) {
      if (LoadIndexRoom(size_t{Indexed_ - begin} + 1) > Slots_.size()) Grow();
      Put(k->Items[Indexed_]->IndexHash(), Indexed_);
    }
    return;
  }
  if (Key_) {
    LastKeySize_ = Indexed_ - Key_->Keys_->Begin;
    if (Key_ != &Key) Key_->Keys_->Fit();  // the reader has moved on to another key
  }
  Key_ = nullptr;  // until the table is whole again
  // Keys of a file tend to be alike: sized for the larger of this one and the one before,
  // the table seldom grows.
  size_t size = 64;
  while (size < LoadIndexRoom(count > LastKeySize_ ? count : LastKeySize_)) size *= 2;
  // The vector keeps its memory from key to key; only the part in use is cleared.
  Slots_.assign(size, TSlot{0, 0});
  for (uint32_t i = begin; i < end; ++i) Put(k->Items[i]->IndexHash(), i);
  Key_ = &Key;
  Moves_ = k ? k->Moves : 0;
  Indexed_ = end;
}

void TNwIniLoadIndex::Grow() {
  Spare_.assign(Slots_.size() * 2, TSlot{0, 0});
  Spare_.swap(Slots_);
  for (const TSlot& s : Spare_)
    if (s.Place) Put(s.Hash, s.Place - 1);
}

TNwIniEntry* TNwIniLoadIndex::Find(TNwIniEntry& Key, const char* Name, size_t Size, uint32_t Hash) {
  const TNwIniChildren* k = Key.Keys_;
  // A few children are walked; a key with an index of its own keeps it up to date.
  if (!k || k->SlotCount || k->Live() < kLoadIndexThreshold) return Key.FindChildHashed(Name, Size, Hash);
  if (Key_ != &Key || Moves_ != k->Moves || Indexed_ != k->End) Cover(Key);
  const size_t mask = Slots_.size() - 1;
  uint32_t best = UINT32_MAX;
  for (size_t i = Hash & mask; Slots_[i].Place; i = (i + 1) & mask) {
    const TSlot s = Slots_[i];
    if (s.Hash != Hash || s.Place - 1 >= best) continue;
    const TNwIniEntry* c = k->Items[s.Place - 1];
    if (NormalisedEquals(c->Name_, c->NameSize(), Name, Size)) best = s.Place - 1;
  }
  return best == UINT32_MAX ? nullptr : k->Items[best];
}

TNwIniIndexShape TNwIniLoadIndex::Shape() const {
  if (!Key_) return TNwIniIndexShape();
  return nwini::IndexShapeOf(
      Slots_.size(), [&](size_t i) { return Slots_[i].Place != 0; }, [&](size_t i) { return Slots_[i].Hash; });
}

TNwIniIndexShape TNwIniLoadIndex::KeptNamesShape() const {
  return nwini::IndexShapeOf(
      Names_.size(), [&](size_t i) { return Names_[i].Data != nullptr; }, [&](size_t i) { return Names_[i].Hash; });
}

const char* TNwIniLoadIndex::KeptName(const char* Name, size_t Size, uint32_t Hash) {
  // Bounded: a full table keeps the names it has and copies every other one, and is
  // dropped when most names did not recur, so that a file of names that never recur
  // pays little for it.
  constexpr size_t kMaxNames = 65536;
  if (NamesOff_) return Arena_.CopyName(Name, Size);
  if (Names_.empty()) Names_.assign(1024, TName{0, 0, nullptr});
  ++NameLookups_;
  const size_t mask = Names_.size() - 1;
  size_t i = Hash & mask;
  for (; Names_[i].Data; i = (i + 1) & mask) {
    const TName& n = Names_[i];
    if (n.Hash == Hash && n.Size == Size && SameBytes(n.Data, Name, Size)) {
      ++NameHits_;
      return n.Data;
    }
  }
  const char* kept = Arena_.CopyName(Name, Size);
  if (NamesUsed_ * 2 < Names_.size()) {
    Names_[i] = TName{Hash, static_cast<uint32_t>(Size), kept};
    if (++NamesUsed_ * 2 >= Names_.size() && Names_.size() < kMaxNames) {
      std::vector<TName> grown(Names_.size() * 2, TName{0, 0, nullptr});
      const size_t m = grown.size() - 1;
      for (const TName& n : Names_) {
        if (!n.Data) continue;
        size_t j = n.Hash & m;
        while (grown[j].Data) j = (j + 1) & m;
        grown[j] = n;
      }
      Names_.swap(grown);
    }
  } else if (NameHits_ * 4 < NameLookups_) {
    NamesOff_ = true;
    std::vector<TName>().swap(Names_);
  }
  return kept;
}

TNwIniEntry* TNwIniLoadIndex::Add(TNwIniEntry& Key, const char* Name, size_t Size, uint32_t Hash) {
  TNwIniEntry* child =
      TNwIniEntry::NewChildHashed(Key, KeptName(Name, Size, Hash), Size, Hash, false, true);
  const TNwIniChildren* k = Key.Keys_;
  if (Key_ == &Key && Moves_ == k->Moves && Indexed_ + 1 == k->End) {
    try {
      if (LoadIndexRoom(size_t{Indexed_ - k->Begin} + 1) > Slots_.size()) Grow();
      Put(Hash, Indexed_);
      ++Indexed_;
    } catch (const std::bad_alloc&) {
      Key_ = nullptr;  // the next lookup makes the table again
    }
  }
  return child;
}

// A large file holds millions of entries: the size is kept on purpose.
static_assert(sizeof(void*) != 8 || sizeof(TNwIniEntry) == 40, "an entry is five words on 64-bit");
