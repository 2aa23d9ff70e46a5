#include "NwCRC32.h"

namespace {
uint32_t Crc32Table[256];

// The table exists before any other unit's static initialisation can look up a name:
// the settings store hashes names as soon as a store is built.
struct TCrc32TableInit {
  TCrc32TableInit() { InitCrc32Table(); }
} Crc32TableInit;
}  // namespace

void InitCrc32Table() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    Crc32Table[i] = c;
  }
}

uint32_t UpdateCrc32(uint32_t crc, uint8_t b) { return (crc >> 8) ^ Crc32Table[(b ^ crc) & 0xFF]; }

uint32_t StringCrc32(const std::string& text) {
  uint32_t crc = 0;
  for (unsigned char b : text) crc = UpdateCrc32(crc, b);
  return crc;
}
