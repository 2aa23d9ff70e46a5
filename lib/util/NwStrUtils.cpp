#include "NwStrUtils.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "NwIntText.h"
#include "NwTools.h"

namespace {
const char HexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, uint32_t value) {
  char buf[8];
  int n = 0;
  do {
    buf[n++] = HexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n > 0) out += buf[--n];
}

// The token from pos up to the next space (or the end); pos moves past that space.
// False when no space followed, i.e. the token ran to the end of the text.
bool TakeToken(const char* text, size_t length, size_t& pos, std::string& token) {
  const void* space = std::memchr(text + pos, ' ', length - pos);
  if (!space) {
    token.assign(text + pos, length - pos);
    pos = length;
    return false;
  }
  const size_t at = static_cast<size_t>(static_cast<const char*>(space) - text);
  token.assign(text + pos, at - pos);
  pos = at + 1;
  return true;
}
}  // namespace

bool ReplaceFirst(std::string& text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty()) return false;
  const size_t at = text.find(pattern);
  if (at == std::string::npos) return false;
  text.replace(at, pattern.size(), replacement);
  return true;
}

int32_t LastPos(const std::string& pattern, const std::string& text) {
  if (pattern.empty() || text.empty() || pattern.size() > text.size()) return 0;
  const size_t at = text.rfind(pattern);
  return at == std::string::npos ? 0 : static_cast<int32_t>(at + 1);
}

int32_t HexToInt(const std::string& text) {
  int32_t value = 0;
  TNwIntStop where;
  // The message shows the text at the failing step: behind the "$", the blanks and the sign.
  if (!ParseIntText<NwIntHex>(text.data(), text.size(), value, &where))
    throw EConvertError(Format(SInvalidInteger, text.substr(where.Digits, where.End - where.Digits).c_str()));
  return value;
}

std::string DataToHexText(const void* data, int32_t count) {
  std::string out = "4B5A ";
  AppendHex(out, static_cast<uint32_t>(count));
  out += ' ';
  if (count > 0) {
    out.reserve(out.size() + static_cast<size_t>(count) * 3);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (int32_t i = 0; i < count; ++i) {
      out += HexDigits[p[i] >> 4];
      out += HexDigits[p[i] & 0xF];
      out += ' ';
    }
  }
  return out;
}

bool HexTextToData(const std::string& text, void*& data, int32_t& size) {
  return HexTextToData(text.data(), text.size(), data, size);
}

bool HexTextToData(const char* text, size_t length, void*& data, int32_t& size) {
  return HexTextToData(
      text, length,
      [](size_t count) {
        void* block = nullptr;
        NwMemoryRoutines.MemAlloc(block, count);
        return block;
      },
      data, size);
}

bool HexTextToData(const char* text, size_t length, const std::function<void*(size_t)>& Room, void*& data,
                   int32_t& size) {
  data = nullptr;
  size = -1;
  if (length < 4 || std::memcmp(text, "4B5A", 4) != 0) return false;
  size_t pos = length < 5 ? length : 5;
  std::string token;
  // Without a space behind it the count token counts as empty.
  if (!TakeToken(text, length, pos, token)) return false;
  if (token.empty()) return false;
  int32_t count;
  try {
    count = HexToInt(token);
  } catch (const EConvertError&) {
    return false;
  }
  if (count < 0) return false;
  // Every byte needs a token of at least one character and all but the last a space
  // after it: a count the rest of the text cannot hold is refused before the
  // allocation, so a short line from a settings file cannot demand a huge block.
  const size_t rest = length - pos;
  if (static_cast<size_t>(count) > (rest + 1) / 2) return false;
  // A failed allocation is no fault of the text: bad_alloc escapes, so that a reader does
  // not take a well-formed binary value for a string.
  data = Room(static_cast<size_t>(count));
  if (!data && count > 0) return false;
  size = count;
  unsigned char* bytes = static_cast<unsigned char*>(data);
  int32_t stored = 0;
  try {
    while (stored < count) {
      // The writer's own spelling, two upper-case digits and a space (or the end), is
      // decoded in place; any other token goes through HexToInt.
      if (length - pos >= 2 && (length - pos == 2 || text[pos + 2] == ' ')) {
        const int high = HexDigitValue(text[pos], true), low = HexDigitValue(text[pos + 1], true);
        if (high >= 0 && low >= 0) {
          bytes[stored++] = static_cast<unsigned char>(high << 4 | low);
          if (length - pos == 2) break;
          pos += 3;
          continue;
        }
      }
      const bool more = TakeToken(text, length, pos, token);
      bytes[stored++] = static_cast<unsigned char>(HexToInt(token) & 0xFF);
      if (!more) break;
    }
  } catch (const EConvertError&) {
    return false;
  }
  return stored == count;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

std::string CutString(std::string& text, int32_t index, int32_t count) {
  if (index < 1 || count <= 0 || static_cast<size_t>(index) > text.size()) return std::string();
  const size_t from = static_cast<size_t>(index) - 1;
  std::string piece = text.substr(from, static_cast<size_t>(count));
  text.erase(from, piece.size());
  return piece;
}

bool DecimalTextToInt(const std::string& Text, int32_t& Value) {
  return ParseIntText<NwIntDecimal>(Text.data(), Text.size(), Value);
}
