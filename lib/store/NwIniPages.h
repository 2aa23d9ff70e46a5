// The memory of one tree of the settings store: its entries, its root among them, in
// slots of pages of its own.
#pragma once

#include "NwSlotPages.h"

class TNwIniEntry;

// The slots of a tree's entries. Destroying the pages ends the tree in one pass over
// them: every entry's own blocks are released where it lies, without a walk of the tree.
class TNwIniPages {
public:
  // With the root entry in the first page; bad_alloc when it cannot be had.
  TNwIniPages();
  ~TNwIniPages();
  TNwIniPages(const TNwIniPages&) = delete;
  TNwIniPages& operator=(const TNwIniPages&) = delete;

  TNwIniEntry& Root() const { return *Root_; }

private:
  TNwSlotPages Slots_;
  TNwIniEntry* Root_;
};
