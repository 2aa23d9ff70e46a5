// Registry mode of the settings store against the real registry API (Wine at test time).
#include "NwIni.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "NwIniRegistryFixture.h"
#include "WinHandles.h"

namespace {

// Exercises TNwIniFile in registry mode and checks the outcome from two sides: through the
// object's own calls and directly in the registry. Tests lay out keys and values below Base with
// the fixture's helpers, call Ini, then look at what changed. Helpers take names below Base, such
// as "K\S1". In Ini's calls a leading backslash starts at Path, a name without one starts at the
// current key, and an empty name is the current key. Ini carries its root, path and current key
// from call to call, so many tests end by checking CurrentKey.
class NwIniRegistryTest : public TNwIniRegistryFixture {
protected:
  NwIniRegistryTest() : TNwIniRegistryFixture("ini") {}
};

TEST(NwIniRegistrySwitch, OnWithEmptyPathUsesSoftwareAndOffReleasesIt) {
  TNwIniFile ini;
  // No path was set, so switching on falls back to \SOFTWARE below HKEY_CURRENT_USER. The current
  // key is then the path itself, written as a lone backslash.
  ini.SetUseRegistry(true);
  EXPECT_TRUE(ini.UseRegistry());
  EXPECT_EQ("\\SOFTWARE", ini.Path());
  EXPECT_EQ("\\", ini.CurrentKey());
  EXPECT_EQ(rrtHKEY_CURRENT_USER, ini.RegRoot());
  ini.SetUseRegistry(false);
  EXPECT_FALSE(ini.UseRegistry());
}

TEST(NwIniRegistrySwitch, OnCreatesThePathSetBeforehand) {
  // The process id keeps test runs that share one registry from working on the same key.
  const std::string base = "Software\\VxShellTests\\switch-" + std::to_string(::GetCurrentProcessId());
  {
    // The inner block ends the settings object and the probe handle before the key is deleted
    // below.
    TNwIniFile ini;
    ini.SetPath("\\" + base);
    ini.SetUseRegistry(true);
    TRegKey k;
    // RegOpenKeyExA does not create keys, so success here means that switching the mode on made
    // the key.
    EXPECT_EQ(ERROR_SUCCESS, ::RegOpenKeyExA(HKEY_CURRENT_USER, base.c_str(), 0, KEY_READ, k.put()));
  }
  ::RegDeleteKeyA(HKEY_CURRENT_USER, base.c_str());
}

// A missing leading backslash is added and a trailing one dropped, so a path has one spelling
// however it was given. The key is created if it is missing, and the current key is the top of the
// new path.
TEST_F(NwIniRegistryTest, SetPathNormalisesAndOpensTheBaseKey) {
  struct Case {
    std::string Value, Path;
  };
  const Case cases[] = {
      {Base + "\\X\\", "\\" + Base + "\\X"},
      {"\\" + Base + "\\Y", "\\" + Base + "\\Y"},
      {"\\" + Base + "\\Z\\", "\\" + Base + "\\Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    Ini.SetPath(c.Value);
    EXPECT_EQ(c.Path, Ini.Path());
    // Cuts the leading backslash, Base and the separator to get the name that Exists takes: with
    // Base "ab", "\ab\X" from position 4 is "X".
    EXPECT_TRUE(Exists(c.Path.substr(Base.size() + 2)));
    EXPECT_EQ("\\", Ini.CurrentKey());
  }
}

// With an empty path, names count from the root key itself, so Options is reached by its full
// name, Base included. Reading 9 there shows it is the key written through the fixture.
TEST_F(NwIniRegistryTest, EmptyPathIsTheRootKeyItself) {
  SetDword("Options", "V", 9);
  Ini.SetPath("");
  EXPECT_EQ("\\", Ini.Path());
  const std::string options = "\\" + Base + "\\Options";
  EXPECT_TRUE(Ini.OpenKey(options, false));
  EXPECT_EQ(options, Ini.CurrentKey());
  EXPECT_EQ(9, ReadInt("", "V"));
}

// SetPath creates missing keys, so an absent key would not make it fail, but a name of 300
// characters does. Path must then keep the last path that opened, not the one asked for.
TEST_F(NwIniRegistryTest, SetPathThatCannotBeOpenedLeavesPathUnchanged) {
  Ini.SetPath("\\" + Base + "\\" + std::string(300, 'n'));  // key names stop at 255 characters
  EXPECT_EQ("\\" + Base, Ini.Path());
}

// From \Options, "Mail" opens \Options\Mail and "Missing" looks for \Options\Missing. A failed
// open leaves CurrentKey as it was, an empty name keeps it, and a name that differs only in case
// keeps the spelling already there.
TEST_F(NwIniRegistryTest, OpenKeyTracksCurrentKeyRelativeToPath) {
  MakeKey("Options\\Mail");
  struct Case {
    std::string Key;
    bool Create, Ok;
    std::string Current;
  };
  // Each row starts where the previous one left off.
  const Case steps[] = {
      {"\\Options", false, true, "\\Options"},
      {"Mail", false, true, "\\Options\\Mail"},
      {"\\OPTIONS\\MAIL", false, true, "\\Options\\Mail"},  // same key, nothing reopened
      {"\\Options\\", false, true, "\\Options"},
      {"\\Missing", false, false, "\\Options"},
      {"Missing", false, false, "\\Options"},
      {"\\New\\Sub\\", true, true, "\\New\\Sub"},
      {"", false, true, "\\New\\Sub"},
      {"\\", false, true, "\\"},
  };
  for (const Case& c : steps) {
    SCOPED_TRACE(c.Key);
    EXPECT_EQ(c.Ok, Ini.OpenKey(c.Key, c.Create));
    EXPECT_EQ(c.Current, Ini.CurrentKey());
  }
  EXPECT_TRUE(Exists("New\\Sub"));
  // Create was false for both forms of Missing, so neither the absolute nor the relative lookup
  // may leave a key behind.
  EXPECT_FALSE(Exists("Missing"));
  EXPECT_FALSE(Exists("Options\\Missing"));
}

// CurrentKey is only a name and would not show whether a key is still open behind it, so the test
// reads a value after the failure.
TEST_F(NwIniRegistryTest, FailedOpenKeepsThePreviousKeyOpen) {
  SetDword("Options", "V", 5);
  ASSERT_TRUE(Ini.OpenKey("\\Options", false));
  EXPECT_FALSE(Ini.OpenKey("\\Missing", false));
  EXPECT_EQ(5, ReadInt("", "V"));  // "" reads the open key without reopening anything
}

// The previous key is reopened without creating it, so a read of a
// missing key does not bring back a current key that another program deleted.
TEST_F(NwIniRegistryTest, FailedOpenDoesNotRecreateADeletedCurrentKey) {
  SetDword("Cur", "V", 5);
  ASSERT_TRUE(Ini.OpenKey("\\Cur", false));
  // The key goes away behind Ini's back: CurrentKey still names \Cur, but there is nothing left to
  // reopen.
  ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteKeyA(HKEY_CURRENT_USER, Full("Cur").c_str()));
  // Starts as true, so that false afterwards must have come from the read.
  bool ok = true;
  EXPECT_EQ(-1, ReadInt("\\Missing", "V", &ok));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(Exists("Cur"));
  EXPECT_FALSE(Exists("Missing"));
  // KeyExists also looks at another key and must come back to the current one, so it is held to
  // the same rule as a read.
  EXPECT_FALSE(Ini.KeyExists("\\Missing"));
  EXPECT_FALSE(Exists("Cur"));
  // The remembered key is gone, so a read at it gives -1 and still creates nothing.
  EXPECT_EQ(-1, ReadInt("", "V"));
  EXPECT_FALSE(Exists("Cur"));
}

// Reads ask for read access only, so a key the user may read but not
// write (as HKEY_LOCAL_MACHINE is for most users) is readable; writes to it still fail.
TEST_F(NwIniRegistryTest, ReadsNeedOnlyReadRights) {
  SetDword("RO", "V", 7);
  SetDword("RO\\Sub", "S", 8);
  // Replaces the key's whole access list. A failing ASSERT leaves the enclosing function with a
  // plain return, so this lambda must return void, and such a failure ends the lambda but not the
  // test.
  auto setDacl = [&](DWORD Rights) {
    TRegKey k;
    // Asks just for the rights needed to change the access list, so the key can be opened here
    // even after its other rights were cut back.
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExA(HKEY_CURRENT_USER, Full("RO").c_str(), 0, READ_CONTROL | WRITE_DAC,
                                             k.put()));
    // One entry: Everyone (S-1-1-0) gets Rights.
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    // The count of 1 says that only SECURITY_WORLD_RID is used; the seven zeros after it are
    // ignored.
    ASSERT_TRUE(::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    // Needs room for the list header (8 bytes) and one entry (8 bytes plus a 12-byte SID), 28
    // bytes together.
    char aclBuf[256];
    PACL acl = reinterpret_cast<PACL>(aclBuf);
    ASSERT_TRUE(::InitializeAcl(acl, sizeof aclBuf, ACL_REVISION));
    ASSERT_TRUE(::AddAccessAllowedAce(acl, ACL_REVISION, Rights, everyone));
    // The descriptor points at the list and does not copy it, so aclBuf must live until
    // RegSetKeySecurity returns.
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeySecurity(k.get(), DACL_SECURITY_INFORMATION, &sd));
    ::FreeSid(everyone);
  };
  // WRITE_DAC stays granted so that setDacl can open the key again later and give the rights back.
  setDacl(KEY_READ | WRITE_DAC);
  TRegKey probe;
  // Full access should now be refused. Where it is still granted, the checks below would prove
  // nothing, so the test skips. The rights go back first, because GTEST_SKIP returns at once.
  const LONG all = ::RegOpenKeyExA(HKEY_CURRENT_USER, Full("RO").c_str(), 0, KEY_ALL_ACCESS, probe.put());
  probe.reset();
  if (all == ERROR_SUCCESS) {
    setDacl(KEY_ALL_ACCESS);
    GTEST_SKIP() << "this registry does not enforce key security";
  }
  bool ok = false;
  EXPECT_EQ(7, ReadInt("\\RO", "V", &ok));
  EXPECT_TRUE(ok);
  std::string s;
  EXPECT_TRUE(Ini.ReadString("\\RO", "V", "", s));
  EXPECT_EQ("7", s);
  EXPECT_EQ(ivtInteger, Ini.ValueTypeOf("\\RO", "V"));
  EXPECT_TRUE(Ini.KeyExists("\\RO"));
  TStringList names;
  EXPECT_TRUE(Ini.EnumValues("\\RO", names));
  EXPECT_EQ(std::vector<std::string>{"V"}, Sorted(names));
  // EnumSubKeys creates a key that is missing, yet an existing one must open for it with read
  // rights alone.
  EXPECT_TRUE(Ini.EnumSubKeys("\\RO", names));
  EXPECT_EQ(std::vector<std::string>{"Sub"}, Sorted(names));
  // A read-only current key: reads work at it, a write there asks for write rights.
  ASSERT_TRUE(Ini.OpenKey("\\RO", false));
  EXPECT_EQ(7, ReadInt("", "V"));
  EXPECT_FALSE(Ini.WriteInteger("\\RO", "W", 1));
  // Looks in the registry itself, since the false result alone would not show that nothing was
  // stored.
  EXPECT_FALSE(ValueExists("RO", "W"));
  setDacl(KEY_ALL_ACCESS);
  // With the rights back, the same current key is opened again for the write.
  EXPECT_TRUE(Ini.WriteInteger("", "W", 2));
  EXPECT_EQ(2, ReadInt("\\RO", "W"));
}

