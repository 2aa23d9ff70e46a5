#include "NwCRC32.h"

#include <array>

namespace {
constexpr uint32_t TableEntry(uint32_t i) {
  uint32_t c = i;
  for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  return c;
}

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) t[i] = TableEntry(i);
  return t;
}

// Built by the compiler, so it is ready before any static initialiser can hash a name.
std::array<uint32_t, 256> Crc32Table = MakeTable();
}  // namespace

void InitCrc32Table() {
  for (uint32_t i = 0; i < 256; ++i) Crc32Table[i] = TableEntry(i);
}

uint32_t UpdateCrc32(uint32_t crc, uint8_t b) { return (crc >> 8) ^ Crc32Table[(b ^ crc) & 0xFF]; }

uint32_t BufferCrc32(uint32_t Crc, const void* Data, size_t Size) {
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  for (size_t i = 0; i < Size; ++i) Crc = (Crc >> 8) ^ Crc32Table[(p[i] ^ Crc) & 0xFF];
  return Crc;
}

uint32_t MappedBufferCrc32(uint32_t Crc, const void* Data, size_t Size, const uint8_t Map[256]) {
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  for (size_t i = 0; i < Size; ++i) Crc = (Crc >> 8) ^ Crc32Table[(Map[p[i]] ^ Crc) & 0xFF];
  return Crc;
}

uint32_t StringCrc32(const std::string& text) { return BufferCrc32(0, text.data(), text.size()); }
