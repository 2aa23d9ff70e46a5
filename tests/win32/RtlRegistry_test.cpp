// The registry accessor against the real registry API (Wine at test time).
#include "RtlRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each test works below a key of its own under HKCU, removed again by TearDown.
class RegistryTest : public ::testing::Test {
protected:
  // The process id keeps test programs running side by side apart, and the counter keeps the tests
  // of one process apart: in process 812 the second test gets "Software\VxShellTests\rtl-812-2".
  // BaseKey stays open with full access for the whole test, and the helpers below reach the
  // registry through it.
  void SetUp() override {
    static int counter = 0;
    Base = "Software\\VxShellTests\\rtl-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(++counter);
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CURRENT_USER, Base.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                               nullptr, BaseKey.put(), nullptr));
  }
  // The handle is closed first, because a deleted key lingers until its last handle is gone. The
  // results of the deletes are not checked: the shared parent goes only when no other test's key
  // is left below it, as RegDeleteKeyA does not remove a key that has subkeys.
  void TearDown() override {
    BaseKey.reset();
    ::RegDeleteTreeA(HKEY_CURRENT_USER, Base.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, Base.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VxShellTests");  // fails while others use it
  }

  // The leading backslash makes the path absolute for TRegistry. Abs("K") gives
  // "\Software\VxShellTests\rtl-812-2\K", and Abs() names the base without a trailing backslash.
  // CurrentPath() is expected without the leading backslash, so tests compare it with Base and not
  // with Abs().
  std::string Abs(const std::string& Rel = "") const { return "\\" + Base + (Rel.empty() ? "" : "\\" + Rel); }
  // Asks the system directly and not through TRegistry, so a check does not depend on the class
  // under test. An empty Rel asks for the base key itself. Each failure to open counts as absent,
  // a refused access included.
  bool Exists(const std::string& Rel) const {
    TRegKey k;
    return ::RegOpenKeyExA(BaseKey.get(), Rel.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
  }
  // Makes missing keys on the way too, so "A\B\C" needs one call, and opens a key that is already
  // there, which lets loops call it again for the same name. A failed ASSERT leaves only this
  // helper; the test goes on after the call.
  void MakeKey(const std::string& Rel) {
    TRegKey k;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(BaseKey.get(), Rel.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                               k.put(), nullptr));
  }
  // Makes the key when needed and stores Data byte for byte, with no check of its size against
  // Type. The caller therefore supplies the terminating zero of a text: std::string("x", 2) is the
  // letter and the literal's own zero. It also allows a REG_DWORD of two or eight bytes.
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
    // The first call, without a buffer, gets the size only. RRF_NOEXPAND keeps environment
    // variables in a REG_EXPAND_SZ as they were stored. An empty Rel becomes a null subkey, which
    // means the base key itself.
    DWORD size = 0;
    if (::RegGetValueA(BaseKey.get(), Rel.empty() ? nullptr : Rel.c_str(), Name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &Type, nullptr, &size) != ERROR_SUCCESS)
      return false;
    Data.assign(size, '\0');
    // A value without data has no first byte to point at, so the buffer is then null and the call
    // only confirms type and size.
    if (::RegGetValueA(BaseKey.get(), Rel.empty() ? nullptr : Rel.c_str(), Name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &Type, Data.empty() ? nullptr : &Data[0], &size) != ERROR_SUCCESS)
      return false;
    // The second call puts the number of bytes it delivered into size, which may be less than the
    // first one asked for.
    Data.resize(size);
    return true;
  }
  // A vector can be compared as a whole and sorted, which the name checks need.
  static std::vector<std::string> Names(const TStringList& List) { return {List.begin(), List.end()}; }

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
  // One row per path rule. Created is read only in rows with Ok set, so the failing rows can leave
  // it null.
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
  // The rows share one registry tree, and keys made by earlier rows stay. That does not disturb
  // later ones, since the two failing rows ask for "Nope", which no row creates.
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
    MakeKey("Old");
    TRegistry reg;
    if (!c.First.empty()) {
      ASSERT_TRUE(reg.OpenKey(c.First, false));
    }
    // A failed open must leave both the handle and the recorded path as they were. In the last row
    // "Old" is open, the open of "Nope" fails, and the path still ends in "\Old".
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
  // Writing through the raw handle and reading back below BaseKey shows that CurrentKey() is the
  // key "K" itself and that a plain OpenKey grants the right to set values.
  ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExA(reg.CurrentKey(), "V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(GetValue("K", "V", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
}

