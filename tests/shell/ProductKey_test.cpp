// A product key that can be neither created nor opened: the handler shows its whole menu and
// runs its commands, and reads or writes no other key in its place.
#include <gtest/gtest.h>

#include "RtlCodePage.h"
#include "ShellEnvironment.h"
#include "WinHandles.h"

namespace {

constexpr const char Company[] = "SOFTWARE\\Norwend";

constexpr const char* Elsewhere[] = {"", "SOFTWARE", Company};
constexpr const char* Names[] = {"RecentCmd1", "RecentCmd2"};

bool HasValue(const char* Key, const char* Name) {
  TRegKey h;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Key, 0, KEY_READ, h.put()) != ERROR_SUCCESS) return false;
  return RegQueryValueExA(h.get(), Name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The company key made volatile: a key that lasts beyond the session cannot be created in it.
class WithoutProductKey : public ::testing::Test {
protected:
  void SetUp() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, Company);
    for (const char* Key : Elsewhere) {
      TRegKey h;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, Key, 0, KEY_SET_VALUE, h.put()) != ERROR_SUCCESS) continue;
      for (const char* Name : Names) RegDeleteValueA(h.get(), Name);
    }
    TRegKey Volatile;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Company, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              Volatile.put(), nullptr),
              ERROR_SUCCESS);
    TRegKey Product;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ProductSettings::Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        Product.put(), nullptr) == ERROR_SUCCESS)
      GTEST_SKIP() << "this system makes a lasting key below a volatile one";
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, Company); }

  TScratchFolder Files{"vxshell-noproductkey"};
};

TEST_F(WithoutProductKey, TheMenuAndCommandsWorkAndNoOtherKeyIsWritten) {
  const std::string Log = FreshVxFilesLog("noproductkey");
  THandler Handler;
  ASSERT_EQ(Handler.Created, S_OK);
  ASSERT_EQ(Handler.InitializeWith({Widen(Files.MakeFile("a.txt"))}), S_OK);
  TMenuHandle Menu(CreatePopupMenu());
  EXPECT_EQ(Handler.Menu->QueryContextMenu(Menu.get(), 0, 1, 100, CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 25));
  EXPECT_EQ(Handler.Invoke(3), S_OK);
  EXPECT_EQ(ReadVxFilesLog(Log, 1).size(), 1u);
  for (const char* Key : Elsewhere)
    for (const char* Name : Names) EXPECT_FALSE(HasValue(Key, Name)) << Key << " " << Name;
  TRegKey Product;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, ProductSettings::Key, 0, KEY_READ, Product.put()), ERROR_SUCCESS);
}

}  // namespace
