// Bit scans with each compiler's instruction, for the pages' live-slot words.
#pragma once

#include <cstdint>
#if defined(_MSC_VER)
#include <intrin.h>
#endif

// The number of zero bits below the lowest set one; Bits is not 0.
inline unsigned NwCountTrailingZeros(uint64_t Bits) {
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64))
  unsigned long Index;
  _BitScanForward64(&Index, Bits);
  return static_cast<unsigned>(Index);
#elif defined(_MSC_VER)
  // 32-bit targets have no 64-bit scan: the low half, else the high one.
  unsigned long Index;
  if (_BitScanForward(&Index, static_cast<unsigned long>(Bits))) return static_cast<unsigned>(Index);
  _BitScanForward(&Index, static_cast<unsigned long>(Bits >> 32));
  return static_cast<unsigned>(Index) + 32;
#elif defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(Bits));
#else
  unsigned n = 0;
  for (; (Bits & 1) == 0; Bits >>= 1) ++n;
  return n;
#endif
}
