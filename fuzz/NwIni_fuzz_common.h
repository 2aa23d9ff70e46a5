// Shared by the fuzz targets: options from the first byte, load and save through the
// same code path as Load and Save, and the settle check.
//   byte 0, bit 1: TrimSpaces; bit 2: Comment "#" and DivChar ':'; the rest: the file.
// Files written by the store must settle: read and written again, they come back the
// same after a bounded number of rounds. (One round is not enough: a blank-named key is
// written with its parent's path and merges into the parent on the next read, one level
// per round; free lines of a text file take the number of the line they land on; a key
// that merges into a value's entry whose name matches trimmed is written with that entry's
// longer spelling.) The bound on the rounds catches a file that never settles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NwIni.h"

namespace vxfuzz {

inline void Configure(TNwIniFile& ini, bool binary, uint8_t flags) {
  ini.SetBinaryMode(binary);
  ini.SetTrimSpaces(flags & 2);
  if (flags & 4) {
    ini.SetComment("#");
    ini.SetDivChar(':');
  }
}

// The bytes written, or false when the store refused the tree (text format only).
inline bool SaveOf(TNwIniFile& ini, std::string& out) {
  TMemoryStream s;
  try {
    ini.SaveToStream(s);
  } catch (const ENwIniError&) {
    if (ini.BinaryMode()) std::abort();  // the binary format holds every tree
    return false;
  }
  out = s.Data();
  return true;
}

inline bool LoadOf(TNwIniFile& ini, const std::string& bytes) {
  TMemoryStream in(bytes);
  try {
    ini.LoadFromStream(in);
    return true;
  } catch (const EStreamError&) {
    return false;  // damaged input: a read error is the expected answer
  }
}

// Reads input, writes it, and checks that the store's own output reads without error,
// is written again without refusal and settles.
inline int RoundTrip(const uint8_t* data, size_t size, bool binary) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  TNwIniFile first;
  Configure(first, binary, flags);
  LoadOf(first, input);
  std::string written;
  // A text the writer refuses (a header key whose name holds the divider, say) is an
  // answer too; what the writer did write must go round without refusal.
  if (!SaveOf(first, written)) return 0;
  // Every merge of a blank-named key takes one round; there are fewer than there are
  // key lines or records.
  size_t bound = 3;
  for (char c : written) bound += c == (binary ? '\x01' : '[');
  std::string previous = written;
  for (size_t round = 0;; ++round) {
    if (round > bound) std::abort();  // never settles
    TNwIniFile next;
    Configure(next, binary, flags);
    if (!LoadOf(next, previous)) std::abort();  // our own output must always read
    std::string again;
    if (!SaveOf(next, again)) std::abort();     // and be written again
    if (again == previous) break;               // settled
    previous.swap(again);
  }
  return 0;
}

}  // namespace vxfuzz
