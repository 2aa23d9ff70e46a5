// The memory of one tree of the settings store: its entries, cut from pages of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TNwIniEntry;

// 64 KiB pages from the library's memory routines, each aligned to its size, so that the
// page of an entry, and with it the tree it belongs to, is found from the entry's
// address. A new entry takes a slot that a deleted one gave back to its page, else the
// next unused one. Destroying the pages ends the tree in one pass over the pages: every
// entry's own blocks are released where it lies, without a walk of the tree.
class TNwIniPages {
public:
  static constexpr size_t kPageSize = 64 * 1024;

  // With the root entry in the first page.
  TNwIniPages();
  ~TNwIniPages();
  TNwIniPages(const TNwIniPages&) = delete;
  TNwIniPages& operator=(const TNwIniPages&) = delete;

  TNwIniEntry& Root() const { return *Root_; }
  // A new, empty entry of the tree that Near belongs to; bad_alloc when no page can be had.
  static TNwIniEntry* NewEntry(const TNwIniEntry& Near);
  // Destroys Entry with its subtree and gives its slot back to its page.
  static void DeleteEntry(TNwIniEntry* Entry) noexcept;

private:
  struct TPage;
  TNwIniEntry* Allocate();
  void NewPage();
  static TPage* PageOf(const void* Slot);

  struct TSlab {
    void* Block;  // from the memory routines
    size_t Bytes;
  };
  std::vector<TSlab> Slabs_;  // the blocks the pages lie in
  TPage* Pages_ = nullptr;  // every page, the newest first
  TPage* Room_ = nullptr;  // pages holding slots that were given back
  char* NextPage_ = nullptr;  // the unused pages of the newest slab
  size_t PagesLeft_ = 0;
  size_t SlabPages_ = 1;  // pages of the next slab; doubles up to a limit
  TNwIniEntry* Root_ = nullptr;
};
