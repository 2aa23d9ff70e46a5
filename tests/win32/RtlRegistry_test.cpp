// The registry accessor against the real registry API (Wine at test time).
#include "RtlRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each test works below a key of its own under HKCU, removed again by TearDown.
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // gtest builds a new fixture object for each test, so the counter has to be static to keep
    // counting. With the process id it keeps tests and parallel runs apart: the second test of
    // process 1234 works below "Software\VxShellTests\rtl-1234-2".
    static int counter = 0;
    Base = "Software\\VxShellTests\\rtl-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(++counter);
    // A failed assertion here makes gtest skip the test body, so no test runs without its base
    // key.
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CURRENT_USER, Base.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                               nullptr, BaseKey.put(), nullptr));
  }
  void TearDown() override {
    // Our own handle has to go first, because Windows keeps a deleted key around until the last
    // handle to it is closed.
    BaseKey.reset();
    ::RegDeleteTreeA(HKEY_CURRENT_USER, Base.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, Base.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VxShellTests");  // fails while others use it
  }

  // The leading backslash makes TRegistry start at the root instead of at the open key. Abs("Old")
  // gives "\" + Base + "\Old", and Abs() gives the base key without a trailing backslash.
  std::string Abs(const std::string& Rel = "") const { return "\\" + Base + (Rel.empty() ? "" : "\\" + Rel); }
  // Asks the registry API through BaseKey, so the answer does not depend on the accessor under
  // test. An empty Rel opens the base key itself.
  bool Exists(const std::string& Rel) const {
    TRegKey k;
    return ::RegOpenKeyExA(BaseKey.get(), Rel.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
  }
  // Missing parent keys are made on the way and an existing key is merely opened, so loops may
  // call this again for the same name. A failed assertion leaves only this helper; the calling
  // test records the failure and goes on.
  void MakeKey(const std::string& Rel) {
    TRegKey k;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(BaseKey.get(), Rel.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                               k.put(), nullptr));
  }
  // Data is stored byte for byte, so a caller writing REG_SZ must count the terminator in:
  // std::string("a", 2) is the letter and its NUL. An empty Rel writes to the base key, an empty
  // Name to the default value.
  void SetValue(const std::string& Rel, const std::string& Name, DWORD Type, const std::string& Data) {
    TRegKey k;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(BaseKey.get(), Rel.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                               k.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExA(k.get(), Name.c_str(), 0, Type,
                                              reinterpret_cast<const BYTE*>(Data.data()),
                                              static_cast<DWORD>(Data.size())));
  }
  // Type and data of a value; false when it is missing.
  bool GetValue(const std::string& Rel, const std::string& Name, DWORD& Type, std::string& Data) const {
    // The first call asks only for the size, the second fetches the data. RRF_NOEXPAND keeps a
    // REG_EXPAND_SZ value from being expanded, so the tests see what is stored.
    DWORD size = 0;
    if (::RegGetValueA(BaseKey.get(), Rel.empty() ? nullptr : Rel.c_str(), Name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &Type, nullptr, &size) != ERROR_SUCCESS)
      return false;
    Data.assign(size, '\0');
    if (::RegGetValueA(BaseKey.get(), Rel.empty() ? nullptr : Rel.c_str(), Name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &Type, Data.empty() ? nullptr : &Data[0], &size) != ERROR_SUCCESS)
      return false;
    // The second call's count is the one that holds; the size reported at first may be larger, as
    // RegGetValue can reserve room for a terminator.
    Data.resize(size);
    return true;
  }
  static std::vector<std::string> Names(const TStringList& List) { return {List.begin(), List.end()}; }

  // Kept without a leading backslash, which is the form the Win32 calls need and the one
  // CurrentPath reports.
  std::string Base;
  TRegKey BaseKey;
};

TEST_F(RegistryTest, StartsAtCurrentUserWithLazyWriteAndNoKey) {
  TRegistry reg;
  EXPECT_EQ(HKEY_CURRENT_USER, reg.RootKey());
  EXPECT_TRUE(reg.LazyWrite());
  EXPECT_EQ(nullptr, reg.CurrentKey());
  EXPECT_EQ("", reg.CurrentPath());
}

