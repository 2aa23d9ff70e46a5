// String routines shared by the settings store, the mail sender and the number text.
// Positions count from 1; 0 means not found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "RtlExcept.h"

// Replaces the leftmost occurrence of pattern; false (text unchanged) when there is none
// or the pattern is empty.
bool ReplaceFirst(std::string& text, const std::string& pattern, const std::string& replacement);
// Start position of the last occurrence of pattern in text, 0 if none.
int32_t LastPos(const std::string& pattern, const std::string& text);
// Hexadecimal text ("$" optional) to a 32-bit integer, wrapping without overflow error;
// raises EConvertError "''%s'' is not a valid integer value".
int32_t HexToInt(const std::string& text);
// "4B5A <count> <byte> <byte> ... " with upper-case hex digits.
std::string DataToHexText(const void* data, int32_t count);
// The reverse: data receives a block from MemAlloc owned by the caller (also on false),
// or null with size -1 when the marker or count is unusable. A count larger than the
// rest of the text could hold is unusable too, so no block is sized from it. A failed
// allocation raises std::bad_alloc (data null).
bool HexTextToData(const std::string& text, void*& data, int32_t& size);
bool HexTextToData(const char* text, size_t length, void*& data, int32_t& size);
// The same into a buffer of the caller's: Room(count) gives count bytes to fill, and stays
// the caller's also on false.
bool HexTextToData(const char* text, size_t length, const std::function<void*(size_t)>& Room, void*& data,
                   int32_t& size);
bool IsDecimalDigit(char c);
// The value of a hexadecimal digit, -1 for anything else (lower case too when UpperOnly).
inline int HexDigitValue(char c, bool UpperOnly) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (!UpperOnly && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
// A signed decimal number in the 32-bit range: an optional "+" or "-", digits, nothing
// else. Value is left as it was on false.
bool DecimalTextToInt(const std::string& Text, int32_t& Value);
// Removes count characters from index (1-based) and returns them; clipped to the end of
// the text. An index below 1 or past the end, or a count below 1, cuts nothing.
std::string CutString(std::string& text, int32_t index, int32_t count);
