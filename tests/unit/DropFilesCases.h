// The DROPFILES blocks the selection reader is tried on, whole and broken: the native test
// reads them, the Windows test also compares the reading with the system's DragQueryFile,
// and the fuzz target starts from them (fuzz/corpus/dropfiles, one file per case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DropFilesCases {

constexpr size_t HeaderSize = 20;

inline void PutUint32(std::vector<unsigned char>& Block, size_t At, uint32_t Value) {
  for (int i = 0; i < 4; ++i) Block[At + i] = static_cast<unsigned char>(Value >> (8 * i));
}

// The header: the list's offset, a drop point and fNC the reader must ignore, fWide.
inline std::vector<unsigned char> Header(uint32_t ListOffset, uint32_t Wide) {
  std::vector<unsigned char> Block(HeaderSize, 0);
  PutUint32(Block, 0, ListOffset);
  PutUint32(Block, 4, 0x1234);  // pt.x
  PutUint32(Block, 8, 0xFFFFFFFF);  // pt.y
  PutUint32(Block, 12, 1);      // fNC
  PutUint32(Block, 16, Wide);
  return Block;
}

// A block as the shell builds it: header, each name and its terminator, the empty name.
inline std::vector<unsigned char> WideBlock(const std::vector<std::u16string>& Names, uint32_t Wide = 1) {
  std::vector<unsigned char> Block = Header(HeaderSize, Wide);
  for (const std::u16string& Name : Names)
    for (size_t i = 0; i <= Name.size(); ++i) {
      const char16_t c = i < Name.size() ? Name[i] : 0;
      Block.push_back(static_cast<unsigned char>(c & 0xFF));
      Block.push_back(static_cast<unsigned char>(c >> 8));
    }
  Block.insert(Block.end(), 2, 0);
  return Block;
}

inline std::vector<unsigned char> AnsiBlock(const std::vector<std::string>& Names) {
  std::vector<unsigned char> Block = Header(HeaderSize, 0);
  for (const std::string& Name : Names) {
    Block.insert(Block.end(), Name.begin(), Name.end());
    Block.push_back(0);
  }
  Block.push_back(0);
  return Block;
}

inline std::vector<unsigned char> WithListOffset(std::vector<unsigned char> Block, uint32_t Offset) {
  PutUint32(Block, 0, Offset);
  return Block;
}

inline std::vector<unsigned char> Cut(std::vector<unsigned char> Block, size_t Bytes) {
  Block.resize(Block.size() - Bytes);
  return Block;
}

// Bytes inserted between the header and the list, which then starts at 20 + Gap.
inline std::vector<unsigned char> WithGap(std::vector<unsigned char> Block, size_t Gap) {
  Block.insert(Block.begin() + HeaderSize, Gap, 0xAB);
  return WithListOffset(std::move(Block), static_cast<uint32_t>(HeaderSize + Gap));
}

struct TCase {
  const char* Name;  // also the file name of its seed
  std::vector<unsigned char> Block;
  bool Accepted;
  // What is read when it is accepted; a wide block's names in Utf16, an ANSI block's in Ansi.
  bool Wide;
  std::vector<std::u16string> Utf16;
  std::vector<std::string> Ansi;
  // Whole and laid out as the system's own blocks are: DragQueryFile reads it too.
  bool SystemReads;
};

