// The settings store kept whole: a failed Simple change, writer-hostile names and values,
// owned memory, nothing at load, and failed allocations in a load, a save and a conversion.
#include <new>
#include <string>
#include <type_traits>

#include "NwIniPages.h"
#include "NwIni_failingAllocations.h"
#include "NwIni_fixture.h"
#include "NwTools.h"

namespace {

using namespace nwini_test;

// Everything a failed operation must leave as it was.
struct TStoreState {
  std::string Tree, Path, CurrentKey;
  bool Simple, Modified;
  char Delimiter;
  explicit TStoreState(TNwIniFile& ini)
      : Tree(Dump(ini)), Path(ini.Path()), CurrentKey(ini.CurrentKey()), Simple(ini.Simple()),
        Modified(ini.Modified()), Delimiter(ini.Delimiter()) {}
  bool operator==(const TStoreState& o) const {
    return Tree == o.Tree && Path == o.Path && CurrentKey == o.CurrentKey && Simple == o.Simple &&
           Modified == o.Modified && Delimiter == o.Delimiter;
  }
};
std::ostream& operator<<(std::ostream& os, const TStoreState& s) {
  return os << "tree:\n" << s.Tree << "path " << s.Path << " key " << s.CurrentKey << " simple " << s.Simple
            << " modified " << s.Modified << " delimiter " << int(s.Delimiter);
}

void BuildNested(TNwIniFile& ini) {
  BuildExample(ini);
  ini.WriteString("\\A\\B", "S", "deep");
  ini.OpenKey("\\Options", false);
}

// ---- a failed change of Simple ------------------------------------------------

TEST(NwIniSafety, FailedSimpleChangeLeavesTheStoreAsItWas) {
  TScratchDir dir;
  for (bool binary : {false, true}) {
    TNwIniFile ini;
    ini.SetBinaryMode(binary);
    ini.SetPath(dir.File("s.ini"));
    BuildNested(ini);
    const TStoreState before(ini);
    // The temporary file is damaged after it was written, so its Load fails.
    ini.OnAfterSave = [](TObject* Sender) {
      auto* store = static_cast<TNwIniFile*>(Sender);
      WriteBytes(store->Path(), store->BinaryMode() ? std::string("\x01\x05", 2) : std::string());
      if (!store->BinaryMode()) std::filesystem::remove(store->Path());
    };
    EXPECT_ANY_THROW(ini.SetSimple(true));
    EXPECT_EQ(TStoreState(ini), before) << (binary ? "binary" : "text");
    ini.OnAfterSave = nullptr;
    // The store still works and still saves the user's settings.
    ini.SetSimple(true);
    EXPECT_TRUE(ini.Simple());
    EXPECT_TRUE(ini.Modified());
    EXPECT_TRUE(ini.KeyExists("\\A\\B"));
  }
}

TEST(NwIniSafety, FailedAllocationsInASimpleChangeLeaveTheStoreWhole) {
  TNwIniFile probe;
  BuildNested(probe);
  probe.SetSimple(true);
  const TStoreState after(probe);
  long failures = 0;
  for (long n = 1;; ++n) {
    TNwIniFile ini;
    BuildNested(ini);
    const TStoreState before(ini);
    bool threw = false;
    {
      TFailingAllocations fail(n);
      try {
        ini.SetSimple(true);
      } catch (const std::exception&) {
        threw = true;
      }
      if (!TFailingAllocations::Failed()) {
        ASSERT_FALSE(threw);
        break;
      }
    }
    // A failure the store could absorb (a lookup index, a smaller list) is no failure.
    EXPECT_EQ(TStoreState(ini), threw ? before : after) << "allocation " << n;
    failures += threw;
  }
  EXPECT_GT(failures, 5);
}

// ---- the text writer writes only what its reader reads back -----------------

TEST(NwIniSafety, TextSaveRefusesAValueThatWouldInjectAKey) {
  TScratchDir dir;
  const std::string file = dir.File("s.ini");
  TNwIniFile ini;
  ini.SetPath(file);
  ini.WriteInteger("\\K", "n", 1);
  ASSERT_TRUE(ini.Save());
  const std::string old = ReadBytes(file);
  ini.WriteString("\\K", "v", "a\r\n[Evil]\r\nx=1");
  try {
    ini.Save();
    FAIL() << "no error";
  } catch (const ENwIniError& e) {
    EXPECT_NE(e.Message().find("\"\\K\""), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("\"v\""), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ReadBytes(file), old);
  EXPECT_TRUE(ini.Modified());
  EXPECT_THROW(SaveBytes(ini), ENwIniError);
  // The binary format holds it.
  ini.SetBinaryMode(true);
  TNwIniFile back;
  back.SetBinaryMode(true);
  LoadBytes(back, SaveBytes(ini));
  EXPECT_EQ(Dump(back), Dump(ini));
}

// Names and texts the text format cannot give back, each alone in a store.
TEST(NwIniSafety, TextSaveRefusesEveryWriterHostileNameOrText) {
  const std::string nul("a\0b", 3);
  struct TCase {
    const char* What;
    std::function<void(TNwIniFile&)> Make;
  };
  const TCase cases[] = {
      {"value with a line break", [](TNwIniFile& i) { i.WriteString("\\K", "v", "a\nb"); }},
      {"value with CR", [](TNwIniFile& i) { i.WriteString("\\K", "v", "a\rb"); }},
      {"value cut at the comment", [](TNwIniFile& i) { i.WriteString("\\K", "v", "x;y"); }},
      {"name starting with [", [](TNwIniFile& i) { i.WriteInteger("\\K", "[Evil]", 1); }},
      {"name starting with the comment", [](TNwIniFile& i) { i.WriteInteger("\\K", ";n", 1); }},
      {"name holding the divider", [](TNwIniFile& i) { i.WriteInteger("\\K", "a=b", 1); }},
      {"name holding a line break", [](TNwIniFile& i) { i.WriteInteger("\\K", "a\r\n[E]", 1); }},
      {"name holding NUL", [nul](TNwIniFile& i) { i.WriteInteger("\\K", nul, 1); }},
      {"name read as a list item", [](TNwIniFile& i) { i.WriteInteger("\\K", "L[0]", 1); }},
      {"root value name with [", [](TNwIniFile& i) { i.WriteInteger("\\", "[x]", 1); }},
      {"key name with ;", [](TNwIniFile& i) { i.WriteInteger("\\a;b", "n", 1); }},
      {"key name with a line break", [](TNwIniFile& i) { i.WriteInteger("\\a\r\nx=1", "n", 1); }},
      {"item with a line break",
       [](TNwIniFile& i) {
         TStringList l;
         l.Add("a\r\n[E]");
         i.WriteMultiString("\\K", "L", l);
       }},
      {"item holding NUL",
       [nul](TNwIniFile& i) {
         TStringList l;
         l.Add(nul);
         i.WriteMultiString("\\K", "L", l);
       }},
      {"warning message with a line break", [](TNwIniFile& i) { i.SetWarningMessage("w\r\n[Evil]"); }},
      {"free line read as a header", [](TNwIniFile& i) { i.WriteString("\\K", "#1", "[Evil]"); }},
      {"free line read as a value", [](TNwIniFile& i) { i.WriteString("\\K", "#1", "x=1"); }},
      {"name read as a free line's",
       [](TNwIniFile& i) {
         i.WriteString("\\K", "#1", "plain words");
         i.WriteString("\\K", " #4", "v");  // the free line reads back as "#4"
       }},
  };
  for (const TCase& c : cases) {
    TNwIniFile ini;
    c.Make(ini);
    const TStoreState before(ini);
    EXPECT_THROW(SaveBytes(ini), ENwIniError) << c.What;
    EXPECT_EQ(TStoreState(ini), before) << c.What;
  }
  // With TrimSpaces blanks at the ends are lost; without it they stay.
  TNwIniFile blanks;
  blanks.WriteString("\\K", "v", " x ");
  TNwIniFile kept;
  LoadBytes(kept, SaveBytes(blanks));
  std::string s;
  EXPECT_TRUE(kept.ReadString("\\K", "v", "", s));
  EXPECT_EQ(s, " x ");
  blanks.SetTrimSpaces(true);
  EXPECT_THROW(SaveBytes(blanks), ENwIniError);
}

TEST(NwIniSafety, TextSaveStillWritesWhatOnlyChangesType) {
  TNwIniFile ini;
  ini.WriteString("\\K", "n", "5");
  ini.WriteString("\\K", "b", "TRUE");
  ini.WriteString("\\K", "q", "\"x;y\"");  // quoted: the comment is kept
  ini.WriteString("\\K", "e", "a=b");      // a divider in a value is no divider
  TNwIniFile back;
  LoadBytes(back, SaveBytes(ini));
  int32_t n = 0;
  EXPECT_TRUE(back.ReadInteger("\\K", "n", 0, n));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(back.ValueTypeOf("\\K", "n"), ivtInteger);
  std::string s;
  EXPECT_TRUE(back.ReadString("\\K", "q", "", s));
  EXPECT_EQ(s, "\"x;y\"");
  EXPECT_TRUE(back.ReadString("\\K", "e", "", s));
  EXPECT_EQ(s, "a=b");
}

// ---- owned memory, one child factory, typed writes ---------------------------

TEST(NwIniSafety, TypedWritesOfEveryType) {
  TNwIniFile ini;
  TStringList items;
  items.Add("a");
  items.Add("b");
  EXPECT_TRUE(ini.WriteBool("\\K", "b", true));
  EXPECT_TRUE(ini.WriteFloat("\\K", "f", 0.75));
  EXPECT_TRUE(ini.WriteBinary("\\K", "x", "\x0A\xFF", 2));
  EXPECT_TRUE(ini.WriteBinary("\\K", "e", nullptr, 0));
  EXPECT_TRUE(ini.WriteMultiString("\\K", "m", items));
  std::string s;
  EXPECT_TRUE(ini.ReadString("\\K", "b", "", s));
  EXPECT_EQ(s, "true");
  EXPECT_TRUE(ini.ReadString("\\K", "f", "", s));
  EXPECT_EQ(s, "0.75");
  EXPECT_TRUE(ini.ReadString("\\K", "x", "", s));
  EXPECT_EQ(s, "4B5A 2 0A FF ");
  EXPECT_TRUE(ini.ReadString("\\K", "e", "", s));
  EXPECT_EQ(s, "4B5A 0 ");
  EXPECT_TRUE(ini.ReadString("\\K", "m", "", s));
  EXPECT_EQ(s, "a\r\nb\r\n");
  EXPECT_TRUE(ini.Modified());
  for (bool binary : {false, true}) {
    ini.SetBinaryMode(binary);
    TNwIniFile back;
    back.SetBinaryMode(binary);
    LoadBytes(back, SaveBytes(ini));
    EXPECT_EQ(Dump(back), Dump(ini));
  }
}

TEST(NwIniSafety, ChildFactoryLeavesNothingBehindWhenAttachingFails) {
  TNwIniPages pages;
  TNwIniEntry& root = pages.Root();
  TNwIniEntry::NewChild(root, "first", false);  // the list has room for one, then grows
  {
    TFailingAllocations fail(1);
    EXPECT_THROW(TNwIniEntry::NewChild(root, "second", false), std::bad_alloc);
  }
  EXPECT_EQ(root.ChildCount(), 1);
  EXPECT_EQ(root.FindChild("second"), nullptr);
  EXPECT_NE(TNwIniEntry::NewChild(root, "second", true), nullptr);  // the leak check is the sanitizer's
  EXPECT_EQ(root.ChildCount(), 2);
}

TEST(NwIniSafety, FailedTypedWriteKeepsTheOldValue) {
  TNwIniFile ini;
  ini.WriteString("\\K", "v", "old");
  {
    TFailingAllocations fail(1);
    EXPECT_THROW(ini.WriteString("\\K", "v", "new"), std::bad_alloc);
  }
  std::string s;
  EXPECT_TRUE(ini.ReadString("\\K", "v", "", s));
  EXPECT_EQ(s, "old");
  EXPECT_EQ(ini.CurrentKey(), "\\");
}

// ---- failed allocations in a load and a save -----------------------------------------

TEST(NwIniSafety, FailedAllocationsInALoadEndWithAnErrorAndAWholeStore) {
  // The larger tree needs new pages for its entries in the middle of the load.
  for (int trial = 0; trial < 4; ++trial) {
    const bool binary = trial % 2 == 1, large = trial >= 2;
    SCOPED_TRACE(std::string(binary ? "binary" : "text") + (large ? ", two pages of entries" : ""));
    TNwIniFile source;
    source.SetBinaryMode(binary);
    BuildNested(source);
    if (large)
      for (int i = 0; i < 2500; ++i) source.WriteInteger("\\Many", "v" + std::to_string(i), i);
    const std::string bytes = SaveBytes(source);
    long failures = 0;
    for (long n = 1;; ++n) {
      TNwIniFile ini;
      ini.SetBinaryMode(binary);
      bool threw = false;
      {
        TFailingAllocations fail(n);
        try {
          LoadBytes(ini, bytes);
        } catch (const std::exception&) {
          threw = true;
        }
        if (!TFailingAllocations::Failed()) break;
      }
      if (!threw) {  // absorbed (a lookup index, malformed-looking hex text is not made)
        EXPECT_EQ(Dump(ini), Dump(source)) << "allocation " << n;
        continue;
      }
      // Whole: a consistent part of the tree, the root current, nothing to save; and the
      // store loads fully afterwards.
      EXPECT_EQ(ini.CurrentKey(), "\\");
      EXPECT_FALSE(ini.Modified());
      Dump(ini);
      SaveBytes(ini);
      LoadBytes(ini, bytes);
      EXPECT_EQ(Dump(ini), Dump(source)) << "allocation " << n;
      ++failures;
    }
    EXPECT_GT(failures, 5) << (binary ? "binary" : "text");
  }
}

TEST(NwIniSafety, FailedAllocationsInASaveLeaveTheFileAndTheStore) {
  TScratchDir dir;
  for (bool binary : {false, true}) {
    const std::string file = dir.File(binary ? "s.bin" : "s.ini");
    WriteBytes(file, "old");
    long failures = 0;
    for (long n = 1;; ++n) {
      TNwIniFile ini;
      ini.SetBinaryMode(binary);
      ini.SetPath(file);
      BuildNested(ini);
      const TStoreState before(ini);
      bool threw = false;
      {
        TFailingAllocations fail(n);
        try {
          ini.Save();
        } catch (const std::exception&) {
          threw = true;
        }
        if (!TFailingAllocations::Failed()) {
          ini.SetLazyWrite(false);
          break;
        }
      }
      if (threw) {
        EXPECT_EQ(TStoreState(ini), before) << "allocation " << n;
        EXPECT_EQ(ReadBytes(file), "old") << "allocation " << n;
        ++failures;
      } else {
        EXPECT_FALSE(ini.Modified());
        WriteBytes(file, "old");
      }
      ini.SetPath(std::string());  // no save at destruction
    }
    EXPECT_GE(failures, 1);
    EXPECT_EQ(dir.Listing(), binary ? "s.bin;s.ini;" : "s.ini;");  // no temporary file left
  }
}

// ---- a stream read a piece at a time ----------------------------------------

// A stream that gives at most Piece bytes a read, as pipes do.
class TTrickleStream : public TMemoryStream {
public:
  TTrickleStream(std::string Bytes, int32_t Piece) : TMemoryStream(std::move(Bytes)), Piece_(Piece) {}
  int32_t Read(void* Buffer, int32_t Count) override { return TMemoryStream::Read(Buffer, Count < Piece_ ? Count : Piece_); }

private:
  int32_t Piece_;
};

void LoadTrickled(TNwIniFile& ini, const std::string& Bytes, int32_t Piece) {
  TTrickleStream s(Bytes, Piece);
  ini.LoadFromStream(s);
  EXPECT_EQ(s.Remaining(), 0) << "the stream is read to its end";
}

// Line breaks, a CR LF and records cut anywhere between two reads, and lines and records
// longer than the reader's buffer, give the tree that one read of everything gives.
TEST(NwIniSafety, StreamsThatComeInPiecesLoadAsAWhole) {
  TNwIniFile source;
  BuildNested(source);
  source.WriteString("\\Long", "Text", std::string(300000, 'x') + "end");
  SetBinary(source, "\\Long", "Bytes", std::string(600000, '\x5A'));
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    source.SetBinaryMode(binary);
    const std::string bytes = SaveBytes(source);
    for (int32_t piece : {1, 3, 1 << 20}) {
      TNwIniFile ini;
      ini.SetBinaryMode(binary);
      LoadTrickled(ini, bytes, piece);
      EXPECT_EQ(Dump(ini), Dump(source)) << piece << " bytes a read";
    }
  }
  // Every kind of line break, free lines (named by their line number) and the NUL that
  // ends the text.
  const std::string text = "[K]\r\na=1\r\n\rfree\nb=2\r\r\nc=3\n\nmore\r\n[L]\rx=1\ry=2\0z=3\r\n";
  TNwIniFile whole;
  LoadTrickled(whole, text, 1 << 20);
  EXPECT_EQ(whole.ValueTypeOf("\\K", "#4"), ivtString);
  EXPECT_EQ(whole.ValueTypeOf("\\K", "#9"), ivtString);
  EXPECT_EQ(whole.ValueTypeOf("\\L", "y"), ivtInteger);
  EXPECT_EQ(whole.ValueTypeOf("\\L", "z"), ivtUnknown);
  for (int32_t piece : {1, 2, 3}) {
    TNwIniFile ini;
    LoadTrickled(ini, text, piece);
    EXPECT_EQ(Dump(ini), Dump(whole)) << piece << " bytes a read";
  }
}

// ---- nothing at load --------------------------------------------------------

static_assert(std::is_trivially_destructible<TNwLazyValue<char>>::value, "no exit-time code");
static_assert(std::is_trivially_destructible<TNwProcessMessagesHook>::value, "no exit-time code");
static_assert(std::is_trivially_destructible<TNwMemoryRoutines>::value, "no exit-time code");

TEST(NwIniSafety, StartUpStateIsMadeOnFirstUse) {
  NwToolsStartup();
  EXPECT_FALSE(IsWinNT.Known());
  EXPECT_FALSE(DecimalSeparator.Known());
  {
    TFailingAllocations count(0);
    ASSERT_TRUE(ProcessMessagesHook);
    ProcessMessagesHook();
    EXPECT_EQ(TFailingAllocations::Count(), 0);
  }
  const char separator = DecimalSeparator;
  EXPECT_TRUE(DecimalSeparator.Known());
  EXPECT_EQ(separator, DecimalSeparator);
  (void)static_cast<bool>(IsWinNT);
  EXPECT_TRUE(IsWinNT.Known());
}

}  // namespace
