#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "NwDecimal.h"
#include "NwTools.h"

namespace {

// Sets the process's decimal separator for one test and puts the old one back.
class NwNumberText : public testing::Test {
protected:
  void TearDown() override { DecimalSeparator = Saved_; }
  void UseSeparator(char c) { DecimalSeparator = c; }

private:
  char Saved_ = DecimalSeparator;
};

uint64_t Bits(double Value) {
  uint64_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  return bits;
}

// The text reader types a value as a float only when the conversion accepts it, so the set
// of accepted texts and the failure positions stay as they are: a 32-bit integer part, a
// fraction whose digits read as a 32-bit number, no exponent beside a point.
TEST_F(NwNumberText, AcceptedTextsAndFailurePositions) {
  UseSeparator('.');
  struct {
    const char* Text;
    int32_t Code;
  } const cases[] = {
      {"0", 0}, {"7", 0}, {"-7", 0}, {"+7", 0}, {" 7", 0}, {"7 ", 0}, {" 7 ", 0}, {"\t7", 1}, {"007", 0},
      {"1e5", 0}, {"1E+5", 0}, {"1e-5", 0}, {"1E", 1}, {"1E+", 1}, {"E5", 1}, {"-", 1}, {"+", 1}, {"", 1},
      {" ", 1}, {"1E308", 0}, {"1E309", 1}, {"-1E309", 1}, {"1e-400", 0}, {"-1e-400", 0},
      {"12345678901234567890123", 0}, {"inf", 1}, {"nan", 1}, {"0x10", 1}, {"1,5", 1}, {"1_0", 1},
      {"1.7976931348623157E308", 12}, {"0.0", 0}, {"-0.0", 0}, {"+0.5", 0}, {" -0.5", 0}, {"- 0.5", 2},
      {"--1.5", 2}, {"+-1.5", 2}, {"2147483647.5", 0}, {"2147483648.5", 10}, {"-2147483648.5", 0},
      {"-2147483649.5", 11}, {"99999999999.5", 10}, {"1.2147483647", 0}, {"1.2147483648", 12},
      {"1.0000000002147483647", 0}, {"1.0000000002147483648", 21},
      {"1.00000000000000000000000000000000000000001", 0}, {"0.9999999999", 12}, {"0.99999999999", 12},
      {".5", 1}, {"5.", 2}, {".", 1}, {"1..5", 3}, {"1.5.5", 4}, {"1.x", 3}, {"x.5", 1}, {"1.-5", 2},
      {"1.+5", 2}, {"1. 5", 2}, {"1 .5", 2}, {"1.5 ", 4}, {"1.5E-5", 4}, {"1.5e5", 4},
      {"3.14159265358979", 13}, {"3.141592653", 0}, {"-.5", 2}, {"-5.", 3}, {" .5", 2}, {"1.0x", 4},
      {"1.5,5", 4}, {"0x1.8", 2}, {"1,5.5", 2},
  };
  for (const auto& c : cases) {
    double v = 0;
    int32_t code = -1;
    TextToDouble(c.Text, v, code);
    EXPECT_EQ(c.Code, code) << '"' << c.Text << '"';
  }
  // Either side of the largest double's rounding boundary: below it the largest double,
  // from it on infinity, which fails.
  for (const char* head : {"17976931348623158", "17976931348623159"}) {
    double v = 0;
    int32_t code = -1;
    TextToDouble(head + std::string(292, '0'), v, code);
    EXPECT_EQ(head[16] == '8' ? 0 : 1, code) << head;
  }
}

// The exact value rounded once to the nearest double: cases within a billionth of an ulp of
// halfway, ordinary texts that a double-rounding long double got wrong, the ends of both
// 32-bit parts, denormal results and their boundaries, long runs of fraction zeros. Zero is
// +0 whatever its sign (the integer part minus a zero fraction); a negative value too small
// for a double is -0.
TEST_F(NwNumberText, HardCasesRoundToTheNearestDouble) {
  UseSeparator('.');
  struct {
    const char* Head;
    int Zeros;  // then this many zeros
    const char* Tail;
    double Value;
  } const cases[] = {
      {"1.0001191911524", 0, "", 0x1.0007cfb219fdep+0},
      {"1.0001191911525", 0, "", 0x1.0007cfb21a1a1p+0},
      {"7.001102881", 0, "", 0x1.c01211d174e36p+2},
      {"7.001102882", 0, "", 0x1.c01211d287c42p+2},
      {"123456.0000320668114", 0, "", 0x1.e240000219fdep+16},
      {"123456.0000320668115", 0, "", 0x1.e240000219fdfp+16},
      {"1048575.0000123938662", 0, "", 0x1.ffffe00019fdep+19},
      {"1048575.0000123938663", 0, "", 0x1.ffffe00019fdfp+19},
      {"2147483647.0001140832901", 0, "", 0x1.fffffffc001dep+30},
      {"2147483647.0001140832902", 0, "", 0x1.fffffffc001dfp+30},
      {"-2147483647.0001140832901", 0, "", -0x1.fffffffc001dep+30},
      {"-2147483647.0001140832902", 0, "", -0x1.fffffffc001dfp+30},
      {"-2.922597581", 0, "", -0x1.7617ad72e1c15p+1},
      {"-1002.8513959", 0, "", -0x1.f56cfa8a75397p+9},
      {"769156.0350852345", 0, "", 0x1.7790811f6b11dp+19},
      {"0102447.001155592945", 0, "", 0x1.902f004bbba1fp+16},
      {"-396746659.00308588148", 0, "", -0x1.7a5dfa300ca3dp+28},
      {"2147483647.2147483647", 0, "", 0x1.fffffffcdbe70p+30},
      {"-2147483648.2147483647", 0, "", -0x1.000000006df38p+31},
      {"2147483647.999999999", 0, "", 0x1.0000000000000p+31},
      {"-2147483648.999999999", 0, "", -0x1.0000000200000p+31},
      {"0.2147483647", 0, "", 0x1.b7cdfd9a0c3fbp-3},
      {"0.0000000001", 0, "", 0x1.b7cdfd9d7bdbbp-34},
      {"0.1", 0, "", 0x1.999999999999ap-4},
      {"-0.3", 0, "", -0x1.3333333333333p-2},
      {"0.", 323, "5", 0x0.0000000000001p-1022},
      {"-0.", 323, "5", -0x0.0000000000001p-1022},
      {"0.", 323, "247032822", 0.0},
      {"0.", 323, "247032823", 0x0.0000000000001p-1022},
      {"0.", 307, "222507385", 0x0.ffffffef94331p-1022},
      {"0.", 307, "222507386", 0x1.00000002e1a92p-1022},
      {"0.", 315, "2147483647", 0x0.0000002973b51p-1022},
      {"0.", 322, "518768928", 0x0.000000000000ap-1022},
      {"0.", 322, "518768929", 0x0.000000000000bp-1022},
      {"0.", 317, "247033069", 0x0.000000007a120p-1022},
      {"0.", 317, "247033070", 0x0.000000007a121p-1022},
      {"0.", 330, "2147483647", 0.0},
      {"1.", 330, "2147483647", 0x1.0000000000000p+0},
      {"-0.", 400, "1", -0.0},
      {"0.", 400, "1", 0.0},
      {"-1.", 5000, "7", -0x1.0000000000000p+0},
      {"0.", 0, "0", 0.0},
      {"-0.", 0, "0", 0.0},
      {"-0.", 4, "0", 0.0},
      {"-0.", 500, "0", 0.0},
      {"9007199254740993", 0, "", 0x1.0000000000000p+53},
      {"9007199254740995", 0, "", 0x1.0000000000002p+53},
      {"5E-324", 0, "", 0x0.0000000000001p-1022},
      {"3E-324", 0, "", 0x0.0000000000001p-1022},
      {"2E-324", 0, "", 0.0},
      {"-1E-400", 0, "", -0.0},
      {"17976931348623157", 292, "", 0x1.fffffffffffffp+1023},
  };
  for (const auto& c : cases) {
    const std::string text = c.Head + std::string(static_cast<size_t>(c.Zeros), '0') + c.Tail;
    double v = -1;
    int32_t code = -1;
    TextToDouble(text, v, code);
    ASSERT_EQ(0, code) << c.Head << " " << c.Zeros << " zeros " << c.Tail;
    EXPECT_EQ(Bits(c.Value), Bits(v)) << c.Head << " " << c.Zeros << " zeros " << c.Tail << ": " << v;
  }
}

// Random texts of the accepted shape against the C library's correctly rounded reading of
// the same text with a point, in the C locale; the texts use the point or, as separator,
// the comma. The integer method is checked on its own too, as short texts mostly take a
// single division where the compiler's arithmetic allows it.
TEST_F(NwNumberText, RandomPointTextsReadAsTheCLibraryReadsThem) {
  ASSERT_STREQ("C", std::setlocale(LC_NUMERIC, nullptr));
  UseSeparator(',');
  std::mt19937_64 random(20261231);
  const char* const signs[] = {"", " ", "+", "-", " -"};
  const int count = 300000;
  int wrong = 0, wrongExact = 0;
  std::string first, firstExact;
  for (int i = 0; i < count; ++i) {
    const std::string sign = signs[random() % 5];
    const bool negative = sign.find('-') != std::string::npos;
    const uint64_t whole = (random() >> (random() % 64)) % (negative ? 2147483649u : 2147483648u);
    const uint64_t fraction = (random() >> (random() % 64)) % 2147483648u;
    const size_t zeros = random() % 8 == 0 ? random() % 345 : random() % 3;
    const std::string digits = std::string(zeros, '0') + std::to_string(fraction);
    const std::string point = sign + std::to_string(whole) + "." + digits;
    std::string text = point;
    if (random() % 2) text[text.find('.')] = ',';
    double v = 0;
    int32_t code = -1;
    TextToDouble(text, v, code);
    ASSERT_EQ(0, code) << text;
    const double expected = whole == 0 && fraction == 0 ? 0.0 : std::strtod(point.c_str(), nullptr);
    if (Bits(expected) != Bits(v) && wrong++ == 0) first = text;
    const double exact = ExactNearestDouble(static_cast<uint32_t>(whole), static_cast<uint32_t>(fraction), digits.size());
    if (Bits(expected) != Bits(negative && (whole != 0 || fraction != 0) ? -exact : exact) && wrongExact++ == 0)
      firstExact = text;
  }
  EXPECT_EQ(0, wrong) << "of " << count << " texts; the first: " << first;
  EXPECT_EQ(0, wrongExact) << "of " << count << " texts by the integer method; the first: " << firstExact;
}

}  // namespace
