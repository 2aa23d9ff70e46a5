// The tree of the settings store: entries, their value slot and the name index.
#include <cstring>
#include <new>
#include <vector>

#include "NwCRC32.h"
#include "NwIni.h"
#include "NwIniInternal.h"
#include "NwStrUtils.h"
#include "NwTools.h"

namespace {

constexpr int32_t kIndexThreshold = 16;

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The bounds of a name without the bytes up to 32 around it.
inline void TrimBounds(const char* p, size_t& b, size_t& e) {
  while (b < e && nwini::IsBlank(p[b])) ++b;
  while (e > b && nwini::IsBlank(p[e - 1])) --e;
}

// StringCrc32 of the normalised name, without making the normalised copy.
uint32_t NormalisedHash(const char* p, size_t n) {
  size_t b = 0, e = n;
  TrimBounds(p, b, e);
  char chunk[64];
  uint32_t crc = 0;
  while (b < e) {
    const size_t k = e - b < sizeof chunk ? e - b : sizeof chunk;
    for (size_t i = 0; i < k; ++i) chunk[i] = Upper(p[b + i]);
    crc = BufferCrc32(crc, chunk, k);
    b += k;
  }
  return crc;
}

// Compares the normalised form of Name with the normalised form of Key, without copying.
bool NormalisedEquals(const std::string& Name, const char* Key, size_t KeySize) {
  size_t b = 0, e = Name.size(), kb = 0, ke = KeySize;
  TrimBounds(Name.data(), b, e);
  TrimBounds(Key, kb, ke);
  if (e - b != ke - kb) return false;
  for (size_t i = 0; i < e - b; ++i)
    if (Upper(Name[b + i]) != Upper(Key[kb + i])) return false;
  return true;
}

}  // namespace

