// The name indexes of the settings store: names made to share one CRC cost a load, a
// lookup and a write no more than ordinary names, and deletes keep the children's order
// and their lookups right.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "NwCRC32.h"
#include "NwIniArena.h"
#include "NwIniHash.h"
#include "NwIniPages.h"
#include "NwIni_fixture.h"

namespace {

using namespace nwini_test;

// Count names of twelve bytes from '@' to 'O' with one StringCrc32. The CRC is linear in
// the bits of same-length names: the low four bits of every byte give 48 unknowns for its
// 32 bits, and each combination of the solutions of "no change" keeps the CRC of "@@@...".
std::vector<std::string> SameCrcNames(size_t Count) {
  constexpr size_t kLength = 12;
  const std::string base(kLength, '@');
  const uint32_t crc = StringCrc32(base);
  struct TPivot {
    uint32_t Change = 0;
    uint64_t Flips = 0;
  };
  TPivot pivots[32];
  std::vector<uint64_t> kernel;  // flips that leave the CRC as it is
  for (size_t j = 0; j < kLength * 4; ++j) {
    std::string flipped = base;
    flipped[j / 4] = static_cast<char>(flipped[j / 4] ^ (1 << (j % 4)));
    TPivot v{StringCrc32(flipped) ^ crc, uint64_t{1} << j};
    for (int b = 31; b >= 0 && v.Change; --b) {
      if (!(v.Change >> b & 1)) continue;
      if (!pivots[b].Change) {
        pivots[b] = v;
        v.Change = 0;
        v.Flips = 0;
        break;
      }
      v.Change ^= pivots[b].Change;
      v.Flips ^= pivots[b].Flips;
    }
    if (v.Flips) kernel.push_back(v.Flips);
  }
  std::vector<std::string> names;
  for (size_t k = 0; names.size() < Count && k >> kernel.size() == 0; ++k) {
    uint64_t flips = 0;
    for (size_t b = 0; b < kernel.size(); ++b)
      if (k >> b & 1) flips ^= kernel[b];
    std::string name = base;
    for (size_t j = 0; j < kLength * 4; ++j)
      if (flips >> j & 1) name[j / 4] = static_cast<char>(name[j / 4] ^ (1 << (j % 4)));
    names.push_back(name);
  }
  return names;
}

constexpr size_t kForged = 20000;

const std::vector<std::string>& Forged() {
  static const std::vector<std::string> names = SameCrcNames(kForged);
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

// The published example: key 00..0F, message 00..0E, SipHash-2-4.
TEST(NwIniIndex, SipHashGivesThePublishedValue) {
  std::string message;
  for (int i = 0; i < 15; ++i) message += static_cast<char>(i);
  const nwini::TSipKey key{0x0706050403020100u, 0x0F0E0D0C0B0A0908u};
  EXPECT_EQ(nwini::SipHash(key, 2, 4, message.data(), message.size()), 0xA129CA6149BE45E5u);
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

}  // namespace
