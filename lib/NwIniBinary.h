// Inside the settings store (not part of its interface): the binary settings file, records
// of keys and typed values read into and written from the tree.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "NwIniEntry.h"
#include "RtlStreams.h"

class TNwIniBinaryFormat {
public:
  // A key record's key opened (created when missing) from the root; null when the path
  // cannot be opened.
  using TOpenSection = std::function<TNwIniEntry*(const std::string& KeyPath)>;

  // The records of the Size bytes at Data into the tree of Root; names and texts stay in
  // Data, which the store keeps. EReadError for a damaged file.
  static void Read(const char* Data, size_t Size, TNwIniEntry& Root, char Delimiter, const TOpenSection& OpenSection);
  // The records of Root and the keys below it.
  static void Write(TStream& Out, TNwIniEntry& Root, char Delimiter);
};