TEST_F(RegistryTest, OpeningTheRootItselfWorks) {
  TRegistry reg;
  // A lone backslash has no key name left once it is stripped, so the root is opened with an empty
  // path. The relative open that follows must then record Base alone, with no backslash put in
  // front of it.
  ASSERT_TRUE(reg.OpenKey("\\", true));
  EXPECT_EQ("", reg.CurrentPath());
  ASSERT_NE(nullptr, reg.CurrentKey());
  // Relative opens then start from the root again.
  ASSERT_TRUE(reg.OpenKey(Base, false));
  EXPECT_EQ(Base, reg.CurrentPath());
}

TEST_F(RegistryTest, CloseKeyForgetsKeyAndPathInBothWriteModes) {
  // The write mode must make no difference to what is left after a close: no handle and an empty
  // path.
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

TEST_F(RegistryTest, ChangingTheRootClosesTheOpenKeyOnlyWhenItDiffers) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Abs(), false));
  // Setting the root that is already set changes nothing, so the key stays open. Another root
  // makes the handle and the path meaningless, and both are dropped.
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
    // Built anew for each row, as the row before deleted it. The system's plain key delete refuses
    // a key with subkeys, so two levels, a sibling and a value make the delete work through the
    // tree. "Keep" shows that it stops at the named key.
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
  // An empty name means the open key itself. It is refused, and the base key must still be there
  // afterwards.
  EXPECT_FALSE(reg.DeleteKey(""));  // the open key has no parent here to delete it from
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
  // Without an open key both calls fail and leave the old entry. The later successful calls
  // replace the content: "stale" is no longer in the result, and neither are the key names when
  // the value names are read into the same list.
  EXPECT_FALSE(reg.GetKeyNames(list));  // no key open: the list stays
  EXPECT_FALSE(reg.GetValueNames(list));
  EXPECT_EQ(std::vector<std::string>{"stale"}, Names(list));

  ASSERT_TRUE(reg.OpenKey(Abs("K"), false));
  ASSERT_TRUE(reg.GetKeyNames(list));
  auto keys = Names(list);
  // The registry promises no order for the names it lists, so they are sorted before the
  // comparison.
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
  // No names is a success with a cleared list, unlike a failure, which leaves the list alone.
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
  // Zeros inside and at the end: a copy that treated the data as text would stop after the first
  // byte, while all five must arrive.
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
  // Both names are removed at the start of each row, since the first row leaves "New" behind. The
  // results are ignored because either value may be missing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ::RegDeleteValueA(BaseKey.get(), "Old");
    ::RegDeleteValueA(BaseKey.get(), "New");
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
      // "New" is read after "Old" on purpose: both reads fill the same variable, and the type
      // check below is about "New". In the last row type is first REG_BINARY from "Old" and then
      // REG_DWORD from the untouched "New".
      EXPECT_EQ(c.HaveOld, GetValue("", "Old", type, data));
      EXPECT_EQ(c.HaveNew, GetValue("", "New", type, data));
      if (c.HaveNew) {
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
      }
    }
  }
}

TEST_F(RegistryTest, ValueReadsGiveTypeAndDataOfWhatIsStored) {
  // Large enough that a small fixed buffer would not hold it. The "Empty" row is the other end: a
  // value without data is a successful read of zero bytes, not a missing value.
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
    // Reset so that the answer of ReadValue cannot pass for that of GetValueType.
    type = REG_NONE;
    ASSERT_TRUE(reg.GetValueType(c.Name, type));
    EXPECT_EQ(c.Type, type);
  }
  DWORD number = 0;
  ASSERT_TRUE(reg.ReadDword("Dword", number));
  // The stored bytes 05 00 00 80 are little-endian, so they read as 0x80000005; the set top bit
  // must survive.
  EXPECT_EQ(0x80000005u, number);
}

