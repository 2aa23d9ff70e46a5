#include "NwList.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "NwTools.h"

namespace {
[[noreturn]] void ListError(int32_t Value) { throw ENwListError(Format(SListIndexError, Value)); }
}  // namespace

TNwList::~TNwList() { TNwList::Clear(); }

// Resizes the item array to NewCapacity slots, keeping the items; 0 releases it.
// Capacity_ is only changed once the block is there, so a failure leaves the list as it was.
void TNwList::ResizeArray(int32_t NewCapacity) {
  // Grow has no upper bound of its own; the byte size must still fit a size_t on 32-bit.
  if (NewCapacity < 0 || static_cast<uint64_t>(NewCapacity) > SIZE_MAX / sizeof(TNwListItem)) ListError(NewCapacity);
  void* block = List_;
  NwMemoryRoutines.MemRealloc(block, static_cast<size_t>(NewCapacity) * sizeof(TNwListItem));
  if (NewCapacity > 0 && !block) throw std::bad_alloc();
  List_ = static_cast<TNwListItem*>(block);
  Capacity_ = NewCapacity;
}

void TNwList::Shrink() {
  const int32_t half = static_cast<int32_t>(static_cast<uint32_t>(Capacity_) >> 1);
  // Giving memory back is optional: a failed smaller block keeps the larger one, so that
  // removing items (and destroying a tree) never fails.
  if (half > Count_) {
    try {
      ResizeArray(half);
    } catch (const std::bad_alloc&) {
    }
  }
}

int32_t TNwList::Add(TNwListItem Item) {
  if (Count_ == Capacity_) Grow();
  if (Count_ >= Capacity_) ListError(Count_);  // a Grow override that did not grow
  List_[Count_] = Item;
  return Count_++;
}

void TNwList::Grow() {
  // 2 * Count + 1 would overflow long before Count gets near the int32 limit.
  const int32_t delta = MinInt(Count_ < 1280 ? 2 * Count_ + 1 : 1280, 1280);
  if (Capacity_ > INT32_MAX - delta) ListError(Capacity_);
  ResizeArray(Capacity_ + delta);
}

TNwListItem TNwList::Get(int32_t Index) const {
  CheckRange(Index);
  return List_[Index];
}

void TNwList::DestroySlot(int32_t Index) {
  TNwListItem item = List_[Index];
  if (!item) return;
  List_[Index] = nullptr;
  delete item;
}

void TNwList::Put(int32_t Index, TNwListItem Item) {
  CheckRange(Index);
  // Storing the item a slot already holds is no removal; in owning mode it would
  // otherwise be destroyed and left behind as a dangling pointer.
  if (List_[Index] == Item) return;
  if (List_[Index]) {
    TriggerDeleteEvent(List_[Index], Index);
    if (AutoClearObjects_) DestroySlot(Index);
  }
  List_[Index] = Item;
}

void TNwList::RemoveSlots(int32_t First, int32_t Number) {
  const int32_t behind = Count_ - First - Number;
  if (behind > 0)
    std::memmove(List_ + First, List_ + First + Number, static_cast<size_t>(behind) * sizeof(TNwListItem));
  Count_ -= Number;
  Shrink();
}

void TNwList::Delete(int32_t Index) {
  CheckRange(Index);
  if (List_[Index]) {
    TriggerDeleteEvent(List_[Index], Index);
    if (AutoClearObjects_) DestroySlot(Index);
  }
  RemoveSlots(Index, 1);
}

void TNwList::DeleteRange(int32_t First, int32_t Last) {
  CheckRange(First);
  CheckRange(Last);
  if (Last < First) ListError(Last);
  for (int32_t i = Last; i >= First; --i) TriggerDeleteEvent(List_[i], i);
  RemoveSlots(First, Last - First + 1);
}

int32_t TNwList::Remove(TNwListItem Item) {
  const int32_t i = IndexOf(Item);
  if (i < 0) return -1;
  TriggerDeleteEvent(Item, i);
  RemoveSlots(i, 1);
  return i;
}

int32_t TNwList::IndexOf(TNwListItem Item) const {
  for (int32_t i = 0; i < Count_; ++i)
    if (List_[i] == Item) return i;
  return -1;
}

void TNwList::Clear() {
  if (Count_ > 0 && List_) {
    // Every item is announced before any is destroyed: a handler may still look at
    // its siblings.
    for (int32_t i = Count_ - 1; i >= 0; --i) {
      try {
        TriggerDeleteEvent(List_[i], i);
      } catch (...) {
      }
    }
    if (AutoClearObjects_) {
      for (int32_t i = Count_ - 1; i >= 0; --i) {
        try {
          if (Get(i)) DestroySlot(i);
        } catch (...) {
        }
      }
    }
  }
  Count_ = 0;
  void* block = List_;
  NwMemoryRoutines.MemRealloc(block, 0);
  List_ = nullptr;
  Capacity_ = 0;
}

void TNwList::SetCapacity(int32_t NewCapacity) {
  if (NewCapacity < Count_ || NewCapacity > MaxListSize) ListError(NewCapacity);
  if (NewCapacity != Capacity_) ResizeArray(NewCapacity);
}

void TNwList::SetCount(int32_t NewCount) {
  if (NewCount < 0 || NewCount > MaxListSize) ListError(NewCount);
  if (NewCount > Capacity_) SetCapacity(NewCount);
  for (int32_t i = Count_; i < NewCount; ++i) List_[i] = nullptr;
  Count_ = NewCount;
}

void TNwList::Assign(const TPersistent* Source) {
  const TNwList* source = dynamic_cast<const TNwList*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Clearing first would empty (and in owning mode destroy) the very items to copy.
  if (source == this) return;
  Clear();
  SetCapacity(source->Capacity_);
  SetCount(source->Count_);
  if (Count_ > 0) std::memcpy(List_, source->List_, static_cast<size_t>(Count_) * sizeof(TNwListItem));
}

void TNwList::TriggerDeleteEvent(TNwListItem Item, int32_t Index) {
  if (!OnDelete_ || !Item) return;
  TNwListItem ref = Item;
  try {
    OnDelete_(this, ref);
  } catch (...) {
    // The handler's failure stays here; a take-over it announced before failing still counts.
  }
  if (!ref && Index >= 0 && Index < Count_ && List_) List_[Index] = nullptr;
}

void TNwList::CheckRange(int32_t Index) const {
  if (Index < 0 || Index >= Count_) ListError(Index);
}
