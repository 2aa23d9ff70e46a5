// Shared by the units of the settings store (not part of its interface): the names, the
// readers' index, text blocks and the walk over the keys of a tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NwIni.h"
#include "NwIniLoadIndex.h"
#include "NwIniNames.h"
#include "RtlStreams.h"

namespace nwini {

// A NUL-terminated copy of Text up to its first NUL; null for the empty text.
TNwStrBlock NewStrBlock(const std::string& Text);
// A copy of Size bytes; null for none.
TNwDataBlock NewDataBlock(const void* Data, int32_t Size);

// A float value's text, as DoubleToText spells it (NwIniFileIo.cpp). A program without
// the settings file units (nofiles/) raises ENwIniError instead: there a float can only
// come from a typed write to the tree in memory.
std::string FloatText(double Value);

// Visits Key and the keys below it in depth-first pre-order (a key before its subkeys,
// siblings in list order), with the key path of each. No recursion: a file can nest keys
// deeper than the stack would take.
template <typename F>
void ForEachKey(TNwIniEntry* Key, const std::string& KeyPath, char Delimiter, F Visit) {
  struct TPending {
    TNwIniEntry* Key;
    std::string Path;
  };
  std::vector<TPending> pending{{Key, KeyPath}};
  while (!pending.empty()) {
    TPending k = std::move(pending.back());
    pending.pop_back();
    Visit(k.Path, k.Key);
    // Pushed last to first, so that the first subkey is visited next.
    for (int32_t i = k.Key->ChildCount() - 1; i >= 0; --i) {
      TNwIniEntry* c = k.Key->Child(i);
      if (c->IsKey()) pending.push_back({c, k.Path.empty() ? c->Name() : k.Path + Delimiter + c->Name()});
    }
  }
}

}  // namespace nwini

