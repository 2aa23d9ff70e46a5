// The name indexes of the settings store: names made to share one CRC cost a load, a
// lookup and a write no more than ordinary names, and deletes keep the children's order
// and their lookups right.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "NwCRC32.h"
#include "NwIniArena.h"
#include "NwIniHash.h"
#include "NwIniLoadIndex.h"
#include "NwIniPages.h"
#include "NwIni_failingAllocations.h"
#include "NwIni_fixture.h"
#include "SameCrcNames.h"

namespace {

using namespace nwini_test;

constexpr size_t kForged = 20000;

const std::vector<std::string>& Forged() {
  static const std::vector<std::string> names = SameCrcNames(kForged, [](const std::string& Name) { return StringCrc32(Name); });
  return names;
}

// A lookup compares the bytes of a few names and visits a few slots, as for any names.
void ExpectCheap(const TNwIniIndexShape& Shape, size_t Names, const char* What) {
  SCOPED_TRACE(What);
  EXPECT_EQ(Shape.Names, Names);
  EXPECT_LE(Shape.MostSharingOneHash, 4u);
  EXPECT_LT(Shape.MeanProbes, 8.0);
}

TEST(NwIniIndex, ForgedNamesShareOneCrc) {
  const std::vector<std::string>& names = Forged();
  ASSERT_EQ(names.size(), kForged);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (const std::string& n : names) {
    ASSERT_EQ(StringCrc32(n), StringCrc32(names[0])) << n;
    ASSERT_EQ(NormaliseIniName(n), n);
  }
}

// Every byte of a name counts, at every length (the short and overlapping loads of the
// tail), and so does the key.
TEST(NwIniIndex, KeyedHashSeesEveryByteAndTheKey) {
  const nwini::TIndexKey key{{0x0123456789ABCDEFu, 0x0F1E2D3C4B5A6978u, 0x8877665544332211u, 0x1357924680ACEBDFu}};
  nwini::TIndexKey other = key;
  other.K[2] ^= 1u << 20;
  for (size_t n = 0; n <= 40; ++n) {
    const std::string name(n, '0');
    const uint64_t h = nwini::KeyedHash(key, name.data(), n);
    EXPECT_NE(h, nwini::KeyedHash(other, name.data(), n)) << n;
    const std::string longer(n + 1, '0');
    EXPECT_NE(h, nwini::KeyedHash(key, longer.data(), n + 1)) << "length " << n;
    for (size_t i = 0; i < n; ++i)
      for (int bit = 0; bit < 4; ++bit) {  // digits stay digits: no letter changes case
        std::string flipped = name;
        flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
        ASSERT_NE(h, nwini::KeyedHash(key, flipped.data(), n)) << "length " << n << ", byte " << i << ", bit " << bit;
      }
  }
}

// Names that normalise alike hash alike; the upper-casing works on every byte position.
TEST(NwIniIndex, IndexHashFollowsTheNormalisedName) {
  struct TCase {
    const char* Name;
    const char* Same;
  };
  constexpr TCase kCases[] = {
      {"name", "NAME"},
      {"  Setting12 \t", "SETTING12"},
      {"a-long-name-of-more-than-sixteen-bytes", "A-LONG-NAME-OF-MORE-THAN-SIXTEEN-BYTES"},
      {"z{`@", "Z{`@"},
      {"\xE4\xC4x", "\xE4\xC4X"},
      {"", " \t "},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(nwini::IndexHash(c.Name, std::strlen(c.Name)), nwini::IndexHash(c.Same, std::strlen(c.Same)));
  }
  EXPECT_NE(nwini::IndexHash("{", 1), nwini::IndexHash("[", 1));  // not letters: kept as they are
  EXPECT_NE(nwini::IndexHash("name1", 5), nwini::IndexHash("name2", 5));
}

// A key of forged names loads from text and binary, and every name reads its own value
// back; the key's own index and the readers' one stay as cheap as for ordinary names.
TEST(NwIniIndex, ForgedNamesLoadAndLookUpCheaply) {
  const std::vector<std::string>& names = Forged();
  std::string text = "[Big]\r\n";
  for (size_t i = 0; i < names.size(); ++i) text += names[i] + "=" + std::to_string(i) + "\r\n";
  TNwIniFile fromText;
  LoadBytes(fromText, text);
  TNwIniFile fromBinary;
  {
    TNwIniFile writer;
    LoadBytes(writer, text);
    writer.SetBinaryMode(true);
    fromBinary.SetBinaryMode(true);
    LoadBytes(fromBinary, SaveBytes(writer));
  }
  for (TNwIniFile* ini : {&fromText, &fromBinary}) {
    SCOPED_TRACE(ini == &fromText ? "text" : "binary");
    TNwIniEntry* big = ini->GetValueEntry("\\Big", "");
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->ChildCount(), static_cast<int32_t>(names.size()));
    for (size_t i = 0; i < names.size(); i += 7) {
      int32_t v = -1;
      ASSERT_TRUE(ini->ReadInteger("\\Big", names[i], -1, v)) << names[i];
      ASSERT_EQ(v, static_cast<int32_t>(i));
    }
    ExpectCheap(big->NameIndexShape(), names.size(), "the key's index");
  }
}

