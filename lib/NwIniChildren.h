// Inside the settings store: the children of an entry, their list and its name index.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "NwIniEntry.h"
#include "NwTools.h"

// The children of an entry in list order and, once there are many, an index of their
// names: open addressing with linear probing over (index hash, position) pairs, so a probe
// touches no entry until the hashes match. Several children may share a name; every
// lookup wants the first in list order, the lowest position.
// A removed child leaves a hole (null) in Items, so that no position moves and a delete
// costs the same in a key of any size; removals at either end move Begin or End instead.
// The holes close when they outnumber the children, or when a child at or behind the
// first of them is wanted by its index in the list: each closing drops the name index
// (the next lookup makes it again) and counts in Moves. Both arrays are blocks of the
// library's memory routines.
struct TNwIniChildren {
  struct TSlot {
    uint32_t Hash;
    uint32_t Place;  // position in Items + 1; 0 is a free slot
  };
  TNwIniEntry** Items = nullptr;
  uint32_t Begin = 0;  // the children lie in Items[Begin, End), holes among them
  uint32_t End = 0;
  uint32_t Capacity = 0;
  uint32_t Holes = 0;
  uint32_t Clean = 0;  // while there are holes, none lies before this position
  uint32_t Moves = 0;  // changes of the positions: removals and closings
  TSlot* Slots = nullptr;
  uint32_t SlotCount = 0;  // a power of two; 0: no index
  uint32_t Used = 0;

  TNwIniChildren() = default;
  TNwIniChildren(const TNwIniChildren&) = delete;
  TNwIniChildren& operator=(const TNwIniChildren&) = delete;
  ~TNwIniChildren() {
    NwMemoryRoutines.MemFree(Items);
    NwMemoryRoutines.MemFree(Slots);
  }

  uint32_t Live() const { return End - Begin - Holes; }
  TNwIniEntry* At(uint32_t Position) const { return Items[Position]; }
  size_t Mask() const { return SlotCount - 1; }

  // The position of the child at Index (below Live()); the holes close first when one
  // lies before it.
  uint32_t PositionAt(uint32_t Index) {
    if (Holes && Begin + Index >= Clean) Close();
    return Begin + Index;
  }
  // The index in the list of the child at Position.
  uint32_t IndexAt(uint32_t Position) {
    if (!Holes || Position < Clean) return Position - Begin;
    const TNwIniEntry* child = Items[Position];
    Close();
    uint32_t i = Begin;
    while (Items[i] != child) ++i;
    return i - Begin;
  }

  // Appends Child and gives its position; on bad_alloc the list is as it was.
  uint32_t Append(TNwIniEntry* Child) {
    if (End == Capacity && (uint64_t{Begin} + Holes) * 4 >= Capacity && Begin + Holes > 0) Close();
    if (End == Capacity) {
      if (Capacity >= static_cast<uint32_t>(INT32_MAX)) throw std::length_error("TNwIniEntry: too many children");
      // Doubling from 8: few moves of the list for keys of a hundred values.
      const uint64_t grown = std::min<uint64_t>(Capacity ? uint64_t{Capacity} * 2 : 8, INT32_MAX);
      if (grown > SIZE_MAX / sizeof(TNwIniEntry*)) throw std::bad_alloc();
      void* block = Items;
      NwMemoryRoutines.MemRealloc(block, static_cast<size_t>(grown) * sizeof(TNwIniEntry*));
      Items = static_cast<TNwIniEntry**>(block);
      Capacity = static_cast<uint32_t>(grown);
    }
    Items[End] = Child;
    return End++;
  }
  // Gives the list's unused room back, for the keys that come after it; keeps it when
  // that fails.
  void Fit() noexcept {
    if (End == 0 || End == Capacity || Begin || Holes) return;
    void* block = Items;
    try {
      NwMemoryRoutines.MemRealloc(block, size_t{End} * sizeof(TNwIniEntry*));
    } catch (...) {
      return;
    }
    Items = static_cast<TNwIniEntry**>(block);
    Capacity = End;
  }
  // The child at Position leaves the list (its index slot is gone already).
  void RemoveAt(uint32_t Position) noexcept {
    ++Moves;
    Items[Position] = nullptr;
    if (Position == Begin) {
      for (++Begin; Begin < End && !Items[Begin]; ++Begin) --Holes;
      if (Clean < Begin) Clean = Begin;
    } else if (Position + 1 == End) {
      for (--End; End > Begin && !Items[End - 1]; --End) --Holes;
    } else {
      Clean = Holes ? std::min(Clean, Position) : Position;
      ++Holes;
    }
    if (Begin == End) {
      Begin = End = Holes = 0;
    } else if (Holes > Live()) {
      Close();
    }
  }
  // Takes the last child out of the list; null when there is none.
  TNwIniEntry* PopLast() noexcept {
    ++Moves;
    while (End > Begin) {
      TNwIniEntry* last = Items[--End];
      if (last) return last;
      --Holes;
    }
    Begin = End = Holes = 0;
    return nullptr;
  }
  // Moves the children to the front of Items, in order, without holes.
  void Close() noexcept {
    uint32_t n = 0;
    for (uint32_t i = Begin; i < End; ++i)
      if (Items[i]) Items[n++] = Items[i];
    Begin = Holes = 0;
    End = n;
    ++Moves;
    Drop();
  }

