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

// Slicing by eight: Slice[k][b] is the running value after b and k zero bytes, so eight
// bytes take eight independent lookups instead of eight dependent ones.
struct TSlices {
  uint32_t T[8][256];
};
constexpr TSlices MakeSlices() {
  TSlices s{};
  for (uint32_t i = 0; i < 256; ++i) s.T[0][i] = TableEntry(i);
  for (int k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i) s.T[k][i] = (s.T[k - 1][i] >> 8) ^ s.T[0][s.T[k - 1][i] & 0xFF];
  return s;
}
constexpr TSlices Slices = MakeSlices();

// Byte maps each input byte first (the identity, or the name normaliser's upper-casing).
template <class TByte>
uint32_t SlicedCrc32(uint32_t Crc, const uint8_t* p, size_t Size, TByte Byte) {
  const auto& t = Slices.T;
  for (; Size >= 8; p += 8, Size -= 8) {
    const uint32_t low = Crc ^ (static_cast<uint32_t>(Byte(p[0])) | static_cast<uint32_t>(Byte(p[1])) << 8 |
                                static_cast<uint32_t>(Byte(p[2])) << 16 | static_cast<uint32_t>(Byte(p[3])) << 24);
    Crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][Byte(p[4])] ^ t[2][Byte(p[5])] ^ t[1][Byte(p[6])] ^ t[0][Byte(p[7])];
  }
  for (; Size > 0; ++p, --Size) Crc = (Crc >> 8) ^ Crc32Table[(Byte(*p) ^ Crc) & 0xFF];
  return Crc;
}
}  // namespace

void InitCrc32Table() {
  for (uint32_t i = 0; i < 256; ++i) Crc32Table[i] = TableEntry(i);
}

uint32_t UpdateCrc32(uint32_t crc, uint8_t b) { return (crc >> 8) ^ Crc32Table[(b ^ crc) & 0xFF]; }

uint32_t BufferCrc32(uint32_t Crc, const void* Data, size_t Size) {
  return SlicedCrc32(Crc, static_cast<const uint8_t*>(Data), Size, [](uint8_t b) { return b; });
}

uint32_t MappedBufferCrc32(uint32_t Crc, const void* Data, size_t Size, const uint8_t Map[256]) {
  return SlicedCrc32(Crc, static_cast<const uint8_t*>(Data), Size, [Map](uint8_t b) { return Map[b]; });
}

uint32_t StringCrc32(const std::string& text) { return BufferCrc32(0, text.data(), text.size()); }
