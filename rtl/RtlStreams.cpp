#include "RtlStreams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "RtlExcept.h"

void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count < 0 || (count > 0 && Read(buffer, count) != count)) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count < 0 || (count > 0 && Write(buffer, count) != count)) throw EWriteError();
}

int64_t TStream::Size() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

int64_t TStream::Remaining() {
  const int64_t pos = Position();
  const int64_t size = Size();
  return (pos < 0 || size < pos) ? 0 : size - pos;
}

TMemoryStream::TMemoryStream(std::string bytes) : Data_(std::move(bytes)) {}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || Pos_ >= Data_.size()) return 0;
  const size_t n = std::min(static_cast<size_t>(count), Data_.size() - Pos_);
  std::memcpy(buffer, Data_.data() + Pos_, n);
  Pos_ += n;
  return static_cast<int32_t>(n);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const size_t n = static_cast<size_t>(count);
  if (Pos_ > Data_.max_size() || n > Data_.max_size() - Pos_) return 0;
  if (Data_.size() < Pos_ + n) Data_.resize(Pos_ + n);
  std::memcpy(&Data_[Pos_], buffer, n);
  Pos_ += n;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = static_cast<int64_t>(Pos_);
  if (origin == TSeekOrigin::soEnd) base = static_cast<int64_t>(Data_.size());
  const int64_t target = base + offset;
  // On 32-bit a position past SIZE_MAX would wrap and the next write land at the start.
  if (target < 0 || static_cast<uint64_t>(target) > SIZE_MAX) return -1;
  Pos_ = static_cast<size_t>(target);
  return target;
}

void TMemoryStream::Clear() {
  Data_.clear();
  Pos_ = 0;
}

std::string ReadStreamRest(TStream& stream) {
  const int64_t rest = stream.Remaining();
  if (rest > INT32_MAX) throw EReadError();
  std::string bytes;
  if (rest > 0) {
    bytes.resize(static_cast<size_t>(rest));
    stream.ReadBuffer(&bytes[0], static_cast<int32_t>(rest));
  }
  char chunk[65536];
  for (int32_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}

std::string ReadWholeFile(const std::string& fileName, uint16_t share) {
  TFileStream f(fileName, static_cast<uint16_t>(fmOpenRead | share));
  return ReadStreamRest(f);
}