// Open addressing with linear probing over the children's pointers; several children
// may share a name (every lookup wants the first in list order, by Seq_).
struct TNwIniNameIndex {
  std::vector<TNwIniEntry*> Slots;  // a power of two in size
  size_t Used = 0;                  // live children, tombstones not counted
  size_t Taken = 0;                 // live children and tombstones
  static TNwIniEntry* Tomb() {
    static char mark;
    return reinterpret_cast<TNwIniEntry*>(&mark);
  }
  size_t Mask() const { return Slots.size() - 1; }
  void Rebuild(size_t Live) {
    size_t size = 32;
    while (size * 5 < Live * 8) size *= 2;  // at most 5/8 full
    std::vector<TNwIniEntry*> old(size, nullptr);
    old.swap(Slots);
    Used = Taken = 0;
    for (TNwIniEntry* e : old)
      if (e && e != Tomb()) Put(e);
  }
  void Put(TNwIniEntry* e) {
    size_t i = e->NameHash & Mask();
    while (Slots[i] && Slots[i] != Tomb()) i = (i + 1) & Mask();
    if (!Slots[i]) ++Taken;
    Slots[i] = e;
    ++Used;
  }
  void Add(TNwIniEntry* e) {
    if ((Taken + 1) * 8 > Slots.size() * 5) Rebuild(Used + 1);
    Put(e);
  }
  void Erase(TNwIniEntry* e) {
    for (size_t i = e->NameHash & Mask(); Slots[i]; i = (i + 1) & Mask())
      if (Slots[i] == e) {
        Slots[i] = Tomb();
        --Used;
        return;
      }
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
  for (char& c : key) c = UpperAscii(c);
  return key;
}

// ---- lifetime and the children -------------------------------------------------------

TNwIniEntry::TNwIniEntry() {
  Children.SetOnDelete([this](TNwList*, TNwListItem& Item) {
    auto* child = dynamic_cast<TNwIniEntry*>(Item);
    if (!child) return;
    Item = nullptr;
    ChildLeaving(child);
  });
}

TNwIniEntry::~TNwIniEntry() {
  // The members after Children go first; the list must not call back into them.
  if (Children.Count() > 0) DestroySubtree();
  Children.SetOnDelete(nullptr);
}

TNwIniEntry* TNwIniEntry::NewChild(TNwIniEntry& Parent, const std::string& Name, bool IsKey) {
  return NewChild(Parent, Name.data(), Name.size(), IsKey);
}

TNwIniEntry* TNwIniEntry::NewChild(TNwIniEntry& Parent, const char* Name, size_t Size, bool IsKey) {
  return NewChildHashed(Parent, Name, Size, NormalisedHash(Name, Size), IsKey);
}

uint32_t TNwIniEntry::NormalisedNameHash(const char* Name, size_t Size) { return NormalisedHash(Name, Size); }

TNwIniEntry* TNwIniEntry::NewChildHashed(TNwIniEntry& Parent, const char* Name, size_t Size, uint32_t Hash,
                                         bool IsKey) {
  std::unique_ptr<TNwIniEntry> child(new TNwIniEntry);
  child->IsKey = IsKey;
  child->Name.assign(Name, Size);
  child->NameHash = Hash;
  child->SetParent(&Parent);  // on an exception the child is not attached and goes here
  return child.release();
}

void TNwIniEntry::DestroySubtree() {
  std::vector<TNwIniEntry*> pending;
  // Moves e's children to pending; room is made first, so that either all of them move
  // or, on bad_alloc, none does and e still owns them.
  auto take = [&pending](TNwIniEntry* e) {
    pending.reserve(pending.size() + static_cast<size_t>(e->Children.Count()));
    for (int32_t i = e->Children.Count() - 1; i >= 0; --i)
      if (auto* c = dynamic_cast<TNwIniEntry*>(e->Children.List()[i])) pending.push_back(c);
    e->Children.SetCount(0);  // drops the items without notification
    e->Index_.reset();
  };
  try {
    take(this);
  } catch (const std::bad_alloc&) {
    Children.Clear();  // one child at a time through the notification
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

void TNwIniEntry::ChildLeaving(TNwIniEntry* Child) {
  UnindexChild(Child);
  delete Child;  // with its value and subtree
}

void TNwIniEntry::IndexChild(TNwIniEntry* Child) const {
  if (!Index_) return;
  try {
    Index_->Add(Child);
  } catch (...) {
    Index_.reset();  // out of step: built again by the next lookup
  }
}

void TNwIniEntry::UnindexChild(TNwIniEntry* Child) const {
  if (Index_) Index_->Erase(Child);
}

TNwIniEntry* TNwIniEntry::FindChild(const std::string& Name) const { return FindChild(Name.data(), Name.size()); }

TNwIniEntry* TNwIniEntry::FindChild(const char* Name, size_t Size) const {
  return FindChildHashed(Name, Size, NormalisedHash(Name, Size));
}

TNwIniEntry* TNwIniEntry::FindChildHashed(const char* Name, size_t Size, uint32_t h) const {
  const int32_t count = Children.Count();
  if (!Index_ && count >= kIndexThreshold) {
    try {
      Index_.reset(new TNwIniNameIndex);
      Index_->Rebuild(static_cast<size_t>(count));
      for (int32_t i = 0; i < count; ++i)
        if (TNwIniEntry* c = nwini::ChildAt(this, i)) Index_->Put(c);
    } catch (const std::bad_alloc&) {
      Index_.reset();  // the walk below gives the same answer
    }
  }
  if (Index_) {
    TNwIniEntry* best = nullptr;
    const std::vector<TNwIniEntry*>& slots = Index_->Slots;
    const size_t mask = Index_->Mask();
    for (size_t i = h & mask; slots[i]; i = (i + 1) & mask) {
      TNwIniEntry* c = slots[i];
      if (c != TNwIniNameIndex::Tomb() && c->NameHash == h && (!best || c->Seq_ < best->Seq_) &&
          NormalisedEquals(c->Name, Name, Size))
        best = c;
    }
    return best;
  }
  for (int32_t i = 0; i < count; ++i) {
    TNwIniEntry* c = nwini::ChildAt(this, i);
    if (c && c->NameHash == h && NormalisedEquals(c->Name, Name, Size)) return c;
  }
  return nullptr;
}

void TNwIniEntry::SetName(const std::string& AName) {
  std::string name = AName;  // the copy that may fail, before anything changes
  const uint32_t hash = NormalisedHash(name.data(), name.size());
  if (Parent) Parent->UnindexChild(this);
  Name.swap(name);
  NameHash = hash;
  if (Parent) Parent->IndexChild(this);
}

void TNwIniEntry::SetParent(TNwIniEntry* AParent) {
  if (!AParent) {
    Parent = nullptr;
    return;
  }
  AParent->Children.Add(this);  // the one step that can fail
  Parent = AParent;
  Seq_ = AParent->NextChildSeq_++;
  AParent->IndexChild(this);
}

int32_t TNwIniEntry::ChildPosition(TNwIniEntry* Child) const {
  int32_t lo = 0, hi = Children.Count() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    TNwIniEntry* c = nwini::ChildAt(this, mid);
    if (!c) break;  // a slot emptied by hand: fall back to the plain search
    if (c == Child) return mid;
    if (c->Seq_ < Child->Seq_) lo = mid + 1;
    else hi = mid - 1;
  }
  return Children.IndexOf(Child);
}

void TNwIniEntry::RemoveChild(TNwIniEntry* Child) {
  const int32_t pos = ChildPosition(Child);
  if (pos >= 0) Children.Delete(pos);
}

// ---- the value slot ------------------------------------------------------------------

void TNwIniEntry::ClearValue() {
  StrValue.reset();
  BinData.reset();
  BinSize = 0;
  Lines.reset();
  BoolValue = 0;
  IntValue = 0;
  FloatValue = 0.0;
  ValueType = ivtUnknown;
}

void TNwIniEntry::SetBool(bool Value) {
  ClearValue();
  BoolValue = Value ? 1 : 0;
  ValueType = ivtBoolean;
}

void TNwIniEntry::SetInteger(int32_t Value) {
  ClearValue();
  IntValue = Value;
  ValueType = ivtInteger;
}

void TNwIniEntry::SetString(const std::string& Value) { TakeString(nwini::NewStrBlock(Value)); }

void TNwIniEntry::TakeString(TNwStrBlock Text) {
  ClearValue();
  StrValue = std::move(Text);
  ValueType = ivtString;
}

void TNwIniEntry::SetMultiString(const TStringList& Items) {
  std::unique_ptr<TStringList> lines(new TStringList);
  for (const std::string& item : Items) lines->Add(item);
  TakeLines(std::move(lines));
}

void TNwIniEntry::TakeLines(std::unique_ptr<TStringList> Items) {
  ClearValue();
  Lines = Items ? std::move(Items) : std::unique_ptr<TStringList>(new TStringList);
  ValueType = ivtMultiString;
}

void TNwIniEntry::SetBinary(const void* Data, int32_t Size) {
  TNwDataBlock block = nwini::NewDataBlock(Data, Size);
  const int32_t size = block ? Size : 0;
  TakeBinary(std::move(block), size);
}

void TNwIniEntry::TakeBinary(TNwDataBlock Data, int32_t Size) {
  ClearValue();
  BinSize = Data ? Size : 0;
  BinData = std::move(Data);
  ValueType = ivtBinary;
}

void TNwIniEntry::SetFloat(double Value) {
  ClearValue();
  FloatValue = Value;
  ValueType = ivtFloat;
}

void TNwIniEntry::SetEmptyValue(TIniValueType Type) {
  if (Type == ivtMultiString) {
    TakeLines(std::unique_ptr<TStringList>(new TStringList));
    return;
  }
  ClearValue();
  ValueType = Type;
}
