#include "DropFiles.h"

#include <shlobj.h>

#include <cstring>

namespace {

// The exact ANSI form of Wide; false when a character has no exact form (no best fit).
bool ExactAnsi(const std::wstring& Wide, std::string& Ansi) {
  if (Wide.empty()) {
    Ansi.clear();
    return true;
  }
  BOOL UsedDefault = FALSE;
  const int Length = static_cast<int>(Wide.size());
  const int Size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), Length, nullptr, 0, nullptr,
                                       &UsedDefault);
  if (Size <= 0 || UsedDefault) return false;
  std::string Result(static_cast<size_t>(Size), '\0');
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), Length, &Result[0], Size, nullptr,
                          &UsedDefault) != Size ||
      UsedDefault)
    return false;
  // Best fit is off, yet a round trip is the only proof that nothing was replaced.
  const int Back = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, Result.data(), Size, nullptr, 0);
  std::wstring Check(static_cast<size_t>(Back > 0 ? Back : 0), L'\0');
  if (Back <= 0 || MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, Result.data(), Size, &Check[0], Back) != Back ||
      Check != Wide)
    return false;
  Ansi.swap(Result);
  return true;
}

std::wstring AnsiToWide(const char* Text, size_t Length) {
  if (Length == 0) return std::wstring();
  const int Size = MultiByteToWideChar(CP_ACP, 0, Text, static_cast<int>(Length), nullptr, 0);
  std::wstring Result(static_cast<size_t>(Size > 0 ? Size : 0), L'\0');
  if (Size > 0) MultiByteToWideChar(CP_ACP, 0, Text, static_cast<int>(Length), &Result[0], Size);
  return Result;
}

// Walks a double-zero-terminated list of Char names between Begin and End.
template <typename Char, typename Add>
bool WalkNames(const unsigned char* Begin, const unsigned char* End, Add AddName) {
  const size_t Count = static_cast<size_t>(End - Begin) / sizeof(Char);
  const unsigned char* p = Begin;
  size_t i = 0;
  while (i < Count) {
    size_t Length = 0;
    Char c;
    std::memcpy(&c, p + (i + Length) * sizeof(Char), sizeof c);
    if (c == 0) return true;  // the empty name ends the list
    while (i + Length < Count) {
      std::memcpy(&c, p + (i + Length) * sizeof(Char), sizeof c);
      if (c == 0) break;
      ++Length;
    }
    if (i + Length >= Count) return false;  // the block ends inside a name
    AddName(p + i * sizeof(Char), Length);
    i += Length + 1;
  }
  // Every name was terminated; only the final empty one is missing at the block's end.
  return true;
}

}  // namespace

bool ReadDropFiles(const void* Block, size_t Size, std::vector<std::wstring>& Names) {
  if (!Block || Size < sizeof(DROPFILES)) return false;
  DROPFILES Header;
  std::memcpy(&Header, Block, sizeof Header);
  if (Header.pFiles < sizeof(DROPFILES) || Header.pFiles > Size) return false;
  const unsigned char* Begin = static_cast<const unsigned char*>(Block) + Header.pFiles;
  const unsigned char* End = static_cast<const unsigned char*>(Block) + Size;
  std::vector<std::wstring> Result;
  bool Whole;
  if (Header.fWide) {
    Whole = WalkNames<wchar_t>(Begin, End, [&](const unsigned char* Name, size_t Length) {
      std::wstring Text(Length, L'\0');
      std::memcpy(&Text[0], Name, Length * sizeof(wchar_t));
      Result.push_back(std::move(Text));
    });
  } else {
    Whole = WalkNames<char>(Begin, End, [&](const unsigned char* Name, size_t Length) {
      Result.push_back(AnsiToWide(reinterpret_cast<const char*>(Name), Length));
    });
  }
  if (!Whole) return false;
  Names.swap(Result);
  return true;
}

bool SelectionNameToAnsi(const std::wstring& Name, std::string& Ansi) {
  if (ExactAnsi(Name, Ansi)) return true;
  DWORD Size = GetShortPathNameW(Name.c_str(), nullptr, 0);
  for (int Attempt = 0; Size > 0 && Attempt < 3; ++Attempt) {
    std::wstring Short(Size, L'\0');
    const DWORD Length = GetShortPathNameW(Name.c_str(), &Short[0], Size);
    if (Length == 0) return false;
    if (Length < Size) {
      Short.resize(Length);
      return ExactAnsi(Short, Ansi);
    }
    Size = Length;  // the name changed between the calls: try with the new size
  }
  return false;
}
