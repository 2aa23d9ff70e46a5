#include "RtlCodePage.h"

namespace {
// The converter's own values, so that the rule can be tested on any platform.
constexpr uint32_t CodePageUtf7 = 65000, CodePageUtf8 = 65001;
constexpr uint32_t NoBestFitChars = 0x400;     // WC_NO_BEST_FIT_CHARS
constexpr uint32_t ErrInvalidChars = 0x80;     // WC_ERR_INVALID_CHARS
constexpr uint32_t MbErrInvalidChars = 0x8;    // MB_ERR_INVALID_CHARS
}  // namespace

TWideToAnsiFlags WideToAnsiFlagsFor(uint32_t CodePage) {
  if (CodePage == CodePageUtf8) return {ErrInvalidChars, false};
  if (CodePage == CodePageUtf7) return {0, false};  // UTF-7 refuses even the invalid-characters flag
  return {NoBestFitChars, true};
}

uint32_t AnsiToWideFlagsFor(uint32_t CodePage) { return CodePage == CodePageUtf7 ? 0 : MbErrInvalidChars; }