TEST_F(NwIniRegistryTest, OperationsReopenTheRememberedKey) {
  // V is 1 at the base key and 2 in Options, so the number read tells which key is open.
  SetDword("", "V", 1);
  SetDword("Options", "V", 2);
  std::string s;
  ASSERT_TRUE(Ini.ReadString("\\Options", "V", "", s));
  EXPECT_EQ("2", s);
  EXPECT_EQ("\\", Ini.CurrentKey());
  // A 1 shows that the base key is open again after the visit to \Options; a 2 would mean that Ini
  // had stayed there.
  EXPECT_EQ(1, ReadInt("", "V"));
  EXPECT_TRUE(Ini.KeyExists("\\Options"));
  EXPECT_FALSE(Ini.KeyExists("\\Missing"));
  // Read again because KeyExists must return to the base key after both outcomes, found and not
  // found.
  EXPECT_EQ(1, ReadInt("", "V"));
  EXPECT_FALSE(Exists("Missing"));
}

// Type and size both count: the bytes 05 00 00 00 would make 5, but stored as REG_BINARY they are
// refused. The low byte comes first, so 07 00 00 00 reads as 7.
TEST_F(NwIniRegistryTest, ReadIntegerTakesOnlyFourByteDwords) {
  struct Case {
    const char* Name;
    DWORD Type;
    std::string Data;
    bool Ok;
    int32_t Value;
  };
  const Case cases[] = {
      {"dword", REG_DWORD, std::string("\x07\x00\x00\x00", 4), true, 7},
      {"dword all ones", REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4), true, -1},
      {"digits as text", REG_SZ, std::string("5\0", 2), false, -1},
      {"four binary bytes", REG_BINARY, std::string("\x05\x00\x00\x00", 4), false, -1},
      {"short dword", REG_DWORD, std::string("\x05\x00", 2), false, -1},
      {"long dword", REG_DWORD, std::string("\x05\x00\x00\x00\x00\x00\x00\x00", 8), false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetRaw("", "V", c.Type, c.Data);
    // Starts as the opposite of the expected result, so a call that leaves it untouched fails the
    // row.
    bool ok = !c.Ok;
    // A failed read also gives -1, so the all-ones dword, which is -1 as a signed number, is told
    // from a failure by ok alone.
    EXPECT_EQ(c.Value, ReadInt("\\", "V", &ok));
    EXPECT_EQ(c.Ok, ok);
  }
  bool ok = true;
  EXPECT_EQ(-1, ReadInt("\\", "RecentCmd1", &ok));
  EXPECT_FALSE(ok);
  EXPECT_EQ(-1, ReadInt("\\Missing", "V", &ok));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(Exists("Missing"));
}

