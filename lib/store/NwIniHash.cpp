#include "NwIniHash.h"

#include <random>

#if defined(_MSC_VER) && defined(_M_X64)
#include <intrin.h>
#endif

namespace nwini {

namespace {

// Eight bytes as a little-endian number on every machine (one load where that is the order).
inline uint64_t LoadWord(const uint8_t* p) {
  uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  return w;
}

// The N <= 8 bytes at p, little endian, without reading past them.
inline uint64_t LoadShort(const uint8_t* p, size_t n) {
  if (n == 8) return LoadWord(p);
  if (n >= 4) {
    const uint64_t lo = uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24;
    const uint8_t* q = p + n - 4;  // the last four, overlapping the first
    const uint64_t hi = uint64_t{q[0]} | uint64_t{q[1]} << 8 | uint64_t{q[2]} << 16 | uint64_t{q[3]} << 24;
    return lo | hi << (8 * (n - 4));
  }
  if (n == 0) return 0;
  return uint64_t{p[0]} | uint64_t{p[n / 2]} << 8 | uint64_t{p[n - 1]} << 16;
}

// ASCII a to z upper-cased in all eight bytes at once: a byte below 0x80 whose low seven
// bits lie in 'a'..'z' loses 0x20; the sums cannot carry into the next byte.
inline uint64_t UpperWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  const uint64_t low = w & ~kHighs;
  const uint64_t fromA = low + kOnes * (0x80 - 'a');
  const uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);
  return w ^ ((fromA & ~pastZ & ~w & kHighs) >> 2);
}

// The 128-bit product of A and B, its halves xor-ed.
inline uint64_t Mix(uint64_t A, uint64_t B) {
#if defined(_MSC_VER) && defined(_M_X64)
  uint64_t hi;
  const uint64_t lo = _umul128(A, B, &hi);
  return lo ^ hi;
#elif defined(__GNUC__) && defined(__SIZEOF_INT128__)
  const unsigned __int128 p = static_cast<unsigned __int128>(A) * B;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
#else
  const uint64_t a0 = A & 0xFFFFFFFFu, a1 = A >> 32, b0 = B & 0xFFFFFFFFu, b1 = B >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  const uint64_t lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
  const uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  return lo ^ hi;
#endif
}

inline bool Blank(uint8_t c) { return c <= 32; }

// Inline here, so that IndexHash calls nothing on the readers' path.
inline uint64_t Keyed(const TIndexKey& Key, const uint8_t* p, size_t Size) {
  uint64_t seed = Key.K[0] ^ Mix(uint64_t{Size} ^ Key.K[1], Key.K[2]);
  uint64_t a, b;
  if (Size <= 16) {
    // Two words that together hold every byte, the second overlapping the first; with
    // the length in the seed they tell the bytes apart.
    a = UpperWord(LoadShort(p, Size < 8 ? Size : 8));
    b = Size > 8 ? UpperWord(LoadWord(p + Size - 8)) : 0;
  } else {
    size_t n = Size;
    for (; n > 16; n -= 16, p += 16)
      seed = Mix(UpperWord(LoadWord(p)) ^ Key.K[1], UpperWord(LoadWord(p + 8)) ^ seed);
    a = UpperWord(LoadWord(p + n - 16));
    b = UpperWord(LoadWord(p + n - 8));
  }
  return Mix(Key.K[3] ^ Mix(a ^ Key.K[1], b ^ seed), seed ^ Key.K[2]);
}

}  // namespace

uint64_t KeyedHash(const TIndexKey& Key, const void* Data, size_t Size) {
  return Keyed(Key, static_cast<const uint8_t*>(Data), Size);
}

const TIndexKey& IndexKey() {
  static const TIndexKey key = [] {
    std::random_device system;  // the system's generator: rand_s on Windows, getrandom elsewhere
    TIndexKey k{};
    for (uint64_t& w : k.K) {
      w = (uint64_t{system()} << 32) ^ system();
      w |= uint64_t{1} << 63 | 1;  // never 0: a product with a zero factor would drop the other
    }
    return k;
  }();
  return key;
}

uint32_t IndexHash(const char* Name, size_t Size) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(Name);
  size_t b = 0, e = Size;
  while (b < e && Blank(p[b])) ++b;
  while (e > b && Blank(p[e - 1])) --e;
  return static_cast<uint32_t>(Keyed(IndexKey(), p + b, e - b));
}

}  // namespace nwini
