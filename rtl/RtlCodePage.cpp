#include "RtlCodePage.h"

namespace {
// The converter's own values, so that the rule can be tested on any platform.
constexpr uint32_t CodePageUtf8 = 65001, CodePageGb18030 = 54936;
constexpr uint32_t NoBestFitChars = 0x400;     // WC_NO_BEST_FIT_CHARS
constexpr uint32_t ErrInvalidChars = 0x80;     // WC_ERR_INVALID_CHARS
constexpr uint32_t MbErrInvalidChars = 0x8;    // MB_ERR_INVALID_CHARS

// Code pages converted by code of their own rather than a table: the call fails with any
// flag. HZ (52936) is here as well: its encoder refuses the flags too, and flags 0 with
// the round trip is right for every code page.
struct TCodePageRange {
  uint32_t First, Last;
};
constexpr TCodePageRange FlaglessCodePages[] = {
    {42, 42},        // Symbol
    {50220, 50222},  // ISO-2022 Japanese
    {50225, 50225},  // ISO-2022 Korean
    {50227, 50227},  // ISO-2022 Simplified Chinese
    {50229, 50229},  // ISO-2022 Traditional Chinese
    {52936, 52936},  // HZ-GB2312
    {57002, 57011},  // ISCII
    {65000, 65000},  // UTF-7
};

bool Flagless(uint32_t CodePage) {
  for (const TCodePageRange& r : FlaglessCodePages)
    if (CodePage >= r.First && CodePage <= r.Last) return true;
  return false;
}
}  // namespace

TWideToAnsiFlags WideToAnsiFlagsFor(uint32_t CodePage) {
  if (CodePage == CodePageUtf8 || CodePage == CodePageGb18030) return {ErrInvalidChars, false};
  if (Flagless(CodePage)) return {0, false};
  return {NoBestFitChars, true};
}

uint32_t AnsiToWideFlagsFor(uint32_t CodePage) { return Flagless(CodePage) ? 0 : MbErrInvalidChars; }
