// Slots of one size cut from aligned pages, for the many small nodes of a tree: the pages
// know nothing of what lies in their slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "NwBits.h"

// Slots given back or not yet handed out are poisoned, so that the sanitizer still sees
// a use of a freed one.
#if defined(__SANITIZE_ADDRESS__)
#define VX_SLOT_PAGES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_SLOT_PAGES_ASAN 1
#endif
#endif
#ifdef VX_SLOT_PAGES_ASAN
#include <sanitizer/asan_interface.h>
#endif

// 64 KiB pages from the library's memory routines, each aligned to its size, so that the
// page of a slot, and with it the pages it belongs to, is found from the slot's address.
// A new slot is one that a freed one gave back to its page, else the next unused one.
// Destroying the pages gives back their blocks in one pass, without a walk of what lay in
// them: their owner first ends what it keeps in the live slots (ForEachLive).
class TNwSlotPages {
public:
  static constexpr size_t kPageSize = 64 * 1024;
  // The size of an entry of the settings store's tree: five words on 64-bit targets, 32
  // bytes on 32-bit ones (NwIniEntry.cpp checks that it fits).
  static constexpr size_t kSlotSize = sizeof(void*) == 8 ? 40 : 32;
  static constexpr size_t kSlotAlign = 8;

  TNwSlotPages() = default;
  ~TNwSlotPages();
  TNwSlotPages(const TNwSlotPages&) = delete;
  TNwSlotPages& operator=(const TNwSlotPages&) = delete;

  // A slot of these pages; bad_alloc when no page can be had. Inline for the common case
  // of a load, the next unused slot of the newest page.
  void* Allocate() {
    if (!Room_) {
      TPage* page = Pages_;
      if (page && page->Cut < TPage::kSlots) {
        char* slot = page->Slot(page->Cut);
        page->SetLive(page->Cut++);
#ifdef VX_SLOT_PAGES_ASAN
        ASAN_UNPOISON_MEMORY_REGION(slot, kSlotSize);
#endif
        return slot;
      }
    }
    return AllocateSlow();
  }
  // A slot of the pages that Near lies in.
  static void* AllocateNear(const void* Near) { return PageOf(Near)->Owner->Allocate(); }
  // Gives Slot back to its page.
  static void Free(void* Slot) noexcept;
  // Visit(void* Slot) for every slot handed out and not given back, in no set order.
  template <typename F>
  void ForEachLive(F Visit) const {
    for (TPage* page = Pages_; page; page = page->Next)
      for (size_t w = 0; w < kLiveWords; ++w)
        for (uint64_t bits = page->Live[w]; bits; bits &= bits - 1)
          Visit(page->Slot(static_cast<uint32_t>(w * 64 + NwCountTrailingZeros(bits))));
  }

private:
  static constexpr size_t kLiveWords = (kPageSize / kSlotSize + 63) / 64;
  struct TPage {
    TNwSlotPages* Owner;
    TPage* Next;  // in Pages_
    TPage* NextRoom;  // in Room_, while InRoom
    void* Free;  // slots given back, linked through their first word
    uint32_t Cut;  // slots handed out from the start of the page so far
    bool InRoom;
    uint64_t Live[kLiveWords];  // one bit per slot that is handed out

    static constexpr size_t kFirst = (sizeof(TPage*) * 4 + 8 + sizeof(uint64_t) * kLiveWords + 15) / 16 * 16;
    static constexpr uint32_t kSlots = static_cast<uint32_t>((kPageSize - kFirst) / kSlotSize);
    char* Slot(uint32_t I) { return reinterpret_cast<char*>(this) + kFirst + I * kSlotSize; }
    uint32_t IndexOf(const void* Slot) const {
      return static_cast<uint32_t>((static_cast<const char*>(Slot) - reinterpret_cast<const char*>(this) - kFirst) /
                                   kSlotSize);
    }
    void SetLive(uint32_t I) { Live[I / 64] |= uint64_t{1} << (I % 64); }
    void ClearLive(uint32_t I) { Live[I / 64] &= ~(uint64_t{1} << (I % 64)); }
  };
  void NewPage();
  void* AllocateSlow();
  static TPage* PageOf(const void* Slot) {
    return reinterpret_cast<TPage*>(reinterpret_cast<uintptr_t>(Slot) & ~(uintptr_t{kPageSize} - 1));
  }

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
};
