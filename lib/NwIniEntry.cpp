// The tree of the settings store: entries, their value slot and the name index.
#include "NwIniEntry.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "NwCRC32.h"
#include "NwIniInternal.h"
#include "NwStrUtils.h"
#include "NwTools.h"

namespace {

constexpr int32_t kIndexThreshold = 16;

// The bounds of a name without the bytes up to 32 around it.
inline void TrimBounds(const char* p, size_t& b, size_t& e) {
  while (b < e && nwini::IsBlank(p[b])) ++b;
  while (e > b && nwini::IsBlank(p[e - 1])) --e;
}

// The one upper-casing of names, ASCII letters only: the hash reads it as a table.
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
  return MappedBufferCrc32(0, p + b, e - b, kUpper.Map);
}

// Compares the normalised form of Name with the normalised form of Key, without copying.
bool NormalisedEquals(const char* Name, size_t Size, const char* Key, size_t KeySize) {
  size_t b = 0, e = Size, kb = 0, ke = KeySize;
  TrimBounds(Name, b, e);
  TrimBounds(Key, kb, ke);
  if (e - b != ke - kb) return false;
  for (size_t i = 0; i < e - b; ++i)
    if (Upper(Name[b + i]) != Upper(Key[kb + i])) return false;
  return true;
}

uint32_t CheckedSize(size_t Size) {
  if (Size > static_cast<size_t>(INT32_MAX)) throw std::length_error("TNwIniEntry: text too long");
  return static_cast<uint32_t>(Size);
}

}  // namespace

// The children of an entry and, once there are many, an index of their names: open
// addressing with linear probing over (name hash, place in the list) pairs, so a probe
// touches no entry until the hashes match. Several children may share a name; every
// lookup wants the first in list order, the lowest place.
struct TNwIniChildren {
  struct TSlot {
    uint32_t Hash;
    uint32_t Place;  // position in Children + 1; 0 is a free slot
  };
  TNwList Children;
  std::vector<TSlot> Slots;  // a power of two in size; empty: no index
  size_t Used = 0;

  TNwIniChildren() {
    Children.SetOnDelete([](TNwList*, TNwListItem& Item) {
      auto* child = dynamic_cast<TNwIniEntry*>(Item);
      if (!child) return;
      Item = nullptr;
      delete child;  // with its value and subtree
    });
  }
  ~TNwIniChildren() { Children.SetOnDelete(nullptr); }

  TNwIniEntry* At(uint32_t Position) const { return static_cast<TNwIniEntry*>(Children.List()[Position]); }
  size_t Mask() const { return Slots.size() - 1; }
  void Drop() {
    std::vector<TSlot>().swap(Slots);
    Used = 0;
  }
  // The table for Live names, at most 7/8 full, filled from the list.
  void Build() {
    const size_t live = static_cast<size_t>(Children.Count());
    Resize(live);
    for (int32_t i = 0; i < Children.Count(); ++i)
      if (TNwIniEntry* c = At(static_cast<uint32_t>(i))) Put(c->NameHash_, static_cast<uint32_t>(i));
  }
  void Resize(size_t Live) {
    size_t size = 32;
    while (size * 7 < Live * 8) size *= 2;
    std::vector<TSlot> old(size, TSlot{0, 0});
    old.swap(Slots);
    Used = 0;
    for (const TSlot& s : old)
      if (s.Place) Put(s.Hash, s.Place - 1);
  }
  void Put(uint32_t Hash, uint32_t Position) {
    size_t i = Hash & Mask();
    while (Slots[i].Place) i = (i + 1) & Mask();
    Slots[i] = TSlot{Hash, Position + 1};
    ++Used;
  }
  // Indexes the child just appended at Position; a failure drops the index (the next
  // lookup builds it again).
  void Add(uint32_t Hash, uint32_t Position) {
    if (Slots.empty()) return;
    try {
      if ((Used + 1) * 8 > Slots.size() * 7) Resize(Used + 1);
      Put(Hash, Position);
    } catch (...) {
      Drop();
    }
  }
  // The slot of the child at Position with Hash; Slots.size() when none.
  size_t SlotOf(uint32_t Hash, uint32_t Position) const {
    for (size_t i = Hash & Mask(); Slots[i].Place; i = (i + 1) & Mask())
      if (Slots[i].Place == Position + 1) return i;
    return Slots.size();
  }
  // Frees slot I and moves later members of its run back, so that no run has a gap.
  void EraseSlot(size_t I) {
    size_t j = I;
    for (;;) {
      j = (j + 1) & Mask();
      if (!Slots[j].Place) break;
      const size_t home = Slots[j].Hash & Mask();
      // Slot j may move to I unless its home lies cyclically in (I, j].
      const bool stays = I <= j ? (home > I && home <= j) : (home > I || home <= j);
      if (!stays) {
        Slots[I] = Slots[j];
        I = j;
      }
    }
    Slots[I] = TSlot{0, 0};
    --Used;
  }
  // Position of Child in the list; -1 when it is not there.
  int32_t PositionOf(const TNwIniEntry* Child) const {
    if (!Slots.empty()) {
      for (size_t i = Child->NameHash_ & Mask(); Slots[i].Place; i = (i + 1) & Mask())
        if (At(Slots[i].Place - 1) == Child) return static_cast<int32_t>(Slots[i].Place - 1);
    }
    return Children.IndexOf(const_cast<TNwIniEntry*>(Child));
  }
  // The child at Position leaves the list: its slot goes, and the places behind it move
  // down by one, as the list's items do.
  void Unindex(uint32_t Hash, uint32_t Position) {
    if (Slots.empty()) return;
    const size_t i = SlotOf(Hash, Position);
    if (i < Slots.size()) EraseSlot(i);
    for (TSlot& s : Slots)
      if (s.Place > Position + 1) --s.Place;
  }
};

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

