// Inside the settings store: the name index the readers fill a tree through, and the
// names they keep for sharing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NwIniChildren.h"
#include "NwIniEntry.h"
#include "NwProbeTable.h"

struct TNwIniArena;  // NwIniArena.h

// The readers' name index of the key they fill: one table, reused from key to key, in
// place of an index of every key's own. A key that was filled without one gets its own
// index from the first lookup that needs it. Valid for one read of a file.
class TNwIniLoadIndex {
public:
  // The names of new entries are kept in Arena.
  explicit TNwIniLoadIndex(TNwIniArena& Arena) : Arena_(Arena) {}
  ~TNwIniLoadIndex();
  TNwIniLoadIndex(const TNwIniLoadIndex&) = delete;
  TNwIniLoadIndex& operator=(const TNwIniLoadIndex&) = delete;
  // The first child of Key, in list order, whose normalised name equals that of the Size
  // bytes at Name (Hash: HashOf them); null when none.
  TNwIniEntry* Find(TNwIniEntry& Key, const char* Name, size_t Size, uint32_t Hash);
  // A new value entry at the end of Key's children (NewChild's rules), its name a copy in
  // the arena. A name spelt exactly as one the load kept before shares its bytes: the same
  // value names recur from key to key.
  TNwIniEntry* Add(TNwIniEntry& Key, const char* Name, size_t Size, uint32_t Hash);
  // The indexes' hash of the normalised name (nwini::IndexHash), not its CRC.
  static uint32_t HashOf(const char* Name, size_t Size) { return nwini::IndexHash(Name, Size); }
  // The table of the key in hand, and that of the names kept for sharing.
  TNwIniIndexShape Shape() const;
  TNwIniIndexShape KeptNamesShape() const;

private:
  // A name in four slots up to 16,384 names (at most 512 KiB, reused from key to key),
  // so that a new name seldom finds its first slot taken; in two beyond.
  struct TLoad {
    static constexpr size_t kMinSlots = 64;
    static bool Over(size_t Count, size_t Slots) { return (Count <= 16384 ? Count * 4 : Count * 2) > Slots; }
  };
  // A kept name; at most half full.
  struct TName {
    uint32_t Hash;
    uint32_t Size;
    const char* Data;  // null: a free slot
    bool Used() const { return Data != nullptr; }
  };
  struct TNamesLoad {
    static constexpr size_t kMinSlots = 1024;
    static constexpr size_t kMaxSlots = 65536;
    static bool Over(size_t Count, size_t Slots) { return Count * 2 > Slots; }
  };

  // Makes the table Key's, with every child of Key in it.
  void Cover(const TNwIniEntry& Key);
  const char* KeptName(const char* Name, size_t Size, uint32_t Hash);

  TNwIniArena& Arena_;
  TNwProbeTable<TName, TNamesLoad> Names_;
  size_t NameLookups_ = 0, NameHits_ = 0;
  bool NamesOff_ = false;

  const TNwIniEntry* Key_ = nullptr;
  uint32_t Indexed_ = 0;  // Key_'s children in the table: the positions before this one
  uint32_t Moves_ = 0;  // Key_'s positions were these while its Moves was this
  uint32_t LastKeySize_ = 0;  // children of the key before, which the next one sizes by
  TNwProbeTable<TNwIniPlace, TLoad> Slots_;  // sized while Key_ is set
};
