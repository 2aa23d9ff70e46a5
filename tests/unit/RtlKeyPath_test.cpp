// The joins of key paths, each mode's rule on the same texts: a trailing delimiter, a
// doubled one, the root, an empty or relative key, a prefix that is only a part of a name.
#include <gtest/gtest.h>

#include <string>

#include "NwIni.h"
#include "RtlKeyPath.h"

namespace {

struct TJoinCase {
  const char* Current;
  const char* Key;
  const char* Full;      // the tree's key read from Current
  const char* Name;      // its last name
  const char* Parent;    // the path above it
  const char* Registry;  // the registry's key read from Current
};

constexpr TJoinCase kJoins[] = {
    {"\\", "", "", "", "\\", ""},
    {"\\", "A", "\\A", "A", "\\", "\\A"},
    {"\\", "A\\", "\\A", "A", "\\", "\\A"},
    {"\\", "A\\\\", "\\A\\", "", "\\A", "\\A\\"},
    {"\\", "\\", "", "", "\\", ""},
    {"\\", "\\A\\B", "\\A\\B", "B", "\\A", "\\A\\B"},
    {"\\X", "", "\\X", "X", "\\", "\\X"},
    {"\\X", "A\\B\\", "\\X\\A\\B", "B", "\\X\\A", "\\X\\A\\B"},
    {"\\X", "\\A", "\\A", "A", "\\", "\\A"},
    {"\\X\\", "A", "\\X\\\\A", "A", "\\X\\", "\\X\\A"},
    {"", "A", "\\A", "A", "\\", "\\A"},
    {"", "", "", "", "\\", ""},
    {"\\X", "A\\\\B", "\\X\\A\\\\B", "B", "\\X\\A\\", "\\X\\A\\\\B"},
};

TEST(KeyPath, JoinsOfEachMode) {
  const TKeyPath p('\\');
  for (const TJoinCase& c : kJoins) {
    SCOPED_TRACE(std::string("current '") + c.Current + "' key '" + c.Key + "'");
    const std::string full = p.Full(c.Current, c.Key);
    EXPECT_EQ(full, c.Full);
    EXPECT_EQ(p.Name(full), c.Name);
    EXPECT_EQ(p.Parent(full), c.Parent);
    EXPECT_EQ(p.RegistryKey(c.Current, c.Key), c.Registry);
  }
}

// The store's own answers are the tree's rule, from the key it has open.
TEST(KeyPath, StoreAnswersAsTheTree) {
  constexpr const char* kOpen[] = {"\\", "\\X", "\\X\\Y"};
  constexpr const char* kKeys[] = {"", "A", "A\\", "\\A\\B", "A\\\\", "\\"};
  const TKeyPath p('\\');
  for (const char* open : kOpen) {
    TNwIniFile ini;
    ASSERT_TRUE(ini.OpenKey(open, true));
    ASSERT_EQ(ini.CurrentKey(), open);
    for (const char* key : kKeys) {
      SCOPED_TRACE(std::string("open '") + open + "' key '" + key + "'");
      EXPECT_EQ(ini.FullKeyPath(key), p.Full(open, key));
      EXPECT_EQ(ini.ExtractKeyName(key), p.Name(p.Full(open, key)));
      EXPECT_EQ(ini.ExtractParentKey(key), p.Parent(p.Full(open, key)));
    }
  }
}

TEST(KeyPath, NamesOfTreeAndSimpleStore) {
  struct TCase {
    const char* Key;
    size_t NamesEnd;
    const char* SimpleName;
  };
  constexpr TCase kCases[] = {
      {"", 0, ""},      {"\\", 0, ""},         {"A", 1, "A"},          {"A\\", 1, "A\\"},
      {"\\A\\", 2, "A\\"}, {"\\A\\B", 4, "A\\B"}, {"A\\\\", 2, "A\\\\"},
  };
  const TKeyPath p('\\');
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Key);
    EXPECT_EQ(p.NamesEnd(c.Key), c.NamesEnd);
    EXPECT_EQ(p.SimpleName(c.Key), c.SimpleName);
  }
  // Another delimiter is the store's own; a backslash is then part of a name.
  const TKeyPath slash('/');
  EXPECT_EQ(slash.Full("/X", "A\\B/"), "/X/A\\B");
  EXPECT_EQ(slash.Parent("/X/A\\B"), "/X");
  EXPECT_EQ(slash.SimpleName("/A/"), "A/");
}

TEST(KeyPath, RegistryRootPath) {
  struct TCase {
    const char* Prefix;
    const char* Key;
    const char* Below;   // the path an open uses
    const char* Delete;  // the path a delete uses
  };
  constexpr TCase kCases[] = {
      {"\\SOFTWARE", "\\A", "\\SOFTWARE\\A", "\\SOFTWARE\\A"},
      {"\\SOFTWARE", "", "\\SOFTWARE", "\\SOFTWARE"},
      {"\\", "\\A", "\\A", "\\A"},
      {"\\", "", "\\", "\\"},
      {"\\X\\", "\\A", "\\X\\A", "\\X\\\\A"},
      {"", "\\A", "\\A", "\\A"},
  };
  const TKeyPath p('\\');
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::string(c.Prefix) + " + " + c.Key);
    EXPECT_EQ(p.BelowPrefix(c.Prefix, c.Key), c.Below);
    EXPECT_EQ(p.DeletePath(c.Prefix, c.Key), c.Delete);
  }
}

TEST(KeyPath, RegistryPathBackToStorePath) {
  struct TCase {
    const char* Prefix;
    const char* Path;
    const char* Store;
  };
  constexpr TCase kCases[] = {
      {"\\SOFTWARE", "SOFTWARE\\A", "\\A"},    {"\\SOFTWARE", "\\SOFTWARE", "\\"},
      {"\\SOFTWARE", "SOFTWAREX\\A", "\\SOFTWAREX\\A"},  // only a whole name is the prefix
      {"\\SOFTWARE", "", "\\"},                {"\\", "A\\B", "\\A\\B"},
      {"\\", "", "\\"},                        {"\\S\\T", "S\\T\\U", "\\U"},
  };
  const TKeyPath p('\\');
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::string(c.Prefix) + " / " + c.Path);
    EXPECT_EQ(p.AbovePrefix(c.Prefix, c.Path), c.Store);
  }
  constexpr const char* kRoots[][2] = {
      {"SOFTWARE", "\\SOFTWARE"}, {"\\SOFTWARE\\", "\\SOFTWARE"}, {"", "\\"}, {"\\", "\\"}, {"\\X\\\\", "\\X\\"}};
  for (const auto& r : kRoots) EXPECT_EQ(p.RootPath(r[0]), r[1]) << r[0];
}

// The registry accessor: the names a key gives, and the open key's path below another.
TEST(KeyPath, RegistryAccessorPaths) {
  struct TCase {
    const char* Key;
    const char* Names;
  };
  constexpr TCase kNames[] = {
      {"", ""}, {"\\", ""}, {"A", "A"}, {"\\A\\", "A"}, {"A\\B\\\\", "A\\B\\"}, {"\\\\A", "\\A"},
  };
  const TKeyPath p('\\');
  for (const TCase& c : kNames) EXPECT_EQ(p.Names(c.Key), c.Names) << c.Key;
  constexpr const char* kChildren[][3] = {
      {"", "", ""}, {"", "A", "A"}, {"S", "", "S"}, {"S", "A\\B", "S\\A\\B"}, {"S\\", "A", "S\\\\A"},
  };
  for (const auto& c : kChildren) EXPECT_EQ(p.Child(c[0], c[1]), c[2]) << c[0] << " + " << c[1];
}

}  // namespace
