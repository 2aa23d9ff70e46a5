// Inside the settings store: the children of an entry, their list and its name index.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "NwIniEntry.h"
#include "NwIniHash.h"
#include "NwProbeTable.h"
#include "NwTools.h"

// A member of a name index: a name's index hash and the place of its entry in a list.
struct TNwIniPlace {
  uint32_t Hash;
  uint32_t Place;  // position in the list + 1; 0 is a free slot
  bool Used() const { return Place != 0; }
  uint32_t Position() const { return Place - 1; }
};

// The children of an entry in list order and, once there are many, an index of their
// names: a probe table of (index hash, position) pairs, so a probe touches no entry until
// the hashes match. Several children may share a name; every
// lookup wants the first in list order, the lowest position.
// A removed child leaves a hole (null) in Items, so that no position moves and a delete
// costs the same in a key of any size; removals at either end move Begin or End instead.
// The holes close when they outnumber the children, or when a child at or behind the
// first of them is wanted by its index in the list: each closing drops the name index
// (the next lookup makes it again) and counts in Moves. Both arrays are blocks of the
// library's memory routines.
struct TNwIniChildren {
  // At most 7/8 full: the table is made for a key that is looked up often, and its
  // slots are small.
  struct TLoad {
    static constexpr size_t kMinSlots = 32;
    static bool Over(size_t Count, size_t Slots) { return Count * 8 > Slots * 7; }
  };
  using TIndex = TNwProbeTable<TNwIniPlace, TLoad>;
  TNwIniEntry** Items = nullptr;
  uint32_t Begin = 0;  // the children lie in Items[Begin, End), holes among them
  uint32_t End = 0;
  uint32_t Capacity = 0;
  uint32_t Holes = 0;
  uint32_t Clean = 0;  // while there are holes, none lies before this position
  uint32_t Moves = 0;  // changes of the positions: removals and closings
  TIndex Index;  // no size while there is no index

  TNwIniChildren() = default;
  TNwIniChildren(const TNwIniChildren&) = delete;
  TNwIniChildren& operator=(const TNwIniChildren&) = delete;
  ~TNwIniChildren() { NwMemoryRoutines.MemFree(Items); }

  uint32_t Live() const { return End - Begin - Holes; }
  TNwIniEntry* At(uint32_t Position) const { return Items[Position]; }
  bool Indexed() const { return Index.Size() != 0; }
  static uint32_t HashOf(const TNwIniEntry* Child) { return nwini::IndexHash(Child->NameData(), Child->NameSize()); }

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

  void Drop() noexcept { Index.Release(); }
  // The index of every child, filled from the list.
  void Build() {
    if (Holes) Close();
    Index.Reset(Live());
    for (uint32_t i = Begin; i < End; ++i) Index.Put(TNwIniPlace{HashOf(Items[i]), i + 1});
  }
  // Builds the index once there are Threshold children; without memory for it the
  // lookups walk the list, which gives the same answers.
  void IndexFrom(uint32_t Threshold) noexcept {
    if (!Indexed() && Live() >= Threshold) BuildOrDrop();
  }
  // Out of line (NwIniEntry.cpp), away from the lookups.
  void BuildOrDrop() noexcept;
  // Indexes the child just appended at Position; a failure drops the index (the next
  // lookup builds it again).
  void Add(uint32_t Hash, uint32_t Position) noexcept {
    if (!Indexed()) return;
    try {
      Index.Insert(TNwIniPlace{Hash, Position + 1});
    } catch (...) {
      Drop();
    }
  }
  // The slot of the child at Position with Hash; npos when none.
  size_t SlotOf(uint32_t Hash, uint32_t Position) const {
    return Index.Find(Hash, [&](const TNwIniPlace& s) { return s.Place == Position + 1; });
  }
  // Frees the slot of the child at Position, if it has one.
  void Unindex(uint32_t Hash, uint32_t Position) noexcept {
    const size_t i = SlotOf(Hash, Position);
    if (i != TIndex::npos) Index.Erase(i);
  }
  // The index slot of the child at Position moves to the hash of its new name (the slot
  // it frees makes the room).
  void Rehash(uint32_t OldHash, uint32_t NewHash, uint32_t Position) noexcept {
    const size_t i = SlotOf(OldHash, Position);
    if (i == TIndex::npos) return;
    Index.Erase(i);
    Index.Put(TNwIniPlace{NewHash, Position + 1});
  }
  // Position of Child in Items; -1 when it is not there.
  int64_t PositionOf(const TNwIniEntry* Child) const {
    if (Indexed()) {
      const size_t i = Index.Find(HashOf(Child), [&](const TNwIniPlace& s) { return At(s.Position()) == Child; });
      if (i != TIndex::npos) return Index[i].Position();
    }
    for (uint32_t i = Begin; i < End; ++i)
      if (Items[i] == Child) return i;
    return -1;
  }
};
