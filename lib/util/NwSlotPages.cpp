#include "NwSlotPages.h"

#include <cstring>
#include <new>

#include "NwTools.h"

#ifdef VX_SLOT_PAGES_ASAN
#define VX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VX_POISON(p, n) ((void)(p), (void)(n))
#define VX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
constexpr size_t kSlot = TNwSlotPages::kSlotSize;
// A slab of 16 pages is 1 MiB: few blocks for a large tree, one page for a small one.
constexpr size_t kMaxSlabPages = 16;
}  // namespace

TNwSlotPages::~TNwSlotPages() {
  static_assert(sizeof(TPage) <= TPage::kFirst, "the header fits before the first slot");
  static_assert(TPage::kFirst % kSlotAlign == 0 && kSlot % kSlotAlign == 0, "slots are aligned");
  for (const TSlab& slab : Slabs_) {
    VX_UNPOISON(slab.Block, slab.Bytes);
    NwMemoryRoutines.MemFree(slab.Block);
  }
}

void TNwSlotPages::NewPage() {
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

void* TNwSlotPages::AllocateSlow() {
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
  return slot;
}

void TNwSlotPages::Free(void* Slot) noexcept {
  if (!Slot) return;
  TPage* page = PageOf(Slot);
  char* slot = static_cast<char*>(Slot);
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