inline std::vector<TCase> All() {
  const std::u16string Long = u"C:\\" + std::u16string(300, u'd') + u"\\file.txt";
  const std::string LongAnsi = "C:\\" + std::string(300, 'd') + "\\file.txt";
  const std::vector<std::u16string> Two = {u"C:\\a.txt", u"C:\\b.txt"};
  const std::vector<std::u16string> Three = {u"C:\\a.txt", u"C:\\folder", u"C:\\a.txt"};
  const std::vector<std::u16string> Hostile = {u"C:\\a\"b.txt", u"C:\\harmless.txt\r\nC:\\windows\\win.ini",
                                               u"C:\\x\x01y.txt", u"C:\\tab\there.txt"};
  const std::vector<std::string> HostileAnsi = {"C:\\a\"b.txt", "C:\\harmless.txt\r\nC:\\windows\\win.ini",
                                                "C:\\x\x01y.txt", "C:\\tab\there.txt"};
  // Units whose low byte alone would be a quote, a control character or zero.
  const std::vector<std::u16string> LowBytes = {u"C:\\\x0122\x0101\x0100.txt", u"C:\\\xFF02\x2028.txt"};
  return {
      {"wide-one", WideBlock({u"C:\\a.txt"}), true, true, {u"C:\\a.txt"}, {}, true},
      {"wide-a-folder-and-a-repeat", WideBlock(Three), true, true, Three, {}, true},
      {"wide-long-and-spaces", WideBlock({Long, u"D:\\x y\\z.doc"}), true, true, {Long, u"D:\\x y\\z.doc"}, {}, true},
      {"wide-accented", WideBlock({u"C:\\\x00e9t\x00e9.txt"}), true, true, {u"C:\\\x00e9t\x00e9.txt"}, {}, true},
      {"wide-cyrillic", WideBlock({u"C:\\\x0444\x0430\x0439\x043b.txt"}), true, true,
       {u"C:\\\x0444\x0430\x0439\x043b.txt"}, {}, true},
      {"wide-surrogates", WideBlock({u"C:\\\xD83D\xDE00.txt", u"C:\\\xD800x.txt"}), true, true,
       {u"C:\\\xD83D\xDE00.txt", u"C:\\\xD800x.txt"}, {}, true},
      {"wide-low-bytes", WideBlock(LowBytes), true, true, LowBytes, {}, true},
      {"wide-hostile-names-as-they-are", WideBlock(Hostile), true, true, Hostile, {}, true},
      {"wide-any-true-flag", WideBlock(Two, 0x100), true, true, Two, {}, true},
      {"wide-list-after-a-gap", WithGap(WideBlock(Two), 4), true, true, Two, {}, true},
      {"wide-list-at-an-odd-offset", WithGap(WideBlock(Two), 3), true, true, Two, {}, true},
      {"wide-empty-list", WideBlock({}), true, true, {}, {}, true},
      {"ansi-one", AnsiBlock({"C:\\a.txt"}), true, false, {}, {"C:\\a.txt"}, true},
      {"ansi-long-and-spaces", AnsiBlock({LongAnsi, "D:\\x y\\z.doc"}), true, false, {}, {LongAnsi, "D:\\x y\\z.doc"},
       true},
      {"ansi-accented", AnsiBlock({"C:\\\xe9t\xe9.txt"}), true, false, {}, {"C:\\\xe9t\xe9.txt"}, true},
      {"ansi-hostile-names-as-they-are", AnsiBlock(HostileAnsi), true, false, {}, HostileAnsi, true},
      {"ansi-empty-list", AnsiBlock({}), true, false, {}, {}, true},
      // Whole for the reader, though not as the system builds them.
      {"wide-no-final-empty-name", Cut(WideBlock(Two), 2), true, true, Two, {}, false},
      {"wide-odd-byte-after-the-last-name", Cut(WideBlock(Two), 1), true, true, Two, {}, false},
      {"ansi-no-final-empty-name", Cut(AnsiBlock({"C:\\a.txt", "C:\\b.txt"}), 1), true, false, {},
       {"C:\\a.txt", "C:\\b.txt"}, false},
      {"header-without-a-list", Header(HeaderSize, 1), true, true, {}, {}, false},
      // Broken.
      {"shorter-than-its-header", Cut(WideBlock(Two), WideBlock(Two).size() - 10), false, false, {}, {}, false},
      {"list-starts-inside-the-header", WithListOffset(WideBlock(Two), 4), false, false, {}, {}, false},
      {"list-starts-past-the-end", WithListOffset(WideBlock(Two), static_cast<uint32_t>(WideBlock(Two).size() + 1)),
       false, false, {}, {}, false},
      {"list-offset-far-out", WithListOffset(WideBlock(Two), 0xFFFFFFF0), false, false, {}, {}, false},
      {"wide-a-name-runs-to-the-end", Cut(WideBlock(Two), 4), false, false, {}, {}, false},
      {"wide-a-name-ends-in-half-a-unit", Cut(WideBlock(Two), 5), false, false, {}, {}, false},
      {"ansi-a-name-runs-to-the-end", Cut(AnsiBlock({"C:\\a.txt", "C:\\b.txt"}), 2), false, false, {}, {}, false},
  };
}

}  // namespace DropFilesCases
