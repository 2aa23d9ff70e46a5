#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "NwTools.h"
#include "RtlStreams.h"

namespace {

// ---- Memory routines -----------------------------------------------------------------

TEST(NwToolsMemory, AllocReallocFreeKeepContents) {
  void* block = nullptr;
  NwMemoryRoutines.MemAlloc(block, 4);
  ASSERT_NE(nullptr, block);
  std::memcpy(block, "abcd", 4);
  NwMemoryRoutines.MemRealloc(block, 4096);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(0, std::memcmp(block, "abcd", 4));
  NwMemoryRoutines.MemRealloc(block, 2);
  EXPECT_EQ(0, std::memcmp(block, "ab", 2));
  NwMemoryRoutines.MemFree(block);
  NwMemoryRoutines.MemFree(nullptr);  // ignored
}

TEST(NwToolsMemory, ReallocToZeroReleasesAndNulls) {
  void* block = nullptr;
  NwMemoryRoutines.MemRealloc(block, 0);
  EXPECT_EQ(nullptr, block);
  NwMemoryRoutines.MemRealloc(block, 16);  // null block: a new one
  ASSERT_NE(nullptr, block);
  NwMemoryRoutines.MemRealloc(block, 0);
  EXPECT_EQ(nullptr, block);
}

// ---- Small helpers -------------------------------------------------------------------

TEST(NwTools, MinIntAndInRange) {
  EXPECT_EQ(3, MinInt(3, 3));
  EXPECT_EQ(-1, MinInt(-1, 2));
  EXPECT_EQ(-1, MinInt(2, -1));
  EXPECT_EQ(INT32_MIN, MinInt(INT32_MAX, INT32_MIN));

  struct {
    int32_t Low, High, Value;
    bool In;
  } const cases[] = {
      {0, 24, 0, true},   {0, 24, 24, true},  {0, 24, -1, false}, {0, 24, 25, false},
      {0, 24, 12, true},  {5, 1, 3, false},   {-10, -5, -7, true}, {INT32_MIN, INT32_MAX, INT32_MIN, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.In, InRange(c.Low, c.High, c.Value)) << c.Low << ".." << c.High << " " << c.Value;
}

// A lead-byte rule of a two-byte code page (the Japanese one), so the walk can be
// tested on any system.
bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

TEST(NwTools, MultiByteWalkNeverTakesASecondByteForACharacter) {
  // 0x95 0x5C is one two-byte character whose second byte is the value of "\".
  const std::string table = "C:\\\x95\\";
  EXPECT_EQ(3u, LastCharStart(table, IsShiftJisLead));
  EXPECT_EQ(5u, LastCharStart("C:\\\x95\\\\", IsShiftJisLead));  // a plain "\" follows
  EXPECT_EQ(0u, LastCharStart("", IsShiftJisLead));
  EXPECT_EQ(0u, LastCharStart("\x95", IsShiftJisLead));  // a lone lead byte at the end
  EXPECT_EQ(2u, LastCharStart("ab\x95", IsShiftJisLead));

  std::string path = "C:\\ABC\x95Z\x95\\Dir";
  LowerCaseSingleByteLetters(path, IsShiftJisLead);
  EXPECT_EQ("c:\\abc\x95Z\x95\\dir", path);  // the second bytes stay
}

TEST(NwTools, IncludeTrailingDelimiter) {
  struct {
    std::string Path, Result;
  } const cases[] = {
      {"", ""},         {"C:\\dir", "C:\\dir\\"}, {"C:\\dir\\", "C:\\dir\\"},
      {"dir/", "dir/"}, {"a", "a\\"},             {"\\", "\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Result, IncludeTrailingDelimiter(c.Path)) << c.Path;
}

TEST(NwTools, StartupAndShutdownSetTheHook) {
  NwToolsShutdown();
  EXPECT_FALSE(ProcessMessagesHook);
  NwToolsStartup();
  NwToolsStartup();  // repeated: replaces the pump
  ASSERT_TRUE(ProcessMessagesHook);
  ProcessMessagesHook();
  EXPECT_NE(nullptr, NwMemoryRoutines.MemAlloc);
}

// ---- Stream records ------------------------------------------------------------------

// A stream that accepts only the first Capacity bytes written.
class TShortStream : public TMemoryStream {
public:
  explicit TShortStream(int32_t capacity) : Capacity_(capacity) {}
  int32_t Write(const void* buffer, int32_t count) override {
    const int32_t n = count < Capacity_ ? count : Capacity_;
    Capacity_ -= n;
    return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
  }

private:
  int32_t Capacity_;
};

TEST(NwToolsRecords, WriteTextLineEndsEveryLineOnce) {
  struct {
    std::string Text, Written;
  } const cases[] = {
      {"", "\r\n"},           {"abc", "abc\r\n"},   {"abc\r\n", "abc\r\n"},
      {"\r", "\r\r\n"},       {"\n", "\n\r\n"},     {"a\r\nb", "a\r\nb\r\n"},
      {"\r\n", "\r\n"},       {"ab\n\r", "ab\n\r\r\n"},
  };
  for (const auto& c : cases) {
    TMemoryStream s;
    WriteTextLine(s, c.Text);
    EXPECT_EQ(c.Written, s.Data()) << c.Text;
  }
}

TEST(NwToolsRecords, WriteTextLineIgnoresAShortWrite) {
  TShortStream s(2);
  WriteTextLine(s, "abcdef");
  EXPECT_EQ("ab", s.Data());
}

TEST(NwToolsRecords, WriteStringRecordBytes) {
  struct {
    std::string Text, Bytes;
  } const cases[] = {
      {"ab", std::string("\x02\0\0\0ab", 6)},
      {"", std::string(4, '\0')},
      {std::string("a\0b", 3), std::string("\x03\0\0\0a\0b", 7)},
      {std::string(300, 'x'), std::string("\x2C\x01\0\0", 4) + std::string(300, 'x')},
  };
  for (const auto& c : cases) {
    TMemoryStream s;
    EXPECT_TRUE(WriteStringRecord(s, c.Text));
    EXPECT_EQ(c.Bytes, s.Data());
  }
}

TEST(NwToolsRecords, WriteStringRecordReportsAFailedWrite) {
  TShortStream header(2);
  EXPECT_FALSE(WriteStringRecord(header, "ab"));
  TShortStream body(5);
  EXPECT_FALSE(WriteStringRecord(body, "ab"));
  EXPECT_EQ(std::string("\x02\0\0\0a", 5), body.Data());  // what was written stays
}

TEST(NwToolsRecords, ReadStringRecord) {
  struct {
    std::string Bytes;
    bool Ok;
    std::string Text;  // after the call; "old" when unchanged
    int64_t Position;
  } const cases[] = {
      {std::string(4, '\0'), true, "", 4},
      {std::string("\x02\0\0\0abc", 7), true, "ab", 6},
      {std::string("\x03\0\0\0a\0b", 7), true, std::string("a\0b", 3), 7},
      {"\xFF\xFF\xFF\xFF", false, "old", 4},
      {std::string("\x05\0\0\0ab", 6), false, "old", 4},
      {std::string("\x02\0", 2), false, "old", 2},
      {"", false, "old", 0},
      // A corrupt length far beyond the stream fails without sizing a block from it.
      {std::string("\xFF\xFF\xFF\x7F", 4) + "abc", false, "old", 4},
  };
  for (const auto& c : cases) {
    TMemoryStream s(c.Bytes);
    std::string text = "old";
    EXPECT_EQ(c.Ok, ReadStringRecord(s, text)) << testing::PrintToString(c.Bytes);
    EXPECT_EQ(c.Text, text);
    EXPECT_EQ(c.Position, s.Position());
  }
}

TEST(NwToolsRecords, RecordsRoundTripInSequence) {
  const std::string texts[] = {"first", "", std::string("\0\xFF\r\n", 4), std::string(70000, 'z')};
  TMemoryStream s;
  for (const auto& t : texts) ASSERT_TRUE(WriteStringRecord(s, t));
  s.SetPosition(0);
  for (const auto& t : texts) {
    std::string got;
    ASSERT_TRUE(ReadStringRecord(s, got));
    EXPECT_EQ(t, got);
  }
  std::string end = "kept";
  EXPECT_FALSE(ReadStringRecord(s, end));
  EXPECT_EQ("kept", end);
}

// ---- Number text ---------------------------------------------------------------------

// Sets the process's decimal separator for one test and puts the old one back.
class NwToolsNumbers : public testing::Test {
protected:
  void TearDown() override { DecimalSeparator = Saved_; }
  void UseSeparator(char c) { DecimalSeparator = c; }

private:
  char Saved_ = DecimalSeparator;
};

struct TDoubleText {
  double Value;
  const char* Text;
};
const TDoubleText DoubleTexts[] = {
    {1.5, "1.5"},
    {100, "100"},
    {-2.25, "-2.25"},
    {0.0001, "0.0001"},
    {0.00001, "1E-5"},
    {1e15, "1E15"},
    {1234567890123456.0, "1.23456789012346E15"},
    {0.1 + 0.2, "0.3"},
    {0, "0"},
    {123456789012345.0, "123456789012345"},
    {999999999999999.9, "1E15"},  // rounding to 15 digits carries into the exponent
    {-0.000123, "-0.000123"},
    {1.5e-10, "1.5E-10"},
    {2.5e20, "2.5E20"},
    {1e100, "1E100"},
    {-1e-300, "-1E-300"},
    {12.5, "12.5"},
    {1.0 / 3, "0.333333333333333"},
    {2.0 / 3, "0.666666666666667"},
    {1e14, "100000000000000"},
};

TEST_F(NwToolsNumbers, DoubleToText) {
  UseSeparator('.');
  for (const auto& c : DoubleTexts) EXPECT_EQ(c.Text, DoubleToText(c.Value)) << c.Value;
}

TEST_F(NwToolsNumbers, DoubleToTextIgnoresACommaSeparator) {
  UseSeparator(',');
  for (const auto& c : DoubleTexts) EXPECT_EQ(c.Text, DoubleToText(c.Value)) << c.Value;
}

TEST_F(NwToolsNumbers, DoubleToTextOfNonFiniteValuesDoesNotReadBack) {
  UseSeparator('.');
  for (double v : {INFINITY, -INFINITY, NAN}) {
    double back = 0;
    int32_t code = 0;
    TextToDouble(DoubleToText(v), back, code);
    EXPECT_NE(0, code) << DoubleToText(v);
  }
}

TEST_F(NwToolsNumbers, TextToDoubleValues) {
  UseSeparator('.');
  struct {
    const char* Text;
    double Value;
  } const cases[] = {
      {"1.5", 1.5},       {"-1.5", -1.5},           {"0.5", 0.5},
      {"-0.5", -0.5},     {"1.05", 1.05},           {"1E20", 1e20},
      {"1e5", 1e5},       {" 12 ", 12},             {"+3", 3},
      {"-1E-3", -1e-3},   {"1.2147483647", 1.2147483647}, {"-2147483648.5", -2147483648.5},
      {" -7.25", -7.25},  {"0.000001", 0.000001},
  };
  for (const auto& c : cases) {
    double v = -999;
    int32_t code = -1;
    TextToDouble(c.Text, v, code);
    EXPECT_EQ(0, code) << c.Text;
    EXPECT_DOUBLE_EQ(c.Value, v) << c.Text;
  }
}

TEST_F(NwToolsNumbers, TextToDoubleFailurePositions) {
  UseSeparator('.');
  struct {
    const char* Text;
    int32_t Code;
  } const cases[] = {
      {".5", 1},
      {"5.", 2},
      {"1.x", 3},
      {"1.5E-5", 4},               // decimal point and exponent together
      {"3.14159265358979", 13},    // the fraction overflows 32 bits at its 11th digit
      {"1.2147483648", 12},
      {"2147483648.5", 10},
      {"x.5", 1},
      {"1.-5", 2},                 // the fraction must start with a digit
      {"1. 5", 2},
      {"1 .5", 2},
      {"", 1},
      {"abc", 1},
      {"1E400", 1},                // overflow
      {"1,5", 1},                  // not the separator here
      {"1e", 1},
      {"inf", 1},
      {"0x10", 1},
  };
  for (const auto& c : cases) {
    double v = 0;
    int32_t code = 0;
    TextToDouble(c.Text, v, code);
    EXPECT_EQ(c.Code, code) << c.Text;
  }
}

TEST_F(NwToolsNumbers, TextToDoubleAcceptsTheLocaleSeparator) {
  UseSeparator(',');
  struct {
    const char* Text;
    double Value;
  } const cases[] = {{"1,5", 1.5}, {"-0,25", -0.25}, {"1.5", 1.5}, {"7", 7}};
  for (const auto& c : cases) {
    double v = 0;
    int32_t code = -1;
    TextToDouble(c.Text, v, code);
    EXPECT_EQ(0, code) << c.Text;
    EXPECT_DOUBLE_EQ(c.Value, v) << c.Text;
  }
  double v = 0;
  int32_t code = 0;
  TextToDouble("1.5,5", v, code);  // "." is looked for first
  EXPECT_EQ(4, code);
}

TEST_F(NwToolsNumbers, TextOfFixedValuesReadsBack) {
  UseSeparator('.');
  for (double value : {1.5, -2.25, 0.0001, 100.0, 12.5, 0.3, -0.000123}) {
    double back = 0;
    int32_t code = -1;
    TextToDouble(DoubleToText(value), back, code);
    EXPECT_EQ(0, code) << value;
    EXPECT_DOUBLE_EQ(value, back);
  }
}

}  // namespace
