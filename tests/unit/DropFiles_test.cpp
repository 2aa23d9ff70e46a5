// The selection reader on its own: the table of whole and broken blocks, every cut of
// them, and which names may go on to the main application.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "DropFiles.h"
#include "DropFilesCases.h"

namespace {

// A heap block of exactly the block's size: a read past it is a read past the allocation.
std::unique_ptr<unsigned char[]> Exact(const std::vector<unsigned char>& Block, size_t Size) {
  std::unique_ptr<unsigned char[]> Copy(new unsigned char[Size ? Size : 1]);
  std::copy(Block.begin(), Block.begin() + Size, Copy.get());
  return Copy;
}

TDropNames Sentinel() {
  TDropNames Names;
  Names.Ansi = {"kept"};
  return Names;
}

TEST(DropFilesReader, ReadsWholeBlocksAndRefusesBrokenOnesLeavingTheNamesAlone) {
  for (const DropFilesCases::TCase& c : DropFilesCases::All()) {
    SCOPED_TRACE(c.Name);
    const auto Block = Exact(c.Block, c.Block.size());
    TDropNames Names = Sentinel();
    ASSERT_EQ(ReadDropFiles(Block.get(), c.Block.size(), Names), c.Accepted);
    if (!c.Accepted) {
      EXPECT_FALSE(Names.Wide);
      EXPECT_EQ(Names.Ansi, std::vector<std::string>{"kept"});
      continue;
    }
    EXPECT_EQ(Names.Wide, c.Wide);
    EXPECT_EQ(Names.Utf16, c.Utf16);
    EXPECT_EQ(Names.Ansi, c.Ansi);
    EXPECT_EQ(Names.Count(), c.Wide ? c.Utf16.size() : c.Ansi.size());
  }
  TDropNames Names = Sentinel();
  EXPECT_FALSE(ReadDropFiles(nullptr, 100, Names));
  EXPECT_EQ(Names.Ansi, std::vector<std::string>{"kept"});
}

// A block cut anywhere is read within what is left: refused, or read as the names that
// were whole before the cut.
TEST(DropFilesReader, EveryCutOfABlockIsRefusedOrKeepsTheLeadingNames) {
  for (const DropFilesCases::TCase& c : DropFilesCases::All()) {
    if (!c.Accepted) continue;
    SCOPED_TRACE(c.Name);
    for (size_t Size = 0; Size < c.Block.size(); ++Size) {
      const auto Block = Exact(c.Block, Size);
      TDropNames Names;
      if (!ReadDropFiles(Block.get(), Size, Names)) continue;
      ASSERT_EQ(Names.Wide, c.Wide) << Size;
      ASSERT_LE(Names.Utf16.size(), c.Utf16.size()) << Size;
      ASSERT_LE(Names.Ansi.size(), c.Ansi.size()) << Size;
      EXPECT_TRUE(std::equal(Names.Utf16.begin(), Names.Utf16.end(), c.Utf16.begin())) << Size;
      EXPECT_TRUE(std::equal(Names.Ansi.begin(), Names.Ansi.end(), c.Ansi.begin())) << Size;
    }
  }
}

TEST(DropFilesReader, OnlyNamesWithoutQuotesAndControlCharactersArePassable) {
  const struct {
    const char* Name;
    std::string Ansi;
    bool Passable;
  } AnsiCases[] = {
      {"plain", "C:\\a b\\c.txt", true},
      {"space, DEL and bytes above 0x7F", std::string("C:\\ \x7f\xe9\xff.txt"), true},
      {"a two-byte character", "C:\\\x82\xa0\x81\x40.txt", true},
      {"a double quote", "C:\\a\"b.txt", false},
      {"CR LF and another path", "C:\\a.txt\r\nC:\\windows\\win.ini", false},
      {"a lone LF", "C:\\a\nb", false},
      {"a tab", "C:\\a\tb", false},
      {"control byte 0x01", "C:\\\x01", false},
      {"control byte 0x1F", "\x1f" "C:\\a", false},
      {"the empty name", "", true},
  };
  for (const auto& c : AnsiCases) EXPECT_EQ(IsPassableName(c.Ansi), c.Passable) << c.Name;

  const struct {
    const char* Name;
    std::u16string Utf16;
    bool Passable;
  } WideCases[] = {
      {"Cyrillic", u"C:\\\x0444\x0430\x0439\x043b.txt", true},
      {"units whose low byte is a quote, 0x01 or zero", u"C:\\\x0122\x0101\x0100", true},
      {"fullwidth quote and line separator", u"C:\\\xFF02\x2028", true},
      {"a surrogate pair", u"C:\\\xD83D\xDE00", true},
      {"a double quote", u"C:\\a\"b.txt", false},
      {"CR LF and another path", u"C:\\a.txt\r\nC:\\windows\\win.ini", false},
      {"control unit 0x0001", u"C:\\\x0001", false},
      {"control unit 0x001F", u"\x001f", false},
  };
  for (const auto& c : WideCases) EXPECT_EQ(IsPassableName(c.Utf16), c.Passable) << c.Name;
}

}  // namespace