// The readers' index and its table of kept names, filled as a reader fills them.
TEST(NwIniIndex, ReadersIndexOfForgedNamesStaysCheap) {
  const std::vector<std::string>& names = Forged();
  TNwIniArena arena;
  TNwIniEntry* key = TNwIniEntry::NewChild(arena.Root(), "Big", true);
  TNwIniLoadIndex index(arena);
  for (const std::string& n : names) {
    const uint32_t hash = TNwIniLoadIndex::HashOf(n.data(), n.size());
    ASSERT_EQ(index.Find(*key, n.data(), n.size(), hash), nullptr);
    index.Add(*key, n.data(), n.size(), hash);
  }
  for (size_t i = 0; i < names.size(); i += 11) {
    const std::string& n = names[i];
    EXPECT_EQ(index.Find(*key, n.data(), n.size(), TNwIniLoadIndex::HashOf(n.data(), n.size())), key->Child(
        static_cast<int32_t>(i)));
  }
  ExpectCheap(index.Shape(), names.size(), "the readers' index");
  // Children removed between two lookups are not found again, the others still are.
  for (int32_t i = static_cast<int32_t>(names.size()) - 1000; i >= 0; i -= 1000) key->DeleteChild(i);
  auto find = [&](const std::string& n) {
    TNwIniEntry* found = index.Find(*key, n.data(), n.size(), TNwIniLoadIndex::HashOf(n.data(), n.size()));
    return found ? found->Name() : std::string();
  };
  for (size_t i = 0; i < 3000; ++i) EXPECT_EQ(find(names[i]), i % 1000 ? names[i] : "");
  // The last child removed and another added in its place.
  key->DeleteChild(key->ChildCount() - 1);
  index.Add(*key, "new", 3, TNwIniLoadIndex::HashOf("new", 3));
  EXPECT_EQ(find("new"), "new");
  EXPECT_EQ(find(names.back()), "");
  const TNwIniIndexShape kept = index.KeptNamesShape();
  EXPECT_LE(kept.MostSharingOneHash, 4u);
  EXPECT_LT(kept.MeanProbes, 8.0);
}

// Writes find their names through the key's index as lookups do.
TEST(NwIniIndex, ForgedNamesWriteCheaply) {
  const std::vector<std::string>& names = Forged();
  TNwIniFile ini;
  for (size_t i = 0; i < names.size(); ++i) ASSERT_TRUE(ini.WriteInteger("\\W", names[i], static_cast<int32_t>(i)));
  for (size_t i = 0; i < names.size(); i += 13) ASSERT_TRUE(ini.WriteInteger("\\W", names[i], -1));
  TNwIniEntry* w = ini.GetValueEntry("\\W", "");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->ChildCount(), static_cast<int32_t>(names.size()));
  EXPECT_EQ(w->Child(13)->IntValue(), -1);
  EXPECT_EQ(w->Child(14)->IntValue(), 14);
  ExpectCheap(w->NameIndexShape(), names.size(), "the key's index");
}