  void Drop() noexcept {
    NwMemoryRoutines.MemFree(Slots);
    Slots = nullptr;
    SlotCount = Used = 0;
  }
  // The table for every child, at most 7/8 full, filled from the list.
  void Build() {
    if (Holes) Close();
    Resize(Live());
    for (uint32_t i = Begin; i < End; ++i) Put(Items[i]->IndexHash(), i);
  }
  void Resize(size_t Live) {
    size_t size = 32;
    while (size * 7 < Live * 8) size *= 2;
    if (size > UINT32_MAX || size > SIZE_MAX / sizeof(TSlot)) throw std::bad_alloc();
    void* block = nullptr;
    NwMemoryRoutines.MemAlloc(block, size * sizeof(TSlot));
    std::memset(block, 0, size * sizeof(TSlot));
    TSlot* const old = Slots;
    const uint32_t oldCount = SlotCount;
    Slots = static_cast<TSlot*>(block);
    SlotCount = static_cast<uint32_t>(size);
    Used = 0;
    for (uint32_t i = 0; i < oldCount; ++i)
      if (old[i].Place) Put(old[i].Hash, old[i].Place - 1);
    NwMemoryRoutines.MemFree(old);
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
    if (!SlotCount) return;
    try {
      if ((size_t{Used} + 1) * 8 > size_t{SlotCount} * 7) Resize(size_t{Used} + 1);
      Put(Hash, Position);
    } catch (...) {
      Drop();
    }
  }
  // The slot of the child at Position with Hash; SlotCount when none.
  size_t SlotOf(uint32_t Hash, uint32_t Position) const {
    for (size_t i = Hash & Mask(); Slots[i].Place; i = (i + 1) & Mask())
      if (Slots[i].Place == Position + 1) return i;
    return SlotCount;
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
  // Frees the slot of the child at Position, if it has one.
  void Unindex(uint32_t Hash, uint32_t Position) {
    if (!SlotCount) return;
    const size_t i = SlotOf(Hash, Position);
    if (i < SlotCount) EraseSlot(i);
  }
  // Position of Child in Items; -1 when it is not there.
  int64_t PositionOf(const TNwIniEntry* Child) const {
    if (SlotCount) {
      for (size_t i = Child->IndexHash() & Mask(); Slots[i].Place; i = (i + 1) & Mask())
        if (At(Slots[i].Place - 1) == Child) return Slots[i].Place - 1;
    }
    for (uint32_t i = Begin; i < End; ++i)
      if (Items[i] == Child) return i;
    return -1;
  }
};

namespace nwini {

// The shape of an open-addressing table of Size slots (a power of two); Occupied(i) tells
// a used slot, HashAt(i) its hash.
template <typename FOccupied, typename FHash>
TNwIniIndexShape IndexShapeOf(size_t Size, FOccupied Occupied, FHash HashAt) {
  TNwIniIndexShape shape;
  std::vector<uint32_t> hashes;
  double probes = 0;
  for (size_t i = 0; i < Size; ++i) {
    if (!Occupied(i)) continue;
    const uint32_t h = HashAt(i);
    hashes.push_back(h);
    probes += static_cast<double>(((i - h) & (Size - 1)) + 1);
  }
  std::sort(hashes.begin(), hashes.end());
  uint32_t run = 0;
  for (size_t i = 0; i < hashes.size(); ++i) {
    run = i > 0 && hashes[i] == hashes[i - 1] ? run + 1 : 1;
    shape.MostSharingOneHash = std::max(shape.MostSharingOneHash, run);
  }
  shape.Names = static_cast<uint32_t>(hashes.size());
  if (!hashes.empty()) shape.MeanProbes = probes / static_cast<double>(hashes.size());
  return shape;
}

}  // namespace nwini