// A dword becomes signed decimal, and the parts of a multi-string are each followed by CR LF.
// Binary data becomes "4B5A", the byte count and two hex digits per byte, with a space after each
// item: the bytes 0A FF give "4B5A 2 0A FF ". What has no text form gives false and the default.
TEST_F(NwIniRegistryTest, ReadStringByRegistryType) {
  const std::string longText(1001, 'x');
  struct Case {
    const char* Name;
    DWORD Type;
    std::string Data;
    bool Ok;
    std::string Value;
  };
  // Data with zeros in it is given with its length, because a std::string made from a bare literal
  // stops at the first NUL. Rows with a bare literal, such as "abc", therefore carry no
  // terminator.
  const Case cases[] = {
      {"sz", REG_SZ, std::string("abc\0", 4), true, "abc"},
      {"sz only its NUL", REG_SZ, std::string("\0", 1), true, ""},
      {"sz without data", REG_SZ, std::string(), true, ""},
      {"sz ends at first NUL", REG_SZ, std::string("ab\0cd\0", 6), true, "ab"},
      {"expand sz stays unexpanded", REG_EXPAND_SZ, std::string("%TEMP%\0", 7), true, "%TEMP%"},
      {"multi sz", REG_MULTI_SZ, std::string("a\0b\0\0", 5), true, "a\r\nb\r\n"},
      {"multi sz only its NUL", REG_MULTI_SZ, std::string("\0", 1), true, ""},
      {"dword", REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4), true, "-1"},
      {"binary", REG_BINARY, std::string("\x0A\xFF", 2), true, "4B5A 2 0A FF "},
      {"binary empty", REG_BINARY, std::string(), true, "4B5A 0 "},
      {"qword has no text", REG_QWORD, std::string(8, '\x01'), false, "dflt"},
      {"short dword", REG_DWORD, std::string("\x05\x00", 2), false, "dflt"},
      // Data written without terminators is read within its size, never past it.
      {"sz unterminated, odd size", REG_SZ, "abc", true, "abc"},
      {"sz unterminated, one byte", REG_SZ, "z", true, "z"},
      {"sz unterminated, long", REG_SZ, longText, true, longText},
      {"expand sz unterminated", REG_EXPAND_SZ, "abcde", true, "abcde"},
      {"multi sz unterminated", REG_MULTI_SZ, std::string("a\0b", 3), true, "a\r\nb\r\n"},
      {"multi sz missing list end", REG_MULTI_SZ, std::string("a\0bc\0", 5), true, "a\r\nbc\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetRaw("Options", "S", c.Type, c.Data);
    // The old text must be replaced in every row, by an empty result or the default as well as by
    // real data.
    std::string v = "junk";
    EXPECT_EQ(c.Ok, Ini.ReadString("\\Options", "S", "dflt", v));
    EXPECT_EQ(c.Value, v);
  }
  std::string v;
  // A missing value and a missing key look the same to the caller: false and the default.
  EXPECT_FALSE(Ini.ReadString("\\Options", "Missing", "dflt", v));
  EXPECT_EQ("dflt", v);
  EXPECT_FALSE(Ini.ReadString("\\Missing", "S", "dflt", v));
  EXPECT_EQ("dflt", v);
}

