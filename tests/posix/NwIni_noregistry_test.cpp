// Without a registry, registry mode is refused and the store stays a file-mode store.
#include "NwIni.h"

#include <gtest/gtest.h>

TEST(NwIniNoRegistry, SwitchingOnIsRefusedAndFileModeGoesOn) {
  TNwIniFile ini;
  ASSERT_TRUE(ini.WriteInteger("\\A", "N", 5));
  try {
    ini.SetUseRegistry(true);
    ADD_FAILURE() << "no error";
  } catch (const ENwIniError& e) {
    EXPECT_EQ("Registry mode is not available on this platform.", e.Message());
  }
  EXPECT_FALSE(ini.UseRegistry());
  EXPECT_EQ("", ini.Path());  // not turned into the registry default "\SOFTWARE"

  int32_t v = 0;
  EXPECT_TRUE(ini.ReadInteger("\\A", "N", -1, v));
  EXPECT_EQ(5, v);
  EXPECT_TRUE(ini.WriteInteger("\\B", "M", 6));
  EXPECT_TRUE(ini.KeyExists("\\B"));
  ini.SetUseRegistry(false);  // already off: nothing to undo
  EXPECT_FALSE(ini.UseRegistry());
}
