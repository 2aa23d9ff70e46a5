// Integer text: one reader for every grammar in which the store, its text file and the
// string and number routines accept a 32-bit integer. Each grammar is a named constant
// below; the reader is instantiated per grammar, so its options cost nothing at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NwStrUtils.h"

struct TNwIntGrammar {
  enum TBlanks : uint8_t { NoBlanks, Spaces, Controls };  // Spaces: code 32; Controls: codes 0..32
  enum TPrefix : uint8_t { Dollar = 1, LowerX = 2, UpperX = 4, Lower0x = 8, Upper0X = 16 };
  TBlanks Blanks;     // allowed before the number
  bool Trailing;      // the same blanks allowed behind it
  bool FirstDollar;   // an optional "$" as the very first character, before the blanks
  bool Plus, Minus;   // the signs allowed
  bool HexOnly;       // the digits are always hexadecimal
  uint8_t Prefixes;   // TPrefix flags: hexadecimal behind one of them, where no sign stands
  bool UpperHex;      // hexadecimal digits in upper case only
  bool Canonical;     // no leading zeros and no "-0": only the text a writer would give
  bool Wrap;          // hexadecimal wraps modulo 2^32 instead of failing past 32 bits
};

// Tree-mode ReadInteger of a string: spaces, then a signed decimal or, unsigned, hex behind
// "$", "x", "X", "0x" or "0X" (leading zeros allowed, at most 32 bits); nothing behind.
inline constexpr TNwIntGrammar NwIntTypedRead{TNwIntGrammar::Spaces, false, false, true, true, false,
                                              TNwIntGrammar::Dollar | TNwIntGrammar::LowerX |
                                                  TNwIntGrammar::UpperX | TNwIntGrammar::Lower0x |
                                                  TNwIntGrammar::Upper0X,
                                              false, false, false};
// The text reader's integers: exactly as the writer spells them, decimal with an optional
// "-", or "0x"/"$" with upper-case hex, both without leading zeros.
inline constexpr TNwIntGrammar NwIntWritten{TNwIntGrammar::NoBlanks, false, false, false, true, false,
                                            TNwIntGrammar::Dollar | TNwIntGrammar::Lower0x,
                                            true, true, false};
// A sign and decimal digits, nothing else (DecimalTextToInt).
inline constexpr TNwIntGrammar NwIntDecimal{TNwIntGrammar::NoBlanks, false, false, true, true, false, 0,
                                            false, false, false};
// The same behind spaces: the parts of a number text, the text file's item index.
inline constexpr TNwIntGrammar NwIntSpacedDecimal{TNwIntGrammar::Spaces, false, false, true, true, false, 0,
                                                  false, false, false};
// HexToInt: an optional "$" first, blanks of codes 0..32 either side, one sign, hex digits
// of either case, wrapping past 32 bits.
inline constexpr TNwIntGrammar NwIntHex{TNwIntGrammar::Controls, true, true, true, true, true, 0,
                                        false, false, true};

// Where a text stopped being a number, for the callers that report it.
struct TNwIntStop {
  size_t Stop = 0;    // the first unusable character (the text's size on success)
  size_t Digits = 0;  // where the digits begin, behind blanks, sign and prefix
  size_t End = 0;     // the text's end before trailing blanks
};

// True with Value the number when the whole text is one in grammar G; Value is left as it
// was otherwise.
template <const TNwIntGrammar& G>
bool ParseIntText(const char* Text, size_t Size, int32_t& Value, TNwIntStop* Where = nullptr) {
  auto blank = [](char c) {
    return G.Blanks == TNwIntGrammar::Spaces ? c == ' ' : static_cast<unsigned char>(c) <= 32;
  };
  size_t i = 0;
  if (G.FirstDollar && Size > 0 && Text[0] == '$') i = 1;
  if (G.Blanks != TNwIntGrammar::NoBlanks)
    while (i < Size && blank(Text[i])) ++i;
  size_t end = Size;
  if (G.Trailing)
    while (end > i && blank(Text[end - 1])) --end;
  bool negative = false, hex = G.HexOnly;
  if (i < end && ((G.Plus && Text[i] == '+') || (G.Minus && Text[i] == '-'))) {
    negative = Text[i] == '-';
    ++i;
  } else if (G.Prefixes != 0 && i < end) {
    const char c = Text[i];
    const char next = i + 1 < end ? Text[i + 1] : '\0';
    if ((c == '$' && (G.Prefixes & TNwIntGrammar::Dollar)) || (c == 'x' && (G.Prefixes & TNwIntGrammar::LowerX)) ||
        (c == 'X' && (G.Prefixes & TNwIntGrammar::UpperX))) {
      hex = true;
      i += 1;
    } else if (c == '0' && ((next == 'x' && (G.Prefixes & TNwIntGrammar::Lower0x)) ||
                            (next == 'X' && (G.Prefixes & TNwIntGrammar::Upper0X)))) {
      hex = true;
      i += 2;
    }
  }
  if (Where) {
    Where->Digits = i;
    Where->End = end;
  }
  auto stop = [Where](size_t At) {
    if (Where) Where->Stop = At;
    return false;
  };
  if (i == end) return stop(i);
  if (G.Canonical && Text[i] == '0' && (i + 1 < end || negative)) return stop(i);
  uint64_t v = 0;
  if (hex) {
    for (; i < end; ++i) {
      const int d = HexDigitValue(Text[i], G.UpperHex);
      if (d < 0) return stop(i);
      v = (v << 4) | static_cast<uint64_t>(d);
      if (G.Wrap) v &= 0xFFFFFFFFu;
      else if (v > 0xFFFFFFFFu) return stop(i);
    }
  } else {
    const uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < end; ++i) {
      const unsigned d = static_cast<unsigned char>(Text[i]) - unsigned{'0'};
      if (d > 9) return stop(i);
      v = v * 10 + d;
      if (v > limit) return stop(i);
    }
  }
  uint32_t u = static_cast<uint32_t>(v);
  if (negative) u = 0u - u;
  Value = static_cast<int32_t>(u);
  if (Where) Where->Stop = Size;
  return true;
}
