// Counts what goes through the library's memory routines while the object lives.
#pragma once

#include <cstddef>

#include "NwTools.h"

namespace nwini_test {

class TAllocationLog {
public:
  TAllocationLog() : Saved_(NwMemoryRoutines) {
    Count_ = 0;
    Largest_ = 0;
    SavedAlloc_ = Saved_.MemAlloc;
    SavedRealloc_ = Saved_.MemRealloc;
    NwMemoryRoutines.MemAlloc = [](void*& Block, size_t Size) {
      Note(Size);
      SavedAlloc_(Block, Size);
    };
    NwMemoryRoutines.MemRealloc = [](void*& Block, size_t Size) {
      if (Size > 0) Note(Size);
      SavedRealloc_(Block, Size);
    };
  }
  ~TAllocationLog() { NwMemoryRoutines = Saved_; }
  TAllocationLog(const TAllocationLog&) = delete;
  TAllocationLog& operator=(const TAllocationLog&) = delete;
  static long Count() { return Count_; }
  static size_t Largest() { return Largest_; }

private:
  static void Note(size_t Size) {
    ++Count_;
    if (Size > Largest_) Largest_ = Size;
  }
  TNwMemoryRoutines Saved_;
  static inline long Count_ = 0;
  static inline size_t Largest_ = 0;
  static inline void (*SavedAlloc_)(void*&, size_t) = nullptr;
  static inline void (*SavedRealloc_)(void*&, size_t) = nullptr;
};

}  // namespace nwini_test
