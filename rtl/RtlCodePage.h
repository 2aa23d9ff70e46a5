// The one pair of exact conversions between the system's ANSI code page and UTF-16. The
// loss rule: a text converts whole and exactly, or not at all (no "?" and no best fit),
// and the caller decides what an inexact text means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The flags the system's converter accepts for a code page while reporting loss. UTF-8 and
// GB18030 take only the invalid-characters flag; Symbol, the ISO-2022 family, HZ, ISCII and
// UTF-7 take no flag at all; none of these takes the default-character arguments (with them
// the call fails, and every non-ASCII text would count as lost). Every other code page takes
// "no best fit" with the used-default report. Exactness itself comes from the round trip.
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

// The same two in a code page given by its number (CP_UTF8, 932, ...), under the same rule.
bool WideToCodePage(uint32_t CodePage, const wchar_t* Text, size_t Length, std::string& Bytes);
bool CodePageToWide(uint32_t CodePage, const char* Text, size_t Length, std::wstring& Wide);

// For texts that are shown, never passed on: the exact form, else the system's own
// replacements (U+FFFD for an invalid byte; best fit or "?" for a character the code page
// lacks).
std::wstring AnsiToWideShown(const std::string& Text);
std::string WideToAnsiShown(const std::wstring& Text);
// UTF-8 for a console or a log, a lone surrogate as U+FFFD: not an ANSI text.
std::string WideToUtf8Shown(const std::wstring& Text);
#endif