// A caller's default stays in place when a read fails.
TEST_F(RegistryTest, FailedValueReadsLeaveTheirOutParametersUntouched) {
  // A dword read needs both the right type and exactly four bytes. "Text" has the wrong type,
  // "Short" has the right type with two bytes, and "Long" is wrong in both.
  SetValue("", "Text", REG_SZ, std::string("ab\0", 3));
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
    // The starting values differ from what is stored, so any write to an out parameter during a
    // failed call shows up.
    DWORD number = 0xDEFA017u;
    EXPECT_FALSE(reg.ReadDword(c.Name, number));
    EXPECT_EQ(0xDEFA017u, number);
    // In the remaining rows the value exists and only its form is no dword, so ReadValue and
    // GetValueType would rightly succeed there.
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
  ASSERT_TRUE(GetValue("", "D", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  // All bits set: the full unsigned range is stored, as four 0xFF bytes.
  EXPECT_EQ(std::string(4, '\xFF'), data);
  ASSERT_TRUE(GetValue("", "S", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  // The terminating zero belongs to the stored data, so four letters make five bytes.
  EXPECT_EQ(std::string("text\0", 5), data);
}

// After each call the system's answer, so that a caller tells a missing key from a refusal;
// a call that succeeds clears what the one before it left.
TEST_F(RegistryTest, LastErrorGivesTheReasonOfTheLastCall) {
  // "Full" has a subkey, for the refusals of DeleteKeyIfEmpty. "Long" is a REG_DWORD here, so that
  // its eight bytes and not its type make ReadDword refuse it. "Taken" blocks the rename.
  MakeKey("Full\\Sub");
  SetValue("", "Text", REG_SZ, std::string("ab\0", 3));
  SetValue("", "Long", REG_DWORD, std::string(8, '\x01'));
  SetValue("", "Taken", REG_SZ, std::string("t\0", 2));
  using TCall = std::function<bool(TRegistry&)>;
  const struct {
    const char* Name;
    bool Open;  // the base key is open before the call
    TCall Call;
    LONG Code;
  } cases[] = {
      {"open a missing key", false, [&](TRegistry& r) { return r.OpenKey(Abs("Missing"), false); },
       ERROR_FILE_NOT_FOUND},
      {"open a missing key below the open one", true, [](TRegistry& r) { return r.OpenKey("Missing\\Deep", false); },
       ERROR_FILE_NOT_FOUND},
      {"open an existing key", false, [&](TRegistry& r) { return r.OpenKey(Abs("Full"), false); }, ERROR_SUCCESS},
      {"create a key", true, [](TRegistry& r) { return r.OpenKey("Made", true); }, ERROR_SUCCESS},
      {"read a missing value", true,
       [](TRegistry& r) {
         DWORD type;
         std::string data;
         return r.ReadValue("Missing", type, data);
       },
       ERROR_FILE_NOT_FOUND},
      {"read a value", true,
       [](TRegistry& r) {
         DWORD type;
         std::string data;
         return r.ReadValue("Text", type, data);
       },
       ERROR_SUCCESS},
      {"type of a missing value", true,
       [](TRegistry& r) {
         DWORD type;
         return r.GetValueType("Missing", type);
       },
       ERROR_FILE_NOT_FOUND},
      {"a missing value exists", true, [](TRegistry& r) { return r.ValueExists("Missing"); }, ERROR_FILE_NOT_FOUND},
      {"text read as a dword", true,
       [](TRegistry& r) {
         DWORD v;
         return r.ReadDword("Text", v);
       },
       ERROR_UNSUPPORTED_TYPE},
      {"eight bytes read as a dword", true,
       [](TRegistry& r) {
         DWORD v;
         return r.ReadDword("Long", v);
       },
       ERROR_UNSUPPORTED_TYPE},
      {"a missing value read as a dword", true,
       [](TRegistry& r) {
         DWORD v;
         return r.ReadDword("Missing", v);
       },
       ERROR_FILE_NOT_FOUND},
      {"delete a missing value", true, [](TRegistry& r) { return r.DeleteValue("Missing"); }, ERROR_FILE_NOT_FOUND},
      {"delete a missing key", false, [&](TRegistry& r) { return r.DeleteKey(Abs("Missing")); },
       ERROR_FILE_NOT_FOUND},
      {"delete the root", false, [](TRegistry& r) { return r.DeleteKey("\\"); }, ERROR_INVALID_PARAMETER},
      {"delete a key with a subkey only when empty", false,
       [&](TRegistry& r) { return r.DeleteKeyIfEmpty(Abs("Full")); }, ERROR_DIR_NOT_EMPTY},
      {"delete a key with a value only when empty", false, [&](TRegistry& r) { return r.DeleteKeyIfEmpty(Abs()); },
       ERROR_DIR_NOT_EMPTY},
      {"delete a missing key only when empty", false,
       [&](TRegistry& r) { return r.DeleteKeyIfEmpty(Abs("Missing")); }, ERROR_FILE_NOT_FOUND},
      {"rename a missing value", true, [](TRegistry& r) { return r.RenameValue("Missing", "New"); },
       ERROR_FILE_NOT_FOUND},
      {"rename onto a taken name", true, [](TRegistry& r) { return r.RenameValue("Text", "Taken"); },
       ERROR_ALREADY_EXISTS},
      {"read with no key open", false,
       [](TRegistry& r) {
         DWORD type;
         std::string data;
         return r.ReadValue("Text", type, data);
       },
       ERROR_INVALID_HANDLE},
      {"write with no key open", false, [](TRegistry& r) { return r.WriteDword("D", 1); }, ERROR_INVALID_HANDLE},
      {"wide write with no key open", false, [](TRegistry& r) { return r.WriteWideString(L"W", L"w"); },
       ERROR_INVALID_HANDLE},
      {"names with no key open", false,
       [](TRegistry& r) {
         TStringList names;
         return r.GetKeyNames(names);
       },
       ERROR_INVALID_HANDLE},
      {"value names", true,
       [](TRegistry& r) {
         TStringList names;
         return r.GetValueNames(names);
       },
       ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRegistry reg;
    if (c.Open) {
      ASSERT_TRUE(reg.OpenKey(Abs(), false));
    }
    // Another failure first: the call's own answer must replace it.
    EXPECT_FALSE(c.Code == ERROR_INVALID_PARAMETER ? reg.OpenKey("\\" + Base + "\\Missing", false)
                                                   : reg.DeleteKey("\\"));
    // Guards the test itself: if the earlier failure had left the expected code, the check below
    // would pass even when the call set nothing. Deleting the root leaves ERROR_INVALID_PARAMETER,
    // so the row that expects this code starts from a missing key instead.
    ASSERT_NE(c.Code, reg.LastError());
    // Code gives the expected result as well: a call must return true exactly when its row expects
    // ERROR_SUCCESS.
    EXPECT_EQ(c.Code == ERROR_SUCCESS, c.Call(reg));
    EXPECT_EQ(c.Code, reg.LastError());
  }
  EXPECT_TRUE(Exists("Full"));
}

TEST_F(RegistryTest, DeleteKeyIfEmptyRemovesAnEmptyKeyOnly) {
  MakeKey("Parent\\Empty");
  TRegistry reg;
  // The subkey makes "Parent" non-empty. The refusal must come before anything is removed, so the
  // child is checked too.
  EXPECT_FALSE(reg.DeleteKeyIfEmpty(Abs("Parent")));
  EXPECT_TRUE(Exists("Parent\\Empty"));
  EXPECT_TRUE(reg.DeleteKeyIfEmpty(Abs("Parent\\Empty")));
  EXPECT_EQ(ERROR_SUCCESS, reg.LastError());
  EXPECT_FALSE(Exists("Parent\\Empty"));
  EXPECT_TRUE(Exists("Parent"));
}

// The text reaches the registry as UTF-16 whatever the ANSI code page holds of it.
TEST_F(RegistryTest, WideStringsAreStoredExactly) {
  // Cyrillic and Chinese letters, which code page 1252 does not have, so a detour through it would
  // lose them. A hex escape takes in every hex digit after it; keep a character that is none, such
  // as the space or a backslash, behind each one.
  const std::wstring text = L"C:\\\x0414\x043c\x0438\x0442\x0440\x0438\x0439 \x4e2d\x6587\\x.dll";
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Abs(), false));
  ASSERT_TRUE(reg.WriteWideString(L"", text));
  ASSERT_TRUE(reg.WriteWideString(L"Named", L""));
  // The empty name is the key's default value, which holds the text; "Named" holds an empty
  // string.
  for (const wchar_t* name : {L"", L"Named"}) {
    wchar_t buf[128] = {};
    DWORD size = sizeof buf, type = REG_NONE;
    ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExW(BaseKey.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buf),
                                                &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    const std::wstring expected = *name ? std::wstring() : text;
    // RegQueryValueExW reports the bytes as stored, so this shows that the terminator was written
    // and counted. The empty string takes one wchar_t, two bytes.
    EXPECT_EQ((expected.size() + 1) * sizeof(wchar_t), size);
    EXPECT_EQ(expected, std::wstring(buf));
  }
}

// A key whose DACL grants Everyone only reading (and changing the DACL back).
class RegistryDeniedTest : public RegistryTest {
protected:
  // The subkey is made before the rights are cut, as it could not be made afterwards. WRITE_DAC
  // stays granted so that TearDown can undo the change. If full access is still given, the
  // registry ignores the DACL and the test could prove nothing, so it is skipped with the rights
  // restored.
  void SetUp() override {
    RegistryTest::SetUp();
    MakeKey("RO\\Sub");
    SetDacl(KEY_READ | WRITE_DAC);
    TRegKey probe;
    if (::RegOpenKeyExA(BaseKey.get(), "RO", 0, KEY_ALL_ACCESS, probe.put()) == ERROR_SUCCESS) {
      probe.reset();
      SetDacl(KEY_ALL_ACCESS);
      GTEST_SKIP() << "this registry does not enforce key security";
    }
  }
  void TearDown() override {
    // Must come before the base class's cleanup, which could not delete "RO" with reading rights
    // only.
    SetDacl(KEY_ALL_ACCESS);
    RegistryTest::TearDown();
  }
  // Replaces the DACL of "RO" with a single entry that allows Everyone the given Rights; what the
  // entry does not list is refused. Both sets of rights used here include READ_CONTROL and
  // WRITE_DAC, so the function can be called again after either.
  void SetDacl(DWORD Rights) {
    TRegKey k;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExA(BaseKey.get(), "RO", 0, READ_CONTROL | WRITE_DAC, k.put()));
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    // Ample room: the ACL header takes 8 bytes and the one entry 20, made of 8 bytes and a SID of
    // 12.
    char aclBuf[256];
    PACL acl = reinterpret_cast<PACL>(aclBuf);
    // The outcome is kept and asserted only after the SID is freed, since a failed ASSERT returns
    // at once. The ACL has its own copy of the SID by then.
    const bool made = ::InitializeAcl(acl, sizeof aclBuf, ACL_REVISION) &&
                      ::AddAccessAllowedAce(acl, ACL_REVISION, Rights, everyone);
    ::FreeSid(everyone);
    ASSERT_TRUE(made);
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    // The first TRUE says that a DACL is present. It must not be null, as a null DACL grants
    // everyone full access.
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeySecurity(k.get(), DACL_SECURITY_INFORMATION, &sd));
  }
};

TEST_F(RegistryDeniedTest, ARefusalIsToldAsAccessDenied) {
  TRegistry reg;
  // A plain open asks for more than reading and is refused; allowing creation does not help,
  // because the key exists. With the third argument set the open succeeds under reading rights,
  // and the refusal moves to the write.
  EXPECT_FALSE(reg.OpenKey(Abs("RO"), false));
  EXPECT_EQ(ERROR_ACCESS_DENIED, reg.LastError());
  EXPECT_FALSE(reg.OpenKey(Abs("RO"), true));
  EXPECT_EQ(ERROR_ACCESS_DENIED, reg.LastError());
  ASSERT_TRUE(reg.OpenKey(Abs("RO"), false, true));
  EXPECT_EQ(ERROR_SUCCESS, reg.LastError());
  EXPECT_FALSE(reg.WriteDword("V", 1));
  EXPECT_EQ(ERROR_ACCESS_DENIED, reg.LastError());
  reg.CloseKey();
  EXPECT_FALSE(reg.DeleteKey(Abs("RO")));
  EXPECT_EQ(ERROR_ACCESS_DENIED, reg.LastError());
  // The refused delete must not have removed the subkey on its way to the key itself.
  EXPECT_TRUE(Exists("RO\\Sub"));
}

// Keys below HKEY_LOCAL_MACHINE\Software, which a 64-bit system keeps once per view.
class RegistryViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    static int counter = 0;
    Path = "\\Software\\VxShellTests\\view-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(++counter);
    BOOL wow64 = FALSE;
    // A 64-bit process can only run on a 64-bit system. A 32-bit one has to ask whether it runs
    // under WOW64, which also means that there are two views.
    TwoViews = sizeof(void*) == 8 || (::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64);
  }
  void TearDown() override {
    // Path starts with a backslash for TRegistry, while the system call wants it without. Both
    // views are cleaned, and failures are ignored because the tests usually have deleted their
    // keys already.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, Path.substr(1).c_str(), view, 0);
      ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\VxShellTests", view, 0);  // fails while others use it
    }
  }
  // The value V written in View, or 0 when the key or value is not there.
  DWORD ReadIn(TRegView View) const {
    // A new accessor for each read, opened for reading and without creating, so that looking into
    // a view does not make the key there. As 0 stands for absent, tests must write other numbers.
    TRegistry reg(HKEY_LOCAL_MACHINE, View);
    DWORD v = 0;
    return reg.OpenKey(Path, false, true) && reg.ReadDword("V", v) ? v : 0;
  }
  void WriteIn(TRegView View, DWORD Value) {
    TRegistry reg(HKEY_LOCAL_MACHINE, View);
    ASSERT_TRUE(reg.OpenKey(Path, true)) << reg.LastError();
    ASSERT_TRUE(reg.WriteDword("V", Value));
  }

  std::string Path;
  bool TwoViews = false;
};