TEST_F(RegistryTest, OpenKeyFollowsAbsoluteAndRelativeRules) {
  struct Case {
    const char* Name;
    std::string First;   // opened beforehand ("" for none)
    std::string Key;
    bool Create;
    bool Ok;
    std::string Path;    // recorded path afterwards
    const char* Created; // key that must exist afterwards, below the base
  };
  const std::string base = Base;
  // Each row runs on a fresh TRegistry: First is opened if given, then Key. With First at the
  // base, "Rel\Deep" has no leading backslash and so ends at base\Rel\Deep. The recorded path
  // drops leading and trailing backslashes, and after a failed open it is still that of First.
  const Case cases[] = {
      {"absolute existing", "", Abs("Old"), false, true, base + "\\Old", "Old"},
      {"absolute created", "", Abs("New\\Sub"), true, true, base + "\\New\\Sub", "New\\Sub"},
      {"trailing backslash ignored", "", Abs("Old") + "\\", false, true, base + "\\Old", "Old"},
      {"relative to the root when none is open", "", base + "\\Old", false, true, base + "\\Old", "Old"},
      {"relative to the open key", Abs(), "Rel\\Deep", true, true, base + "\\Rel\\Deep", "Rel\\Deep"},
      {"relative missing without create", Abs(), "Nope", false, false, base, nullptr},
      {"absolute missing without create", Abs("Old"), Abs("Nope"), false, false, base + "\\Old", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The rows share one base key, so this creates the key in the first round and only opens it
    // later.
    MakeKey("Old");
    TRegistry reg;
    if (!c.First.empty()) {
      ASSERT_TRUE(reg.OpenKey(c.First, false));
    }
    // Null for the rows without a First, otherwise the handle a failed open must leave in place.
    const HKEY before = reg.CurrentKey();
    EXPECT_EQ(c.Ok, reg.OpenKey(c.Key, c.Create));
    EXPECT_EQ(c.Path, reg.CurrentPath());
    if (c.Ok) {
      EXPECT_NE(nullptr, reg.CurrentKey());
      EXPECT_TRUE(Exists(c.Created));
    } else {
      EXPECT_EQ(before, reg.CurrentKey());  // the previous key stays open
      EXPECT_FALSE(Exists("Nope"));
    }
  }
}

TEST_F(RegistryTest, OpenedKeyIsUsable) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Abs("K"), true));
  DWORD v = 7;
  // Writing through the raw handle shows that OpenKey asked for enough access to set values, not
  // just to read.
  ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExA(reg.CurrentKey(), "V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(GetValue("K", "V", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
}

TEST_F(RegistryTest, OpeningTheRootItselfWorks) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\", true));
  // The path is empty here just as with no key open; only the handle tells the two states apart.
  EXPECT_EQ("", reg.CurrentPath());
  ASSERT_NE(nullptr, reg.CurrentKey());
  // Relative opens then start from the root again.
  ASSERT_TRUE(reg.OpenKey(Base, false));
  EXPECT_EQ(Base, reg.CurrentPath());
}

TEST_F(RegistryTest, CloseKeyForgetsKeyAndPathInBothWriteModes) {
  for (bool lazy : {true, false}) {
    SCOPED_TRACE(lazy);
    TRegistry reg;
    reg.SetLazyWrite(lazy);
    ASSERT_TRUE(reg.OpenKey(Abs(), false));
    reg.CloseKey();
    EXPECT_EQ(nullptr, reg.CurrentKey());
    EXPECT_EQ("", reg.CurrentPath());
  }
}

