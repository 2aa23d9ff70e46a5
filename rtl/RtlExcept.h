// Exception types of the class-library layer, each with its message text.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>

// Message texts, used exactly as they stand.
extern const char* const SReadError;       // "Stream read error"
extern const char* const SWriteError;      // "Stream write error"
extern const char* const SFOpenError;      // "Cannot open file %s"
extern const char* const SFCreateError;    // "Cannot create file %s"
extern const char* const SInvalidInteger;  // "''%s'' is not a valid integer value"
extern const char* const SAssignError;     // "Cannot assign a %s to a %s"
extern const char* const SListIndexError;  // "List index [%d] out of bounds..."

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...);
std::string FormatV(const char* fmt, va_list args);

// Base of every exception of the library: it carries only a message.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : Message_(std::move(message)) {}
  const std::string& Message() const noexcept { return Message_; }
  const char* what() const noexcept override { return Message_.c_str(); }

private:
  std::string Message_;
};

class EStreamError : public Exception {
public:
  using Exception::Exception;
};

class EReadError : public EStreamError {
public:
  EReadError() : EStreamError(SReadError) {}
};

class EWriteError : public EStreamError {
public:
  EWriteError() : EStreamError(SWriteError) {}
};

class EFOpenError : public EStreamError {
public:
  explicit EFOpenError(const std::string& fileName) : EStreamError(Format(SFOpenError, fileName.c_str())) {}
};

class EFCreateError : public EStreamError {
public:
  explicit EFCreateError(const std::string& fileName) : EStreamError(Format(SFCreateError, fileName.c_str())) {}
};

// Text that is no number, and assignments between incompatible objects.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};
