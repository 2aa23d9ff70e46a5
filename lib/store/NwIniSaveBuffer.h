// Inside the settings store: the buffer its writers write into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "RtlStreams.h"

namespace nwini {

// Raises the error of a save whose output would pass kMaxSettingsBytes.
[[noreturn]] void ThrowTooLarge();

// Collects the output of the writers and passes it on in large pieces. The text writer
// does not check its byte counts, so a short write is remembered here and reported by
// Flush; once it failed, Write returns 0 so that exact writes raise at once. A write that
// would take the output past what the readers accept (kMaxSettingsBytes) raises
// ENwIniError before any of its bytes are passed on. The buffer is a block of the
// library's memory routines.
class TSaveBuffer : public TStream {
public:
  explicit TSaveBuffer(TStream& Target) : Target_(Target) {}
  ~TSaveBuffer() override;
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin) override { return Offset == 0 ? Written_ : -1; }
  int64_t Size() override { return Written_; }
  void Flush();

private:
  static constexpr size_t kChunk = 64 * 1024;
  // Hands the buffered bytes to the target.
  void WriteBuffered();
  TStream& Target_;
  void* Block_ = nullptr;
  size_t Used_ = 0;
  int64_t Written_ = 0;
  bool Failed_ = false;
};

}  // namespace nwini