// An open key belongs to the root it was opened under. Setting the same root again must therefore
// leave it alone, while another root has to drop both handle and path.
TEST_F(RegistryTest, ChangingTheRootClosesTheOpenKeyOnlyWhenItDiffers) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Abs(), false));
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_NE(nullptr, reg.CurrentKey());
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(nullptr, reg.CurrentKey());
  EXPECT_EQ("", reg.CurrentPath());
  EXPECT_EQ(HKEY_LOCAL_MACHINE, reg.RootKey());
  EXPECT_FALSE(reg.OpenKey(Abs(), false));  // our test key lives under HKCU only
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeSubtree) {
  struct Case {
    const char* Name;
    bool OpenBase;
    std::string Key;
  };
  const Case cases[] = {
      {"absolute", false, Abs("A")},
      {"relative to the open key", true, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The first round deletes this tree, so each round builds it anew. It is nested because
    // RegDeleteKey refuses a key that still has subkeys; "Keep" beside it shows that the deletion
    // stops at the named key.
    MakeKey("A\\B\\C");
    MakeKey("A\\B2");
    SetValue("A\\B", "V", REG_SZ, std::string("x", 2));
    SetValue("Keep", "V", REG_SZ, std::string("x", 2));
    TRegistry reg;
    if (c.OpenBase) {
      ASSERT_TRUE(reg.OpenKey(Abs(), false));
    }
    EXPECT_TRUE(reg.DeleteKey(c.Key));
    EXPECT_FALSE(Exists("A"));
    EXPECT_TRUE(Exists("Keep"));
  }
}

TEST_F(RegistryTest, DeleteKeyRefusesMissingKeysAndTheRoot) {
  TRegistry reg;
  EXPECT_FALSE(reg.DeleteKey(Abs("Missing")));
  EXPECT_FALSE(reg.DeleteKey("\\"));
  ASSERT_TRUE(reg.OpenKey(Abs(), false));
  EXPECT_FALSE(reg.DeleteKey(""));  // the open key has no parent here to delete it from
  // The empty name asks for the base key itself, which the refused call must have left standing.
  EXPECT_TRUE(Exists(""));
}

TEST_F(RegistryTest, NamesListSubkeysAndValuesOfTheOpenKey) {
  MakeKey("K\\S1");
  MakeKey("K\\S2");
  SetValue("K", "V1", REG_SZ, std::string("a", 2));
  SetValue("K", "", REG_SZ, std::string("d", 2));  // the unnamed default value
  TRegistry reg;
  TStringList list;
  list.Add("stale");
  EXPECT_FALSE(reg.GetKeyNames(list));  // no key open: the list stays
  EXPECT_FALSE(reg.GetValueNames(list));
  EXPECT_EQ(std::vector<std::string>{"stale"}, Names(list));

  ASSERT_TRUE(reg.OpenKey(Abs("K"), false));
  // The list still holds "stale", so the exact comparison below also proves that a successful call
  // replaces the contents instead of appending.
  ASSERT_TRUE(reg.GetKeyNames(list));
  auto keys = Names(list);
  // The registry promises no order of enumeration, so the names are sorted before they are
  // compared.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ((std::vector<std::string>{"S1", "S2"}), keys);
  ASSERT_TRUE(reg.GetValueNames(list));
  auto values = Names(list);
  std::sort(values.begin(), values.end());
  EXPECT_EQ((std::vector<std::string>{"", "V1"}), values);
}

TEST_F(RegistryTest, NamesOfAnEmptyKeyClearTheList) {
  MakeKey("Empty");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Abs("Empty"), false));
  TStringList list;
  list.Add("stale");
  // True with an empty list means a key without subkeys; false is kept for a call that could not
  // list, as with no key open.
  EXPECT_TRUE(reg.GetKeyNames(list));
  EXPECT_TRUE(list.Empty());
}

TEST_F(RegistryTest, DeleteValueAndValueExists) {
  SetValue("", "V", REG_SZ, std::string("a", 2));
  TRegistry reg;
  EXPECT_FALSE(reg.DeleteValue("V"));  // no key open
  ASSERT_TRUE(reg.OpenKey(Abs(), false));
  EXPECT_TRUE(reg.ValueExists("V"));
  EXPECT_TRUE(reg.DeleteValue("V"));
  EXPECT_FALSE(reg.ValueExists("V"));
  EXPECT_FALSE(reg.DeleteValue("V"));
}

TEST_F(RegistryTest, RenameValueCopiesDataAndTypeOnlyWhenOldExistsAndNewDoesNot) {
  // The zero bytes inside and at the end would be lost by a copy that treats the data as a C
  // string. For the same reason the length 5 is given explicitly.
  const std::string bin("\x01\x00\xFF\x7F\x00", 5);
  struct Case {
    const char* Name;
    bool HaveOld, HaveNew;
    bool Renamed;
  };
  const Case cases[] = {
      {"plain rename", true, false, true},
      {"old missing", false, false, false},
      {"new taken", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ::RegDeleteValueA(BaseKey.get(), "Old");
    ::RegDeleteValueA(BaseKey.get(), "New");
    // Both names were just deleted, since the first round leaves its renamed value behind as
    // "New".
    if (c.HaveOld) SetValue("", "Old", REG_BINARY, bin);
    if (c.HaveNew) SetValue("", "New", REG_DWORD, std::string("\x05\x00\x00\x00", 4));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false));
    EXPECT_EQ(c.Renamed, reg.RenameValue("Old", "New"));
    DWORD type = 0;
    std::string data;
    if (c.Renamed) {
      EXPECT_FALSE(GetValue("", "Old", type, data));
      ASSERT_TRUE(GetValue("", "New", type, data));
      EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
      EXPECT_EQ(bin, data);
    } else {
      // A refused rename changes nothing: each name exists afterwards exactly if it did before.
      EXPECT_EQ(c.HaveOld, GetValue("", "Old", type, data));
      EXPECT_EQ(c.HaveNew, GetValue("", "New", type, data));
      if (c.HaveNew) {
        // Still the type written for "New"; an overwrite from "Old" would have made it REG_BINARY.
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
      }
    }
  }
}

