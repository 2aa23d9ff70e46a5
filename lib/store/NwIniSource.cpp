/*
 * Keeps the unread bytes of a stream between Pos_ and End_ of one buffer. Refill moves them to the
 * front, doubles a full buffer and calls Fill until enough have come or the bytes end. Drain reads
 * what is left over the same buffer and discards it.
 */
#include "NwIniSource.h"

#include <cstdint>
#include <cstring>

#include "NwTools.h"
#include "RtlExcept.h"

namespace {
// Small, so that a small file touches little new memory; it grows only for a line or a
// record longer than that.
constexpr size_t kFirstCapacity = 64 * 1024;
}  // namespace

TNwIniSource::TNwIniSource(TStream& Stream, bool StopAtNul) : Stream_(Stream), StopAtNul_(StopAtNul) {
  if (Stream.Remaining() > kMaxSettingsBytes) throw EReadError();
  void* block = nullptr;
  NwMemoryRoutines.MemAlloc(block, kFirstCapacity);
  Buffer_ = static_cast<char*>(block);
  Capacity_ = kFirstCapacity;
}

TNwIniSource::~TNwIniSource() { NwMemoryRoutines.MemFree(Buffer_); }

void TNwIniSource::Fill() {
  const size_t room = Capacity_ - End_;
  const int32_t n = Stream_.Read(Buffer_ + End_, static_cast<int32_t>(room < INT32_MAX ? room : INT32_MAX));
  if (n <= 0) {
    Ended_ = true;
    return;
  }
  const char* fresh = Buffer_ + End_;
  End_ += static_cast<size_t>(n);
  if (!StopAtNul_) return;
  // Only the new bytes are searched: a NUL found earlier would have set Ended_, after which Refill
  // reads no more.
  if (const void* nul = std::memchr(fresh, '\0', static_cast<size_t>(n))) {
    End_ = static_cast<size_t>(static_cast<const char*>(nul) - Buffer_);
    Ended_ = true;
  }
}

size_t TNwIniSource::Refill(size_t Count) {
  if (Ended_) return End_ - Pos_;
  if (Pos_ > 0) {
    std::memmove(Buffer_, Buffer_ + Pos_, End_ - Pos_);
    End_ -= Pos_;
    Pos_ = 0;
  }
  // Pos_ is 0 here, so End_ is the count of unread bytes. Asking for 65,537 with 65,536 held
  // doubles the buffer to 131,072.
  while (End_ < Count && !Ended_) {
    if (End_ == Capacity_) {
      if (Capacity_ > SIZE_MAX / 2) throw EReadError();
      void* block = Buffer_;
      NwMemoryRoutines.MemRealloc(block, Capacity_ * 2);
      Buffer_ = static_cast<char*>(block);
      Capacity_ *= 2;
    }
    Fill();
  }
  return End_;
}

void TNwIniSource::Drain() {
  Pos_ = End_ = 0;
  const int32_t room = static_cast<int32_t>(Capacity_ < INT32_MAX ? Capacity_ : INT32_MAX);
  while (Stream_.Read(Buffer_, room) > 0) {
  }
  Ended_ = true;
}
