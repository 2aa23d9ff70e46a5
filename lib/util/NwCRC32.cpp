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

// Word gives eight bytes as a little-endian word and Byte one byte, both as they are or
// both upper-cased.
template <class TWord, class TByte>
uint32_t SlicedCrc32(uint32_t Crc, const uint8_t* p, size_t Size, TWord Word, TByte Byte) {
  const auto& t = Slices.T;
  for (; Size >= 8; p += 8, Size -= 8) {
    const uint64_t w = Word(p) ^ Crc;
    Crc = t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF] ^
          t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
  }
  for (; Size > 0; ++p, --Size) Crc = (Crc >> 8) ^ Crc32Table[(Byte(*p) ^ Crc) & 0xFF];
  return Crc;
}

uint64_t LittleEndianWord(const uint8_t* p) {
  uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = w << 8 | p[i];  // one load where the target is little-endian
  return w;
}

// ASCII a to z upper-cased in all eight bytes at once: a byte below 0x80 whose low seven
// bits lie in 'a'..'z' loses 0x20; the sums cannot carry into the next byte.
uint64_t UpperAsciiWord(const uint8_t* p) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  const uint64_t w = LittleEndianWord(p);
  const uint64_t low = w & ~kHighs;
  const uint64_t fromA = low + kOnes * (0x80 - 'a');
  const uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);
  const uint64_t lower = fromA & ~pastZ & ~w & kHighs;
  return w ^ (lower >> 2);
}
}  // namespace

void InitCrc32Table() {
  for (uint32_t i = 0; i < 256; ++i) Crc32Table[i] = TableEntry(i);
}

uint32_t UpdateCrc32(uint32_t crc, uint8_t b) { return (crc >> 8) ^ Crc32Table[(b ^ crc) & 0xFF]; }

uint32_t BufferCrc32(uint32_t Crc, const void* Data, size_t Size) {
  return SlicedCrc32(Crc, static_cast<const uint8_t*>(Data), Size, LittleEndianWord, [](uint8_t b) { return b; });
}

uint32_t UpperAsciiBufferCrc32(uint32_t Crc, const void* Data, size_t Size) {
  return SlicedCrc32(Crc, static_cast<const uint8_t*>(Data), Size, UpperAsciiWord,
                     [](uint8_t b) { return static_cast<uint8_t>(b - 'a' < 26u ? b - 32 : b); });
}

uint32_t StringCrc32(const std::string& text) { return BufferCrc32(0, text.data(), text.size()); }
