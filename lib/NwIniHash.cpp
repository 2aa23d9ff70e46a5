#include "NwIniHash.h"

#include <cstring>
#include <random>

namespace nwini {

namespace {

inline uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline uint64_t LoadWord(const uint8_t* p) {
  uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];  // little endian on every machine
  return w;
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

struct TSipState {
  uint64_t V0, V1, V2, V3;
  void Round() {
    V0 += V1; V1 = Rotl(V1, 13); V1 ^= V0; V0 = Rotl(V0, 32);
    V2 += V3; V3 = Rotl(V3, 16); V3 ^= V2;
    V0 += V3; V3 = Rotl(V3, 21); V3 ^= V0;
    V2 += V1; V1 = Rotl(V1, 17); V1 ^= V2; V2 = Rotl(V2, 32);
  }
  void Absorb(uint64_t M, int C) {
    V3 ^= M;
    for (int i = 0; i < C; ++i) Round();
    V0 ^= M;
  }
};

inline bool Blank(uint8_t c) { return c <= 32; }

}  // namespace

uint64_t SipHash(const TSipKey& Key, int C, int D, const void* Data, size_t Size, bool Upper) {
  TSipState s{Key.K0 ^ 0x736f6d6570736575u, Key.K1 ^ 0x646f72616e646f6du, Key.K0 ^ 0x6c7967656e657261u,
              Key.K1 ^ 0x7465646279746573u};
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  size_t n = Size;
  for (; n >= 8; n -= 8, p += 8) {
    const uint64_t w = LoadWord(p);
    s.Absorb(Upper ? UpperWord(w) : w, C);
  }
  uint8_t tail[8] = {};
  if (n) std::memcpy(tail, p, n);
  uint64_t last = LoadWord(tail);
  if (Upper) last = UpperWord(last);
  s.Absorb(last | (uint64_t{Size & 0xff} << 56), C);
  s.V2 ^= 0xff;
  for (int i = 0; i < D; ++i) s.Round();
  return s.V0 ^ s.V1 ^ s.V2 ^ s.V3;
}

const TSipKey& IndexKey() {
  static const TSipKey key = [] {
    std::random_device system;  // the system's generator: rand_s on Windows, getrandom elsewhere
    uint64_t k[2] = {};
    for (uint64_t& w : k)
      for (int i = 0; i < 2; ++i) w = (w << 32) | static_cast<uint32_t>(system());
    return TSipKey{k[0], k[1]};
  }();
  return key;
}

uint32_t IndexHash(const char* Name, size_t Size) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(Name);
  size_t b = 0, e = Size;
  while (b < e && Blank(p[b])) ++b;
  while (e > b && Blank(p[e - 1])) --e;
  return static_cast<uint32_t>(SipHash(IndexKey(), 1, 3, p + b, e - b, true));
}

}  // namespace nwini
