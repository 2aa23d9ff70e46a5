#include "DropFiles.h"

#include <cstdint>
#include <type_traits>

namespace {

uint32_t Uint32At(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// One character of a list: a byte, or a UTF-16 unit stored little-endian at any alignment.
struct TAnsiList {
  using TChar = char;
  static constexpr size_t Width = 1;
  static char At(const unsigned char* p) { return static_cast<char>(*p); }
  static std::string Copy(const unsigned char* p, size_t Length) {
    return std::string(reinterpret_cast<const char*>(p), Length);
  }
};
struct TWideList {
  using TChar = char16_t;
  static constexpr size_t Width = 2;
  static char16_t At(const unsigned char* p) { return static_cast<char16_t>(p[0] | p[1] << 8); }
  static std::u16string Copy(const unsigned char* p, size_t Length) {
    std::u16string Name(Length, u'\0');
    for (size_t k = 0; k < Length; ++k) Name[k] = At(p + k * Width);
    return Name;
  }
};

// The double-zero-terminated list between Begin and End into Names; false when the block
// ends inside a name. A trailing odd byte of a wide list is no character.
template <typename List>
bool WalkNames(const unsigned char* Begin, const unsigned char* End,
               std::vector<std::basic_string<typename List::TChar>>& Names) {
  const size_t Count = static_cast<size_t>(End - Begin) / List::Width;
  size_t i = 0;
  while (i < Count) {
    const unsigned char* Name = Begin + i * List::Width;
    size_t Length = 0;
    while (i + Length < Count && List::At(Name + Length * List::Width) != 0) ++Length;
    if (i + Length == Count) return false;  // the block ends inside the name
    if (Length == 0) return true;           // the empty name ends the list
    Names.push_back(List::Copy(Name, Length));
    i += Length + 1;
  }
  // Every name was terminated; only the final empty one is missing at the block's end.
  return true;
}

template <typename Char>
bool Passable(const std::basic_string<Char>& Name) {
  for (Char c : Name) {
    const auto Unit = static_cast<typename std::make_unsigned<Char>::type>(c);
    if (Unit < 0x20 || Unit == '"') return false;
  }
  return true;
}

}  // namespace

bool ReadDropFiles(const void* Block, size_t Size, TDropNames& Names) {
  if (!Block || Size < DropFilesHeaderSize) return false;
  const unsigned char* Bytes = static_cast<const unsigned char*>(Block);
  const uint32_t ListOffset = Uint32At(Bytes + DropFilesListOffsetAt);
  if (ListOffset < DropFilesHeaderSize || ListOffset > Size) return false;
  TDropNames Result;
  Result.Wide = Uint32At(Bytes + DropFilesWideAt) != 0;
  const unsigned char *Begin = Bytes + ListOffset, *End = Bytes + Size;
  const bool Whole = Result.Wide ? WalkNames<TWideList>(Begin, End, Result.Utf16)
                                 : WalkNames<TAnsiList>(Begin, End, Result.Ansi);
  if (!Whole) return false;
  Names = std::move(Result);
  return true;
}

bool IsPassableName(const std::string& Name) { return Passable(Name); }
bool IsPassableName(const std::u16string& Name) { return Passable(Name); }