TNwIniEntry::TNwIniEntry() = default;

TNwIniEntry::~TNwIniEntry() {
  if (Keys_) {
    if (Keys_->Children.Count() > 0) DestroySubtree();
    delete Keys_;
  }
  ClearValue();
  FreeName();
}

void TNwIniEntry::FreeName() {
  if (Flags_ & kNameOwned) NwMemoryRoutines.MemFree(const_cast<char*>(Name_));
  Flags_ &= static_cast<uint8_t>(~kNameOwned);
  Name_ = "";
  NameSize_ = 0;
}

TNwIniEntry* TNwIniEntry::NewChild(TNwIniEntry& Parent, const std::string& Name, bool IsKey) {
  return NewChild(Parent, Name.data(), Name.size(), IsKey);
}

TNwIniEntry* TNwIniEntry::NewChild(TNwIniEntry& Parent, const char* Name, size_t Size, bool IsKey) {
  return NewChildHashed(Parent, Name, Size, NormalisedHash(Name, Size), IsKey);
}

uint32_t TNwIniEntry::NormalisedNameHash(const char* Name, size_t Size) { return NormalisedHash(Name, Size); }

namespace {
// An owned copy of a name; null for the empty one.
char* NewNameBlock(const char* Name, size_t Size) {
  CheckedSize(Size);
  if (Size == 0) return nullptr;
  void* block = nullptr;
  NwMemoryRoutines.MemAlloc(block, Size);
  std::memcpy(block, Name, Size);
  return static_cast<char*>(block);
}
}  // namespace

TNwIniEntry* TNwIniEntry::NewChildHashed(TNwIniEntry& Parent, const char* Name, size_t Size, uint32_t Hash,
                                         bool IsKey, bool Borrowed) {
  std::unique_ptr<TNwIniEntry> child(new TNwIniEntry);
  child->IsKey_ = IsKey;
  if (Borrowed) {
    child->Name_ = Name;
    child->NameSize_ = CheckedSize(Size);
  } else if (char* copy = NewNameBlock(Name, Size)) {
    child->Name_ = copy;
    child->NameSize_ = static_cast<uint32_t>(Size);
    child->Flags_ |= kNameOwned;
  }
  child->NameHash_ = Hash;
  child->SetParent(&Parent);  // on an exception the child is not attached and goes here
  return child.release();
}

void TNwIniEntry::DestroySubtree() {
  std::vector<TNwIniEntry*> pending;
  // Moves e's children to pending; room is made first, so that either all of them move
  // or, on bad_alloc, none does and e still owns them.
  auto take = [&pending](TNwIniEntry* e) {
    if (!e->Keys_) return;
    TNwList& list = e->Keys_->Children;
    pending.reserve(pending.size() + static_cast<size_t>(list.Count()));
    for (int32_t i = list.Count() - 1; i >= 0; --i)
      if (auto* c = dynamic_cast<TNwIniEntry*>(list.List()[i])) pending.push_back(c);
    list.SetCount(0);  // drops the items without notification
    e->Keys_->Drop();
  };
  try {
    take(this);
  } catch (const std::bad_alloc&) {
    ClearChildren();  // one child at a time through the notification
    return;
  }
  while (!pending.empty()) {
    TNwIniEntry* e = pending.back();
    pending.pop_back();
    try {
      take(e);
    } catch (const std::bad_alloc&) {
      // e keeps its children and destroys them itself.
    }
    delete e;
  }
}

