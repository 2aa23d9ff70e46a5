/*
 * Trims, stores and hashes entry names; both storing functions pass the length through
 * CheckedSize, so a name that is too long raises length_error before any byte is written.
 */
#include "NwIniNames.h"

#include <cstring>
#include <stdexcept>

#include "NwCRC32.h"

namespace nwini {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  TrimBounds(s.data(), b, e);
  return s.substr(b, e - b);
}

std::string TrimRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

void ThrowTooLong() { throw std::length_error("TNwIniEntry: text too long"); }

// The 4 is for the length in front: a 5-byte name takes 9 bytes.
size_t NameRoom(size_t Size) { return size_t{CheckedSize(Size)} + 4; }

char* PutName(char* Room, const char* Name, size_t Size) {
  const uint32_t size = CheckedSize(Size);
  std::memcpy(Room, &size, 4);
  std::memcpy(Room + 4, Name, Size);
  return Room + 4;
}

uint32_t NormalisedCrc(const char* Name, size_t Size) {
  size_t b = 0, e = Size;
  TrimBounds(Name, b, e);
  return UpperAsciiBufferCrc32(0, Name + b, e - b);
}

}  // namespace nwini
