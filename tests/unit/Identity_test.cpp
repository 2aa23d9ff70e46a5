// The class identifiers Explorer, the registry entries and the Windows 11 package know the
// handler and the command tree by: changing one orphans every installed copy.
#include <gtest/gtest.h>

#include <string>

#include "VxIdentity.h"
#ifdef _WIN32
#include <objbase.h>

#include "Registration.h"
#endif

namespace {

const struct {
  const char* Name;
  const char* Text;
  const char* Pinned;
} Classes[] = {
    {"handler", VX_HANDLER_CLSID_TEXT, "{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}"},
    {"command tree", VX_COMMAND_CLSID_TEXT, "{4F2C8D17-9B3A-4E61-A7D5-2C0E8B9F6A31}"},
};

TEST(Identity, BothClassesKeepTheIdentifiersInstalledCopiesAreRegisteredUnder) {
  for (const auto& c : Classes) EXPECT_EQ(std::string(c.Text), c.Pinned) << c.Name;
}

#ifdef _WIN32
// The binary form the DLL hands out is the same identifier as the text it registers.
TEST(Identity, TheClassIdsOfTheDllAreTheirRegisteredTexts) {
  const CLSID Ids[] = {CLSID_VxShellCtxMenu, CLSID_VxShellCommand};
  for (size_t i = 0; i < 2; ++i) {
    wchar_t Text[40] = {};
    ASSERT_EQ(StringFromGUID2(Ids[i], Text, 40), 39) << Classes[i].Name;
    EXPECT_EQ(std::wstring(Text), std::wstring(Classes[i].Pinned, Classes[i].Pinned + 38)) << Classes[i].Name;
  }
}
#endif

}  // namespace
