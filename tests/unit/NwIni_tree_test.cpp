#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NwIni.h"
#include "NwIniPages.h"
#include "NwIni_fixture.h"

using namespace nwini_test;

namespace {

TNwIniEntry* Child(TNwIniEntry* e, int i) { return e->Child(i); }

// Puts a comma after each name, also the last, so an empty list gives "" while a list with one
// empty name gives ",".
std::string Names(const TStringList& list) {
  std::string out;
  for (const auto& s : list) out += s + ",";
  return out;
}

TEST(NwIniTree, NamesMatchWithoutCaseAndBlanksButKeepTheirSpelling) {
  TNwIniFile ini;
  ASSERT_TRUE(ini.OpenKey("\\Options", true));
  for (const char* spelling : {"\\ options ", "\\OPTIONS", "\\Options", "\\options\t"}) {
    SCOPED_TRACE(spelling);
    EXPECT_TRUE(ini.KeyExists(spelling));
  }
  // The spellings above must all have found the one key; a second child would mean that a lookup
  // had created something.
  EXPECT_EQ(ini.Root()->ChildCount(), 1);
  EXPECT_EQ(Child(ini.Root(), 0)->Name(), "Options");
  // Bytes above 127 are compared exactly.
  ini.OpenKey("\\\xC4", true);
  EXPECT_FALSE(ini.KeyExists("\\\xE4"));
}

struct TOpenCase {
  const char* Setup;  // keys created first, ';'-separated absolute paths
  const char* Start;  // key made current before the open
  const char* Key;
  bool CanCreate;
  bool Result;
  // Also holds for failed opens, which stop at the last key they reached: opening \A\X without
  // creating, where only A exists, returns false and leaves \A current.
  const char* CurrentKey;
};

TEST(NwIniTree, OpenKeyResultsAndCurrentKey) {
  // The current key takes the spelling of the request, so opening "\a" from the root gives "\a"
  // although the key is named A. A trailing delimiter is dropped, an empty key means the current
  // one, and an empty part in the middle fails even when creating is allowed.
  const TOpenCase cases[] = {
      {"", "\\", "\\A\\B", true, true, "\\A\\B"},
      {"\\A\\B", "\\", "\\a", false, true, "\\a"},
      {"\\A", "\\", "A", false, true, "\\A"},
      {"\\A\\B", "\\A", "B", false, true, "\\A\\B"},
      {"\\A", "\\", "\\A\\", false, true, "\\A"},
      {"\\A", "\\A", "\\", false, true, "\\"},
      {"", "\\", "\\A\\\\B", true, false, "\\A"},
      {"\\A", "\\", "\\A\\X", false, false, "\\A"},
      {"\\A", "\\A", "X", false, false, "\\A"},
      {"", "\\", "Missing", false, false, "\\"},
      {"\\A", "\\A", "", false, true, "\\A"},
      {"\\A", "\\A", "\\a", false, true, "\\A"},  // equal to the current key: nothing changes
  };
  for (const TOpenCase& c : cases) {
    SCOPED_TRACE(std::string(c.Setup) + " / " + c.Start + " / " + c.Key);
    TNwIniFile ini;
    std::string setup = c.Setup;
    // The body sets p before the loop step uses it. For "\A;\B" the first round finds p = 2, opens
    // "\A" and goes on with "\B"; the second finds no semicolon, opens the rest and ends the loop.
    // An empty Setup skips it altogether.
    for (size_t p; !setup.empty(); setup = p == std::string::npos ? "" : setup.substr(p + 1)) {
      p = setup.find(';');
      ASSERT_TRUE(ini.OpenKey(setup.substr(0, p), true));
    }
    ASSERT_TRUE(ini.OpenKey(c.Start, false));
    EXPECT_EQ(ini.OpenKey(c.Key, c.CanCreate), c.Result);
    EXPECT_EQ(ini.CurrentKey(), c.CurrentKey);
  }
}

TEST(NwIniTree, RelativeOpenAfterFailureJoinsWithOneDelimiter) {
  TNwIniFile ini;
  ini.OpenKey("\\A\\B", true);
  ini.OpenKey("\\A", false);
  // The failed open leaves \A current. The next relative open must give \A\B, with neither a
  // doubled nor a missing delimiter.
  EXPECT_FALSE(ini.OpenKey("X", false));
  EXPECT_TRUE(ini.OpenKey("B", false));
  EXPECT_EQ(ini.CurrentKey(), "\\A\\B");
}

TEST(NwIniTree, CreatingSetsModifiedAndFailedOpenKeepsCreatedKeys) {
  TNwIniFile ini;
  EXPECT_FALSE(ini.Modified());
  // The open creates A, then fails at the empty part behind it. Nothing is rolled back, so the
  // tree has changed and must count as modified.
  EXPECT_FALSE(ini.OpenKey("\\A\\\\B", true));
  EXPECT_TRUE(ini.Modified());
  EXPECT_TRUE(ini.KeyExists("\\A"));
}

TEST(NwIniTree, ValueBecomesKeyOnlyWithCreateAndKeepsItsValue) {
  TNwIniFile ini;
  ini.WriteInteger("\\", "V", 7);
  EXPECT_FALSE(ini.OpenKey("\\V", false));
  EXPECT_FALSE(ini.KeyExists("\\V"));
  // The existing entry is turned into a key instead of a second one being added, which is why the
  // 7 can still be read under the parent and the name V.
  EXPECT_TRUE(ini.OpenKey("\\V", true));
  TNwIniEntry* v = ini.CurrentEntry();
  EXPECT_TRUE(v->IsKey());
  int32_t n = 0;
  EXPECT_TRUE(ini.ReadInteger("\\", "V", 0, n));
  EXPECT_EQ(n, 7);
}

TEST(NwIniTree, SimpleModeKeepsOneLevel) {
  TNwIniFile ini;
  ini.SetSimple(true);
  // In simple mode everything behind the leading delimiter is one name, so this creates a single
  // key called "A\B" and no key A.
  EXPECT_TRUE(ini.OpenKey("\\A\\B", true));
  EXPECT_EQ(ini.CurrentKey(), "\\A\\B");
  ASSERT_EQ(ini.Root()->ChildCount(), 1);
  EXPECT_EQ(Child(ini.Root(), 0)->Name(), "A\\B");
  EXPECT_TRUE(ini.OpenKey("A\\B", false));  // relative paths start at the root too
  // The root must be recognised before a name is looked up or created; otherwise an entry with an
  // empty name would appear and the count below would be 2.
  EXPECT_TRUE(ini.OpenKey("\\", true));
  EXPECT_EQ(ini.Root()->ChildCount(), 1);
  EXPECT_FALSE(ini.OpenKey("\\Missing", false));
  EXPECT_EQ(ini.CurrentKey(), "\\");
}

struct TFlatCase {
  const char* Names;       // flat keys, ';'-separated, each with a value "v" ("-" first: an empty key)
  const char* LostText;    // the key that stops the switch off Simple, "" for none
  const char* LostBinary;
  bool OwnValues = false;  // each key also holds a value of its own
};

// Leaving Simple turns flat names into paths. A name no path of the tree can give back as
// a key of its own (an empty part, a name the root takes, two names with values that become one key)
// would lose or merge values, so the switch refuses it and changes nothing.
TEST(NwIniTree, LeavingSimpleRefusesNamesThatWouldNotStayKeysOfTheirOwn) {
  const TFlatCase cases[] = {
      {"A\\\\B", "A\\\\B", "A\\\\B"},
      {"X;\\A", "\\A", ""},  // the binary reader keeps a leading delimiter: \A opens A
      {"A;\\A", "\\A", "\\A"},
      {"\\", "\\", "\\"},
      {"A;A\\", "A\\", "A\\"},
      {"A \\B;A\\B", "A\\B", "A\\B"},
      {"A\\B\\\\\\", "A\\B\\\\\\", "A\\B\\\\\\"},
      {"A\\;B\\\\;A\\B", "", ""},  // a trailing delimiter goes, and a second one behind it
      {"A\\B;A;B", "", ""},
      // a key's own value stands among the root's values: only a name without a delimiter
      // finds it again
      {"A;B", "", "", true},
      {"A;B\\C", "B\\C", "B\\C", true},
      // an empty key may open another name's key: nothing of it is lost; one no path opens is
      {"-A;A\\", "", ""},
      {"A\\;-A", "", ""},
      {"-A \\B;A\\B", "", ""},
      {"-A\\;-A", "", ""},
      {"A;-A\\", "", "", true},
      {"-A\\\\B", "A\\\\B", "A\\\\B"},
  };
  for (bool binary : {false, true}) {
    for (const TFlatCase& c : cases) {
      SCOPED_TRACE(std::string(binary ? "binary " : "text ") + c.Names);
      TNwIniFile ini;
      ini.SetBinaryMode(binary);
      ini.SetSimple(true);
      int names = 0, valued = 0;
      for (std::string rest = c.Names; !rest.empty(); ++names) {
        const size_t semi = rest.find(';');
        const std::string name = rest.substr(0, semi);
        rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
        if (name[0] == '-') {
          ASSERT_TRUE(ini.OpenKey("\\" + name.substr(1), true));
          continue;
        }
        ++valued;
        ASSERT_TRUE(ini.WriteString("\\" + name, "v", name));
        if (c.OwnValues) {
          ASSERT_TRUE(ini.WriteString("\\" + name, "", name));
        }
      }
      ASSERT_EQ(ini.Root()->ChildCount(), names);
      ASSERT_TRUE(ini.OpenKey("\\X", true));
      const std::string before = Dump(ini);
      const std::string lost = binary ? c.LostBinary : c.LostText;
      if (lost.empty()) {
        ini.SetSimple(false);
        EXPECT_FALSE(ini.Simple());
        size_t values = 0;
        const std::string after = Dump(ini);
        for (size_t p = 0; (p = after.find("|v|3|", p)) != std::string::npos; ++p) ++values;
        EXPECT_EQ(values, static_cast<size_t>(valued)) << after;
        std::string own;
        if (c.OwnValues) {
          EXPECT_TRUE(ini.ReadString("\\A", "", "", own));
          EXPECT_EQ(own, "A");
        }
        continue;
      }
      std::string message;
      try {
        ini.SetSimple(false);
      } catch (const ENwIniError& e) {
        message = e.Message();
      }
      EXPECT_NE(message.find("\"" + lost + "\""), std::string::npos) << message;
      EXPECT_TRUE(ini.Simple());
      EXPECT_EQ(Dump(ini), before);
      EXPECT_EQ(ini.CurrentKey(), "\\X");
      EXPECT_TRUE(ini.Modified());
    }
  }
}

TEST(NwIniTree, RootIsNoEntryAndCannotBeCleared) {
  TNwIniFile ini;
  ini.WriteInteger("\\", "V", 1);
  EXPECT_EQ(ini.GetValueEntry("\\", ""), nullptr);
  EXPECT_FALSE(ini.ClearKey("\\"));
  EXPECT_EQ(ini.Root()->ChildCount(), 1);
  EXPECT_FALSE(ini.Delete("\\", ""));
}

TEST(NwIniTree, EnumeratingCreatesTheKeyAndListsNamesAsStored) {
  TNwIniFile ini;
  TStringList list;
  list.Add("stale");
  // Succeeds for a key that did not exist, because enumerating opens it with creation allowed. The
  // caller's old list content has to go even though there is nothing to list.
  EXPECT_TRUE(ini.EnumSubKeys("\\New", list));
  EXPECT_TRUE(list.Empty());
  EXPECT_TRUE(ini.Modified());
  EXPECT_TRUE(ini.KeyExists("\\New"));

  ini.WriteInteger("\\K", "b", 1);
  ini.OpenKey("\\K\\Sub", true);
  ini.WriteInteger("\\K", "A", 1);
  // The open of \K\Sub made that key current. Going back to the root lets the later check show
  // that enumerating another key does not move the current one.
  ini.OpenKey("\\", false);
  EXPECT_TRUE(ini.EnumValues("\\k", list));
  // Values come in the order they were written, not sorted, and the subkey between them is left
  // out.
  EXPECT_EQ(Names(list), "b,A,");
  EXPECT_TRUE(ini.EnumSubKeys("\\k", list));
  EXPECT_EQ(Names(list), "Sub,");
  EXPECT_EQ(ini.CurrentKey(), "\\");
  EXPECT_FALSE(ini.EnumValues("\\A\\\\B", list));
  EXPECT_EQ(Names(list), "Sub,");  // untouched on failure
}

// An empty Value means that Key itself is deleted; otherwise Value names an entry below Key, which
// can be a value or a subkey.
struct TDeleteCase {
  const char* Current;
  const char* Key;
  const char* Value;
  const char* CurrentAfter;
};

TEST(NwIniTree, DeletingMovesTheCurrentKeyOutOfTheDeletedSubtree) {
  // When the current key lies in the deleted subtree, the parent of the deleted key becomes
  // current, however deep the old one was: with \A\B\C current, deleting \A leads to the root and
  // deleting \A\B leads to \A. A current key outside the subtree stays.
  const TDeleteCase cases[] = {
      {"\\A\\B", "\\A\\B", "", "\\A"},
      {"\\A", "\\A", "", "\\"},
      {"\\A\\B\\C", "\\A", "", "\\"},
      {"\\A\\B\\C", "\\A\\B", "", "\\A"},
      {"\\A\\B\\C", "\\A", "B", "\\A"},  // a ValueName that names a subkey
      {"\\X", "\\A", "", "\\X"},
  };
  for (const TDeleteCase& c : cases) {
    SCOPED_TRACE(std::string(c.Current) + " - " + c.Key + " " + c.Value);
    TNwIniFile ini;
    ini.OpenKey("\\A\\B\\C", true);
    ini.OpenKey("\\X", true);
    ini.OpenKey(c.Current, false);
    EXPECT_TRUE(ini.Delete(c.Key, c.Value));
    EXPECT_EQ(ini.CurrentKey(), c.CurrentAfter);
    EXPECT_TRUE(ini.OpenKey("\\X", false));  // the tree still works after the move
    // Builds the path of what was deleted: Key alone for an empty Value, else both joined, as in
    // \A and B giving \A\B.
    EXPECT_FALSE(ini.KeyExists(std::string(c.Key) + (*c.Value ? "\\" : "") + c.Value));
  }
}

TEST(NwIniTree, DeleteRemovesValuesAndReportsMissingOnes) {
  TNwIniFile ini;
  ini.WriteInteger("\\K", "A", 1);
  ini.WriteInteger("\\K", "B", 2);
  EXPECT_TRUE(ini.Delete("\\K", "a"));
  EXPECT_FALSE(ini.Delete("\\K", "a"));
  EXPECT_FALSE(ini.Delete("\\Missing", ""));
  TStringList list;
  ini.EnumValues("\\K", list);
  EXPECT_EQ(Names(list), "B,");
}

// Clearing a key above the current one used to leave CurrentEntry on freed entries.
TEST(NwIniTree, ClearKeyAboveTheCurrentKeyMakesTheClearedKeyCurrent) {
  TNwIniFile ini;
  ini.OpenKey("\\A\\B\\C", true);
  ini.OpenKey("\\A\\B\\C", false);
  EXPECT_TRUE(ini.ClearKey("\\A"));
  EXPECT_EQ(ini.CurrentKey(), "\\A");
  EXPECT_EQ(ini.CurrentEntry()->Name(), "A");
  // An empty key means the current one, so this writes through CurrentEntry. The count of 1 shows
  // that the old children are gone and that the new value landed in the cleared key.
  EXPECT_TRUE(ini.WriteInteger("", "V", 1));
  EXPECT_EQ(ini.CurrentEntry()->ChildCount(), 1);
}

TEST(NwIniTree, ClearKeyEmptiesOnlyKeys) {
  TNwIniFile ini;
  ini.WriteInteger("\\K\\Sub", "V", 1);
  ini.WriteInteger("\\K", "V", 1);
  EXPECT_FALSE(ini.ClearKey("\\K\\V"));   // a value is no key
  EXPECT_FALSE(ini.ClearKey("\\Missing"));
  EXPECT_TRUE(ini.ClearKey("\\K"));
  EXPECT_TRUE(ini.KeyExists("\\K"));
  // With an empty value name GetValueEntry gives the entry of the key itself, so its children can
  // be counted after the clear.
  EXPECT_EQ(ini.GetValueEntry("\\K", "")->ChildCount(), 0);
}

TEST(NwIniTree, RenameKeyRefusesTakenNamesAndDelimiters) {
  TNwIniFile ini;
  ini.OpenKey("\\A\\B", true);
  ini.OpenKey("\\A\\C", true);
  EXPECT_FALSE(ini.RenameKey("\\A\\B", "C"));
  // The check for a taken name ignores case and does not leave out the key being renamed, so a
  // change of case alone is refused.
  EXPECT_FALSE(ini.RenameKey("\\A", "a"));  // finds itself
  EXPECT_FALSE(ini.RenameKey("\\A\\B", "X\\Y"));
  EXPECT_FALSE(ini.RenameKey("\\Missing", "M"));
  EXPECT_FALSE(ini.RenameKey("\\", "R"));
  // Key C is removed first because it would block the rename; after that only a value named C is
  // left in its place.
  ini.Delete("\\A\\C", "");
  ini.WriteInteger("\\A", "C", 1);  // a value of that name does not block
  EXPECT_TRUE(ini.RenameKey("\\A\\B", "C"));
  EXPECT_TRUE(ini.KeyExists("\\A\\C"));
  EXPECT_FALSE(ini.KeyExists("\\A\\B"));
}

TEST(NwIniTree, RenameValueRefusesTakenNamesAndDelimiters) {
  TNwIniFile ini;
  ini.WriteInteger("\\K", "A", 1);
  ini.WriteInteger("\\K", "B", 2);
  ini.OpenKey("\\K\\Sub", true);
  EXPECT_FALSE(ini.RenameValue("\\K", "A", "b"));
  // Stricter than RenameKey: a value can't take the name of a subkey either.
  EXPECT_FALSE(ini.RenameValue("\\K", "A", "SUB"));
  EXPECT_FALSE(ini.RenameValue("\\K", "A", "x\\y"));
  EXPECT_FALSE(ini.RenameValue("\\K", "Missing", "M"));
  EXPECT_TRUE(ini.RenameValue("\\K", "A", "Z"));
  int32_t v = 0;
  // The value must have moved with its entry: Z still holds the 1 that was written as A.
  EXPECT_TRUE(ini.ReadInteger("\\K", "z", 0, v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(ini.RenameValue("\\K\\Sub", "", "Renamed"));  // the key itself
  EXPECT_TRUE(ini.KeyExists("\\K\\Renamed"));
}

// Full, Name and Parent are the expected results of FullKeyPath, ExtractKeyName and
// ExtractParentKey for the same Key, each resolved against Current.
struct TPathCase {
  const char* Current;
  const char* Key;
  const char* Full;
  const char* Name;
  const char* Parent;
};

TEST(NwIniTree, KeyPathArithmetic) {
  // The paths are worked out as text: \X is never created and still gives a result. The root has
  // an empty full path and name, yet its parent is written as the delimiter, and so is the parent
  // of a first-level key.
  const TPathCase cases[] = {
      {"\\", "", "", "", "\\"},
      {"\\", "A", "\\A", "A", "\\"},
      {"\\A", "", "\\A", "A", "\\"},
      {"\\A", "B", "\\A\\B", "B", "\\A"},
      {"\\A", "\\X\\", "\\X", "X", "\\"},
      {"\\", "\\A\\B", "\\A\\B", "B", "\\A"},
  };
  for (const TPathCase& c : cases) {
    SCOPED_TRACE(std::string(c.Current) + " + " + c.Key);
    TNwIniFile ini;
    ini.OpenKey(c.Current, true);
    EXPECT_EQ(ini.FullKeyPath(c.Key), c.Full);
    EXPECT_EQ(ini.ExtractKeyName(c.Key), c.Name);
    EXPECT_EQ(ini.ExtractParentKey(c.Key), c.Parent);
  }
}

TEST(NwIniTree, ChangingTheDelimiter) {
  TNwIniFile ini;
  ini.OpenKey("\\A\\B", true);
  ini.OpenKey("\\", false);
  ini.SetDelimiter('/');
  // The path text of the root is the delimiter itself, so it has to follow the change; otherwise
  // paths built from it would start with the old character.
  EXPECT_EQ(ini.CurrentKey(), "/");
  EXPECT_TRUE(ini.OpenKey("/A/B", false));
  EXPECT_EQ(ini.CurrentKey(), "/A/B");
  ini.SetDelimiter('\\');  // away from the root the old text stays
  EXPECT_EQ(ini.CurrentKey(), "/A/B");
}

TEST(NwIniTree, LazyWriteOffSavesOnlyAfterTheDocumentedChanges) {
  TScratchDir dir;
  const std::string path = dir.File("s.ini");
  {
    // The store lives in a block of its own so that the second check of the path runs after its
    // destructor. The tree is modified by then, but with lazy writing off the destructor leaves
    // the file alone.
    TNwIniFile ini;
    ini.SetPath(path);
    ini.SetLazyWrite(false);
    ini.OpenKey("\\A", true);
    ini.Delete("\\A", "");
    EXPECT_FALSE(fs::exists(path));  // neither Delete nor the destructor writes
  }
  EXPECT_FALSE(fs::exists(path));
  TNwIniFile ini;
  ini.SetPath(path);
  ini.SetLazyWrite(false);
  ini.OpenKey("\\A", true);
  // Creating a key did not write, as the block above shows, so the file found next comes from
  // ClearKey.
  ini.ClearKey("\\A");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(ini.Modified());  // set again after the immediate save
}

TEST(NwIniTree, DestructorSavesModifiedTreeAndDropsErrors) {
  TScratchDir dir;
  const std::string path = dir.File("s.ini");
  {
    TNwIniFile ini;
    ini.SetPath(path);
    ini.WriteInteger("\\", "V", 1);
  }
  EXPECT_NE(ReadBytes(path).find("V=1"), std::string::npos);
  {
    TNwIniFile ini;
    // The folder does not exist, so the save in the destructor fails. An exception leaving a
    // destructor would end the program, which is why the error has to be swallowed there.
    ini.SetPath(dir.File("missing/s.ini"));
    ini.WriteInteger("\\", "V", 1);
  }  // the create error is dropped
}

// A file that names a value again, in a key too large to walk, changes the first entry of
// that name, also after other keys and a subkey came between: a load gives the tree that
// the same writes through the store's interface give.
TEST(NwIniTree, LoadedRepeatsOfANameGoToItsFirstEntryInBothFormats) {
  auto first = [](TNwIniFile& ini) {
    // With 40 values the key is past the size that is searched by walking its list. Sub and Other
    // come afterwards, so Big is no longer the key last written to when its names return.
    for (int i = 0; i < 40; ++i) ini.WriteInteger("\\Big", "v" + std::to_string(i), i);
    ini.WriteInteger("\\Big\\Sub", "x", 1);
    for (int i = 0; i < 20; ++i) ini.WriteInteger("\\Other", "v" + std::to_string(i), i);
  };
  auto second = [](TNwIniFile& ini) {
    // Differs from v7 in case and blanks but names the same entry, so the load must change v7 and
    // not append a second one.
    ini.WriteString("\\Big", " V7 ", "changed");
    ini.WriteString("\\Big", "v39", "last");
    ini.WriteString("\\Big", "V0", "zero");
    ini.WriteString("\\Big", "v40", "new");
    ini.WriteString("\\Other", "V19", "other");
  };
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    TNwIniFile a, b, expected, loaded;
    for (TNwIniFile* ini : {&a, &b, &expected, &loaded}) ini->SetBinaryMode(binary);
    first(a);
    second(b);
    first(expected);
    second(expected);
    // Two complete saves in a row are read as one file, in the text and in the binary format, so
    // the second half reopens keys that the first half has already filled.
    LoadBytes(loaded, SaveBytes(a) + SaveBytes(b));
    EXPECT_EQ(Dump(loaded), Dump(expected));
  }
}

// Names that recur from key to key share their bytes after a load; each keeps its own
// spelling, case and blanks included.
TEST(NwIniTree, RecurringNamesKeepTheirSpellingAfterALoad) {
  const std::vector<std::string> names = {"Name", "NAME", " Name", "name", "Name", "Nam", "Name "};
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    TNwIniFile source, loaded;
    source.SetBinaryMode(binary);
    loaded.SetBinaryMode(binary);
    // Each name goes into a key of its own, K0 to K6, because within one key names that differ
    // only in case or blanks would be the same value.
    for (size_t i = 0; i < names.size(); ++i) source.WriteInteger("\\K" + std::to_string(i), names[i], 1);
    LoadBytes(loaded, SaveBytes(source));
    for (size_t i = 0; i < names.size(); ++i) {
      TStringList values;
      ASSERT_TRUE(loaded.EnumValues("\\K" + std::to_string(i), values));
      ASSERT_EQ(values.Count(), 1);
      EXPECT_EQ(values[0], names[i]);
    }
  }
}

// Entries deleted alone or with their subtree give their slots back to their pages: the
// next entries of the tree take exactly those.
TEST(NwIniTree, DeletedEntriesGiveTheirSlotsBack) {
  TNwIniPages pages;
  TNwIniEntry& root = pages.Root();
  TNwIniEntry* key = TNwIniEntry::NewChild(root, "k", true);
  // Remembers the addresses only: four slots, the key and its three children. They are compared
  // later as pointers and not followed once the entries are gone.
  std::set<const TNwIniEntry*> freed = {key};
  for (const char* name : {"a", "b", "c"}) freed.insert(TNwIniEntry::NewChild(*key, name, false));
  // Allocated after the subtree and left alive, so the test also shows that a slot still in use is
  // not handed out again.
  TNwIniEntry* kept = TNwIniEntry::NewChild(root, "kept", false);
  root.RemoveChild(key);
  std::set<const TNwIniEntry*> reused;
  for (int i = 0; i < 4; ++i) reused.insert(TNwIniEntry::NewChild(root, "n" + std::to_string(i), false));
  EXPECT_EQ(reused, freed);
  EXPECT_EQ(reused.count(kept), 0u);
  // One kept entry and four new ones. The removed key also left the list, so the kept entry has
  // moved to position 0.
  EXPECT_EQ(root.ChildCount(), 5);
  EXPECT_EQ(root.Child(0), kept);
}

// The lookup index must give what a walk of the list gives: the first match in list order.
TEST(NwIniTree, IndexedLookupMatchesTheListWalk) {
  TNwIniPages pages;
  TNwIniEntry& root = pages.Root();
  std::vector<TNwIniEntry*> added;
  auto add = [&](const std::string& name) {
    TNwIniEntry* e = TNwIniEntry::NewChild(root, name, false);
    added.push_back(e);
    return e;
  };
  // Gives n0 to n24 and then n0 to n14 again, so entry 28 is the second n3 and entry 25 the second
  // n0. The steps below rely on these positions.
  for (int i = 0; i < 40; ++i) add("n" + std::to_string(i % 25));  // duplicates
  add(" N3 ");
  add("\xC4");
  // The reference for the index: a plain walk that compares normalised names and returns the first
  // match, or null when there is none.
  auto linear = [&](const std::string& name) -> TNwIniEntry* {
    const std::string key = NormaliseIniName(name);
    for (int i = 0; i < root.ChildCount(); ++i) {
      auto* c = root.Child(i);
      if (NormaliseIniName(c->Name()) == key) return c;
    }
    return nullptr;
  };
  auto check = [&](const char* stage) {
    // Mixes unique and repeated names, other spellings, and names that are missing at some or all
    // stages. For n30, which is never added, both lookups must give null.
    for (const char* n : {"n0", "N3", " n3", "n24", "n30", "\xC4", "\xE4", "renamed", "x"}) {
      SCOPED_TRACE(std::string(stage) + ": " + n);
      EXPECT_EQ(root.FindChild(n), linear(n));
    }
  };
  check("built");
  added[3]->SetName("renamed");  // the first "n3" leaves; the second one is found
  // The second n5 takes the same new name, so "renamed" has two holders and the index must return
  // the one nearer the front, entry 3.
  added[30]->SetName("renamed");
  check("renamed");
  root.DeleteChild(0);
  // The position is looked up because deleting the first child has moved the others up by one,
  // from 28 to 27 here. With the second n3 gone, only " N3 " is left to match n3.
  root.DeleteChild(root.IndexOfChild(added[28]));
  check("deleted");
  // Added behind the n0 that is still in the list, so a lookup must go on returning the older one.
  add("n0");
  check("appended");
}

// A hostile file can nest keys as deep as it is long; destroying them must not recurse
// once per level.
TEST(NwIniTree, DeepTreeIsDestroyedWithoutDeepRecursion) {
  std::string path;
  for (int i = 0; i < 100000; ++i) path += "\\k";
  // Held by pointer so that the test decides when the destructor runs. Two ways of freeing are
  // covered: Delete on a living store, then the destruction of a whole store with the tree built
  // anew.
  auto ini = std::make_unique<TNwIniFile>();
  ASSERT_TRUE(ini->OpenKey(path, true));
  ini->OpenKey("\\", false);
  EXPECT_TRUE(ini->Delete("\\k", ""));
  ASSERT_TRUE(ini->OpenKey(path, true));
  ini->OpenKey("\\", false);
  ini.reset();  // Modified, but no Path: nothing to save
}

TEST(NwIniTree, RegistryModeRefusesTreeOperations) {
  int saves = 0;
  TNwIniFile ini;
  try {
    // Throws ENwIniError where there is no registry, and the test is then skipped, not failed.
    ini.SetUseRegistry(true);
  } catch (const ENwIniError&) {
    GTEST_SKIP() << "no registry on this platform";
  }
  // Runs one call and returns the text of its ENwIniError, or "no error" when it returns normally,
  // so refusals and accepted calls can be compared in the same way.
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const ENwIniError& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { ini.GetValueEntry("\\", "x"); }),
            "GetValueEntry method is not available when using registry.");
  EXPECT_EQ(message([&] { ini.RenameKey("\\A", "B"); }), "Key can not be renamed when using registry.");
  EXPECT_EQ(message([&] { ini.CreateValue("\\", "x"); }), "CreateValue method is not available when using registry.");
  EXPECT_EQ(message([&] { ini.SetValueType("\\", "x", ivtInteger); }),
            "SetValueType method is not available when using registry.");
  EXPECT_EQ(message([&] { ini.SetDelimiter('/'); }), "Changing delimiter is not available when using registry.");
  // Setting the delimiter that is already in force changes nothing and is accepted, even though a
  // real change is refused.
  EXPECT_EQ(message([&] { ini.SetDelimiter('\\'); }), "no error");
  EXPECT_FALSE(ini.Load());
  // Both handlers raise the same counter, so the value 2 means that each event fired once although
  // Save returned false.
  ini.OnBeforeSave = ini.OnAfterSave = [&](TObject*) { ++saves; };
  EXPECT_FALSE(ini.Save());
  EXPECT_EQ(saves, 2);
  ini.SetUseRegistry(false);
  EXPECT_FALSE(ini.UseRegistry());
}

TEST(NwIniTree, RegRootMapsHandlesBothWays) {
  TNwIniFile ini;
  EXPECT_EQ(ini.RegRoot(), rrtHKEY_CURRENT_USER);
  // The numbers are the predefined registry root handles of Windows. The current user comes last
  // because it is the default: set from another root, it has to be a real change, and it is also
  // the state in which the unknown root is tried below.
  const std::pair<TRegRootType, uintptr_t> rows[] = {
      {rrtHKEY_CLASSES_ROOT, 0x80000000u}, {rrtHKEY_LOCAL_MACHINE, 0x80000002u},
      {rrtHKEY_USERS, 0x80000003u},        {rrtHKEY_CURRENT_CONFIG, 0x80000005u},
      {rrtHKEY_CURRENT_USER, 0x80000001u},
  };
  for (const auto& r : rows) {
    ini.SetRegRoot(r.first);
    EXPECT_EQ(ini.RootKey(), r.second);
    EXPECT_EQ(ini.RegRoot(), r.first);
  }
  ini.SetRegRoot(rrtUnknown);
  EXPECT_EQ(ini.RootKey(), 0x80000001u);
}

}  // namespace
