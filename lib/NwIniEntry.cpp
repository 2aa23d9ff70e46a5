// The tree of the settings store: entries, their value slot and the name index.
#include <cstring>
#include <new>

#include "NwCRC32.h"
#include "NwIni.h"
#include "NwIniInternal.h"
#include "NwStrUtils.h"
#include "NwTools.h"

namespace {

constexpr int32_t kIndexThreshold = 16;

// Compares the normalised form of Name with an already normalised Key, without copying.
bool NormalisedEquals(const std::string& Name, const std::string& Key) {
  size_t b = 0, e = Name.size();
  while (b < e && nwini::IsBlank(Name[b])) ++b;
  while (e > b && nwini::IsBlank(Name[e - 1])) --e;
  if (e - b != Key.size()) return false;
  for (size_t i = 0; i < Key.size(); ++i)
    if (UpperAscii(Name[b + i]) != Key[i]) return false;
  return true;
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
  std::unique_ptr<TNwIniEntry> child(new TNwIniEntry);
  child->IsKey = IsKey;
  child->SetName(Name);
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
    Index_->emplace(Child->NameHash, Child);
  } catch (...) {
    Index_.reset();  // out of step: built again by the next lookup
  }
}

void TNwIniEntry::UnindexChild(TNwIniEntry* Child) const {
  if (!Index_) return;
  auto range = Index_->equal_range(Child->NameHash);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == Child) {
      Index_->erase(it);
      return;
    }
}

TNwIniEntry* TNwIniEntry::FindChild(const std::string& Name) const {
  const std::string key = NormaliseIniName(Name);
  const uint32_t h = StringCrc32(key);
  const int32_t count = Children.Count();
  if (!Index_ && count >= kIndexThreshold) {
    try {
      Index_.reset(new std::unordered_multimap<uint32_t, TNwIniEntry*>);
      Index_->reserve(static_cast<size_t>(count) * 2);
      for (int32_t i = 0; i < count; ++i)
        if (auto* c = dynamic_cast<TNwIniEntry*>(Children.List()[i])) Index_->emplace(c->NameHash, c);
    } catch (const std::bad_alloc&) {
      Index_.reset();  // the walk below gives the same answer
    }
  }
  if (Index_) {
    TNwIniEntry* best = nullptr;
    auto range = Index_->equal_range(h);
    for (auto it = range.first; it != range.second; ++it) {
      TNwIniEntry* c = it->second;
      if ((!best || c->Seq_ < best->Seq_) && NormalisedEquals(c->Name, key)) best = c;
    }
    return best;
  }
  for (int32_t i = 0; i < count; ++i) {
    TNwIniEntry* c = nwini::ChildAt(this, i);
    if (c && c->NameHash == h && NormalisedEquals(c->Name, key)) return c;
  }
  return nullptr;
}

void TNwIniEntry::SetName(const std::string& AName) {
  std::string name = AName;  // the copy that may fail, before anything changes
  const uint32_t hash = StringCrc32(NormaliseIniName(name));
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
