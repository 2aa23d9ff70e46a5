// Every place that reads an integer from text, side by side on the same texts: each has
// its own grammar (blanks, signs, hex prefixes, case, leading zeros, 32-bit limits), and
// a shared parser must keep each one's accepted and refused texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "NwIni.h"
#include "NwStrUtils.h"
#include "NwTools.h"
#include "RtlStreams.h"

namespace {

// Lies outside the 32-bit range, so no integer that a reader accepts can equal it. The value
// columns and the helpers that return a value are int64_t for this reason.
constexpr int64_t No = INT64_MIN;  // the text is refused

// One text with the answer expected from each reader. A row may mix No and values freely: " 7" is
// 7 for Tree, Index and Hex, but refused by Written and Decimal.
struct TIntCase {
  const char* Text;
  int64_t Tree;     // tree-mode ReadInteger of a string value
  // Stricter than Tree, since one spelling of a number is taken and its variants are not: "7" but
  // not "+7" or "007", "$1F" but not "$1f" or "$01F"-like forms such as "$00".
  int64_t Written;  // the text reader's integer typing of a value
  // Only whether this is No is compared with the index reader. The number itself serves as the
  // expected integer part in the ".5" check.
  int64_t Index;    // the text reader's item index "name[...]"
  int64_t Decimal;  // DecimalTextToInt
  // Digits are hexadecimal even without "$", so "1A" is 26. Longer texts keep their low 32 bits:
  // "$100000000" gives 0, and twenty nines leave 0x99999999, which is -0x66666667 as a signed
  // number.
  int64_t Hex;      // HexToInt
  // 0 means that the whole text was accepted, otherwise it is the 1-based position of the failure.
  // "7 " becomes "7 .5" and fails at the blank, 2; "2147483648" fails at its tenth digit, where
  // the value leaves the 32-bit range.
  int32_t Point;    // TextToDouble of the text with ".5" behind: the integer part's code
};

constexpr int64_t Min = INT32_MIN, Max = INT32_MAX;

// clang-format off
constexpr TIntCase Cases[] = {
    // Text            Tree   Written  Index    Decimal  Hex          Point
    {"0",              0,     0,       0,       0,       0,           0},
    {"7",              7,     7,       7,       7,       7,           0},
    {"+7",             7,     No,      7,       7,       7,           0},
    {"-7",             -7,    -7,      -7,      -7,      -7,          0},
    {"-0",             0,     No,      0,       0,       0,           0},
    {"007",            7,     No,      7,       7,       7,           0},
    {"00",             0,     No,      0,       0,       0,           0},
    {" 7",             7,     No,      7,       No,      7,           0},
    {"  -7",           -7,    No,      -7,      No,      -7,          0},
    {"7 ",             No,    No,      No,      No,      7,           2},
    {"\t7",            No,    No,      No,      No,      7,           1},
    {"",               No,    No,      No,      No,      No,          1},
    {" ",              No,    No,      No,      No,      No,          2},
    {"+",              No,    No,      No,      No,      No,          2},
    {"-",              No,    No,      No,      No,      No,          2},
    {"+-1",            No,    No,      No,      No,      No,          2},
    {"- 1",            No,    No,      No,      No,      No,          2},
    {"2147483647",     Max,   Max,     Max,     Max,     0x47483647,  0},
    {"2147483648",     No,    No,      No,      No,      0x47483648,  10},
    {"-2147483648",    Min,   Min,     Min,     Min,     -0x47483648, 0},
    {"-2147483649",    No,    No,      No,      No,      -0x47483649, 11},
    {"02147483647",    Max,   No,      Max,     Max,     0x47483647,  0},
    {"99999999999999999999", No, No,   No,      No,      -0x66666667, 10},
    {"-80000000",      -80000000, -80000000, -80000000, -80000000, Min, 0},
    {"$10",            16,    16,      No,      No,      16,          1},
    {"$1f",            31,    No,      No,      No,      31,          1},
    {"$1F",            31,    31,      No,      No,      31,          1},
    {"x10",            16,    No,      No,      No,      No,          1},
    {"X10",            16,    No,      No,      No,      No,          1},
    {"0x10",           16,    16,      No,      No,      No,          2},
    {"0X10",           16,    No,      No,      No,      No,          2},
    {"0x1f",           31,    No,      No,      No,      No,          2},
    {"0x1F",           31,    31,      No,      No,      No,          2},
    {"$0",             0,     0,       No,      No,      0,           1},
    {"$00",            0,     No,      No,      No,      0,           1},
    {"0x0",            0,     0,       No,      No,      No,          2},
    {"0x00",           0,     No,      No,      No,      No,          2},
    {"$7FFFFFFF",      Max,   Max,     No,      No,      Max,         1},
    {"0x80000000",     Min,   Min,     No,      No,      No,          2},
    {"$FFFFFFFF",      -1,    -1,      No,      No,      -1,          1},
    {"$0FFFFFFFF",     -1,    No,      No,      No,      -1,          1},
    {"$00000000FFFFFFFF", -1, No,      No,      No,      -1,          1},
    {"$FFFFFFFFF",     No,    No,      No,      No,      -1,          1},
    {"$100000000",     No,    No,      No,      No,      0,           1},
    {"0x100000000",    No,    No,      No,      No,      No,          2},
    {"$",              No,    No,      No,      No,      No,          1},
    {"0x",             No,    No,      No,      No,      No,          2},
    {"x",              No,    No,      No,      No,      No,          1},
    {" $10",           16,    No,      No,      No,      No,          2},
    {" 0x10",          16,    No,      No,      No,      No,          3},
    {"+$10",           No,    No,      No,      No,      No,          2},
    {"-$10",           No,    No,      No,      No,      No,          2},
    {"-0x10",          No,    No,      No,      No,      No,          3},
    {"$-1",            No,    No,      No,      No,      -1,          1},
    {"$+1",            No,    No,      No,      No,      1,           1},
    {"$ 1",            No,    No,      No,      No,      1,           1},
    {"0x 1",           No,    No,      No,      No,      No,          2},
    {"$10 ",           No,    No,      No,      No,      16,          1},
    {"1 2",            No,    No,      No,      No,      No,          2},
    {"1A",             No,    No,      No,      No,      26,          2},
    {"$G",             No,    No,      No,      No,      No,          1},
    {"1\xB9",          No,    No,      No,      No,      No,          2},
};
// clang-format on

class NwIntText : public testing::Test {
protected:
  // The separator is global to the process, so it is fixed here to keep the Point column
  // independent of the value that was set before.
  void SetUp() override { DecimalSeparator = '.'; }
  void TearDown() override { DecimalSeparator = Saved_; }

private:
  // Initialized when the fixture is constructed, which gtest does before SetUp; it therefore holds
  // the separator from before the test, not the '.' set there.
  char Saved_ = DecimalSeparator;
};

// Stores the text as a string value and converts it on reading. The default 99 appears nowhere in
// the Tree column, so a default passed off as a success fails the comparison.
int64_t TreeRead(const std::string& Text) {
  TNwIniFile ini;
  EXPECT_TRUE(ini.WriteString("\\", "n", Text));
  int32_t v = 99;
  const bool ok = ini.ReadInteger("\\", "n", 99, v);
  if (!ok) {
    // Both the default and the starting value are 99, so this holds whether a refusal stores the
    // default or leaves v alone.
    EXPECT_EQ(99, v);
  }
  return ok ? v : No;
}

// Sends the text through the loader as the line "n=..." and lets the type given there decide.
int64_t WrittenRead(const std::string& Text) {
  TNwIniFile ini;
  TMemoryStream s("n=" + Text + "\r\n");
  EXPECT_TRUE(ini.LoadFromStream(s));
  // The type has to be looked at before ReadInteger, which may also convert strings: "007" reads
  // as 7 from a string value, yet the loader does not type it as an integer.
  if (ini.ValueTypeOf("\\", "n") != ivtInteger) return No;
  int32_t v = 99;
  EXPECT_TRUE(ini.ReadInteger("\\", "n", 99, v));
  return v;
}

// The index's value is not kept: a valid one makes the line an item of a list.
bool IndexRead(const std::string& Text) {
  TNwIniFile ini;
  TMemoryStream s("a[" + Text + "]=v\r\n");
  EXPECT_TRUE(ini.LoadFromStream(s));
  const TIniValueType t = ini.ValueTypeOf("\\", "a");
  // A refused index must leave "a" as a plain string. Any third type is reported here instead of
  // passing for a refusal in the result below.
  EXPECT_TRUE(t == ivtMultiString || t == ivtString) << t;
  return t == ivtMultiString;
}

// Beyond the result, this checks that a refused text leaves the output argument at its starting
// value.
int64_t DecimalRead(const std::string& Text) {
  int32_t v = 99;
  const bool ok = DecimalTextToInt(Text, v);
  if (!ok) {
    EXPECT_EQ(99, v);
  }
  return ok ? v : No;
}

// Refusal is signalled by EConvertError alone; another exception type is not caught here and fails
// the test.
int64_t HexRead(const std::string& Text) {
  try {
    return HexToInt(Text);
  } catch (const EConvertError&) {
    return No;
  }
}

// Runs every row through all the readers. The checks are EXPECTs, so one mismatch does not hide
// the later ones, and each message names the reader and the quoted text, which makes blanks
// visible.
TEST_F(NwIntText, EachReaderKeepsItsGrammar) {
  for (const TIntCase& c : Cases) {
    const std::string t = c.Text;
    EXPECT_EQ(c.Tree, TreeRead(t)) << "tree \"" << t << '"';
    EXPECT_EQ(c.Written, WrittenRead(t)) << "written \"" << t << '"';
    EXPECT_EQ(c.Index != No, IndexRead(t)) << "index \"" << t << '"';
    EXPECT_EQ(c.Decimal, DecimalRead(t)) << "decimal \"" << t << '"';
    EXPECT_EQ(c.Hex, HexRead(t)) << "hex \"" << t << '"';
    double v = 0;
    // Starts at -1, a value that no row expects, so a call that left the code unset could not pass
    // as a success.
    int32_t code = -1;
    TextToDouble(t + ".5", v, code);
    EXPECT_EQ(c.Point, code) << "point \"" << t << '"';
    // The second condition keeps the No marker from being used as an integer part.
    if (code == 0 && c.Index != No) {
      // The sign of the half comes from the text because the integer cannot carry it for zero:
      // "-0" has Index 0, but "-0.5" must read as -0.5. For "-7" the sum is -7 - 0.5 = -7.5.
      EXPECT_EQ(static_cast<double>(c.Index) + (t.find('-') != std::string::npos ? -0.5 : 0.5), v) << t;
    }
  }
}

}  // namespace
