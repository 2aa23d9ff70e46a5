#include <windows.h>

#include <algorithm>

#include "RtlCodePage.h"

static_assert(WC_NO_BEST_FIT_CHARS == 0x400 && WC_ERR_INVALID_CHARS == 0x80 && MB_ERR_INVALID_CHARS == 0x8,
              "the converter's flag values");

namespace {

template <typename Char>
bool AllAscii(const Char* Text, size_t Length) {
  return std::all_of(Text, Text + Length, [](Char c) { return static_cast<uint32_t>(c) < 0x80; });
}

// Reused by the conversions of one thread: a selection of thousands of names converts
// without an allocation per name.
thread_local std::wstring RoundTrip;

bool ConvertToAnsi(const wchar_t* Text, int Length, std::string& Ansi) {
  const UINT CodePage = GetACP();
  const TWideToAnsiFlags Rule = WideToAnsiFlagsFor(CodePage);
  BOOL UsedDefault = FALSE;
  BOOL* Report = Rule.ReportUsedDefault ? &UsedDefault : nullptr;
  const int Size = WideCharToMultiByte(CP_ACP, Rule.Flags, Text, Length, nullptr, 0, nullptr, Report);
  if (Size <= 0 || UsedDefault) return false;
  std::string Bytes(static_cast<size_t>(Size), '\0');
  if (WideCharToMultiByte(CP_ACP, Rule.Flags, Text, Length, &Bytes[0], Size, nullptr, Report) != Size || UsedDefault)
    return false;
  // Best fit is off, yet only a round trip proves that nothing was replaced.
  RoundTrip.resize(static_cast<size_t>(Length) + 1);
  const int Back = MultiByteToWideChar(CP_ACP, AnsiToWideFlagsFor(CodePage), Bytes.data(), Size, &RoundTrip[0],
                                       static_cast<int>(RoundTrip.size()));
  if (Back != Length || RoundTrip.compare(0, static_cast<size_t>(Length), Text, static_cast<size_t>(Length)) != 0)
    return false;
  Ansi.swap(Bytes);
  return true;
}

}  // namespace

bool WideToAnsi(const wchar_t* Text, size_t Length, std::string& Ansi) {
  if (Length == 0) {
    Ansi.clear();
    return true;
  }
  // Every ANSI code page keeps ASCII as it is.
  if (AllAscii(Text, Length)) {
    Ansi.assign(Text, Text + Length);
    return true;
  }
  if (Length > 0x7FFFFFFF) return false;
  return ConvertToAnsi(Text, static_cast<int>(Length), Ansi);
}

bool WideToAnsi(const std::wstring& Text, std::string& Ansi) { return WideToAnsi(Text.data(), Text.size(), Ansi); }

bool AnsiToWide(const char* Text, size_t Length, std::wstring& Wide) {
  if (Length == 0) {
    Wide.clear();
    return true;
  }
  if (AllAscii(Text, Length)) {
    Wide.assign(Text, Text + Length);
    return true;
  }
  if (Length > 0x7FFFFFFF) return false;
  const DWORD Flags = AnsiToWideFlagsFor(GetACP());
  const int Size = MultiByteToWideChar(CP_ACP, Flags, Text, static_cast<int>(Length), nullptr, 0);
  if (Size <= 0) return false;
  std::wstring Result(static_cast<size_t>(Size), L'\0');
  if (MultiByteToWideChar(CP_ACP, Flags, Text, static_cast<int>(Length), &Result[0], Size) != Size) return false;
  Wide.swap(Result);
  return true;
}

bool AnsiToWide(const std::string& Text, std::wstring& Wide) { return AnsiToWide(Text.data(), Text.size(), Wide); }

std::wstring AnsiToWideShown(const std::string& Text) {
  std::wstring Wide;
  if (AnsiToWide(Text, Wide)) return Wide;
  const int Size = MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  if (Size <= 0) return std::wstring();
  Wide.assign(static_cast<size_t>(Size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), &Wide[0], Size);
  return Wide;
}
