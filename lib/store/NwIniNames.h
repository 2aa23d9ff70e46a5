// Inside the settings store: the names of entries, as lookups compare them (trimmed of the
// bytes up to 32, ASCII letters in upper case) and as entries keep them (their length in
// the four bytes before them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nwini {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
std::string Trim(const std::string& s);
std::string TrimRight(const std::string& s);

[[noreturn]] void ThrowTooLong();
// A length as an entry keeps it; length_error beyond INT32_MAX.
inline uint32_t CheckedSize(size_t Size) {
  if (Size > static_cast<size_t>(INT32_MAX)) ThrowTooLong();
  return static_cast<uint32_t>(Size);
}

// A name as an entry keeps it: its length in four bytes, then its bytes. NameRoom is the
// room a name of Size bytes takes (length_error for one too long); PutName writes it
// there and gives its bytes.
size_t NameRoom(size_t Size);
char* PutName(char* Room, const char* Name, size_t Size);

// The one upper-casing of names, ASCII letters only (the index hash does the same eight
// bytes at a time).
struct TUpperMap {
  uint8_t Map[256];
  constexpr TUpperMap() : Map() {
    for (int i = 0; i < 256; ++i) Map[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
  }
};
inline constexpr TUpperMap kUpper;
inline char Upper(char c) { return static_cast<char>(kUpper.Map[static_cast<unsigned char>(c)]); }

// The bounds of a name without the bytes up to 32 around it.
inline void TrimBounds(const char* p, size_t& b, size_t& e) {
  while (b < e && IsBlank(p[b])) ++b;
  while (e > b && IsBlank(p[e - 1])) --e;
}

// Whether the normalised forms of two names are equal, without copying either. Inline:
// every probe of a name index that meets its hash ends here.
inline bool NormalisedEquals(const char* Name, size_t Size, const char* Key, size_t KeySize) {
  size_t b = 0, e = Size, kb = 0, ke = KeySize;
  TrimBounds(Name, b, e);
  TrimBounds(Key, kb, ke);
  const size_t n = e - b;
  if (n != ke - kb) return false;
  // Names of one key that differ mostly differ at the end ("Item1", "Item2").
  if (n > 0 && Upper(Name[e - 1]) != Upper(Key[ke - 1])) return false;
  for (size_t i = 0; i < n; ++i)
    if (Upper(Name[b + i]) != Upper(Key[kb + i])) return false;
  return true;
}

// StringCrc32 of the normalised name, without making the normalised copy.
uint32_t NormalisedCrc(const char* Name, size_t Size);

}  // namespace nwini
