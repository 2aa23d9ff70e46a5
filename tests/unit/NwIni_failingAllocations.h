// Failed allocations on demand, for the settings-store tests.
#pragma once

#include <new>

#include "NwTools.h"

namespace nwini_test {

// Swaps the library's memory routines for ones that fail the Nth allocation (counting
// from 1; 0 never fails) while the object lives. Freeing and shrinking to 0 never fail.
class TFailingAllocations {
public:
  explicit TFailingAllocations(long FailAt) : Saved_(NwMemoryRoutines) {
    Count_ = 0;
    FailAt_ = FailAt;
    Failed_ = false;
    NwMemoryRoutines.MemAlloc = [](void*& Block, size_t Size) {
      if (Fail()) throw std::bad_alloc();
      SavedAlloc_(Block, Size);
    };
    NwMemoryRoutines.MemRealloc = [](void*& Block, size_t Size) {
      if (Size > 0 && Fail()) throw std::bad_alloc();
      SavedRealloc_(Block, Size);
    };
    SavedAlloc_ = Saved_.MemAlloc;
    SavedRealloc_ = Saved_.MemRealloc;
  }
  ~TFailingAllocations() { NwMemoryRoutines = Saved_; }
  static long Count() { return Count_; }
  static bool Failed() { return Failed_; }

private:
  static bool Fail() {
    ++Count_;
    if (FailAt_ != 0 && Count_ == FailAt_) {
      Failed_ = true;
      return true;
    }
    return false;
  }
  TNwMemoryRoutines Saved_;
  static inline long Count_ = 0;
  static inline long FailAt_ = 0;
  static inline bool Failed_ = false;
  static inline void (*SavedAlloc_)(void*&, size_t) = nullptr;
  static inline void (*SavedRealloc_)(void*&, size_t) = nullptr;
};

}  // namespace nwini_test
