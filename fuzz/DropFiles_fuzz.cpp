// The selection reader: arbitrary bytes are read as a DROPFILES block. What it accepts must
// read back the same when written as the shell writes a block, and every shorter cut of the
// input must be refused or keep the leading names of the whole. The seeds (corpus/dropfiles)
// are the blocks of the reader's test table (DropFiles_seeds).
#include <cstdint>
#include <cstdlib>

#include "DropFiles.h"
#include "DropFilesCases.h"

namespace {

bool SameNames(const TDropNames& a, const TDropNames& b) {
  return a.Wide == b.Wide && a.Utf16 == b.Utf16 && a.Ansi == b.Ansi;
}

bool LeadingNames(const TDropNames& Part, const TDropNames& Whole) {
  if (Part.Wide != Whole.Wide || Part.Count() > Whole.Count()) return false;
  for (size_t i = 0; i < Part.Utf16.size(); ++i)
    if (Part.Utf16[i] != Whole.Utf16[i]) return false;
  for (size_t i = 0; i < Part.Ansi.size(); ++i)
    if (Part.Ansi[i] != Whole.Ansi[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDropNames Names;
  const bool Accepted = ReadDropFiles(data, size, Names);
  if (Accepted) {
    for (const std::u16string& Name : Names.Utf16) {
      if (Name.empty() || Name.find(u'\0') != std::u16string::npos) std::abort();
      IsPassableName(Name);
    }
    for (const std::string& Name : Names.Ansi) {
      if (Name.empty() || Name.find('\0') != std::string::npos) std::abort();
      IsPassableName(Name);
    }
    const std::vector<unsigned char> Again =
        Names.Wide ? DropFilesCases::WideBlock(Names.Utf16) : DropFilesCases::AnsiBlock(Names.Ansi);
    TDropNames Read;
    if (!ReadDropFiles(Again.data(), Again.size(), Read) || !SameNames(Read, Names)) std::abort();
  }
  // A cut a few bytes short: the reader must stay inside the shorter block too.
  for (size_t Less = 1; Less <= 3 && Less <= size; ++Less) {
    TDropNames Part;
    if (ReadDropFiles(data, size - Less, Part) && Accepted && !LeadingNames(Part, Names)) std::abort();
  }
  return 0;
}
