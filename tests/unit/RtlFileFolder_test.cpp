#include <gtest/gtest.h>

#include <string>

#include "RtlFiles.h"

namespace {

// Lead bytes as code page 932 has them; its trail bytes include 0x5C, the "\".
bool ShiftJisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool NoLeadBytes(unsigned char) { return false; }

// The platform's separator stands where the cases write "|".
std::string Path(const char* Pattern) {
  const char Separator = IsPathSeparator('\\') ? '\\' : '/';
  std::string Text(Pattern);
  for (char& c : Text)
    if (c == '|') c = Separator;
  return Text;
}

TEST(RtlFileFolder, ASeparatorThatIsTheSecondByteOfACharacterEndsNoFolder) {
  const struct {
    const char* Name;
    bool (*IsLeadByte)(unsigned char);
    const char* FileName;
    const char* Folder;
  } Cases[] = {
      {"plain", ShiftJisLeadByte, "dir|a.ini", "dir|"},
      {"no folder", ShiftJisLeadByte, "a.ini", ""},
      {"trail byte in the file name", ShiftJisLeadByte, "dir|\x95|.ini", "dir|"},
      {"trail byte in a folder name", ShiftJisLeadByte, "d\x95|r|a.ini", "d\x95|r|"},
      {"only a two-byte character", ShiftJisLeadByte, "\x95|", ""},
      {"lead byte last", ShiftJisLeadByte, "dir|\x95", "dir|"},
      {"single-byte code page", NoLeadBytes, "dir|\x95|.ini", "dir|\x95|"},
  };
  for (const auto& c : Cases)
    EXPECT_EQ(ExtractFileFolder(Path(c.FileName), c.IsLeadByte), Path(c.Folder)) << c.Name;
}

}  // namespace