int32_t TNwIniEntry::ChildCount() const { return Keys_ ? Keys_->Children.Count() : 0; }

TNwIniEntry* TNwIniEntry::Child(int32_t Index) const {
  static const TNwList none;
  return static_cast<TNwIniEntry*>((Keys_ ? Keys_->Children : none).Get(Index));
}

int32_t TNwIniEntry::IndexOfChild(const TNwIniEntry* Child) const {
  return Keys_ && Child ? Keys_->PositionOf(Child) : -1;
}

void TNwIniEntry::DeleteChild(int32_t Index) { RemoveChild(Child(Index)); }

void TNwIniEntry::ClearChildren() {
  if (!Keys_) return;
  Keys_->Drop();  // the list announces every child, last to first
  Keys_->Children.Clear();
}

TNwIniEntry* TNwIniEntry::FindChild(const std::string& Name) const { return FindChild(Name.data(), Name.size()); }

TNwIniEntry* TNwIniEntry::FindChild(const char* Name, size_t Size) const {
  return FindChildHashed(Name, Size, NormalisedHash(Name, Size));
}

TNwIniEntry* TNwIniEntry::FindChildHashed(const char* Name, size_t Size, uint32_t h) const {
  if (!Keys_) return nullptr;
  TNwIniChildren& k = *Keys_;
  const int32_t count = k.Children.Count();
  if (k.Slots.empty() && count >= kIndexThreshold) {
    try {
      k.Build();
    } catch (const std::bad_alloc&) {
      k.Drop();  // the walk below gives the same answer
    }
  }
  if (!k.Slots.empty()) {
    uint32_t best = UINT32_MAX;
    const TNwIniChildren::TSlot* const slots = k.Slots.data();
    const size_t mask = k.Mask();
    for (size_t i = h & mask; slots[i].Place; i = (i + 1) & mask) {
      if (slots[i].Hash != h || slots[i].Place - 1 >= best) continue;
      const TNwIniEntry* c = k.At(slots[i].Place - 1);
      if (c && NormalisedEquals(c->Name_, c->NameSize_, Name, Size)) best = slots[i].Place - 1;
    }
    return best == UINT32_MAX ? nullptr : k.At(best);
  }
  for (int32_t i = 0; i < count; ++i) {
    TNwIniEntry* c = k.At(static_cast<uint32_t>(i));
    if (c && c->NameHash_ == h && NormalisedEquals(c->Name_, c->NameSize_, Name, Size)) return c;
  }
  return nullptr;
}

void TNwIniEntry::SetName(const std::string& AName) {
  char* copy = NewNameBlock(AName.data(), AName.size());  // the step that may fail, first
  const uint32_t hash = NormalisedHash(AName.data(), AName.size());
  if (Parent_ && Parent_->Keys_ && !Parent_->Keys_->Slots.empty()) {
    TNwIniChildren& k = *Parent_->Keys_;
    const int32_t pos = k.PositionOf(this);
    if (pos >= 0) {
      const size_t i = k.SlotOf(NameHash_, static_cast<uint32_t>(pos));
      if (i < k.Slots.size()) k.EraseSlot(i);
      k.Put(hash, static_cast<uint32_t>(pos));  // the slot just freed: no growth
    }
  }
  FreeName();
  if (copy) {
    Name_ = copy;
    NameSize_ = static_cast<uint32_t>(AName.size());
    Flags_ |= kNameOwned;
  }
  NameHash_ = hash;
}

void TNwIniEntry::SetParent(TNwIniEntry* AParent) {
  if (!AParent) {
    Parent_ = nullptr;
    return;
  }
  if (!AParent->Keys_) AParent->Keys_ = new TNwIniChildren;
  const int32_t pos = AParent->Keys_->Children.Add(this);  // the one step that can fail
  Parent_ = AParent;
  AParent->Keys_->Add(NameHash_, static_cast<uint32_t>(pos));
}

void TNwIniEntry::RemoveChild(TNwIniEntry* Child) {
  if (!Child || !Keys_) return;
  const int32_t pos = Keys_->PositionOf(Child);
  if (pos < 0) return;
  Keys_->Unindex(Child->NameHash_, static_cast<uint32_t>(pos));
  Keys_->Children.Delete(pos);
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
