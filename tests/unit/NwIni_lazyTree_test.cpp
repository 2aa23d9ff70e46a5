// A store makes its tree's memory only when a tree is first needed, and a failed
// allocation there leaves it empty and usable.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "NwIni.h"
#include "RtlStreams.h"
#include "unit/NwIni_allocationLog.h"
#include "unit/NwIni_failingAllocations.h"

namespace {

using nwini_test::TAllocationLog;
using nwini_test::TFailingAllocations;

TEST(NwIniLazyTree, AStoreOnlyMadeAllocatesNothing) {
  TAllocationLog log;
  {
    TNwIniFile ini;
    ini.SetPath("unused.ini");
    ini.SetDelimiter('/');
    ini.SetLazyWrite(false);
  }
  EXPECT_EQ(0, TAllocationLog::Count());
}

// Each first tree use, failed at every allocation in turn: afterwards the store is empty,
// at its root, unmodified, and takes the same use again.
TEST(NwIniLazyTree, AFailedFirstUseLeavesTheStoreEmptyAndUsable) {
  struct {
    const char* Name;
    std::function<void(TNwIniFile&)> Use;
  } const uses[] = {
      {"write", [](TNwIniFile& ini) { ini.WriteInteger("\\A\\B", "n", 5); }},
      {"open", [](TNwIniFile& ini) { ini.OpenKey("A\\B", true); }},
      {"read", [](TNwIniFile& ini) {
         int32_t v = 0;
         ini.ReadInteger("\\A", "n", 1, v);
       }},
      {"load", [](TNwIniFile& ini) {
         TMemoryStream s("[A\\B]\r\nn=5\r\n");
         ini.LoadFromStream(s);
       }},
      {"save", [](TNwIniFile& ini) {
         TMemoryStream s;
         ini.SaveToStream(s);
       }},
  };
  long making = 0;  // the allocations that make a tree
  {
    TNwIniFile ini;
    TAllocationLog log;
    ini.Root();
    making = TAllocationLog::Count();
  }
  ASSERT_GT(making, 0);
  for (const auto& use : uses) {
    bool failed = true;
    for (long at = 1; failed && at < 200; ++at) {
      TNwIniFile ini;
      {
        TFailingAllocations fail(at);
        try {
          use.Use(ini);
        } catch (const std::bad_alloc&) {
        }
        failed = TFailingAllocations::Failed();
      }
      if (!failed) break;
      // Past the tree's making, a failure leaves what the operation reached, as always.
      if (at <= making) {
        EXPECT_EQ("\\", ini.CurrentKey()) << use.Name << " " << at;
        EXPECT_FALSE(ini.Modified()) << use.Name << " " << at;
        TStringList keys;
        EXPECT_TRUE(ini.EnumSubKeys("\\", keys));
        EXPECT_EQ(0, keys.Count()) << use.Name << " " << at;
      }
      use.Use(ini);
      EXPECT_TRUE(ini.WriteInteger("\\A\\B", "n", 7)) << use.Name << " " << at;
      int32_t v = 0;
      EXPECT_TRUE(ini.ReadInteger("\\A\\B", "n", 0, v)) << use.Name << " " << at;
      EXPECT_EQ(7, v) << use.Name << " " << at;
    }
    EXPECT_FALSE(failed) << use.Name;
  }
}

}  // namespace