TEST_F(RegistryTest, ValueReadsGiveTypeAndDataOfWhatIsStored) {
  // Large enough that a read has to go by the stored size rather than rely on a small fixed
  // buffer.
  const std::string big(100000, 'x');
  const struct {
    const char* Name;
    DWORD Type;
    std::string Data;
  } cases[] = {
      {"Dword", REG_DWORD, std::string("\x05\x00\x00\x80", 4)},
      {"Text", REG_SZ, std::string("ab\0", 3)},
      {"Big", REG_BINARY, big},
      {"Empty", REG_BINARY, std::string()},
  };
  for (const auto& c : cases) SetValue("", c.Name, c.Type, c.Data);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Abs(), false));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DWORD type = REG_NONE;
    std::string data;
    ASSERT_TRUE(reg.ReadValue(c.Name, type, data));
    EXPECT_EQ(c.Type, type);
    EXPECT_EQ(c.Data, data);
    // Reset so that GetValueType has to fill it in itself; no row stores REG_NONE.
    type = REG_NONE;
    ASSERT_TRUE(reg.GetValueType(c.Name, type));
    EXPECT_EQ(c.Type, type);
  }
  DWORD number = 0;
  ASSERT_TRUE(reg.ReadDword("Dword", number));
  // The bytes 05 00 00 80 are little-endian, so the last one is the highest: 0x80000005.
  EXPECT_EQ(0x80000005u, number);
}

// A caller's default stays in place when a read fails.
TEST_F(RegistryTest, FailedValueReadsLeaveTheirOutParametersUntouched) {
  SetValue("", "Text", REG_SZ, std::string("ab\0", 3));
  // The registry does not tie a type to a length, so a REG_DWORD of two bytes can be stored.
  // ReadDword has to check the size as well as the type.
  SetValue("", "Short", REG_DWORD, std::string("\x01\x02", 2));
  SetValue("", "Long", REG_BINARY, std::string(8, '\x01'));
  const struct {
    const char* Why;
    bool Open;
    const char* Name;
    bool TypeAndData;  // ReadValue and GetValueType fail too
  } cases[] = {
      {"no key open", false, "Text", true},
      {"missing value", true, "Missing", true},
      {"not a dword", true, "Text", false},
      {"dword of two bytes", true, "Short", false},
      {"eight bytes", true, "Long", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    TRegistry reg;
    if (c.Open) {
      ASSERT_TRUE(reg.OpenKey(Abs(), false));
    }
    // A start value other than zero, so that an output cleared on failure would show.
    DWORD number = 0xDEFA017u;
    EXPECT_FALSE(reg.ReadDword(c.Name, number));
    EXPECT_EQ(0xDEFA017u, number);
    // The remaining rows hold values that exist and are readable as raw data; only reading them as
    // a number fails.
    if (!c.TypeAndData) continue;
    DWORD type = 0x1234u;
    std::string data = "default";
    EXPECT_FALSE(reg.ReadValue(c.Name, type, data));
    EXPECT_EQ(0x1234u, type);
    EXPECT_EQ("default", data);
    EXPECT_FALSE(reg.GetValueType(c.Name, type));
    EXPECT_EQ(0x1234u, type);
    TStringList names;
    names.Add("kept");
    // With a key open the listing would succeed and replace the names, so this applies only to the
    // row without one.
    if (!c.Open) {
      EXPECT_FALSE(reg.GetKeyNames(names));
      EXPECT_FALSE(reg.GetValueNames(names));
      EXPECT_EQ(std::vector<std::string>{"kept"}, Names(names));
    }
  }
}

TEST_F(RegistryTest, WritesNeedAnOpenKeyAndStoreTheirType) {
  TRegistry reg;
  EXPECT_FALSE(reg.WriteDword("D", 7));
  EXPECT_FALSE(reg.WriteString("S", "x"));
  ASSERT_TRUE(reg.OpenKey(Abs(), false));
  ASSERT_TRUE(reg.WriteDword("D", 0xFFFFFFFFu));
  ASSERT_TRUE(reg.WriteString("S", "text"));
  DWORD type = 0;
  std::string data;
  // Read through BaseKey while reg still has its key open: a write is visible at once, without
  // CloseKey.
  ASSERT_TRUE(GetValue("", "D", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ(std::string(4, '\xFF'), data);
  ASSERT_TRUE(GetValue("", "S", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  // Four letters and the terminator, which counts as part of a REG_SZ value's data.
  EXPECT_EQ(std::string("text\0", 5), data);
}

}  // namespace
