#include <gtest/gtest.h>

#include <cstdint>

#include "NwBits.h"

namespace {

struct TZerosCase {
  uint64_t Bits;
  unsigned Zeros;
};

// The halves matter: a 32-bit build scans the low word, then the high one.
TEST(NwBits, CountTrailingZeros) {
  const TZerosCase cases[] = {
      {0x1u, 0},
      {~uint64_t{0}, 0},
      {0x00000000FFFFFFFFu, 0},
      {0xF0u, 4},
      {0x0000000080000000u, 31},
      {0x0000000180000000u, 31},
      {0x0000000100000000u, 32},
      {0xFFFFFFFF00000000u, 32},
      {0x0000800000000000u, 47},
      {0x8000000000000000u, 63},
  };
  for (const TZerosCase& c : cases) EXPECT_EQ(NwCountTrailingZeros(c.Bits), c.Zeros) << std::hex << c.Bits;
  for (unsigned bit = 0; bit < 64; ++bit) {
    EXPECT_EQ(NwCountTrailingZeros(uint64_t{1} << bit), bit);
    EXPECT_EQ(NwCountTrailingZeros(~uint64_t{0} << bit), bit);
  }
}

}  // namespace
