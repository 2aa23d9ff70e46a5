/*
 * Checks a hash table with open addressing by making the same changes to it and to a std::multimap
 * from hash to value, then comparing the two. PlaceOf finds a member through the table's own Find;
 * ExpectHolds does this for the whole model and counts the used slots, so lost and leftover
 * members both show. The tests cover erasing within runs, long random sequences, probe order,
 * growth and reuse of the array, and failed allocations. Table and model must change together, or
 * the next comparison fails.
 */
#include "NwProbeTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <random>
#include <vector>

#include "NwIni_failingAllocations.h"

namespace {

using nwini_test::TFailingAllocations;

// Value alone tells whether a slot is taken, so the tests number their values from 1, while a hash
// of 0 is valid for a member.
struct TItem {
  uint32_t Hash;
  uint32_t Value;  // 0: a free slot
  bool Used() const { return Value != 0; }
};
struct TLoad {
  static constexpr size_t kMinSlots = 8;
  // The comparison is strict, so exactly three quarters is still allowed: 6 in 8 gives 24 > 24,
  // false, and 7 in 8 gives 28 > 24, true.
  static bool Over(size_t Count, size_t Slots) { return Count * 4 > Slots * 3; }
};
using TTable = TNwProbeTable<TItem, TLoad>;

// Values are unique within a test, so comparing them picks one member even among those that share
// a hash. Look the index up again after a change, as growth or an erase can make it stale.
size_t PlaceOf(const TTable& t, uint32_t Hash, uint32_t Value) {
  return t.Find(Hash, [&](const TItem& s) { return s.Value == Value; });
}

// Every member of Model is found at its hash, and nothing else is there.
void ExpectHolds(const TTable& t, const std::multimap<uint32_t, uint32_t>& Model) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(t.Count(), Model.size());
  for (const auto& m : Model) EXPECT_NE(PlaceOf(t, m.first, m.second), TTable::npos) << m.first << "/" << m.second;
  // Counting the slots themselves catches a stray copy that neither Count() nor the lookups above
  // would reveal.
  size_t used = 0;
  for (size_t i = 0; i < t.Size(); ++i) used += t[i].Used();
  EXPECT_EQ(used, Model.size());
}

// Insertion order fixes the layout: homes 6, 6, 7, 6, 0 put values 1 to 5 in slots 6, 7, 0, 1, 2.
// After each erase the remaining members must still be reachable from their homes.
TEST(NwProbeTable, ErasesFromTheMiddleOfRunsThatWrapAround) {
  // Eight slots; hashes whose homes are 6 and 7 run past the end into 0, 1, ...
  struct TCase {
    const char* What;
    std::vector<uint32_t> Homes;  // inserted in this order, values 1, 2, ...
    std::vector<uint32_t> Erased;  // values
  };
  const TCase cases[] = {
      {"the head of a run", {3, 3, 3, 4}, {1}},
      {"the middle of a run", {3, 3, 3, 4}, {2}},
      {"the tail of a run", {3, 3, 3, 4}, {4}},
      {"a member that sits in another's home", {3, 3, 4, 4}, {1, 3}},
      {"across the end of the array", {6, 6, 7, 6, 0}, {1}},
      {"a wrapped member whose home is after the gap", {7, 7, 7, 0}, {2}},
      {"a member that stays before its home", {6, 0, 6, 7}, {2}},
      {"everything, first to last", {5, 5, 6, 7, 7, 0}, {1, 2, 3, 4, 5, 6}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTable t;
    t.Reset(0);
    ASSERT_EQ(t.Size(), 8u);
    std::multimap<uint32_t, uint32_t> model;
    for (size_t i = 0; i < c.Homes.size(); ++i) {
      // Adding a multiple of 8 keeps the home in an eight-slot array: home 6 at i = 3 gives hash
      // 30, and 30 mod 8 is 6. This holds only while the size is 8; the longest case has six
      // members, the most that TLoad allows there.
      const uint32_t hash = c.Homes[i] + 8 * static_cast<uint32_t>(i);  // same home, other hashes
      t.Put(TItem{hash, static_cast<uint32_t>(i + 1)});
      model.emplace(hash, static_cast<uint32_t>(i + 1));
    }
    for (uint32_t v : c.Erased) {
      const uint32_t hash = c.Homes[v - 1] + 8 * (v - 1);
      const size_t at = PlaceOf(t, hash, v);
      ASSERT_NE(at, TTable::npos);
      t.Erase(at);
      for (auto it = model.begin(); it != model.end(); ++it)
        if (it->second == v) {
          // The iterator is invalid after this, so the loop has to stop here.
          model.erase(it);
          break;
        }
      EXPECT_EQ(PlaceOf(t, hash, v), TTable::npos);
      ExpectHolds(t, model);
    }
  }
}

TEST(NwProbeTable, AgreesWithAModelThroughInsertsAndErases) {
  // 61 hashes spread over the whole array: long runs, runs that wrap past the end,
  // members that share a hash.
  std::mt19937 random(24);
  TTable t;
  std::multimap<uint32_t, uint32_t> model;
  uint32_t next = 1;
  for (int step = 0; step < 20000; ++step) {
    // The factor is odd, so multiplying modulo 2^32 keeps the 61 hashes distinct.
    const uint32_t hash = static_cast<uint32_t>(random() % 61) * 0x9E3779B1u;
    // An empty model forces an insert, since the other branch takes a remainder by its size.
    // Otherwise about two steps in three insert, so the table keeps growing, to some 6,700 members
    // or about 110 for each hash.
    if (model.empty() || random() % 3 != 0) {
      t.Insert(TItem{hash, next});
      model.emplace(hash, next++);
    } else {
      auto it = model.begin();
      std::advance(it, random() % model.size());
      const size_t at = PlaceOf(t, it->first, it->second);
      ASSERT_NE(at, TTable::npos);
      t.Erase(at);
      model.erase(it);
    }
    ASSERT_FALSE(TLoad::Over(t.Count(), t.Size()));
    // The load is checked at every step, the full comparison only at every 500th, as it visits
    // each member and slot.
    if (step % 500 == 0) ExpectHolds(t, model);
  }
  ExpectHolds(t, model);
}

TEST(NwProbeTable, FindGivesTheFirstMatchInProbeOrderAndSeesEverySlotOfItsHash) {
  TTable t;
  t.Reset(0);
  // Odd values get hash 5 and even ones 13, both with home 5, so values 1 to 4 fill slots 5, 6, 7
  // and 0.
  for (uint32_t v = 1; v <= 4; ++v) t.Put(TItem{v % 2 ? 5u : 13u, v});  // one home, two hashes
  EXPECT_EQ(t[PlaceOf(t, 5, 3)].Value, 3u);
  EXPECT_EQ(t.Find(5, [](const TItem&) { return true; }), 5u);  // 1 in its home
  EXPECT_EQ(t.Find(13, [](const TItem&) { return true; }), 6u);  // 2, next to it
  std::vector<uint32_t> seen;
  // The comma expression records the value and then yields false, so the search goes on through
  // the whole run and shows which slots the predicate is asked about.
  EXPECT_EQ(t.Find(13, [&](const TItem& s) { return seen.push_back(s.Value), false; }), TTable::npos);
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 4}));
  // 21 shares home 5 but no member has this hash, so even a predicate that accepts anything finds
  // nothing.
  EXPECT_EQ(t.Find(21, [](const TItem&) { return true; }), TTable::npos);
  TTable none;
  EXPECT_EQ(none.Find(5, [](const TItem&) { return true; }), TTable::npos);
}

