/*
 * Pins down the growth, shrinking, ownership and notification rules of TNwList. The fixture keeps
 * two logs, one filled by the OnDelete handler and one by the item destructors, so a test can tell
 * an announced item from a destroyed one and see the order. Items are either shared, with the
 * fixture's pool as owner, or owned by the list through AutoClearObjects. Calls that drop an item
 * without destroying it leave the test to take it over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "NwList.h"

namespace {

// An item that records its destruction in a shared log.
class TItem : public TObject {
public:
  TItem(char name, std::string& log) : Name(name), Log(log) {}
  ~TItem() override { Log += Name; }
  const char Name;
  // Held by reference, so the string must outlive the item, whose destructor still appends to it.
  std::string& Log;
};

// A list holding items A, B, C, ... with two logs: notifications and destructions.
class NwListFixture : public ::testing::Test {
protected:
  // Members are destroyed in reverse order: the list goes first, then the pool, and the logs last.
  // Items released by the pool can therefore still write to Destroyed.
  std::string Notified, Destroyed;
  std::vector<std::unique_ptr<TItem>> Pool;  // items the list does not own
  TNwList List;

  // The caller decides who owns the new item: the pool, an owning list or a local unique_ptr.
  TItem* Make(char name) { return new TItem(name, Destroyed); }
  // Items kept alive by the fixture, for lists that do not own them.
  void FillShared(int n) {
    for (int i = 0; i < n; ++i) {
      Pool.emplace_back(Make(static_cast<char>('A' + i)));
      List.Add(Pool.back().get());
    }
  }
  // Items owned by the list.
  void FillOwned(int n) {
    List.SetAutoClearObjects(true);
    for (int i = 0; i < n; ++i) List.Add(Make(static_cast<char>('A' + i)));
  }
  // The name is logged before extra runs, because extra may set the item to null or throw. The
  // handler dereferences the item unchecked and so relies on the list not announcing null items.
  void RecordDeletes(std::function<void(TNwListItem&)> extra = nullptr) {
    List.SetOnDelete([this, extra](TNwList* sender, TNwListItem& item) {
      EXPECT_EQ(&List, sender);
      Notified += static_cast<TItem*>(item)->Name;
      if (extra) extra(item);
    });
  }
  std::string Names() const {
    std::string s;
    for (int i = 0; i < List.Count(); ++i) s += List.Get(i) ? static_cast<TItem*>(List.Get(i))->Name : '-';
    return s;
  }
  void TearDown() override {
    // A handler may refer to local variables of the test body, which no longer exist here. It has
    // to be removed before Clear, which would call it for the remaining items.
    List.SetOnDelete(nullptr);
    List.Clear();
  }
};

void ExpectListError(const std::function<void()>& op, int value) {
  try {
    op();
    // Reached only when op raised nothing; an exception of another type passes through and fails
    // the test as well.
    ADD_FAILURE() << "no list error for " << value;
  } catch (const ENwListError& e) {
    EXPECT_EQ("List index [" + std::to_string(value) + "] out of bounds...", e.Message());
  }
}

TEST(NwList, NewListHoldsNoArray) {
  TNwList list;
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(0, list.Capacity());
  EXPECT_EQ(nullptr, list.List());
  EXPECT_FALSE(list.AutoClearObjects());
  EXPECT_FALSE(list.OnDelete());
}

TEST(NwList, AddGrowsByTwiceTheCountPlusOneCappedAt1280) {
  // A full list grows by min(2 * count + 1, 1280). The fifth add finds 4 items in 4 places and
  // gives 4 + 9 = 13; the 1094th would add 2187, is capped and gives 1093 + 1280 = 2373.
  const struct {
    int Adds, Capacity;
  } steps[] = {{1, 1}, {2, 4}, {5, 13}, {8, 13}, {14, 40}, {41, 121}, {122, 364},
               {365, 1093}, {1094, 2373}, {2373, 2373}, {2374, 3653}, {3654, 4933}};
  TNwList list;
  int added = 0;
  for (const auto& s : steps) {
    for (; added < s.Adds; ++added) ASSERT_EQ(added, list.Add(nullptr));
    EXPECT_EQ(s.Capacity, list.Capacity()) << "after " << s.Adds << " adds";
  }
  EXPECT_EQ(3654, list.Count());
}

TEST(NwList, GrowAddsToTheCapacityWhateverTheFill) {
  TNwList list;
  list.SetCapacity(10);
  for (int i = 0; i < 3; ++i) list.Add(nullptr);
  // The increase depends on the count and is added to the capacity: 10 + (2 * 3 + 1) = 17,
  // although seven places are still free.
  list.Grow();
  EXPECT_EQ(17, list.Capacity());
  EXPECT_EQ(3, list.Count());
}

TEST_F(NwListFixture, DeleteHalvesTheCapacityOnceWhenHalfExceedsTheCount) {
  FillShared(3);
  ASSERT_EQ(4, List.Capacity());
  List.Delete(0);
  EXPECT_EQ(4, List.Capacity());  // half of 4 is not greater than 2
  List.Delete(0);
  EXPECT_EQ(1, List.Count());
  EXPECT_EQ(2, List.Capacity());
  EXPECT_EQ("C", Names());

  TNwList big;
  for (int i = 0; i < 40; ++i) big.Add(nullptr);
  // Both bounds are inclusive, so 36 items go. Half of 40 exceeds the 4 left and the capacity
  // drops to 20; the next removal leaves 3 and halves it again to 10.
  big.DeleteRange(0, 35);  // 4 left of 40: one halving only
  EXPECT_EQ(20, big.Capacity());
  big.Remove(nullptr);
  EXPECT_EQ(10, big.Capacity());
}

TEST_F(NwListFixture, IndexAndSizeErrorsLeaveTheListAsItWas) {
  FillShared(5);
  // The error carries the offending argument. For a range whose end lies before its start, such as
  // (2, 1), that is the end, and a capacity below the count of 5 is refused like a bad index.
  const struct {
    std::function<void()> Op;
    int Value;
  } cases[] = {
      {[&] { List.Get(-1); }, -1},
      {[&] { List.Get(5); }, 5},
      {[&] { List.Put(5, nullptr); }, 5},
      {[&] { List.Delete(-2); }, -2},
      {[&] { List.DeleteRange(2, 1); }, 1},
      {[&] { List.DeleteRange(-1, 2); }, -1},
      {[&] { List.DeleteRange(1, 5); }, 5},
      {[&] { List.SetCapacity(4); }, 4},
      {[&] { List.SetCapacity(TNwList::MaxListSize + 1); }, TNwList::MaxListSize + 1},
      {[&] { List.SetCount(-1); }, -1},
      {[&] { List.SetCount(TNwList::MaxListSize + 1); }, TNwList::MaxListSize + 1},
  };
  RecordDeletes();
  for (const auto& c : cases) {
    ExpectListError(c.Op, c.Value);
    EXPECT_EQ("ABCDE", Names());
    EXPECT_EQ(13, List.Capacity());
  }
  EXPECT_EQ("", Notified);
}

TEST_F(NwListFixture, DeleteRangeNotifiesFromTheLastAndDestroysNothing) {
  FillOwned(5);
  // B and C leave the list without being destroyed: the fixture takes them.
  Pool.emplace_back(static_cast<TItem*>(List.Get(1)));
  Pool.emplace_back(static_cast<TItem*>(List.Get(2)));
  RecordDeletes();
  // Removes the items at 1 and 2, both bounds included. The handler sees C before B, and neither
  // is destroyed although the list is in owning mode.
  List.DeleteRange(1, 2);
  EXPECT_EQ("ADE", Names());
  EXPECT_EQ("CB", Notified);
  EXPECT_EQ("", Destroyed);
}

TEST_F(NwListFixture, RemoveNotifiesButNeverDestroys) {
  std::unique_ptr<TItem> outside(Make('X'));
  FillOwned(3);
  RecordDeletes();
  EXPECT_EQ(-1, List.Remove(outside.get()));
  EXPECT_EQ("", Notified);
  // Remove drops the pointer without destroying the item, even in owning mode, so the test must
  // keep it to delete the item itself.
  TNwListItem b = List.Get(1);
  EXPECT_EQ(1, List.Remove(b));
  EXPECT_EQ("B", Notified);
  EXPECT_EQ("", Destroyed);
  EXPECT_EQ("AC", Names());
  delete b;
}

TEST_F(NwListFixture, IndexOfFindsTheFirstSamePointer) {
  FillShared(2);
  // The list becomes A, B, A, null. The repeated A is found at its first position, and null is
  // searched for like an ordinary pointer.
  List.Add(List.Get(0));
  List.Add(nullptr);
  EXPECT_EQ(0, List.IndexOf(List.Get(0)));
  EXPECT_EQ(1, List.IndexOf(List.Get(1)));
  EXPECT_EQ(3, List.IndexOf(nullptr));
  TObject absent;
  EXPECT_EQ(-1, List.IndexOf(&absent));
}

TEST_F(NwListFixture, SetCountDropsSilentlyAndFillsWithNulls) {
  FillShared(4);
  RecordDeletes();
  // Shrinking by SetCount neither calls the handler nor gives back capacity, unlike Delete.
  List.SetCount(1);
  EXPECT_EQ("", Notified);
  EXPECT_EQ(4, List.Capacity());
  List.SetCount(3);  // the old pointers behind the count must not come back
  EXPECT_EQ("A--", Names());
  // A count beyond the capacity raises it to exactly that count, not by the growth rule of Add.
  List.SetCount(20);
  EXPECT_EQ(20, List.Capacity());
  EXPECT_EQ(nullptr, List.Get(19));
}

TEST_F(NwListFixture, OwningDeleteDestroysUnlessTheHandlerTakesTheItemOver) {
  FillOwned(3);
  std::unique_ptr<TObject> takenOver;
  // The handler receives the list's pointer by reference. Setting it to null tells the list that
  // the item has a new owner, so Delete does not destroy B, whereas A is left untouched and
  // destroyed.
  RecordDeletes([&](TNwListItem& item) {
    if (static_cast<TItem*>(item)->Name == 'B') {
      takenOver.reset(item);
      item = nullptr;
    }
  });
  List.Delete(1);
  EXPECT_EQ("", Destroyed);
  EXPECT_NE(nullptr, takenOver);
  List.Delete(0);
  EXPECT_EQ("A", Destroyed);
  EXPECT_EQ("BA", Notified);
  EXPECT_EQ("C", Names());
}

TEST_F(NwListFixture, TakeOverAnnouncedBeforeTheHandlerFailsStillCounts) {
  FillOwned(2);
  std::unique_ptr<TObject> takenOver;
  // The pointer is null before the exception leaves the handler. Delete swallows the exception and
  // still honours the null; destroying the item anyway would free what takenOver already owns.
  RecordDeletes([&](TNwListItem& item) {
    takenOver.reset(item);
    item = nullptr;
    throw std::runtime_error("handler failed");
  });
  EXPECT_NO_THROW(List.Delete(0));
  EXPECT_EQ("", Destroyed);
  EXPECT_EQ("B", Names());
}

TEST_F(NwListFixture, PutReplacesAndDestroysTheOldItemInOwningMode) {
  FillOwned(2);
  RecordDeletes();
  List.Put(0, Make('X'));
  EXPECT_EQ("A", Notified);
  EXPECT_EQ("A", Destroyed);
  EXPECT_EQ("XB", Names());
  // Storing null is a replacement too, so B is announced and destroyed.
  List.Put(1, nullptr);
  EXPECT_EQ("AB", Destroyed);
  List.Put(1, Make('Y'));  // a null slot has nothing to announce
  EXPECT_EQ("AB", Notified);
  EXPECT_EQ("XY", Names());
}

TEST_F(NwListFixture, PutOfTheItemAlreadyThereKeepsItAlive) {
  FillOwned(1);
  RecordDeletes();
  // Treating this as a normal replacement would destroy the item and leave the list with a
  // dangling pointer.
  List.Put(0, List.Get(0));
  EXPECT_EQ("", Notified);
  EXPECT_EQ("", Destroyed);
  EXPECT_EQ("A", Names());
}

TEST_F(NwListFixture, ClearAnnouncesEveryItemBeforeDestroyingAny) {
  FillOwned(3);
  List.Add(nullptr);
  std::string order;
  List.SetOnDelete([&](TNwList*, TNwListItem& item) {
    order += static_cast<TItem*>(item)->Name;
    // A dot means that nothing had been destroyed when the handler ran. "C.B.A." therefore shows
    // two passes, all announcements first, with the null item at the end skipped.
    order += Destroyed.empty() ? '.' : '!';
  });
  List.Clear();
  EXPECT_EQ("C.B.A.", order);
  EXPECT_EQ("CBA", Destroyed);
  EXPECT_EQ(0, List.Count());
  EXPECT_EQ(0, List.Capacity());
  EXPECT_EQ(nullptr, List.List());
}

TEST_F(NwListFixture, ClearCompletesWhenTheHandlerAlwaysFails) {
  FillOwned(3);
  // The handler throws without clearing the pointer, so ownership stays with the list and the
  // items are destroyed despite the failures.
  RecordDeletes([](TNwListItem&) { throw std::runtime_error("no"); });
  EXPECT_NO_THROW(List.Clear());
  EXPECT_EQ("CBA", Notified);
  EXPECT_EQ("CBA", Destroyed);
  EXPECT_EQ(0, List.Capacity());
  EXPECT_EQ(nullptr, List.List());
}

TEST_F(NwListFixture, ClearReleasesAnEmptyButAllocatedArray) {
  List.SetCapacity(8);
  List.Clear();
  EXPECT_EQ(0, List.Capacity());
  EXPECT_EQ(nullptr, List.List());
}

TEST(NwList, DestructorAnnouncesTheRemainingItemsLastFirst) {
  // Declared outside the block because the list's destructor still writes to both logs.
  std::string notified, destroyed;
  {
    TNwList list;
    list.SetAutoClearObjects(true);
    for (char c : std::string("ABC")) list.Add(new TItem(c, destroyed));
    list.SetOnDelete([&](TNwList*, TNwListItem& item) { notified += static_cast<TItem*>(item)->Name; });
  }
  EXPECT_EQ("CBA", notified);
  EXPECT_EQ("CBA", destroyed);
}

TEST_F(NwListFixture, AssignSharesTheItemsButNotTheSettings) {
  FillShared(3);
  List.SetCapacity(7);
  TNwList target;
  std::string targetDestroyed;
  target.SetAutoClearObjects(true);
  target.Add(new TItem('Z', targetDestroyed));
  std::string targetNotified;
  target.SetOnDelete([&](TNwList*, TNwListItem&) { targetNotified += '*'; });
  List.SetOnDelete([](TNwList*, TNwListItem&) {});

  // Clears the target first, which announces and destroys Z, then copies the pointers and the
  // capacity of 7. The target keeps its own handler and owning mode.
  target.Assign(&List);
  EXPECT_EQ("*", targetNotified);
  EXPECT_EQ("Z", targetDestroyed);  // the target's own clear, in its owning mode
  EXPECT_EQ(7, target.Capacity());
  ASSERT_EQ(3, target.Count());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(List.Get(i), target.Get(i));
  EXPECT_TRUE(target.AutoClearObjects());
  target.SetAutoClearObjects(false);  // the items belong to the fixture
  // The handler writes to targetNotified, which was declared after target and is destroyed before
  // it, so it must be gone before the target's destructor runs.
  target.SetOnDelete(nullptr);

  TNwList copy;
  copy.Assign(&List);
  EXPECT_FALSE(copy.OnDelete());
  EXPECT_FALSE(copy.AutoClearObjects());
}

TEST_F(NwListFixture, AssignToItselfKeepsTheItems) {
  FillOwned(2);
  RecordDeletes();
  // Clearing the target first, as for another source, would destroy the items about to be copied.
  List.Assign(&List);
  EXPECT_EQ("AB", Names());
  EXPECT_EQ("", Notified);
  EXPECT_EQ("", Destroyed);
}

TEST(NwList, AssignFromAnotherKindFails) {
  TNwList list;
  TPersistent other;
  try {
    list.Assign(&other);
    ADD_FAILURE() << "no assign error";
  } catch (const EConvertError& e) {
    EXPECT_EQ("Cannot assign a TPersistent to a TNwList", e.Message());
  }
}

TEST(NwList, NullItemsAreStoredButNeverAnnounced) {
  TNwList list;
  int calls = 0;
  list.SetOnDelete([&](TNwList*, TNwListItem&) { ++calls; });
  list.SetAutoClearObjects(true);
  list.Add(nullptr);
  list.Add(nullptr);
  EXPECT_EQ(2, list.Count());
  // Null is found and removed like other items, here at index 0, but neither this nor Delete or
  // Clear calls the handler.
  EXPECT_EQ(0, list.Remove(nullptr));
  list.Delete(0);
  list.Add(nullptr);
  list.Clear();
  EXPECT_EQ(0, calls);
}

}  // namespace
