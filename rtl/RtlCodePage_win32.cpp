#include <windows.h>

#include <algorithm>

#include "RtlCodePage.h"

static_assert(WC_NO_BEST_FIT_CHARS == 0x400 && WC_ERR_INVALID_CHARS == 0x80 && MB_ERR_INVALID_CHARS == 0x8,
              "the converter's flag values");

namespace {

constexpr size_t MaxLength = 0x7FFFFFFF;

template <typename Char>
bool AllAscii(const Char* Text, size_t Length) {
  return std::all_of(Text, Text + Length, [](Char c) { return static_cast<uint32_t>(c) < 0x80; });
}

// True when Bytes read back as exactly Count characters of Text. A name's way back fits the
// stack; a thread_local buffer would register a destructor, and a thread that ends after
// the DLL was unloaded would then hang in its exit.
bool ReadsBackAs(UINT CodePage, const std::string& Bytes, const wchar_t* Text, int Count) {
  wchar_t Small[520];
  std::wstring Large;
  wchar_t* Back = Small;
  int Room = static_cast<int>(sizeof Small / sizeof Small[0]);
  if (Count >= Room) {
    Large.resize(static_cast<size_t>(Count) + 1);
    Back = &Large[0];
    Room = Count + 1;
  }
  const int Got = MultiByteToWideChar(CodePage, AnsiToWideFlagsFor(CodePage), Bytes.data(),
                                      static_cast<int>(Bytes.size()), Back, Room);
  return Got == Count && std::equal(Back, Back + Count, Text);
}

// The system's own replacements: flags 0 and no default-character arguments suit every
// code page.
std::string ShownBytes(UINT CodePage, const std::wstring& Text) {
  if (Text.empty() || Text.size() > MaxLength) return std::string();
  const int Count = static_cast<int>(Text.size());
  const int Size = WideCharToMultiByte(CodePage, 0, Text.data(), Count, nullptr, 0, nullptr, nullptr);
  if (Size <= 0) return std::string();
  std::string Bytes(static_cast<size_t>(Size), '\0');
  const int Written = WideCharToMultiByte(CodePage, 0, Text.data(), Count, &Bytes[0], Size, nullptr, nullptr);
  Bytes.resize(static_cast<size_t>(Written > 0 ? Written : 0));
  return Bytes;
}

}  // namespace

bool WideToCodePage(uint32_t CodePage, const wchar_t* Text, size_t Length, std::string& Bytes) {
  if (Length == 0) {
    Bytes.clear();
    return true;
  }
  if (Length > MaxLength) return false;
  const int Count = static_cast<int>(Length);
  const TWideToAnsiFlags Rule = WideToAnsiFlagsFor(CodePage);
  BOOL UsedDefault = FALSE;
  BOOL* Report = Rule.ReportUsedDefault ? &UsedDefault : nullptr;
  const int Size = WideCharToMultiByte(CodePage, Rule.Flags, Text, Count, nullptr, 0, nullptr, Report);
  if (Size <= 0 || UsedDefault) return false;
  std::string Result(static_cast<size_t>(Size), '\0');
  if (WideCharToMultiByte(CodePage, Rule.Flags, Text, Count, &Result[0], Size, nullptr, Report) != Size ||
      UsedDefault)
    return false;
  // Best fit is off, yet only a round trip proves that nothing was replaced; where the code
  // page gives no report it is the only proof.
  if (!ReadsBackAs(CodePage, Result, Text, Count)) return false;
  Bytes.swap(Result);
  return true;
}

bool CodePageToWide(uint32_t CodePage, const char* Text, size_t Length, std::wstring& Wide) {
  if (Length == 0) {
    Wide.clear();
    return true;
  }
  if (Length > MaxLength) return false;
  const int Count = static_cast<int>(Length);
  const DWORD Flags = AnsiToWideFlagsFor(CodePage);
  const int Size = MultiByteToWideChar(CodePage, Flags, Text, Count, nullptr, 0);
  if (Size <= 0) return false;
  std::wstring Result(static_cast<size_t>(Size), L'\0');
  if (MultiByteToWideChar(CodePage, Flags, Text, Count, &Result[0], Size) != Size) return false;
  // A converter that cannot be told to refuse invalid bytes replaces them: only the way
  // back shows it.
  if (Flags == 0) {
    std::string Back;
    if (!WideToCodePage(CodePage, Result.data(), Result.size(), Back) || Back.compare(0, Back.size(), Text, Length) != 0)
      return false;
  }
  Wide.swap(Result);
  return true;
}

// Every ANSI code page keeps ASCII as it is, so such texts need no system call.
bool WideToAnsi(const wchar_t* Text, size_t Length, std::string& Ansi) {
  if (AllAscii(Text, Length)) {
    Ansi.assign(Text, Text + Length);
    return true;
  }
  return WideToCodePage(GetACP(), Text, Length, Ansi);
}

bool WideToAnsi(const std::wstring& Text, std::string& Ansi) { return WideToAnsi(Text.data(), Text.size(), Ansi); }

bool AnsiToWide(const char* Text, size_t Length, std::wstring& Wide) {
  if (AllAscii(Text, Length)) {
    Wide.assign(Text, Text + Length);
    return true;
  }
  return CodePageToWide(GetACP(), Text, Length, Wide);
}

bool AnsiToWide(const std::string& Text, std::wstring& Wide) { return AnsiToWide(Text.data(), Text.size(), Wide); }

std::wstring AnsiToWideShown(const std::string& Text) {
  std::wstring Wide;
  if (AnsiToWide(Text, Wide) || Text.size() > MaxLength) return Wide;
  const int Count = static_cast<int>(Text.size());
  const int Size = MultiByteToWideChar(CP_ACP, 0, Text.data(), Count, nullptr, 0);
  if (Size <= 0) return Wide;
  Wide.assign(static_cast<size_t>(Size), L'\0');
  const int Written = MultiByteToWideChar(CP_ACP, 0, Text.data(), Count, &Wide[0], Size);
  Wide.resize(static_cast<size_t>(Written > 0 ? Written : 0));
  return Wide;
}

std::string WideToAnsiShown(const std::wstring& Text) {
  std::string Ansi;
  if (WideToAnsi(Text, Ansi)) return Ansi;
  return ShownBytes(CP_ACP, Text);
}

std::string WideToUtf8Shown(const std::wstring& Text) { return ShownBytes(CP_UTF8, Text); }
