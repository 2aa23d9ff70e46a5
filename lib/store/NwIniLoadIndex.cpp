#include "NwIniLoadIndex.h"

#include <cstring>
#include <new>

#include "NwIniArena.h"
#include "NwIniNames.h"

namespace {

// The readers' index takes over sooner than a key's own: without it every new name is
// compared with every child's.
constexpr uint32_t kLoadIndexThreshold = 4;

// Byte equality, without a call for the short names most files have: two words that
// may overlap cover up to 16 bytes.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  if (n > 16 || n < 8) return n == 0 || std::memcmp(a, b, n) == 0;
  uint64_t a1, a2, b1, b2;
  std::memcpy(&a1, a, 8);
  std::memcpy(&b1, b, 8);
  std::memcpy(&a2, a + n - 8, 8);
  std::memcpy(&b2, b + n - 8, 8);
  return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

}  // namespace

TNwIniLoadIndex::~TNwIniLoadIndex() {
  if (Key_) Key_->Keys_->Fit();
}

void TNwIniLoadIndex::Cover(const TNwIniEntry& Key) {
  TNwIniChildren* k = Key.Keys_;
  if (k && k->Holes) k->Close();
  const uint32_t begin = k ? k->Begin : 0, end = k ? k->End : 0, count = end - begin;
  if (Key_ == &Key && Moves_ == k->Moves && Indexed_ <= end) {
    // Children appended by others (subkeys of a header) since the last lookup.
    for (; Indexed_ < end; ++Indexed_) Slots_.Insert(TNwIniPlace{TNwIniChildren::HashOf(k->At(Indexed_)), Indexed_ + 1});
    return;
  }
  if (Key_) {
    LastKeySize_ = Indexed_ - Key_->Keys_->Begin;
    if (Key_ != &Key) Key_->Keys_->Fit();  // the reader has moved on to another key
  }
  Key_ = nullptr;  // until the table is whole again
  // Keys of a file tend to be alike: sized for the larger of this one and the one before,
  // the table seldom grows. It keeps its memory from key to key.
  Slots_.Reset(count > LastKeySize_ ? count : LastKeySize_);
  for (uint32_t i = begin; i < end; ++i) Slots_.Put(TNwIniPlace{TNwIniChildren::HashOf(k->At(i)), i + 1});
  Key_ = &Key;
  Moves_ = k ? k->Moves : 0;
  Indexed_ = end;
}

TNwIniEntry* TNwIniLoadIndex::Find(TNwIniEntry& Key, const char* Name, size_t Size, uint32_t Hash) {
  const TNwIniChildren* k = Key.Keys_;
  // A few children are walked; a key with an index of its own keeps it up to date.
  if (!k || k->Indexed() || k->Live() < kLoadIndexThreshold) return Key.FindChildHashed(Name, Size, Hash);
  if (Key_ != &Key || Moves_ != k->Moves || Indexed_ != k->End) Cover(Key);
  uint32_t best = UINT32_MAX;
  Slots_.Find(Hash, [&](const TNwIniPlace& s) {
    const uint32_t pos = s.Position();
    if (pos < best) {
      const TNwIniEntry* c = k->At(pos);
      if (nwini::NormalisedEquals(c->NameData(), c->NameSize(), Name, Size)) best = pos;
    }
    return false;  // every slot of the hash: the first in list order wins
  });
  return best == UINT32_MAX ? nullptr : k->At(best);
}

TNwIniIndexShape TNwIniLoadIndex::Shape() const { return Key_ ? Slots_.Shape() : TNwIniIndexShape(); }

TNwIniIndexShape TNwIniLoadIndex::KeptNamesShape() const { return Names_.Shape(); }

const char* TNwIniLoadIndex::KeptName(const char* Name, size_t Size, uint32_t Hash) {
  // Bounded: a full table keeps the names it has and copies every other one, and is
  // dropped when most names did not recur, so that a file of names that never recur
  // pays little for it.
  if (NamesOff_) return Arena_.CopyName(Name, Size);
  if (!Names_.Size()) Names_.Reset(0);
  ++NameLookups_;
  const size_t i = Names_.Find(Hash, [&](const TName& n) { return n.Size == Size && SameBytes(n.Data, Name, Size); });
  if (i != Names_.npos) {
    ++NameHits_;
    return Names_[i].Data;
  }
  const char* kept = Arena_.CopyName(Name, Size);
  const TName name{Hash, static_cast<uint32_t>(Size), kept};
  if (Names_.Fits(Names_.Count() + 1)) {
    Names_.Put(name);
  } else if (Names_.Size() < TNamesLoad::kMaxSlots) {
    try {
      Names_.Insert(name);
    } catch (const std::bad_alloc&) {
      // The name is kept all the same, only not shared.
    }
  } else if (NameHits_ * 4 < NameLookups_) {
    NamesOff_ = true;
    Names_.Release();
  }
  return kept;
}

TNwIniEntry* TNwIniLoadIndex::Add(TNwIniEntry& Key, const char* Name, size_t Size, uint32_t Hash) {
  TNwIniEntry* child = TNwIniEntry::NewBorrowedChild(Key, KeptName(Name, Size, Hash), Hash);
  const TNwIniChildren* k = Key.Keys_;
  if (Key_ == &Key && Moves_ == k->Moves && Indexed_ + 1 == k->End) {
    try {
      Slots_.Insert(TNwIniPlace{Hash, Indexed_ + 1});
      ++Indexed_;
    } catch (const std::bad_alloc&) {
      Key_ = nullptr;  // the next lookup makes the table again
    }
  }
  return child;
}
