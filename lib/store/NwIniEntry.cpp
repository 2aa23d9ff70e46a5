// The tree of the settings store: entries, their lifetime and their children.
#include "NwIniEntry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "NwIniChildren.h"
#include "NwIniHash.h"
#include "NwIniNames.h"
#include "NwSlotPages.h"
#include "NwList.h"
#include "NwStrUtils.h"
#include "NwTools.h"

using nwini::CheckedSize;
using nwini::NormalisedEquals;

namespace {
// A key of this many children gets a name index of its own.
constexpr uint32_t kIndexThreshold = 16;
}  // namespace

void TNwIniChildren::BuildOrDrop() noexcept {
  try {
    Build();
  } catch (const std::bad_alloc&) {
    Drop();
  }
}

std::string NormaliseIniName(const std::string& Name) {
  std::string key = nwini::Trim(Name);
  for (char& c : key) c = nwini::Upper(c);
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

TNwIniEntry* TNwIniEntry::NewRoot(TNwSlotPages& Pages) { return new (Pages.Allocate()) TNwIniEntry; }

void TNwIniEntry::EndTree(const TNwSlotPages& Pages) noexcept {
  Pages.ForEachLive([](void* Slot) {
    TNwIniEntry* e = static_cast<TNwIniEntry*>(Slot);
    if (e->OwnsParts()) e->ReleaseOwnParts();
  });
}

void TNwIniEntry::Delete(TNwIniEntry* Entry) noexcept {
  if (!Entry) return;
  Entry->~TNwIniEntry();
  TNwSlotPages::Free(Entry);
}

TNwIniEntry* TNwIniEntry::NewChild(TNwIniEntry& Parent, const std::string& Name, bool IsKey) {
  return NewChild(Parent, Name.data(), Name.size(), IsKey);
}

TNwIniEntry* TNwIniEntry::NewChild(TNwIniEntry& Parent, const char* Name, size_t Size, bool IsKey) {
  // The hash only goes into an index the parent has.
  const bool indexed = Parent.Keys_ && Parent.Keys_->Indexed();
  return NewChildHashed(Parent, Name, Size, indexed ? nwini::IndexHash(Name, Size) : 0, IsKey);
}

uint32_t TNwIniEntry::NameHash() const { return nwini::NormalisedCrc(Name_, NameSize()); }

uint32_t TNwIniEntry::IndexHash() const { return TNwIniChildren::HashOf(this); }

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
                                         bool IsKey) {
  CheckedSize(Size);
  char* copy = NewNameBlock(Name, Size);
  TNwIniEntry* child = nullptr;
  try {
    child = new (TNwSlotPages::AllocateNear(&Parent)) TNwIniEntry;
  } catch (...) {
    if (copy) NwMemoryRoutines.MemFree(copy - 4);
    throw;
  }
  child->IsKey_ = IsKey;
  if (copy) {
    child->Name_ = copy;
    child->Flags_ |= kNameOwned;
  }
  child->Attach(Parent, Hash);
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
    Delete(e);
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
  if (Keys_ && !Keys_->Indexed() && Keys_->Live() < kIndexThreshold)
    return FindChildHashed(Name, Size, 0);
  return FindChildHashed(Name, Size, nwini::IndexHash(Name, Size));
}

TNwIniEntry* TNwIniEntry::FindChildHashed(const char* Name, size_t Size, uint32_t h) const {
  if (!Keys_) return nullptr;
  TNwIniChildren& k = *Keys_;
  k.IndexFrom(kIndexThreshold);
  if (k.Indexed()) {
    uint32_t best = UINT32_MAX;
    k.Index.Find(h, [&](const TNwIniPlace& s) {
      const uint32_t pos = s.Position();
      if (pos < best) {
        const TNwIniEntry* c = k.At(pos);
        if (NormalisedEquals(c->Name_, c->NameSize(), Name, Size)) best = pos;
      }
      return false;  // every slot of the hash: the first in list order wins
    });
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
  if (Parent_ && Parent_->Keys_ && Parent_->Keys_->Indexed()) {
    TNwIniChildren& k = *Parent_->Keys_;
    const int64_t pos = k.PositionOf(this);
    if (pos >= 0) k.Rehash(IndexHash(), hash, static_cast<uint32_t>(pos));
  }
  FreeName();
  if (copy) {
    Name_ = copy;
    Flags_ |= kNameOwned;
  }
}

void TNwIniEntry::Attach(TNwIniEntry& Parent, uint32_t Hash) {
  try {
    if (!Parent.Keys_) Parent.Keys_ = new TNwIniChildren;
    const uint32_t pos = Parent.Keys_->Append(this);  // the one step that can fail
    Parent_ = &Parent;
    Parent.Keys_->Add(Hash, pos);
  } catch (...) {
    Delete(this);  // not attached: nothing is left behind
    throw;
  }
}

void TNwIniEntry::RemoveChild(TNwIniEntry* Child) {
  if (!Child || !Keys_) return;
  TNwIniChildren& k = *Keys_;
  // The index finds the child's position at once; without one (a failed allocation) the
  // list is walked.
  k.IndexFrom(kIndexThreshold);
  const int64_t pos = k.PositionOf(Child);
  if (pos >= 0) RemoveAt(static_cast<uint32_t>(pos));
}

void TNwIniEntry::RemoveAt(uint32_t Position) {
  TNwIniChildren& k = *Keys_;
  TNwIniEntry* const child = k.At(Position);
  k.Unindex(child->IndexHash(), Position);
  k.RemoveAt(Position);
  Delete(child);
}

TNwIniIndexShape TNwIniEntry::NameIndexShape() const {
  return Keys_ ? Keys_->Index.Shape() : TNwIniIndexShape();
}

// A large file holds millions of entries: the size is kept on purpose.
static_assert(sizeof(void*) != 8 || sizeof(TNwIniEntry) == 40, "an entry is five words on 64-bit");
static_assert(sizeof(void*) != 8 || sizeof(TNwIniChildren) == 48, "a key's children take six words on 64-bit");
static_assert(sizeof(TNwIniEntry) <= TNwSlotPages::kSlotSize && alignof(TNwIniEntry) <= TNwSlotPages::kSlotAlign,
              "an entry fits a slot of the pages");
