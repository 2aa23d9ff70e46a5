// The typed writes that only the tree has are refused in registry mode before anything
// is opened or created: the message names the call, the registry and the current key stay.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "NwIni.h"
#include "NwIniRegistryFixture.h"

namespace {

class NwIniRegistryTypedWrites : public TNwIniRegistryFixture {
protected:
  NwIniRegistryTypedWrites() : TNwIniRegistryFixture("typed") {}
};

TEST_F(NwIniRegistryTypedWrites, AreRefusedAndChangeNothing) {
  MakeKey("Open");
  ASSERT_TRUE(Ini.OpenKey("\\Open", false));
  TStringList items;
  items.Add("a");
  const char data[] = {1, 2};
  struct Case {
    const char* Message;
    std::function<void()> Call;
  };
  const Case cases[] = {
      {"WriteBool method is not available when using registry.", [&] { Ini.WriteBool("\\K", "V", true); }},
      {"WriteFloat method is not available when using registry.", [&] { Ini.WriteFloat("K", "V", 1.5); }},
      {"WriteBinary method is not available when using registry.", [&] { Ini.WriteBinary("\\K", "V", data, 2); }},
      {"WriteMultiString method is not available when using registry.",
       [&] { Ini.WriteMultiString("K\\L", "V", items); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      c.Call();
      ADD_FAILURE() << "no error";
    } catch (const ENwIniError& e) {
      EXPECT_EQ(c.Message, e.Message());
    }
    EXPECT_EQ("\\Open", Ini.CurrentKey());
    EXPECT_FALSE(Exists("K"));
    EXPECT_FALSE(Exists("Open\\K"));
    EXPECT_FALSE(ValueExists("Open", "V"));
  }
  // The shared writes still go to the registry.
  EXPECT_TRUE(Ini.WriteInteger("\\K", "V", 3));
  EXPECT_TRUE(Exists("K"));
}

}  // namespace