// Writes create what is missing, including the keys in between. Rel has no leading backslash and
// goes below the current key, here the top of the path, so GetRaw finds it directly below Base.
TEST_F(NwIniRegistryTest, WritesCreateKeysAndLeaveTheCurrentKey) {
  EXPECT_TRUE(Ini.WriteInteger("\\New\\Sub", "N", 3));
  EXPECT_TRUE(Ini.WriteString("Rel", "S", "text"));
  EXPECT_EQ("\\", Ini.CurrentKey());
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(GetRaw("New\\Sub", "N", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ(std::string("\x03\x00\x00\x00", 4), data);
  ASSERT_TRUE(GetRaw("Rel", "S", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(std::string("text\0", 5), data);  // stored with its terminator
  EXPECT_EQ(3, ReadInt("\\New\\Sub", "N"));
}

TEST_F(NwIniRegistryTest, ValueTypeOfMapsRegistryTypes) {
  struct Case {
    DWORD Type;
    TIniValueType Expected;
  };
  const Case cases[] = {
      {REG_SZ, ivtString},           {REG_EXPAND_SZ, ivtString}, {REG_MULTI_SZ, ivtMultiString},
      {REG_DWORD, ivtInteger},       {REG_BINARY, ivtBinary},    {REG_QWORD, ivtUnknown},
      {REG_NONE, ivtUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    // The same eight zero bytes are stored under each type, so the answer rests on the type and
    // not on the size: REG_DWORD gives ivtInteger here, although ReadInteger refuses an eight-byte
    // dword.
    SetRaw("", "V", c.Type, std::string(8, '\0'));
    EXPECT_EQ(c.Expected, Ini.ValueTypeOf("\\", "V"));
  }
  // A missing value or key gives the same answer as a type without a mapping, so ivtUnknown does
  // not prove that the value exists.
  EXPECT_EQ(ivtUnknown, Ini.ValueTypeOf("\\", "Missing"));
  EXPECT_EQ(ivtUnknown, Ini.ValueTypeOf("\\Missing", "V"));
}

TEST_F(NwIniRegistryTest, EnumSubKeysCreatesTheKey) {
  MakeKey("K\\S1");
  MakeKey("K\\S2");
  TStringList list;
  ASSERT_TRUE(Ini.EnumSubKeys("\\K", list));
  EXPECT_EQ((std::vector<std::string>{"S1", "S2"}), Sorted(list));
  // Left in the list to check that the call empties it: the new key has no subkeys, so nothing may
  // remain.
  list.Add("stale");
  ASSERT_TRUE(Ini.EnumSubKeys("\\New", list));
  EXPECT_TRUE(list.Empty());
  // Unlike KeyExists, EnumSubKeys makes the key it is asked about, so it cannot serve as a test
  // for existence.
  EXPECT_TRUE(Exists("New"));
  EXPECT_EQ("\\", Ini.CurrentKey());
}

TEST_F(NwIniRegistryTest, EnumValuesSkipsSubkeyNamesAndTheDefaultValue) {
  SetDword("K", "A", 1);
  SetDword("K", "B", 2);
  SetRaw("K", "", REG_SZ, std::string("d\0", 2));
  // B is now both a value and a subkey of K, so EnumValues drops it. The unnamed value is dropped
  // too, which leaves A out of three values.
  MakeKey("K\\B");
  TStringList list;
  ASSERT_TRUE(Ini.EnumValues("\\K", list));
  EXPECT_EQ(std::vector<std::string>{"A"}, Sorted(list));
  EXPECT_EQ("\\", Ini.CurrentKey());
}

TEST_F(NwIniRegistryTest, ClearKeyKeepsTheKeyAndItsDefaultValue) {
  // Deeper lies three levels below K, so clearing has to work down the tree and not just through
  // the direct children.
  MakeKey("K\\S1\\Deep\\Deeper");
  MakeKey("K\\S2");
  SetDword("K\\S1\\Deep", "X", 1);
  SetDword("K", "A", 1);
  SetRaw("K", "B", REG_SZ, std::string("b\0", 2));
  SetRaw("K", "", REG_SZ, std::string("d\0", 2));
  // Shares a value name with K, to catch a clearing that reaches beyond its own key.
  SetDword("Sibling", "A", 1);
  EXPECT_TRUE(Ini.ClearKey("\\K"));
  EXPECT_TRUE(Exists("K"));
  EXPECT_FALSE(Exists("K\\S1"));
  EXPECT_FALSE(Exists("K\\S2"));
  EXPECT_FALSE(ValueExists("K", "A"));
  EXPECT_FALSE(ValueExists("K", "B"));
  EXPECT_TRUE(ValueExists("K", ""));
  EXPECT_TRUE(ValueExists("Sibling", "A"));
  EXPECT_EQ("\\", Ini.CurrentKey());
  EXPECT_FALSE(Ini.ClearKey("\\Missing"));
  EXPECT_FALSE(Exists("Missing"));
}

TEST_F(NwIniRegistryTest, ClearKeyOfTheCurrentSubkeyKeepsItCurrent) {
  MakeKey("K\\S");
  SetDword("K", "A", 1);
  ASSERT_TRUE(Ini.OpenKey("\\K", false));
  // The empty name clears the current key in place, and the write below shows that it can still be
  // used afterwards.
  EXPECT_TRUE(Ini.ClearKey(""));
  EXPECT_FALSE(Exists("K\\S"));
  EXPECT_EQ("\\K", Ini.CurrentKey());
  EXPECT_TRUE(Ini.WriteInteger("", "After", 4));
  EXPECT_TRUE(ValueExists("K", "After"));
}

// An empty value name removes the key with its subtree and also a value of the same name in the
// parent. In the second row these are the key A\B with its child and the value B of A; Other
// beside it stays.
TEST_F(NwIniRegistryTest, DeleteKeyAlsoDeletesTheSameNamedValueBesideIt) {
  struct Case {
    const char* Name;
    std::string Current, Key;
    std::string Parent, KeyName;  // below the base key
  };
  // The relative row deletes the same key as the second one but starts from \A, so the parent has
  // to be worked out from the current key.
  const Case cases[] = {
      {"first level", "\\", "\\A", "", "A"},
      {"second level", "\\", "\\A\\B", "A", "B"},
      {"relative", "\\A", "B", "A", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Helper names have no leading backslash, so an empty Parent must not add one: "" and "A" give
    // "A", while "A" and "B" give "A\B".
    const std::string key = c.Parent.empty() ? c.KeyName : c.Parent + "\\" + c.KeyName;
    MakeKey(key + "\\Child");
    SetDword(key, "Inner", 1);
    SetDword(c.Parent, c.KeyName, 2);
    SetDword(c.Parent, "Other", 3);
    ASSERT_TRUE(Ini.OpenKey(c.Current, false));
    EXPECT_TRUE(Ini.Delete(c.Key, ""));
    EXPECT_FALSE(Exists(key));
    EXPECT_FALSE(ValueExists(c.Parent, c.KeyName));
    EXPECT_TRUE(ValueExists(c.Parent, "Other"));
    EXPECT_EQ(c.Current, Ini.CurrentKey());
  }
  EXPECT_FALSE(Ini.Delete("\\Missing", ""));
}

TEST_F(NwIniRegistryTest, DeleteValueOnly) {
  MakeKey("K\\V");
  SetDword("K", "V", 1);
  // A value name limits the deletion to that value; only an empty one takes the key.
  EXPECT_TRUE(Ini.Delete("\\K", "V"));
  EXPECT_FALSE(ValueExists("K", "V"));
  EXPECT_TRUE(Exists("K\\V"));  // the subkey of that name stays
  EXPECT_FALSE(Ini.Delete("\\K", "V"));
  EXPECT_FALSE(Ini.Delete("\\Missing", "V"));
  EXPECT_FALSE(Exists("Missing"));
  EXPECT_EQ("\\", Ini.CurrentKey());
}

TEST_F(NwIniRegistryTest, DeletingTheRootPathDeletesTheWholeBaseKey) {
  MakeKey("A\\B");
  SetDword("", "V", 1);
  // The lone backslash stands for Path itself, so the key that Path names goes too, not just its
  // contents.
  EXPECT_TRUE(Ini.Delete("\\", ""));
  EXPECT_FALSE(Exists(""));
}

// A rename that renamed nothing is false, as in file mode.
TEST_F(NwIniRegistryTest, RenameValueIsTrueOnlyWhenItRenamed) {
  // The zero in the middle shows that type and full length survive the rename; handled as text,
  // the data would end after its first byte.
  SetRaw("K", "Old", REG_BINARY, std::string("\x01\x00\x02", 3));
  SetDword("K", "Taken", 7);
  EXPECT_TRUE(Ini.RenameValue("\\K", "Old", "New"));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(GetRaw("K", "New", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  EXPECT_EQ(std::string("\x01\x00\x02", 3), data);
  EXPECT_FALSE(ValueExists("K", "Old"));

  EXPECT_FALSE(Ini.RenameValue("\\K", "Missing", "Other"));
  EXPECT_FALSE(ValueExists("K", "Other"));
  // The target name is in use, so the rename is refused: the source stays and the 7 is not
  // overwritten.
  EXPECT_FALSE(Ini.RenameValue("\\K", "New", "Taken"));
  EXPECT_TRUE(ValueExists("K", "New"));
  EXPECT_EQ(7, ReadInt("\\K", "Taken"));
  EXPECT_FALSE(Ini.RenameValue("\\Missing", "Old", "New"));
  EXPECT_EQ("\\", Ini.CurrentKey());
}

TEST_F(NwIniRegistryTest, TreeOnlyOperationsAreRefused) {
  struct Case {
    const char* Message;
    std::function<void()> Call;
  };
  const Case cases[] = {
      {"GetValueEntry method is not available when using registry.", [&] { Ini.GetValueEntry("\\", "V"); }},
      {"Key can not be renamed when using registry.", [&] { Ini.RenameKey("\\K", "L"); }},
      {"CreateValue method is not available when using registry.", [&] { Ini.CreateValue("\\", "V"); }},
      {"SetValueType method is not available when using registry.",
       [&] { Ini.SetValueType("\\", "V", ivtInteger); }},
      {"Changing delimiter is not available when using registry.", [&] { Ini.SetDelimiter('/'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      c.Call();
      // ADD_FAILURE does not leave the test, so a call that does not throw is reported and the
      // remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const ENwIniError& e) {
      EXPECT_EQ(c.Message, e.Message());
    }
  }
  // Asking for the backslash is accepted; only a different delimiter is refused.
  Ini.SetDelimiter('\\');
  EXPECT_EQ('\\', Ini.Delimiter());
  EXPECT_FALSE(Exists("K"));
}

TEST_F(NwIniRegistryTest, ChangingRegRootClosesTheOpenKeyUntilAnotherKeyIsOpened) {
  SetDword("", "V", 8);
  SetDword("Other", "V", 9);
  Ini.SetRegRoot(rrtHKEY_CURRENT_USER);  // unchanged: nothing closes
  EXPECT_EQ(8, ReadInt("\\", "V"));
  Ini.SetRegRoot(rrtHKEY_LOCAL_MACHINE);
  EXPECT_EQ(rrtHKEY_LOCAL_MACHINE, Ini.RegRoot());
  // RootKey gives the plain number. The SDK's own handle constant is sign-extended in 64-bit
  // builds, so a cast of it would not compare equal there.
  EXPECT_EQ(uintptr_t{0x80000002u}, Ini.RootKey());
  // The switch closed the key, and naming the key that is already current does not open it, so
  // this read and the write below both fail.
  EXPECT_EQ(-1, ReadInt("\\", "V"));
  EXPECT_FALSE(Ini.WriteInteger("", "W", 1));
  Ini.SetRegRoot(rrtHKEY_CURRENT_USER);
  EXPECT_EQ(-1, ReadInt("\\", "V"));  // still nothing open at the unchanged current key
  // Going to a different key does open one, and that ends the closed state which the change of
  // root left behind.
  EXPECT_EQ(9, ReadInt("\\Other", "V"));
  EXPECT_EQ(8, ReadInt("", "V"));  // restoring the root path opened the base key again
}

TEST_F(NwIniRegistryTest, LoadAndSaveDoNothingInRegistryMode) {
  EXPECT_FALSE(Ini.Load());
  EXPECT_FALSE(Ini.Save());
  EXPECT_FALSE(Ini.Modified());
}

// The readers fill the tree in either mode: a section of a stream read in registry mode
// is no registry key.
TEST_F(NwIniRegistryTest, LoadFromStreamFillsTheTreeAndNotTheRegistry) {
  TMemoryStream text(std::string("[Loaded]\r\nN=5\r\n"));
  EXPECT_TRUE(Ini.LoadFromStream(text));
  EXPECT_FALSE(Exists("Loaded"));
  ASSERT_NE(nullptr, Ini.Root()->FindChild("Loaded"));
  // The check above has to be an ASSERT, because this line follows the pointer it tested.
  const TNwIniEntry* n = Ini.Root()->FindChild("Loaded")->FindChild("N");
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(5, n->IntValue());
  EXPECT_EQ(-1, ReadInt("\\Loaded", "N"));  // the registry holds no such value
}

TEST_F(NwIniRegistryTest, LazyWriteOffStillReadsAndWrites) {
  Ini.SetLazyWrite(false);
  EXPECT_TRUE(Ini.WriteInteger("\\Options", "N", 11));
  EXPECT_EQ(11, ReadInt("\\Options", "N"));
}

}  // namespace