// ---- deletes ----------------------------------------------------------------------------

// A key \K of Count values v0.. holding 0..; each value added later holds the next number,
// so the numbers rise along the list while its order is kept.
struct TDeleteFixture {
  TNwIniFile Ini;
  int32_t Next = 0;
  explicit TDeleteFixture(int Count) {
    for (int i = 0; i < Count; ++i) Add("v" + std::to_string(i));
  }
  TNwIniEntry& Key() { return *Ini.GetValueEntry("\\K", ""); }
  void Add(const std::string& Name) { Ini.WriteInteger("\\K", Name, Next++); }

  // Tokens, blank-separated: "-A:B:S" deletes vA, vA+S, ... below vB by name; "+N" adds N;
  // "A>B" renames A to B; "#I" deletes the child at index I (-1: the last); "@N" asks
  // for N's index in the list; "?" checks everything.
  // Model: the names expected in order, kept up to date. The check at the end, as every
  // enumeration, closes the holes.
  void Run(const std::string& Script, std::vector<std::string>& Model, bool CheckAtTheEnd = true) {
    std::istringstream in(Script);
    for (std::string t; in >> t;) {
      SCOPED_TRACE(t);
      if (t[0] == '-') {
        int a = 0, b = 0, step = 1;
        std::sscanf(t.c_str(), "-%d:%d:%d", &a, &b, &step);
        for (int i = a; i < b; i += step) {
          const std::string name = "v" + std::to_string(i);
          const bool present = std::find(Model.begin(), Model.end(), name) != Model.end();
          EXPECT_EQ(Ini.Delete("\\K", name), present) << name;
          Model.erase(std::remove(Model.begin(), Model.end(), name), Model.end());
        }
      } else if (t[0] == '+') {
        Add(t.substr(1));
        Model.push_back(t.substr(1));
      } else if (t[0] == '#') {
        int i = std::atoi(t.c_str() + 1);
        if (i < 0) i = Key().ChildCount() - 1;
        Key().DeleteChild(i);
        Model.erase(Model.begin() + i);
      } else if (t[0] == '@') {
        const auto at = std::find(Model.begin(), Model.end(), t.substr(1));
        EXPECT_EQ(Key().IndexOfChild(Key().FindChild(t.substr(1))), static_cast<int32_t>(at - Model.begin()));
      } else if (t == "?") {
        Check(Model);
      } else {
        const size_t gt = t.find('>');
        ASSERT_TRUE(Ini.RenameValue("\\K", t.substr(0, gt), t.substr(gt + 1)));
        *std::find(Model.begin(), Model.end(), t.substr(0, gt)) = t.substr(gt + 1);
      }
    }
    if (CheckAtTheEnd) Check(Model);
  }
  // The list, each child's index and lookup, and the enumeration as Model says; the
  // numbers rise along the list.
  void Check(const std::vector<std::string>& Model) {
    TNwIniEntry& key = Key();
    ASSERT_EQ(key.ChildCount(), static_cast<int32_t>(Model.size()));
    int32_t last = -1;
    for (int32_t i = 0; i < key.ChildCount(); ++i) {
      TNwIniEntry* c = key.Child(i);
      ASSERT_EQ(c->Name(), Model[i]) << "index " << i;
      EXPECT_GT(c->IntValue(), last) << Model[i];
      last = c->IntValue();
      EXPECT_EQ(key.IndexOfChild(c), i);
      EXPECT_EQ(key.FindChild(Model[i]), c) << Model[i];
    }
    TStringList values;
    ASSERT_TRUE(Ini.EnumValues("\\K", values));
    ASSERT_EQ(values.Count(), static_cast<int32_t>(Model.size()));
    for (int32_t i = 0; i < values.Count(); ++i) EXPECT_EQ(values[i], Model[i]);
  }
};

