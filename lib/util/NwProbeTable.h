// An open-addressing hash table of small slots, for the indexes that map a hash to a place
// of their own (a position in a list, a kept name): one rule set for all of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "NwTools.h"

// How a table lies, for the tests and benchmarks that check it stays cheap whatever the
// names: MostSharingOneHash slots compare their keys on every lookup of one of them;
// MeanProbes is the slots a lookup of a present member visits on average.
struct TNwProbeShape {
  uint32_t Names = 0;
  uint32_t MostSharingOneHash = 0;
  double MeanProbes = 0;
};

// Slots of TSlot in a power-of-two array, probed linearly from Hash & (Size - 1). A slot
// of zero bytes is free; TSlot is trivially copyable, with a uint32_t Hash and a
// bool Used() const. TLoad gives the smallest size (kMinSlots) and the load rule
// (Over(Count, Slots): Count members are too many for Slots). An erase moves the later
// members of its run back (no tombstones), so that a table's runs stay as short as if
// the member had never been there, however many inserts and erases come and go, and an
// erase costs a run's length. The array is a block of the library's memory routines;
// every operation that allocates leaves the table as it was when that fails.
template <typename TSlot, typename TLoad>
class TNwProbeTable {
  static_assert(std::is_trivially_copyable<TSlot>::value, "slots are copied as bytes");

public:
  static constexpr size_t npos = SIZE_MAX;

  TNwProbeTable() = default;
  ~TNwProbeTable() { Release(); }
  TNwProbeTable(const TNwProbeTable&) = delete;
  TNwProbeTable& operator=(const TNwProbeTable&) = delete;

  size_t Size() const { return Slots_ ? size_t{1} << SizeLog_ : 0; }  // 0: no array
  size_t Count() const { return Count_; }
  const TSlot& operator[](size_t I) const { return Slots_[I]; }

  // Empty, with room for Count members; the array is kept when it is large enough.
  void Reset(size_t Count) {
    const uint8_t log = SizeFor(Count);
    const size_t size = size_t{1} << log;
    if (!Slots_ || log > CapacityLog_) {
      TSlot* block = NewArray(size);
      NwMemoryRoutines.MemFree(Slots_);
      Slots_ = block;
      CapacityLog_ = log;
    } else {
      std::memset(static_cast<void*>(Slots_), 0, size * sizeof(TSlot));
    }
    SizeLog_ = log;
    Count_ = 0;
  }
  // Gives the array back; the table is empty and has no size.
  void Release() noexcept {
    NwMemoryRoutines.MemFree(Slots_);
    Slots_ = nullptr;
    SizeLog_ = CapacityLog_ = 0;
    Count_ = 0;
  }
  // Whether Count members fit without growth.
  bool Fits(size_t Count) const { return Slots_ && !TLoad::Over(Count, Size()); }
  // Room for Count members: the size doubles until they fit.
  void Reserve(size_t Count) {
    if (Fits(Count)) return;
    const uint8_t log = std::max<uint8_t>(SizeFor(Count), Slots_ ? static_cast<uint8_t>(SizeLog_ + 1) : 0);
    TSlot* block = NewArray(size_t{1} << log);
    TSlot* const old = Slots_;
    const size_t oldSize = Size();
    Slots_ = block;
    SizeLog_ = CapacityLog_ = log;
    Count_ = 0;
    for (size_t i = 0; i < oldSize; ++i)
      if (old[i].Used()) Put(old[i]);
    NwMemoryRoutines.MemFree(old);
  }
  // Slot into the first free place of its run, without growth (the room is there: see
  // Reserve); gives the place.
  size_t Put(const TSlot& Slot) {
    const size_t mask = Size() - 1;
    size_t i = Slot.Hash & mask;
    while (Slots_[i].Used()) i = (i + 1) & mask;
    Slots_[i] = Slot;
    ++Count_;
    return i;
  }
  void Insert(const TSlot& Slot) {
    Reserve(Count_ + 1);
    Put(Slot);
  }
  // The first place in probe order whose slot has Hash and satisfies Match; npos when
  // none. A Match that never accepts sees every slot of Hash.
  template <typename FMatch>
  size_t Find(uint32_t Hash, FMatch Match) const {
    if (!Slots_) return npos;
    const size_t mask = (size_t{1} << SizeLog_) - 1;
    for (size_t i = Hash & mask; Slots_[i].Used(); i = (i + 1) & mask)
      if (Slots_[i].Hash == Hash && Match(Slots_[i])) return i;
    return npos;
  }
  // Frees the slot at I and moves the later members of its run back, so that no run has
  // a gap.
  void Erase(size_t I) noexcept {
    const size_t mask = Size() - 1;
    size_t j = I;
    for (;;) {
      j = (j + 1) & mask;
      if (!Slots_[j].Used()) break;
      const size_t home = Slots_[j].Hash & mask;
      // The member at j may move to I unless its home lies cyclically in (I, j].
      const bool stays = I <= j ? (home > I && home <= j) : (home > I || home <= j);
      if (!stays) {
        Slots_[I] = Slots_[j];
        I = j;
      }
    }
    Slots_[I] = TSlot{};
    --Count_;
  }

  TNwProbeShape Shape() const {
    TNwProbeShape shape;
    std::vector<uint32_t> hashes;
    double probes = 0;
    const size_t size = Size();
    for (size_t i = 0; i < size; ++i) {
      if (!Slots_[i].Used()) continue;
      const uint32_t h = Slots_[i].Hash;
      hashes.push_back(h);
      probes += static_cast<double>(((i - h) & (size - 1)) + 1);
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

private:
  // The log2 of the smallest size that holds Count.
  static uint8_t SizeFor(size_t Count) {
    static_assert((TLoad::kMinSlots & (TLoad::kMinSlots - 1)) == 0, "sizes are powers of two");
    uint8_t log = 0;
    while ((size_t{1} << log) < TLoad::kMinSlots) ++log;
    while (TLoad::Over(Count, size_t{1} << log)) {
      if ((size_t{1} << log) > SIZE_MAX / 2 / sizeof(TSlot) || log >= 31) throw std::bad_alloc();
      ++log;
    }
    return log;
  }
  static TSlot* NewArray(size_t Size) {
    void* block = nullptr;
    NwMemoryRoutines.MemAlloc(block, Size * sizeof(TSlot));
    std::memset(block, 0, Size * sizeof(TSlot));
    return static_cast<TSlot*>(block);
  }

  // Small, as it lies in every key that has children: two words.
  TSlot* Slots_ = nullptr;  // null: no array
  uint32_t Count_ = 0;
  uint8_t SizeLog_ = 0;  // the size in use is 2^SizeLog_ slots
  uint8_t CapacityLog_ = 0;  // the array has 2^CapacityLog_, SizeLog_ or more
};
