// The registry reader the registration tests compare with: a value name or a value longer
// than any fixed buffer must not end the walk over the key and hide the values after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegistryTree.h"
#include "WinHandles.h"

namespace {

const char TestKey[] = "Software\\VxShellTests\\RegistryTree";

// Each value's name (its first 20 characters) and the size of its data.
std::vector<std::string> Digest(const TRegValues& Values) {
  std::vector<std::string> Lines;
  for (const auto& v : Values) Lines.push_back(v.first.substr(0, 20) + " (" + std::to_string(v.first.size()) +
                                                " characters): " + std::to_string(v.second.size()) + " bytes");
  return Lines;
}

class RegistryTree : public ::testing::Test {
protected:
  void SetUp() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, TestKey);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, TestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, Key.put(), nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    Key.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\VxShellTests");
  }
  void Set(const std::string& Name, DWORD Type, const std::string& Data) {
    ASSERT_EQ(RegSetValueExA(Key.get(), Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Data.data()),
                             static_cast<DWORD>(Data.size())),
              ERROR_SUCCESS);
  }
  TRegKey Key;
};

TEST_F(RegistryTree, ReadsEveryValueWhateverTheSizeOfTheOnesBefore) {
  const struct {
    const char* Name;
    std::string Value, Data;
  } Cases[] = {
      {"a value name of 300 characters", std::string(300, 'n'), "x"},
      {"a value of 40,000 bytes", "Big", std::string(40000, 'b')},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    Set(c.Value, REG_BINARY, c.Data);
    Set("After", REG_SZ, std::string("seen", 5));
    const TRegValues Expected = {{c.Value, std::to_string(REG_BINARY) + ":" + c.Data}, {"After", RegText("seen")}};
    const TRegTree Tree = ReadRegTree(HKEY_CURRENT_USER, TestKey);
    ASSERT_EQ(Tree.size(), 1u);
    // Names and sizes first: a failure shows them, not 40,000 bytes.
    EXPECT_EQ(Digest(Tree.begin()->second), Digest(Expected));
    EXPECT_TRUE(Tree.begin()->second == Expected);
    RegDeleteValueA(Key.get(), c.Value.c_str());
    RegDeleteValueA(Key.get(), "After");
  }
}

}  // namespace
