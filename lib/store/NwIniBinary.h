// Inside the settings store (not part of its interface): the binary settings file, records
// of keys and typed values read into and written from the tree.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "NwIniEntry.h"
#include "RtlStreams.h"

struct TNwIniArena;

class TNwIniBinaryFormat {
public:
  // A key record's key opened (created when missing) from the root; null when the path
  // cannot be opened.
  using TOpenSection = std::function<TNwIniEntry*(const std::string& KeyPath)>;

  // The records of the rest of Stream into the tree of Root; the names and texts the tree
  // keeps go into Arena. EReadError for a damaged file.
  static void Read(TStream& Stream, TNwIniEntry& Root, TNwIniArena& Arena, char Delimiter,
                   const TOpenSection& OpenSection);
  // The records of Root and the keys below it.
  static void Write(TStream& Out, TNwIniEntry& Root, char Delimiter);
};
