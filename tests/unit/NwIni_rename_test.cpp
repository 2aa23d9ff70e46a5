// Renaming keys: the name clash is looked for among the renamed key's siblings however its
// path is spelt, and the current key's text follows a rename on its path. The current key's
// text and entry also stay together when an operation fails on a failed allocation.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "NwIni.h"
#include "NwIni_failingAllocations.h"
#include "NwIni_fixture.h"

using namespace nwini_test;

namespace {

// Steps separated by ';': "K" opens key K with creation, "K|V" writes the string value V
// (its text is K) into K, "K>N" renames key K to N.
void Build(TNwIniFile& ini, const std::string& Steps) {
  std::string rest = Steps;
  while (!rest.empty()) {
    const size_t semi = rest.find(';');
    const std::string step = rest.substr(0, semi);
    rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
    const size_t bar = step.find('|'), arrow = step.find('>');
    if (bar != std::string::npos)
      ASSERT_TRUE(ini.WriteString(step.substr(0, bar), step.substr(bar + 1), step.substr(0, bar))) << step;
    else if (arrow != std::string::npos)
      ASSERT_TRUE(ini.RenameKey(step.substr(0, arrow), step.substr(arrow + 1))) << step;
    else
      ASSERT_TRUE(ini.OpenKey(step, true)) << step;
  }
}

// Every key, depth first: "name/" for a key, "name" for a value, children in braces.
std::string Shape(const TNwIniEntry* e) {
  std::string out;
  for (int32_t i = 0; i < e->ChildCount(); ++i) {
    const TNwIniEntry* c = e->Child(i);
    out += c->Name();
    if (c->IsKey()) out += "/{" + Shape(c) + "}";
    out += ",";
  }
  return out;
}

struct TClashCase {
  bool Simple;
  const char* Setup;
  const char* Current;
  bool ThroughValue;  // RenameValue(Key, "", NewName) instead of RenameKey(Key, NewName)
  const char* Key;
  const char* NewName;
  bool Result;
  const char* Shape;  // of the tree afterwards
};

TEST(NwIniRename, NameClashIsLookedForAmongTheSiblingsHoweverThePathIsSpelt) {
  const TClashCase cases[] = {
      // a trailing delimiter, a relative path, the current key itself, blanks
      {false, "\\A;\\B", "\\", false, "\\A\\", "B", false, "A/{},B/{},"},
      {false, "\\P\\A;\\P\\B", "\\P", false, "A\\", "B", false, "P/{A/{},B/{},},"},
      {false, "\\A;\\B", "\\A", false, "", "B", false, "A/{},B/{},"},
      {false, "\\A;\\B", "\\", false, "\\ a \\", " b ", false, "A/{},B/{},"},
      {false, "\\A;\\B", "\\", false, "\\A\\", "C", true, "C/{},B/{},"},
      // a key hidden behind a value of the same name still counts
      {false, "\\|B;\\X;\\X>B;\\A", "\\", false, "\\A", "b", false, "B,B/{},A/{},"},
      // the key itself through RenameValue: its siblings, not its children, are looked at
      {false, "\\A;\\B", "\\", true, "\\A", "B", false, "A/{},B/{},"},
      {false, "\\A;\\B", "\\B", true, "", "A", false, "A/{},B/{},"},
      {false, "\\A\\B", "\\", true, "\\A", "B", true, "B/{B/{},},"},
      {false, "\\A;\\|B", "\\", true, "\\A", "B", true, "B/{},B,"},  // a value beside does not block
      {false, "\\A", "\\", true, "\\A", "a", false, "A/{},"},        // the key finds itself
      {false, "\\A", "\\", true, "\\A", "", false, "A/{},"},
      {false, "\\A", "\\", false, "\\A", "", false, "A/{},"},
      // kept: a value of that name beside the key, and a rename only in letter case
      {false, "\\A;\\|B", "\\", false, "\\A", "B", true, "B/{},B,"},
      {false, "\\A", "\\", false, "\\A", "a", false, "A/{},"},
      // flat names: the sibling is a root key of the new name, not a path of the old one
      {true, "\\A\\B;\\C", "\\", false, "\\A\\B", "C", false, "A\\B/{},C/{},"},
      {true, "\\A\\B;\\C", "\\", true, "\\A\\B", "C", false, "A\\B/{},C/{},"},
      {true, "\\A\\B;\\A\\C", "\\", false, "\\A\\B", "D", true, "D/{},A\\C/{},"},
  };
  for (const TClashCase& c : cases) {
    SCOPED_TRACE(std::string(c.Simple ? "simple " : "") + c.Setup + " at " + c.Current + (c.ThroughValue ? " value " : " key ") +
                 c.Key + " -> " + c.NewName);
    TNwIniFile ini;
    ini.SetSimple(c.Simple);
    Build(ini, c.Setup);
    ASSERT_TRUE(ini.OpenKey(c.Current, false));
    EXPECT_EQ(c.ThroughValue ? ini.RenameValue(c.Key, "", c.NewName) : ini.RenameKey(c.Key, c.NewName), c.Result);
    EXPECT_EQ(Shape(ini.Root()), c.Shape);
  }
}

struct TFollowCase {
  bool Simple;
  const char* Setup;
  const char* Current;
  const char* Key;
  const char* ValueName;  // null: RenameKey(Key, NewName); else RenameValue(Key, ValueName, NewName)
  const char* NewName;
  const char* CurrentKey;  // afterwards
  const char* OldPath;     // a path that no longer names the current key ("": none)
};

TEST(NwIniRename, CurrentKeyTextFollowsARenameOnItsPath) {
  const TFollowCase cases[] = {
      {false, "\\A", "\\A", "\\A", nullptr, "B", "\\B", "\\A"},
      {false, "\\A\\C", "\\A\\C", "\\A", nullptr, "B", "\\B\\C", "\\A\\C"},
      {false, "\\A\\C", "\\ a \\c", "\\A", nullptr, "B", "\\B\\c", "\\a\\c"},  // the other parts keep their spelling
      {false, "\\A\\C", "\\A\\C", "", nullptr, "D", "\\A\\D", "\\A\\C"},
      {false, "\\A\\C", "\\A", "\\A\\C", nullptr, "D", "\\A", ""},  // below the current key: nothing to follow
      {false, "\\A", "\\A", "\\A", "", "B", "\\B", "\\A"},
      {false, "\\A\\C", "\\A\\C", "\\A", "C", "D", "\\A\\D", "\\A\\C"},  // a subkey named as a value
      {false, "\\A\\C", "\\A\\C", "\\", "A", "B", "\\B\\C", "\\A\\C"},
      {true, "\\A\\B", "\\A\\B", "\\A\\B", nullptr, "C", "\\C", "\\A\\B"},
      {true, "\\A\\B", "A\\B", "", "", "C", "\\C", "\\A\\B"},
  };
  for (const TFollowCase& c : cases) {
    SCOPED_TRACE(std::string(c.Simple ? "simple " : "") + "at " + c.Current + " rename " + c.Key + "|" +
                 (c.ValueName ? c.ValueName : "(key)") + " -> " + c.NewName);
    TNwIniFile ini;
    ini.SetSimple(c.Simple);
    Build(ini, c.Setup);
    ASSERT_TRUE(ini.WriteString(c.Current, "v", "data"));
    ASSERT_TRUE(ini.OpenKey(c.Current, false));
    TNwIniEntry* const current = ini.CurrentEntry();
    ASSERT_TRUE(c.ValueName ? ini.RenameValue(c.Key, c.ValueName, c.NewName) : ini.RenameKey(c.Key, c.NewName));
    EXPECT_EQ(ini.CurrentKey(), c.CurrentKey);
    EXPECT_EQ(ini.CurrentEntry(), current);
    // Remember-and-restore operations come back to the same key.
    std::string s;
    EXPECT_FALSE(ini.ReadString("\\", "missing", "", s));
    EXPECT_TRUE(ini.KeyExists(c.CurrentKey));
    EXPECT_TRUE(ini.ReadString(c.CurrentKey, "v", "", s));
    EXPECT_EQ(s, "data");
    EXPECT_EQ(ini.CurrentKey(), c.CurrentKey);
    EXPECT_EQ(ini.CurrentEntry(), current);
    if (*c.OldPath) {
      EXPECT_FALSE(ini.KeyExists(c.OldPath));
      EXPECT_FALSE(ini.ReadString(c.OldPath, "v", "none", s));
      EXPECT_EQ(s, "none");
      ASSERT_TRUE(ini.WriteString(c.OldPath, "w", "new"));
      EXPECT_EQ(current->FindChild("w"), nullptr);
    }
    EXPECT_TRUE(ini.WriteString("", "x", "here"));
    EXPECT_NE(current->FindChild("x"), nullptr);
  }
}

// A key text kept by another's call across its save (an event handler renames meanwhile)
// still finds its key when the call restores it.
TEST(NwIniRename, RememberedCurrentKeyFollowsARenameDuringASave) {
  TScratchDir dir;
  TNwIniFile ini;
  ini.SetPath(dir.File("s.ini"));
  Build(ini, "\\A\\C;\\X");
  ini.SetLazyWrite(false);
  ASSERT_TRUE(ini.OpenKey("\\A\\C", false));
  TNwIniEntry* const current = ini.CurrentEntry();
  bool renamed = false;
  ini.OnAfterSave = [&](TObject*) {
    if (!renamed) renamed = ini.RenameKey("\\A", "B");
  };
  ASSERT_TRUE(ini.WriteInteger("\\X", "n", 1));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(ini.CurrentKey(), "\\B\\C");
  EXPECT_EQ(ini.CurrentEntry(), current);
}

// ---- the current key after a failed allocation ------------------------------------

// The path text of an entry, spelt with the names the entry's keys are stored under.
std::string StoredPath(const TNwIniEntry* e) {
  std::string t;
  for (; e && e->Parent(); e = e->Parent()) t = "\\" + e->Name() + t;
  return t.empty() ? "\\" : t;
}

struct TFailedOpenCase {
  const char* Current;
  const char* Key;
};

// An open stopped by a failed allocation leaves the last key it reached current, with the
// text of that key: never a text ending in the delimiter, which later opens would join
// to a path with an empty part.
TEST(NwIniCurrentKey, OpenStoppedByAFailedAllocationLeavesTheKeyItReached) {
  const TFailedOpenCase cases[] = {
      {"\\", "\\A\\B\\C"}, {"\\", "A\\B\\"}, {"\\X", "A\\B"}, {"\\X\\Y", "\\X\\A\\B"},
  };
  for (const TFailedOpenCase& c : cases) {
    long failures = 0;
    for (long n = 1;; ++n) {
      SCOPED_TRACE(std::string("at ") + c.Current + " open " + c.Key + ", allocation " + std::to_string(n));
      TNwIniFile ini;
      ASSERT_TRUE(ini.OpenKey(c.Current, true));
      bool threw = false;
      {
        TFailingAllocations fail(n);
        try {
          ini.OpenKey(c.Key, true);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        if (!TFailingAllocations::Failed()) break;
      }
      if (!threw) continue;
      ++failures;
      EXPECT_EQ(ini.CurrentKey(), StoredPath(ini.CurrentEntry()));
      // Later opens from there, and the restores of other operations, still work.
      TNwIniEntry* const reached = ini.CurrentEntry();
      const std::string text = ini.CurrentKey();
      EXPECT_TRUE(ini.WriteString("", "v", "x"));
      EXPECT_EQ(ini.CurrentKey(), text);
      EXPECT_NE(reached->FindChild("v"), nullptr);
      ASSERT_TRUE(ini.OpenKey("Sub", true));
      EXPECT_EQ(ini.CurrentEntry()->Parent(), reached);
      EXPECT_EQ(ini.CurrentKey(), (text == "\\" ? text : text + "\\") + "Sub");
    }
    EXPECT_GT(failures, 0) << c.Key;
  }
}

struct TRestoreCase {
  const char* Operation;
  std::function<void(TNwIniFile&)> Run;
};

// Every operation that opens another key and comes back puts the current key back, text
// and entry, also when its work fails on a failed allocation.
TEST(NwIniCurrentKey, OperationsThatComeBackDoSoWhenAnAllocationFails) {
  TStringList items;
  items.Add("a");
  const TRestoreCase cases[] = {
      {"EnumSubKeys", [](TNwIniFile& ini) { TStringList l; ini.EnumSubKeys("\\N\\M", l); }},
      {"EnumValues", [](TNwIniFile& ini) { TStringList l; ini.EnumValues("N\\M", l); }},
      {"CreateValue", [](TNwIniFile& ini) { ini.CreateValue("\\N\\M", "v"); }},
      {"SetValueType", [](TNwIniFile& ini) { ini.SetValueType("N\\M", "v", ivtInteger); }},
      {"WriteInteger", [](TNwIniFile& ini) { ini.WriteInteger("\\N\\M", "v", 1); }},
      {"WriteString", [](TNwIniFile& ini) { ini.WriteString("N\\M", "v", "text"); }},
      {"WriteMultiString", [&items](TNwIniFile& ini) { ini.WriteMultiString("\\N\\M", "v", items); }},
  };
  for (bool simple : {false, true}) {
    for (const TRestoreCase& c : cases) {
      long failures = 0;
      for (long n = 1;; ++n) {
        SCOPED_TRACE(std::string(simple ? "simple " : "") + c.Operation + ", allocation " + std::to_string(n));
        TNwIniFile ini;
        ini.SetSimple(simple);
        ASSERT_TRUE(ini.OpenKey("\\A\\B", true));
        TNwIniEntry* const current = ini.CurrentEntry();
        const std::string text = ini.CurrentKey();
        bool threw = false;
        {
          TFailingAllocations fail(n);
          try {
            c.Run(ini);
          } catch (const std::bad_alloc&) {
            threw = true;
          }
          if (!TFailingAllocations::Failed()) break;
        }
        failures += threw;
        EXPECT_EQ(ini.CurrentKey(), text);
        EXPECT_EQ(ini.CurrentEntry(), current);
      }
      EXPECT_GT(failures, 0) << c.Operation;
    }
  }
}

}  // namespace
