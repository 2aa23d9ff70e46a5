// The float texts of the settings files, in a unit of their own: the exact digits of a
// double bring a large part of the C++ runtime, which a program that never spells a float
// (the Explorer extension) leaves out this way.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "NwDecimal.h"
#include "NwIntText.h"
#include "NwStrUtils.h"
#include "NwTools.h"

namespace {

// A signed 32-bit decimal integer: leading blanks, one sign, digits, nothing behind.
// 0 on success, else the 1-based position of the first unusable character.
int32_t ValInt32(const std::string& Text, int64_t& Value) {
  int32_t v = 0;
  TNwIntStop where;
  if (!ParseIntText<NwIntSpacedDecimal>(Text.data(), Text.size(), v, &where)) return static_cast<int32_t>(where.Stop + 1);
  Value = v;
  return 0;
}

// Blanks, an optional sign, digits, an optional exponent, blanks; the whole text used.
bool PlainTextToFloat(const std::string& Text, double& Value) {
  size_t b = 0, e = Text.size();
  while (b < e && Text[b] == ' ') ++b;
  while (e > b && Text[e - 1] == ' ') --e;
  size_t i = b;
  if (i < e && (Text[i] == '+' || Text[i] == '-')) ++i;
  const size_t digits = i;
  while (i < e && IsDecimalDigit(Text[i])) ++i;
  if (i == digits) return false;
  if (i < e && (Text[i] == 'E' || Text[i] == 'e')) {
    ++i;
    if (i < e && (Text[i] == '+' || Text[i] == '-')) ++i;
    const size_t expDigits = i;
    while (i < e && IsDecimalDigit(Text[i])) ++i;
    if (i == expDigits) return false;
  }
  if (i != e) return false;
  // No decimal point in the text, so strtod's locale cannot change what it reads.
  const std::string body = Text.substr(b, e - b);
  errno = 0;
  const double v = std::strtod(body.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(v)) return false;
  Value = v;
  return true;
}

}  // namespace

void TextToDouble(const std::string& Text, double& Value, int32_t& Code) {
  Code = 0;
  size_t p = Text.find('.');
  if (p == std::string::npos) p = Text.find(DecimalSeparator);
  if (p == std::string::npos) {
    if (!PlainTextToFloat(Text, Value)) Code = 1;
    return;
  }
  const int32_t pos = static_cast<int32_t>(p + 1);
  if (p == 0 || p + 1 == Text.size()) {
    Code = pos;
    return;
  }
  const std::string intText = Text.substr(0, p);
  const std::string fracText = Text.substr(p + 1);
  int64_t intPart = 0, fracPart = 0;
  if (int32_t c = ValInt32(intText, intPart)) {
    Code = c;
    return;
  }
  if (int32_t c = ValInt32(fracText, fracPart)) {
    Code = c + pos;
    return;
  }
  if (!IsDecimalDigit(fracText[0])) {
    Code = pos;
    return;
  }
  // Integer part plus or minus the fraction, rounded once and exactly: long double differs
  // between compilers. Zero stays +0 as 0 - 0 gives it; a negative value too small for a
  // double is -0.
  const bool negative = intText.find('-') != std::string::npos;
  const uint32_t whole = static_cast<uint32_t>(negative ? -intPart : intPart);
  const double magnitude = NearestDouble(whole, static_cast<uint32_t>(fracPart), fracText.size());
  Value = negative && (whole != 0 || fracPart != 0) ? -magnitude : magnitude;
}

std::string DoubleToText(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";
  char buf[64];
  // The digits of printf's "%.14e", without its locale and its cost.
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf - 1, Value, std::chars_format::scientific, 14);
  *r.ptr = '\0';
  // Digits and exponent of d.ddd…e±x; the text is built in place, the loader spells
  // every float it reads through here.
  char digits[32];
  int k = 0;
  const char* s = buf;
  const bool negative = *s == '-';
  if (negative) ++s;
  for (; *s && *s != 'e'; ++s)
    if (IsDecimalDigit(*s)) digits[k++] = *s;
  const int e = (*s == 'e' ? std::atoi(s + 1) : 0) + 1;
  while (k > 0 && digits[k - 1] == '0') --k;

  const char separator = DecimalSeparator;
  char out[64];
  char* o = out;
  auto put = [&o](const char* From, int Count) {
    for (int i = 0; i < Count; ++i) *o++ = From[i];
  };
  auto zeros = [&o](int Count) {
    for (int i = 0; i < Count; ++i) *o++ = '0';
  };
  if (negative) *o++ = '-';
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      *o++ = '0';
      *o++ = separator;
      zeros(-e);
      put(digits, k);
    } else if (k <= e) {
      put(digits, k);
      zeros(e - k);
    } else {
      put(digits, e);
      *o++ = separator;
      put(digits + e, k - e);
    }
  } else {
    *o++ = digits[0];
    if (k > 1) {
      *o++ = separator;
      put(digits + 1, k - 1);
    }
    *o++ = 'E';
    if (e - 1 < 0) *o++ = '-';
    o = std::to_chars(o, out + sizeof out, std::abs(e - 1)).ptr;
  }
  // The first separator becomes a point, whatever the system's separator is.
  for (char* c = out; c < o; ++c)
    if (*c == separator) {
      *c = '.';
      break;
    }
  return std::string(out, static_cast<size_t>(o - out));
}
