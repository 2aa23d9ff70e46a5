#include "RtlExcept.h"

#include <cstdio>
#include <vector>

const char* const SReadError = "Stream read error";
const char* const SWriteError = "Stream write error";
const char* const SFOpenError = "Cannot open file %s";
const char* const SFCreateError = "Cannot create file %s";
const char* const SInvalidInteger = "''%s'' is not a valid integer value";
const char* const SAssignError = "Cannot assign a %s to a %s";
const char* const SListIndexError = "List index [%d] out of bounds...";

std::string FormatV(const char* fmt, va_list args) {
  va_list probe;
  va_copy(probe, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, probe);
  va_end(probe);
  if (n <= 0) return std::string();
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), fmt, args);
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = FormatV(fmt, args);
  va_end(args);
  return s;
}
