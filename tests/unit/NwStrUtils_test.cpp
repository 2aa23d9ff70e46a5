/*
 * Checks the string helpers for replacing, searching and cutting text and for converting numbers
 * and binary data to and from text. Most tests run a table of inputs against expected results,
 * including the text or value left behind when a call declines. The hexadecimal data tests work in
 * both directions and end in a round trip; THexResult frees the blocks that HexTextToData
 * allocates.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NwStrUtils.h"
#include "NwTools.h"

namespace {

TEST(NwStrUtils, ReplaceFirstRepeatedUntilFalse) {
  // Repeating the call ends only because the replacement does not contain the pattern.
  std::string text = "a\r\nb\r\n";
  int calls = 0;
  while (ReplaceFirst(text, "\r\n", ";")) ++calls;
  EXPECT_EQ("a;b;", text);
  EXPECT_EQ(2, calls);
}

TEST(NwStrUtils, ReplaceFirstTouchesOnlyTheLeftmostOccurrence) {
  // An empty pattern matches nothing and returns false. Lengths come from the strings and not from
  // a terminator, so a zero byte can be the pattern.
  struct {
    std::string Text, Pattern, Replacement;
    bool Result;
    std::string After;
  } const cases[] = {
      {"1,5,5", ",", ".", true, "1.5,5"},
      {"abc", "", "x", false, "abc"},
      {"abc", "d", "x", false, "abc"},
      {"abc", "b", "", true, "ac"},
      {"abc", "abc", "xyz!", true, "xyz!"},
      {std::string("a\0b", 3), std::string(1, '\0'), "\r\n", true, "a\r\nb"},
  };
  for (const auto& c : cases) {
    std::string text = c.Text;
    EXPECT_EQ(c.Result, ReplaceFirst(text, c.Pattern, c.Replacement)) << c.Text << " / " << c.Pattern;
    EXPECT_EQ(c.After, text);
  }
}

TEST(NwStrUtils, LastPosCountsFromOne) {
  // Positions count from 1 and 0 means not found, also for an empty pattern. Matches may overlap:
  // the last "aa" in "aaa" starts at 2.
  struct {
    std::string Pattern, Text;
    int32_t Pos;
  } const cases[] = {
      {"\\", "\\A\\B", 3}, {"\\", "AB", 0},     {"abc", "ab", 0},  {"", "abc", 0},
      {"a", "", 0},        {"ab", "abab", 3},   {"aa", "aaa", 2},  {"abc", "abc", 1},
      {"B", "ab", 0},  // case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(c.Pos, LastPos(c.Pattern, c.Text)) << c.Pattern << " in " << c.Text;
}

TEST(NwStrUtils, HexToIntReadsHexadecimalAndWraps) {
  // Only the low 32 bits remain: "123456789" loses its first digit and gives 0x23456789. A leading
  // "$" is accepted, and a sign may follow it.
  struct {
    std::string Text;
    int32_t Value;
  } const cases[] = {
      {"1A", 26},        {"$ff", 255},      {" -10 ", -16},      {"FFFFFFFF", -1}, {"100000000", 0},
      {"+7fffffff", INT32_MAX}, {"-80000000", INT32_MIN}, {"$-1", -1}, {"\t0\r\n", 0}, {"123456789", 0x23456789},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Value, HexToInt(c.Text)) << '"' << c.Text << '"';
}

TEST(NwStrUtils, HexToIntErrorNamesTheTextAtTheFailingStep) {
  // Shown is what is left when parsing fails, after blanks and one sign are gone: " -0x10 " is
  // reported as "0x10". There is no "0x" prefix here.
  struct {
    std::string Text, Shown;
  } const cases[] = {
      {"", ""}, {"   ", ""}, {"$", ""}, {"-", ""}, {"1 2", "1 2"}, {"G", "G"},
      {" $10", "$10"},  // the "$" only counts as the very first character
      {"+-1", "-1"},    {" -0x10 ", "0x10"}, {"1\xB9", "1\xB9"},
  };
  for (const auto& c : cases) {
    try {
      HexToInt(c.Text);
      ADD_FAILURE() << "no error for \"" << c.Text << '"';
    } catch (const EConvertError& e) {
      EXPECT_EQ("''" + c.Shown + "'' is not a valid integer value", e.Message());
    }
  }
}

TEST(NwStrUtils, DataToHexTextWritesTheMarkedForm) {
  const unsigned char bytes[] = {0x01, 0xAB, 0xFF, 0x0A};
  EXPECT_EQ("4B5A 0 ", DataToHexText(nullptr, 0));
  // The count is written as an unsigned 32-bit pattern, so -3 becomes FFFFFFFD.
  EXPECT_EQ("4B5A FFFFFFFD ", DataToHexText(bytes, -3));  // no byte groups, and reads back as unusable
  EXPECT_EQ("4B5A 1 0A ", DataToHexText(bytes + 3, 1));
  EXPECT_EQ("4B5A 3 01 AB FF ", DataToHexText(bytes, 3));
  const std::vector<unsigned char> many(26, 0);
  // Finding the prefix at position 0 means the text starts with it. The count is hexadecimal: 26
  // bytes give 1A.
  EXPECT_EQ(0u, DataToHexText(many.data(), 26).rfind("4B5A 1A 00 ", 0));
}

// Owns the block HexTextToData hands out.
struct THexResult {
  bool Ok = false;
  void* Data = nullptr;
  int32_t Size = 0;
  explicit THexResult(const std::string& text) { Ok = HexTextToData(text, Data, Size); }
  ~THexResult() { NwMemoryRoutines.MemFree(Data); }
  // A copy would hold the same pointer, and both destructors would free it.
  THexResult(const THexResult&) = delete;
  THexResult& operator=(const THexResult&) = delete;
  // Reads n bytes from the block without a check, so n must not exceed its size.
  std::string Bytes(int32_t n) const { return std::string(static_cast<const char*>(Data), static_cast<size_t>(n)); }
};

TEST(NwStrUtils, HexTextToDataResults) {
  // There are three outcomes. Enough tokens give true, and surplus ones are ignored. A missing or
  // unreadable token gives false but keeps the announced size and the bytes read so far. An
  // unusable header or count gives false, size -1 and no block. Tokens keep their low byte, so
  // "1FF" and "-1" both store FF.
  struct {
    std::string Text;
    bool Ok;
    int32_t Size;
    std::string Stored;  // the bytes that must hold data
  } const cases[] = {
      {"4B5A 3 01 AB FF ", true, 3, "\x01\xAB\xFF"},
      {"4B5A 3 01 AB FF", true, 3, "\x01\xAB\xFF"},
      {"4B5A 3 01 AB", false, 3, "\x01\xAB"},
      {"4B5A 2 01 02 03 ", true, 2, "\x01\x02"},
      {"4B5A 0 ", true, 0, ""},
      {"4B5A 2 1FF -1", true, 2, "\xFF\xFF"},
      {"4B5A 3 1 2 3", true, 3, "\x01\x02\x03"},  // the shortest text that holds three bytes
      {"4B5A $2 7 8 ", true, 2, "\x07\x08"},
      {"4B5A 2 01  02", false, 2, "\x01"},  // a double space is an empty token
      {"4B5A 2 01 zz ", false, 2, "\x01"},
      {"4B5A 1 ", false, -1, ""},
      {"4B5A", false, -1, ""},
      {"4B5A x ", false, -1, ""},
      {"4B5A 3", false, -1, ""},  // no space behind the count
      {"4B5A  3 01 02 03", false, -1, ""},
      {"4B5A -1 ", false, -1, ""},
      {"4B5", false, -1, ""},
      {"", false, -1, ""},
      {"x4B5A 1 01", false, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE('"' + c.Text + '"');
    THexResult r(c.Text);
    EXPECT_EQ(c.Ok, r.Ok);
    EXPECT_EQ(c.Size, r.Size);
    if (c.Size < 0) {
      EXPECT_EQ(nullptr, r.Data);
    } else if (c.Size > 0) {
      ASSERT_NE(nullptr, r.Data);
      // Only the listed bytes are compared, since a partial result says nothing about the rest of
      // the block.
      EXPECT_EQ(c.Stored, r.Bytes(static_cast<int32_t>(c.Stored.size())));
    }
  }
}

// A few characters must not be able to demand a block far beyond what they describe.
TEST(NwStrUtils, HexTextToDataRefusesCountsTheTextCannotHold) {
  // Three bytes need at least five characters, as in "1 2 3". The "1 2" here has three and is
  // refused outright, while "01 AB" in the table above is long enough, gets a block and fails only
  // at the missing token. The counts are hexadecimal, so 10 asks for 16 bytes.
  for (const char* text : {"4B5A FFFFFFF ", "4B5A 7FFFFFFF 01 02 ", "4B5A 3 1 2", "4B5A 10 01 02 03 04 "}) {
    THexResult r(text);
    EXPECT_FALSE(r.Ok) << text;
    EXPECT_EQ(-1, r.Size) << text;
    EXPECT_EQ(nullptr, r.Data) << text;
  }
}

TEST(NwStrUtils, HexTextRoundTripsEveryByteValue) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  THexResult r(DataToHexText(all.data(), 256));
  EXPECT_TRUE(r.Ok);
  ASSERT_EQ(256, r.Size);
  EXPECT_EQ(all, r.Bytes(256));
}

TEST(NwStrUtils, IsDecimalDigitOnlyForZeroToNine) {
  // The upper half of the range becomes negative where char is signed and must still be rejected.
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(c >= '0' && c <= '9', IsDecimalDigit(static_cast<char>(c))) << c;
}

TEST(NwStrUtils, DecimalTextToIntTakesOnlyWhole32BitNumbers) {
  struct {
    std::string Text;
    bool Result;
    int32_t Value;
  } const cases[] = {
      {"0", true, 0},           {"+7", true, 7},         {"-2147483648", true, INT32_MIN},
      {"2147483647", true, INT32_MAX}, {"2147483648", false, 99}, {"-2147483649", false, 99},
      {"99999999999999999999", false, 99}, {"", false, 99}, {"-", false, 99},
      {" 1", false, 99},        {"1 ", false, 99},       {"0x10", false, 99},
  };
  for (const auto& c : cases) {
    // The 99 must survive a failure: the output is written only on success.
    int32_t value = 99;
    EXPECT_EQ(c.Result, DecimalTextToInt(c.Text, value)) << c.Text;
    EXPECT_EQ(c.Value, value) << c.Text;
  }
}

TEST(NwStrUtils, CutStringRemovesAndReturnsTheClippedRange) {
  // Index counts from 1, and the range is clipped at the end of the text: 5 and 10 give "ef". An
  // index below 1 cuts nothing, even when the range would reach into the text, as with -5 and 9.
  // With INT32_MAX as count, index plus count would overflow 32 bits, yet the rest is cut.
  struct {
    int32_t Index, Count;
    std::string Piece, Left;
  } const cases[] = {
      {2, 3, "bcd", "aef"}, {1, 6, "abcdef", ""},    {5, 10, "ef", "abcd"},    {6, 1, "f", "abcde"},
      {7, 1, "", "abcdef"}, {2, 0, "", "abcdef"},    {2, -1, "", "abcdef"},    {0, 2, "", "abcdef"},
      {-5, 9, "", "abcdef"}, {3, INT32_MAX, "cdef", "ab"},
  };
  for (const auto& c : cases) {
    std::string text = "abcdef";
    EXPECT_EQ(c.Piece, CutString(text, c.Index, c.Count)) << c.Index << ',' << c.Count;
    EXPECT_EQ(c.Left, text) << c.Index << ',' << c.Count;
  }
}

}  // namespace