TEST(NwProbeTable, GrowsByTheLoadRuleAndResetKeepsItsArray) {
  TTable t;
  std::multimap<uint32_t, uint32_t> model;
  struct TStep {
    uint32_t Count;
    size_t Size;
  };
  // 3/4 full at most: 6 in 8, 12 in 16, 24 in 32.
  const TStep steps[] = {{1, 8}, {6, 8}, {7, 16}, {12, 16}, {13, 32}, {25, 64}};
  for (const TStep& s : steps) {
    while (t.Count() < s.Count) {
      const uint32_t v = static_cast<uint32_t>(t.Count() + 1);
      t.Insert(TItem{v * 7, v});
      model.emplace(v * 7, v);
    }
    EXPECT_EQ(t.Size(), s.Size) << s.Count;
    ExpectHolds(t, model);
  }
  // Ten members are too many for 8 slots (40 > 24) but fit in 16 (40 <= 48).
  t.Reset(10);
  EXPECT_EQ(t.Size(), 16u);
  EXPECT_EQ(t.Count(), 0u);
  {
    // The first allocation in this block would fail, so Failed() staying false shows that Reset
    // and Insert made none, although Size() had dropped to 16 in between.
    TFailingAllocations fail(1);
    t.Reset(40);  // 64 slots: the array it has
    t.Insert(TItem{1, 1});
    EXPECT_FALSE(TFailingAllocations::Failed());
  }
  EXPECT_EQ(t.Size(), 64u);
  t.Release();
  EXPECT_EQ(t.Size(), 0u);
  EXPECT_EQ(t.Count(), 0u);
}

TEST(NwProbeTable, AFailedAllocationLeavesTheTableAsItWas) {
  const auto fill = [](TTable& t, std::multimap<uint32_t, uint32_t>& model) {
    // Six members fill eight slots to the limit, so that one more insert has to grow the array.
    for (uint32_t v = 1; v <= 6; ++v) {
      t.Insert(TItem{v * 3, v});
      model.emplace(v * 3, v);
    }
  };
  struct TCase {
    const char* What;
    void (*Step)(TTable&);
  };
  const TCase cases[] = {
      {"an insert that grows", [](TTable& t) { t.Insert(TItem{99, 99}); }},
      {"a reserve", [](TTable& t) { t.Reserve(100); }},
      {"a reset to a larger size", [](TTable& t) { t.Reset(100); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTable t;
    std::multimap<uint32_t, uint32_t> model;
    fill(t, model);
    // The cases rely on this size: with a larger array the insert would need no allocation and
    // would not throw.
    ASSERT_EQ(t.Size(), 8u);
    {
      TFailingAllocations fail(1);
      EXPECT_THROW(c.Step(t), std::bad_alloc);
    }
    EXPECT_EQ(t.Size(), 8u);
    ExpectHolds(t, model);
  }
  // A table without an array must allocate on its first insert; when that fails, it still has no
  // slots and counts no member.
  TTable empty;
  {
    TFailingAllocations fail(1);
    EXPECT_THROW(empty.Insert(TItem{1, 1}), std::bad_alloc);
  }
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_EQ(empty.Count(), 0u);
}

}  // namespace
