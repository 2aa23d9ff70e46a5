#include "NwTools.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "NwDecimal.h"
#include "NwIntText.h"
#include "NwStrUtils.h"
#include "RtlExcept.h"

// ---- Start-up facilities -------------------------------------------------------------

namespace {

void NwMemAlloc(void*& Block, size_t Size) {
  void* p = std::malloc(Size ? Size : 1);
  if (!p) throw std::bad_alloc();
  Block = p;
}

void NwMemRealloc(void*& Block, size_t Size) {
  if (Size == 0) {
    std::free(Block);
    Block = nullptr;
    return;
  }
  void* p = std::realloc(Block, Size);
  if (!p) throw std::bad_alloc();  // the old block stays valid and owned by the caller
  Block = p;
}

void NwMemFree(void* Block) { std::free(Block); }

bool QueryIsWinNT() { return NwToolsPlatform::QueryIsWinNT(); }
char QueryDecimalSeparator() { return NwToolsPlatform::QueryDecimalSeparator(); }

}  // namespace

// All constant-initialised: no code of this unit runs at load.
TNwLazyValue<bool> IsWinNT(QueryIsWinNT);
TNwLazyValue<char> DecimalSeparator(QueryDecimalSeparator);
TNwMemoryRoutines NwMemoryRoutines = {NwMemAlloc, NwMemRealloc, NwMemFree};
TNwProcessMessagesHook ProcessMessagesHook;

void TNwMessagePump::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

void TNwProcessMessagesHook::operator()() const {
  if (Shut_) return;
  TNwMessagePump pump;  // holds no state
  pump.ProcessMessages();
}

void NwToolsStartup() {
  IsWinNT.Reset();
  DecimalSeparator.Reset();
  NwMemoryRoutines = {NwMemAlloc, NwMemRealloc, NwMemFree};
  ProcessMessagesHook.Shut(false);
}

void NwToolsShutdown() { ProcessMessagesHook.Shut(true); }

// ---- Process launching and temporary files ------------------------------------------

size_t LastCharStart(const std::string& Text, bool (*IsLeadByte)(unsigned char)) {
  size_t last = 0;
  size_t i = 0;
  while (i < Text.size()) {
    last = i;
    const bool pair = IsLeadByte(static_cast<unsigned char>(Text[i])) && i + 1 < Text.size();
    i += pair ? 2 : 1;
  }
  return last;
}

void LowerCaseSingleByteLetters(std::string& Text, bool (*IsLeadByte)(unsigned char)) {
  size_t i = 0;
  while (i < Text.size()) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    if (IsLeadByte(c) && i + 1 < Text.size()) {
      i += 2;
      continue;
    }
    if (c >= 'A' && c <= 'Z') Text[i] = static_cast<char>(c - 'A' + 'a');
    ++i;
  }
}

std::string IncludeTrailingDelimiter(const std::string& Path) {
  if (Path.empty()) return Path;
  const size_t last = NwToolsPlatform::PathLastCharStart(Path);
  if (last == Path.size() - 1 && (Path[last] == '\\' || Path[last] == '/')) return Path;
  return Path + "\\";
}

bool InRange(int32_t Low, int32_t High, int32_t Value) { return Low <= Value && Value <= High; }

// ---- Stream records and number text --------------------------------------------------

void WriteTextLine(TStream& Stream, const std::string& Text) {
  const size_t n = Text.size();
  const bool ended = n >= 2 && Text[n - 2] == '\r' && Text[n - 1] == '\n';
  if (n + (ended ? 0 : 2) > static_cast<size_t>(INT32_MAX)) return;
  if (n > 0) Stream.Write(Text.data(), static_cast<int32_t>(n));
  if (!ended) Stream.Write("\r\n", 2);
}

void EncodeInt32LE(int32_t Value, uint8_t Bytes[4]) {
  const uint32_t u = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t DecodeInt32LE(const uint8_t Bytes[4]) {
  return static_cast<int32_t>(static_cast<uint32_t>(Bytes[0]) | static_cast<uint32_t>(Bytes[1]) << 8 |
                              static_cast<uint32_t>(Bytes[2]) << 16 | static_cast<uint32_t>(Bytes[3]) << 24);
}

void WriteRecord(TStream& Stream, const void* Data, size_t Size) {
  if (Size > static_cast<size_t>(INT32_MAX)) throw EWriteError();
  const int32_t n = static_cast<int32_t>(Size);
  uint8_t field[4];
  EncodeInt32LE(n, field);
  Stream.WriteBuffer(field, 4);
  if (n > 0) Stream.WriteBuffer(Data, n);
}

int32_t RecordLength(const uint8_t Field[4], int64_t Limit, int64_t Available) {
  const int32_t n = DecodeInt32LE(Field);
  // A corrupt length must not size an allocation: the bytes have to be there.
  if (n < 0 || int64_t{n} + 4 > Limit || n > Available) return -1;
  return n;
}

bool WriteStringRecord(TStream& Stream, const std::string& Text) {
  try {
    WriteRecord(Stream, Text.data(), Text.size());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadStringRecord(TStream& Stream, std::string& Text) { return ReadStringRecordWithin(Stream, Text, INT64_MAX); }

bool ReadStringRecordWithin(TStream& Stream, std::string& Text, int64_t Limit) {
  try {
    uint8_t field[4];
    Stream.ReadBuffer(field, 4);
    const int32_t n = RecordLength(field, Limit, Stream.Remaining());
    if (n < 0) return false;
    std::string value(static_cast<size_t>(n), '\0');
    if (n > 0) Stream.ReadBuffer(&value[0], n);
    Text.swap(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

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

int32_t MinInt(int32_t A, int32_t B) { return B < A ? B : A; }
