// A registry-mode store reads and writes values without ever making a tree's memory.
#include "NwIniRegistryFixture.h"
#include "unit/NwIni_allocationLog.h"

namespace {

using nwini_test::TAllocationLog;

class NwIniRegistryMemory : public TNwIniRegistryFixture {
protected:
  NwIniRegistryMemory() : TNwIniRegistryFixture("Memory") {}
};

TEST_F(NwIniRegistryMemory, ValuesGoWithoutTreePages) {
  SetDword("", "RecentCmd1", 3);
  SetRaw("Options", "EMailSubject", REG_SZ, std::string("Files\0", 6));
  TAllocationLog log;
  {
    TNwIniFile ini;
    ini.SetUseRegistry(true);
    ini.SetPath("\\" + Base);
    int32_t v = 0;
    EXPECT_TRUE(ini.ReadInteger("\\", "RecentCmd1", -1, v));
    EXPECT_EQ(3, v);
    std::string s;
    EXPECT_TRUE(ini.ReadString("\\Options", "EMailSubject", "", s));
    EXPECT_EQ("Files", s);
    EXPECT_TRUE(ini.WriteInteger("\\", "RecentCmd2", 4));
    ini.SetUseRegistry(false);
  }
  // The string read takes a block the size of its data; a tree's pages are far larger.
  EXPECT_LT(TAllocationLog::Largest(), size_t{4096});
}

}  // namespace
