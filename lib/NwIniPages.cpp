#include "NwIniPages.h"

#include <cstring>
#include <new>

#include "NwBits.h"
#include "NwIniEntry.h"
#include "NwTools.h"

// Slots given back or not yet handed out are poisoned, so that the sanitizer still sees
// a use of a deleted entry.
#if defined(__SANITIZE_ADDRESS__)
#define VX_PAGES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_PAGES_ASAN 1
#endif
#endif
#ifdef VX_PAGES_ASAN
#include <sanitizer/asan_interface.h>
#define VX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VX_POISON(p, n) ((void)(p), (void)(n))
#define VX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
constexpr size_t kSlot = sizeof(TNwIniEntry);
constexpr size_t kLiveWords = (TNwIniPages::kPageSize / kSlot + 63) / 64;
// A slab of 16 pages is 1 MiB: few blocks for a large tree, one page for a small one.
constexpr size_t kMaxSlabPages = 16;
}  // namespace

struct TNwIniPages::TPage {
  TNwIniPages* Owner;
  TPage* Next;  // in Pages_
  TPage* NextRoom;  // in Room_, while InRoom
  void* Free;  // slots given back, linked through their first word
  uint32_t Cut;  // slots handed out from the start of the page so far
  bool InRoom;
  uint64_t Live[kLiveWords];  // one bit per slot that holds an entry

  static constexpr size_t kFirst = (sizeof(TPage*) * 4 + 8 + sizeof(uint64_t) * kLiveWords + 15) / 16 * 16;
  static constexpr uint32_t kSlots = static_cast<uint32_t>((kPageSize - kFirst) / kSlot);
  char* Slot(uint32_t I) { return reinterpret_cast<char*>(this) + kFirst + I * kSlot; }
  uint32_t IndexOf(const void* Slot) const {
    return static_cast<uint32_t>((static_cast<const char*>(Slot) - reinterpret_cast<const char*>(this) - kFirst) / kSlot);
  }
  void SetLive(uint32_t I) { Live[I / 64] |= uint64_t{1} << (I % 64); }
  void ClearLive(uint32_t I) { Live[I / 64] &= ~(uint64_t{1} << (I % 64)); }
};

TNwIniPages::TNwIniPages() {
  static_assert(sizeof(TPage) <= TPage::kFirst, "the header fits before the first slot");
  static_assert(TPage::kFirst % alignof(TNwIniEntry) == 0 && kSlot % alignof(TNwIniEntry) == 0,
                "slots are aligned for entries");
  Root_ = Allocate();
}

TNwIniPages::~TNwIniPages() {
  for (TPage* page = Pages_; page; page = page->Next) {
    for (size_t w = 0; w < kLiveWords; ++w) {
      for (uint64_t bits = page->Live[w]; bits; bits &= bits - 1) {
        const uint32_t i = static_cast<uint32_t>(w * 64 + static_cast<size_t>(NwCountTrailingZeros(bits)));
        TNwIniEntry* e = reinterpret_cast<TNwIniEntry*>(page->Slot(i));
        if (e->OwnsParts()) e->ReleaseOwnParts();
      }
    }
  }
  for (const TSlab& slab : Slabs_) {
    VX_UNPOISON(slab.Block, slab.Bytes);
    NwMemoryRoutines.MemFree(slab.Block);
  }
}

TNwIniPages::TPage* TNwIniPages::PageOf(const void* Slot) {
  return reinterpret_cast<TPage*>(reinterpret_cast<uintptr_t>(Slot) & ~(uintptr_t{kPageSize} - 1));
}

TNwIniEntry* TNwIniPages::NewEntry(const TNwIniEntry& Near) { return PageOf(&Near)->Owner->Allocate(); }

void TNwIniPages::NewPage() {
  if (PagesLeft_ == 0) {
    Slabs_.reserve(Slabs_.size() + 1);  // before the block, which then cannot leak
    // The slack aligns the first page; what of it lies unused is never touched.
    const size_t bytes = SlabPages_ * kPageSize + kPageSize - 1;
    void* block = nullptr;
    NwMemoryRoutines.MemAlloc(block, bytes);
    Slabs_.push_back(TSlab{block, bytes});
    NextPage_ = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(block) + kPageSize - 1) & ~(uintptr_t{kPageSize} - 1));
    PagesLeft_ = SlabPages_;
    if (SlabPages_ < kMaxSlabPages) SlabPages_ *= 2;
  }
  TPage* page = reinterpret_cast<TPage*>(NextPage_);
  NextPage_ += kPageSize;
  --PagesLeft_;
  page->Owner = this;
  page->Next = Pages_;
  page->NextRoom = nullptr;
  page->Free = nullptr;
  page->Cut = 0;
  page->InRoom = false;
  std::memset(page->Live, 0, sizeof page->Live);
  VX_POISON(page->Slot(0), TPage::kSlots * kSlot);
  Pages_ = page;
}

TNwIniEntry* TNwIniPages::Allocate() {
  char* slot = nullptr;
  TPage* page = Room_;
  if (page) {
    slot = static_cast<char*>(page->Free);
    VX_UNPOISON(slot, kSlot);
    std::memcpy(&page->Free, slot, sizeof(void*));
    if (!page->Free) {
      Room_ = page->NextRoom;
      page->InRoom = false;
    }
  } else {
    page = Pages_;
    if (!page || page->Cut == TPage::kSlots) {
      NewPage();
      page = Pages_;
    }
    slot = page->Slot(page->Cut++);
    VX_UNPOISON(slot, kSlot);
  }
  page->SetLive(page->IndexOf(slot));
  return new (slot) TNwIniEntry;
}

void TNwIniPages::DeleteEntry(TNwIniEntry* Entry) noexcept {
  if (!Entry) return;
  Entry->~TNwIniEntry();
  TPage* page = PageOf(Entry);
  char* slot = reinterpret_cast<char*>(Entry);
  page->ClearLive(page->IndexOf(slot));
  std::memcpy(slot, &page->Free, sizeof(void*));
  VX_POISON(slot, kSlot);
  page->Free = slot;
  if (!page->InRoom) {
    page->InRoom = true;
    page->NextRoom = page->Owner->Room_;
    page->Owner->Room_ = page;
  }
}
