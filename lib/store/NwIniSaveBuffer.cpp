/*
 * Gathers small writes into one block and hands it to the target whenever it fills; Flush sends
 * the remainder and turns a remembered failure into an exception. The destructor only frees the
 * block, so bytes still buffered then are not written.
 */
#include "NwIniSaveBuffer.h"

#include <cstring>
#include <string>

#include "NwIni.h"
#include "NwIniSource.h"
#include "NwTools.h"
#include "RtlExcept.h"

namespace nwini {

void ThrowTooLarge() {
  throw ENwIniError("Cannot write the settings: they would take more than " + std::to_string(kMaxSettingsBytes) +
                    " bytes, the most a settings file can hold");
}

TSaveBuffer::~TSaveBuffer() {
  if (Block_) NwMemoryRoutines.MemFree(Block_);
}

int32_t TSaveBuffer::Write(const void* Buffer, int32_t Count) {
  if (Failed_ || Count <= 0) return 0;
  // The next load would refuse the file; the writers go on after a short write, so this
  // one stops them.
  if (Count > kMaxSettingsBytes - Written_) ThrowTooLarge();
  if (!Block_) NwMemoryRoutines.MemAlloc(Block_, kChunk);
  const char* from = static_cast<const char*>(Buffer);
  size_t left = static_cast<size_t>(Count);
  while (left > 0) {
    // With 65,530 bytes used, a 10-byte write copies 6, passes the full block on, then copies the
    // other 4.
    const size_t n = left < kChunk - Used_ ? left : kChunk - Used_;
    std::memcpy(static_cast<char*>(Block_) + Used_, from, n);
    Used_ += n;
    from += n;
    left -= n;
    if (Used_ == kChunk) WriteBuffered();
    if (Failed_) return 0;
  }
  Written_ += Count;
  return Count;
}

void TSaveBuffer::Flush() {
  WriteBuffered();
  if (Failed_) throw EWriteError();
}

void TSaveBuffer::WriteBuffered() {
  if (Failed_ || Used_ == 0) return;
  const int32_t n = static_cast<int32_t>(Used_);
  // A short count is a failure too, and it is final: later writes return 0.
  if (Target_.Write(Block_, n) != n) Failed_ = true;
  Used_ = 0;
}

}  // namespace nwini
