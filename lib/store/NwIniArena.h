// Inside the settings store: the memory of one tree, its entries and the bytes of its
// names and texts.
#pragma once

#include <cstddef>
#include <vector>

#include "NwIniPages.h"

// The pages of a tree's entries (its root among them) and blocks of the library's memory
// routines for the names and texts the readers keep. A tree lives and ends with its arena.
struct TNwIniArena {
  TNwIniArena() = default;
  TNwIniArena(const TNwIniArena&) = delete;
  TNwIniArena& operator=(const TNwIniArena&) = delete;
  ~TNwIniArena();
  TNwIniEntry& Root() const { return Pages.Root(); }
  // A copy of the Size bytes at Data; "" for none.
  const char* Copy(const char* Data, size_t Size);
  // A copy of a name as an entry keeps it, its length in the four bytes before it.
  const char* CopyName(const char* Data, size_t Size);
  // Size bytes to fill, for the arena's life.
  char* Room(size_t Size);

private:
  static constexpr size_t kBlock = 64 * 1024;
  std::vector<void*> Blocks_;
  char* Free_ = nullptr;
  size_t Left_ = 0;

public:
  // Last, so that the entries end before the bytes they borrow.
  TNwIniPages Pages;
};