// A 32-bit system has one registry: there every view reads what any view wrote.
TEST_F(RegistryViewTest, AKeyIsSeenOnlyInTheViewItWasWrittenIn) {
  // The view that TRegView::Default is expected to mean: the one that matches the bitness of this
  // process.
  constexpr TRegView Own = sizeof(void*) == 8 ? TRegView::Bits64 : TRegView::Bits32;
  const struct {
    const char* Name;
    TRegView Written, Read;
    bool SeenWithTwoViews;
  } cases[] = {
      {"32-bit read in 32-bit", TRegView::Bits32, TRegView::Bits32, true},
      {"32-bit read in 64-bit", TRegView::Bits32, TRegView::Bits64, false},
      {"64-bit read in 64-bit", TRegView::Bits64, TRegView::Bits64, true},
      {"64-bit read in 32-bit", TRegView::Bits64, TRegView::Bits32, false},
      {"32-bit read in the default", TRegView::Bits32, TRegView::Default, Own == TRegView::Bits32},
      {"64-bit read in the default", TRegView::Bits64, TRegView::Default, Own == TRegView::Bits64},
      {"default read in the own", TRegView::Default, Own, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteIn(c.Written, 7);
    // The condition is the whole "or". For "32-bit read in 64-bit" a system with two views gives
    // false or false, so 0 is expected; with one registry the second part is true and 7 is
    // expected.
    EXPECT_EQ(c.SeenWithTwoViews || !TwoViews ? 7u : 0u, ReadIn(c.Read));
    TRegistry reg(HKEY_LOCAL_MACHINE, c.Written);
    // A key left behind would spoil later rows: "64-bit read in 32-bit" expects nothing in the
    // 32-bit view, where the first row wrote.
    ASSERT_TRUE(reg.DeleteKey(Path)) << reg.LastError();
    EXPECT_EQ(0u, ReadIn(c.Written));
  }
}

// Deleting in one view leaves the other view's key of the same path.
TEST_F(RegistryViewTest, ADeleteReachesItsOwnViewOnly) {
  using TDelete = bool (TRegistry::*)(const std::string&);
  const struct {
    const char* Name;
    TDelete Delete;
    TRegView View, Other;
  } cases[] = {
      {"tree in 32-bit", &TRegistry::DeleteKey, TRegView::Bits32, TRegView::Bits64},
      {"tree in 64-bit", &TRegistry::DeleteKey, TRegView::Bits64, TRegView::Bits32},
      {"empty key in 32-bit", &TRegistry::DeleteKeyIfEmpty, TRegView::Bits32, TRegView::Bits64},
      {"empty key in 64-bit", &TRegistry::DeleteKeyIfEmpty, TRegView::Bits64, TRegView::Bits32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A tree delete may meet values, and the numbers 1 and 2 tell the views apart.
    // DeleteKeyIfEmpty needs keys without values, so those are only created.
    if (c.Delete == &TRegistry::DeleteKey) {
      WriteIn(c.View, 1);
      WriteIn(c.Other, 2);
    } else {
      for (TRegView view : {c.View, c.Other}) {
        TRegistry make(HKEY_LOCAL_MACHINE, view);
        ASSERT_TRUE(make.OpenKey(Path, true));
      }
    }
    TRegistry reg(HKEY_LOCAL_MACHINE, c.View);
    ASSERT_TRUE((reg.*c.Delete)(Path)) << reg.LastError();
    TRegistry view(HKEY_LOCAL_MACHINE, c.View), other(HKEY_LOCAL_MACHINE, c.Other);
    EXPECT_FALSE(view.OpenKey(Path, false, true));
    // With two views the other key must still be there; with one registry it was the same key and
    // is gone as well.
    EXPECT_EQ(TwoViews, other.OpenKey(Path, false, true));
    other.CloseKey();
    if (TwoViews) {
      // After a tree delete the other view still holds its 2. In the rows for empty keys no value
      // was written, so the read gives 0 although the key exists.
      EXPECT_EQ(c.Delete == &TRegistry::DeleteKey ? 2u : 0u, ReadIn(c.Other));
      // Without this the value written for a tree row would still be there when a later row
      // expects an empty key, and DeleteKeyIfEmpty would refuse it.
      ASSERT_TRUE(other.DeleteKey(Path));
    }
  }
}

TEST_F(RegistryViewTest, ChangingTheViewClosesTheOpenKeyOnlyWhenItDiffers) {
  TRegistry reg(HKEY_LOCAL_MACHINE, TRegView::Bits32);
  ASSERT_TRUE(reg.OpenKey(Path, true));
  reg.SetView(TRegView::Bits32);
  EXPECT_NE(nullptr, reg.CurrentKey());
  reg.SetView(TRegView::Bits64);
  EXPECT_EQ(TRegView::Bits64, reg.View());
  EXPECT_EQ(nullptr, reg.CurrentKey());
  EXPECT_EQ("", reg.CurrentPath());
  // The key was made in the 32-bit view and nothing is created here, so the open succeeds only
  // where both views are one registry.
  EXPECT_EQ(!TwoViews, reg.OpenKey(Path, false));
  // Names the 32-bit view again, because reg now looks at the 64-bit one.
  TRegistry(HKEY_LOCAL_MACHINE, TRegView::Bits32).DeleteKey(Path);
}

}  // namespace
