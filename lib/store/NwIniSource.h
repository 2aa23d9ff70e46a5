// Inside the settings store: the bytes of a settings stream as the readers walk them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "RtlStreams.h"

// The most bytes a settings stream may hold, what a 32-bit count holds: the readers
// refuse a longer one, so the writers never write one.
constexpr int64_t kMaxSettingsBytes = INT32_MAX;

// Reads the stream a piece at a time into one buffer of the library's memory routines,
// so that a load touches no more new memory than the tree keeps of the file. The buffer
// grows only when it is full of bytes that have come, so a length read from a damaged
// file cannot size it.
class TNwIniSource {
public:
  // With StopAtNul the bytes end at the first NUL; the rest of the stream is still read.
  TNwIniSource(TStream& Stream, bool StopAtNul);
  ~TNwIniSource();
  TNwIniSource(const TNwIniSource&) = delete;
  TNwIniSource& operator=(const TNwIniSource&) = delete;

  // At least Count bytes from the read position, or all that are left; returns how many
  // there are. Data() may move, so pointers taken before do not hold after.
  size_t Have(size_t Count) { return End_ - Pos_ >= Count ? End_ - Pos_ : Refill(Count); }
  const char* Data() const { return Buffer_ + Pos_; }
  // Steps over Count of the bytes there are.
  void Skip(size_t Count) { Pos_ += Count; }
  // Reads what is left of the stream, for a stream left at its end.
  void Drain();

private:
  size_t Refill(size_t Count);
  void Fill();

  TStream& Stream_;
  const bool StopAtNul_;
  bool Ended_ = false;  // the stream gave nothing more, or a NUL ended the bytes
  char* Buffer_ = nullptr;
  size_t Capacity_ = 0;
  size_t Pos_ = 0;
  size_t End_ = 0;
};
