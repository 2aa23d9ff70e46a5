#include <gtest/gtest.h>

#include <string>

#include "NwCRC32.h"

namespace {

struct TCrcCase {
  std::string Text;
  uint32_t Crc;
};

// Initial value 0 and no final XOR: "123456789" must not give the common 0xCBF43926.
TEST(NwCRC32, StringCrc32KnownValues) {
  const TCrcCase cases[] = {
      {"", 0x00000000u},
      {"ABC", 0x5CC2DA5Au},
      {"123456789", 0x2DFD2D88u},
      {"OPTIONS", 0x721CDBE3u},
      {"\xE4\xF6\xFC", 0x58068070u},  // bytes above 127 count as unsigned
      {std::string("\0\0", 2), 0x00000000u},
  };
  for (const TCrcCase& c : cases) EXPECT_EQ(c.Crc, StringCrc32(c.Text)) << '"' << c.Text << '"';
}

TEST(NwCRC32, TableIsReadyAndReflected) {
  // From a zero running value one update yields the table entry itself.
  EXPECT_EQ(0x00000000u, UpdateCrc32(0, 0));
  EXPECT_EQ(0x77073096u, UpdateCrc32(0, 1));
  EXPECT_EQ(0x2D02EF8Du, UpdateCrc32(0, 255));
}

// The buffer routines take several bytes a step: every length and start, and a continued
// running value, must give what one UpdateCrc32 per byte gives.
TEST(NwCRC32, BuffersMatchOneUpdatePerByte) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i * 37 + 11);  // every byte once
  uint8_t upper[256];
  for (int b = 0; b < 256; ++b) upper[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
  for (uint32_t seed : {0u, 0x5CC2DA5Au}) {
    for (size_t from = 0; from < 8; ++from) {
      for (size_t n = 0; from + n <= bytes.size(); ++n) {
        uint32_t plain = seed, mapped = seed;
        for (size_t i = from; i < from + n; ++i) {
          plain = UpdateCrc32(plain, static_cast<uint8_t>(bytes[i]));
          mapped = UpdateCrc32(mapped, upper[static_cast<uint8_t>(bytes[i])]);
        }
        ASSERT_EQ(plain, BufferCrc32(seed, bytes.data() + from, n)) << from << " " << n;
        ASSERT_EQ(mapped, UpperAsciiBufferCrc32(seed, bytes.data() + from, n)) << from << " " << n;
      }
    }
  }
}

TEST(NwCRC32, RebuildingTheTableChangesNothing) {
  InitCrc32Table();
  EXPECT_EQ(0x5CC2DA5Au, StringCrc32("ABC"));
}

}  // namespace
