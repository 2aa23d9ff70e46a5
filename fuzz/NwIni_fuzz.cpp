// Feeds arbitrary bytes to the text and the binary settings reader (the same code path
// as Load), writes the tree back and reads that again.
//   byte 0, bit 0: binary format; bit 1: TrimSpaces; bit 2: Comment "#" and DivChar ':'
//   the rest: the file.
// Binary files written by the store must settle: after two rounds of reading and
// writing, a third gives the same bytes. (One round is not enough: a blank-named key
// is written with the root's empty path and merges into the root on the next read.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NwIni.h"

namespace {

void Configure(TNwIniFile& ini, uint8_t flags) {
  ini.SetBinaryMode(flags & 1);
  ini.SetTrimSpaces(flags & 2);
  if (flags & 4) {
    ini.SetComment("#");
    ini.SetDivChar(':');
  }
}

std::string SaveOf(TNwIniFile& ini) {
  TMemoryStream out;
  ini.SaveToStream(out);
  return out.Data();
}

bool LoadOf(TNwIniFile& ini, const std::string& bytes) {
  TMemoryStream in(bytes);
  try {
    ini.LoadFromStream(in);
    return true;
  } catch (const EStreamError&) {
    return false;  // damaged input: a read error is the expected answer
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  TNwIniFile first;
  Configure(first, flags);
  LoadOf(first, input);
  const std::string written = SaveOf(first);

  TNwIniFile second;
  Configure(second, flags);
  if (!LoadOf(second, written)) std::abort();  // our own output must always read
  const std::string rewritten = SaveOf(second);

  if (flags & 1) {
    TNwIniFile third;
    Configure(third, flags);
    if (!LoadOf(third, rewritten)) std::abort();
    const std::string settled = SaveOf(third);
    TNwIniFile fourth;
    Configure(fourth, flags);
    if (!LoadOf(fourth, settled)) std::abort();
    if (SaveOf(fourth) != settled) std::abort();
  }
  return 0;
}