std::vector<std::string> Names(int Count) {
  std::vector<std::string> names;
  for (int i = 0; i < Count; ++i) names.push_back("v" + std::to_string(i));
  return names;
}

// Deletes by name and by index, anywhere in a key, interleaved with lookups, adds and
// renames: the rest keeps its order, and every name finds its own entry.
TEST(NwIniIndex, DeletesKeepTheOrderAndTheLookups) {
  struct TCase {
    const char* What;
    const char* Script;
  };
  constexpr TCase kCases[] = {
      {"every other, from the front", "-0:64:2"},
      {"from the back", "-63:64:1 -62:63:1 ? -40:62:1"},
      {"a run in the middle, checked between", "-20:30:1 ? -30:40:1 ? -19:20:1"},
      {"deleted and added again: last", "-10:11:1 +v10 ? -11:12:1 +v11 -10:11:1 +v10"},
      {"renamed into a deleted name", "-5:6:1 v6>v5 ? -6:7:1 v5>v6 ?"},
      {"renamed, then deleted under the new name", "v7>x -9:10:1 ? v8>v9 -9:10:1 +v9"},
      {"indexes asked among holes", "-10:11:1 @v20 -30:31:1 @v40 @v5 -0:1:1 @v1 #5 @v63"},
      {"out of order", "-40:41:1 -20:21:1 -30:31:1 -10:11:1 ? -50:51:1 -5:6:1 #45 #2"},
      {"most, scattered, then adds", "-0:64:3 -1:64:3 ? +a +b +c -2:20:3 +v2"},
      {"all, then adds", "-0:64:1 ? +v0 +v1 -0:1:1 +v0"},
      {"by index: the first, the last, the middle", "#0 #0 #-1 #-1 ? #30 #30 ? #10 -40:50:1 #0"},
      {"by index, front to back", "#0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0 #0"},
      {"a name twice, its first entry deleted", "-3:4:1 ? +v3 +v3x -3:4:1 +v3"},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    TDeleteFixture f(64);
    std::vector<std::string> model = Names(64);
    f.Key().FindChild("v0");  // the key's index made
    f.Run(c.Script, model);
  }
}

// A failed allocation anywhere in adds and renames among holes (the list grows, or its
// holes close to make room, and the index grows) leaves a key whose order and lookups are
// right; the same steps then succeed.
TEST(NwIniIndex, FailedAllocationsAmongHolesKeepTheKeyWhole) {
  std::string steps = "v4>v3x";
  for (int i = 0; i < 40; ++i) steps += " +a" + std::to_string(i) + (i == 20 ? " a3>b3" : "");
  for (const char* holes : {"-0:40:3 -6:7:1", "-1:40:2"}) {
    int failures = 0;
    for (long n = 1; n < 400; ++n) {
      SCOPED_TRACE(std::string(holes) + ", allocation " + std::to_string(n));
      TDeleteFixture f(40);
      std::vector<std::string> model = Names(40);
      f.Run(holes, model, false);
      bool threw = false;
      {
        TFailingAllocations fail(n);
        try {
          std::istringstream in(steps);
          for (std::string t; in >> t;) {
            if (t[0] == '+') f.Add(t.substr(1));
            else f.Ini.RenameValue("\\K", t.substr(0, t.find('>')), t.substr(t.find('>') + 1));
          }
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        if (!TFailingAllocations::Failed()) break;
      }
      failures += threw;
      // Whatever was done is in the list: the model is read back from it, then checked.
      std::vector<std::string> now;
      for (int32_t i = 0; i < f.Key().ChildCount(); ++i) now.push_back(f.Key().Child(i)->Name());
      f.Check(now);
      f.Run("-1:40:3 +v1 +z", now);
    }
    EXPECT_GT(failures, 30) << holes;
  }
}

}  // namespace
