#include "DropFiles.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>

namespace {

// Buffers reused across the names of one selection, so that a name costs one allocation.
struct TConversionScratch {
  std::string Bytes;
  std::wstring Back;
};

// The exact ANSI form of Wide; false when a character has no exact form (no best fit).
bool ExactAnsi(const std::wstring& Wide, std::string& Ansi, TConversionScratch& Scratch) {
  // Every ANSI code page keeps ASCII as it is: most names need no conversion call at all.
  if (std::all_of(Wide.begin(), Wide.end(), [](wchar_t c) { return c < 0x80; })) {
    Ansi.assign(Wide.begin(), Wide.end());
    return true;
  }
  BOOL UsedDefault = FALSE;
  const int Length = static_cast<int>(Wide.size());
  // One call into room enough for any code page (at most 4 bytes for a UTF-16 unit).
  Scratch.Bytes.resize(Wide.size() * 4);
  const int Size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), Length, &Scratch.Bytes[0],
                                       static_cast<int>(Scratch.Bytes.size()), nullptr, &UsedDefault);
  if (Size <= 0 || UsedDefault) return false;
  // Best fit is off, yet a round trip is the only proof that nothing was replaced; the
  // exact form reads back to no more units than the name has.
  Scratch.Back.resize(Wide.size() + 1);
  const int Back = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, Scratch.Bytes.data(), Size, &Scratch.Back[0],
                                       static_cast<int>(Scratch.Back.size()));
  if (Back != Length || Scratch.Back.compare(0, Wide.size(), Wide) != 0) return false;
  Ansi.assign(Scratch.Bytes.data(), static_cast<size_t>(Size));
  return true;
}

bool NameToAnsi(const std::wstring& Name, std::string& Ansi, TConversionScratch& Scratch) {
  if (ExactAnsi(Name, Ansi, Scratch)) return true;
  DWORD Size = GetShortPathNameW(Name.c_str(), nullptr, 0);
  for (int Attempt = 0; Size > 0 && Attempt < 3; ++Attempt) {
    std::wstring Short(Size, L'\0');
    const DWORD Length = GetShortPathNameW(Name.c_str(), &Short[0], Size);
    if (Length == 0) return false;
    if (Length < Size) {
      Short.resize(Length);
      return ExactAnsi(Short, Ansi, Scratch);
    }
    Size = Length;  // the name changed between the calls: try with the new size
  }
  return false;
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

namespace {

// The list of names inside the block; false when it starts outside it.
bool NameList(const void* Block, size_t Size, const unsigned char*& Begin, const unsigned char*& End, bool& Wide) {
  if (!Block || Size < sizeof(DROPFILES)) return false;
  DROPFILES Header;
  std::memcpy(&Header, Block, sizeof Header);
  if (Header.pFiles < sizeof(DROPFILES) || Header.pFiles > Size) return false;
  Begin = static_cast<const unsigned char*>(Block) + Header.pFiles;
  End = static_cast<const unsigned char*>(Block) + Size;
  Wide = Header.fWide != FALSE;
  return true;
}

std::wstring WideName(const unsigned char* Name, size_t Length) {
  std::wstring Text(Length, L'\0');
  std::memcpy(&Text[0], Name, Length * sizeof(wchar_t));
  return Text;
}

}  // namespace

bool ReadDropFiles(const void* Block, size_t Size, std::vector<std::wstring>& Names) {
  const unsigned char *Begin = nullptr, *End = nullptr;
  bool Wide = false;
  if (!NameList(Block, Size, Begin, End, Wide)) return false;
  std::vector<std::wstring> Result;
  bool Whole;
  if (Wide) {
    Whole = WalkNames<wchar_t>(Begin, End, [&](const unsigned char* Name, size_t Length) {
      Result.push_back(WideName(Name, Length));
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

bool ReadSelection(const void* Block, size_t Size, std::vector<std::string>& Files, std::vector<std::wstring>& LeftOut) {
  const unsigned char *Begin = nullptr, *End = nullptr;
  bool Wide = false;
  if (!NameList(Block, Size, Begin, End, Wide)) return false;
  std::vector<std::string> Ansi;
  std::vector<std::wstring> Missing;
  bool Whole;
  if (Wide) {
    TConversionScratch Scratch;
    std::wstring Text;
    Whole = WalkNames<wchar_t>(Begin, End, [&](const unsigned char* Name, size_t Length) {
      Text.resize(Length);
      if (Length) std::memcpy(&Text[0], Name, Length * sizeof(wchar_t));
      std::string Form;
      if (NameToAnsi(Text, Form, Scratch))
        Ansi.push_back(std::move(Form));
      else
        Missing.push_back(Text);
    });
  } else {
    // The names are in the code page already: kept as the shell gave them.
    Whole = WalkNames<char>(Begin, End, [&](const unsigned char* Name, size_t Length) {
      Ansi.emplace_back(reinterpret_cast<const char*>(Name), Length);
    });
  }
  if (!Whole) return false;
  Files.swap(Ansi);
  LeftOut.swap(Missing);
  return true;
}

bool SelectionNameToAnsi(const std::wstring& Name, std::string& Ansi) {
  TConversionScratch Scratch;
  return NameToAnsi(Name, Ansi, Scratch);
}
