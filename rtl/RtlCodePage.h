// The one pair of exact conversions between the system's ANSI code page and UTF-16. The
// loss rule: a text converts whole and exactly, or not at all (no "?" and no best fit),
// and the caller decides what an inexact text means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The flags the system's converter accepts for a code page while reporting loss: UTF-8
// and UTF-7 take only the invalid-characters flag and no default-character arguments
// (with any other flag the call fails, and every non-ASCII text would count as lost);
// every other ANSI code page takes "no best fit" with the used-default report.
struct TWideToAnsiFlags {
  uint32_t Flags;
  bool ReportUsedDefault;  // pass &UsedDefault (and only then)
};
TWideToAnsiFlags WideToAnsiFlagsFor(uint32_t CodePage);
uint32_t AnsiToWideFlagsFor(uint32_t CodePage);

#ifdef _WIN32
// Length characters of Text in the ANSI code page; false when one of them has no exact
// form there (Ansi untouched then). All-ASCII texts need no system call.
bool WideToAnsi(const wchar_t* Text, size_t Length, std::string& Ansi);
bool WideToAnsi(const std::wstring& Text, std::string& Ansi);
// ANSI bytes as UTF-16; false for bytes that are no valid text of the code page (Wide
// untouched then).
bool AnsiToWide(const char* Text, size_t Length, std::wstring& Wide);
bool AnsiToWide(const std::string& Text, std::wstring& Wide);
// For texts that are shown, never passed on: the exact UTF-16 form, or each invalid byte
// as U+FFFD.
std::wstring AnsiToWideShown(const std::string& Text);
#endif
