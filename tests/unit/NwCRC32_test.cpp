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

TEST(NwCRC32, RebuildingTheTableChangesNothing) {
  InitCrc32Table();
  EXPECT_EQ(0x5CC2DA5Au, StringCrc32("ABC"));
}

}  // namespace
