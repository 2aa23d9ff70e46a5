// The conversion rule's flags per code page, as the system's converter documents them: a
// flag or default-character argument a code page does not take fails the call, and then
// every non-ASCII text would count as lost.
#include <gtest/gtest.h>

#include <cstdint>

#include "RtlCodePage.h"

namespace {

constexpr uint32_t NoBestFit = 0x400;      // WC_NO_BEST_FIT_CHARS
constexpr uint32_t WcInvalid = 0x80;       // WC_ERR_INVALID_CHARS
constexpr uint32_t MbInvalid = 0x8;        // MB_ERR_INVALID_CHARS

TEST(RtlCodePageRule, FlagsAndTheUsedDefaultReportPerCodePage) {
  const struct {
    uint32_t CodePage;
    uint32_t WideToAnsi;
    bool ReportUsedDefault;
    uint32_t AnsiToWide;
  } Cases[] = {
      // Table code pages of the ANSI kind: no best fit, the report, invalid bytes refused.
      {1252, NoBestFit, true, MbInvalid},
      {1250, NoBestFit, true, MbInvalid},
      {1251, NoBestFit, true, MbInvalid},
      {1253, NoBestFit, true, MbInvalid},
      {1255, NoBestFit, true, MbInvalid},
      {1256, NoBestFit, true, MbInvalid},
      {1258, NoBestFit, true, MbInvalid},
      {874, NoBestFit, true, MbInvalid},
      {932, NoBestFit, true, MbInvalid},
      {936, NoBestFit, true, MbInvalid},
      {949, NoBestFit, true, MbInvalid},
      {950, NoBestFit, true, MbInvalid},
      {437, NoBestFit, true, MbInvalid},     // OEM
      {20127, NoBestFit, true, MbInvalid},   // US-ASCII
      // UTF-8 (the "Use Unicode UTF-8" system setting) and GB18030: the invalid-characters
      // flag only, no default-character arguments.
      {65001, WcInvalid, false, MbInvalid},
      {54936, WcInvalid, false, MbInvalid},
      // Converted by code of their own: no flag at all.
      {65000, 0, false, 0},   // UTF-7
      {42, 0, false, 0},      // Symbol
      {50220, 0, false, 0},   // ISO-2022 Japanese
      {50221, 0, false, 0},
      {50222, 0, false, 0},
      {50225, 0, false, 0},
      {50227, 0, false, 0},
      {50229, 0, false, 0},
      {52936, 0, false, 0},   // HZ-GB2312
      {57002, 0, false, 0},   // ISCII, first and last
      {57011, 0, false, 0},
      // Neighbours of those ranges are table code pages again.
      {50223, NoBestFit, true, MbInvalid},
      {57001, NoBestFit, true, MbInvalid},
      {57012, NoBestFit, true, MbInvalid},
      {65002, NoBestFit, true, MbInvalid},
  };
  for (const auto& c : Cases) {
    const TWideToAnsiFlags Rule = WideToAnsiFlagsFor(c.CodePage);
    EXPECT_EQ(Rule.Flags, c.WideToAnsi) << "code page " << c.CodePage;
    EXPECT_EQ(Rule.ReportUsedDefault, c.ReportUsedDefault) << "code page " << c.CodePage;
    EXPECT_EQ(AnsiToWideFlagsFor(c.CodePage), c.AnsiToWide) << "code page " << c.CodePage;
  }
}

}  // namespace
