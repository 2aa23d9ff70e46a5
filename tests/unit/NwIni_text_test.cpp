/*
 * Pins down the text format of TNwIniFile from both sides: the tree a given text becomes and the
 * exact bytes a tree is saved as. The parsing tests feed text through LoadBytes and compare Dump's
 * listing of the tree, or compare SaveBytes with a literal text. The file tests go through
 * SetPath, Save and Load in a scratch folder and check the events, the Modified flag and what
 * remains after an error. A modified store with a path saves itself in its destructor, so scopes
 * and the order of declarations matter there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NwIni.h"
#include "NwIni_fixture.h"

using namespace nwini_test;

namespace {

// Each section starts with an empty line and a header that holds the full key path. The binary
// line ends with a blank, which belongs to the format, and "Subject=x=y" holds a second "=", so
// the name must end at the first one.
const char kExample[] =
    ";Automatically generated file. DO NOT MODIFY!!!\r\n"
    "Version=3\r\n"
    "\r\n"
    "[Options]\r\n"
    "Count=5\r\n"
    "Enabled=true\r\n"
    "Ratio=0.75\r\n"
    "Key=4B5A 2 0A FF \r\n"
    "Files[0]=a\r\n"
    "Files[1]=b\r\n"
    "\r\n"
    "[Options\\Mail]\r\n"
    "Subject=x=y\r\n";

TEST(NwIniText, ExampleIsWrittenByteForByteAndReadsBack) {
  TScratchDir dir;
  TNwIniFile ini;
  BuildExample(ini);
  ini.SetPath(dir.File("example.ini"));
  EXPECT_TRUE(ini.Save());
  EXPECT_EQ(ReadBytes(dir.File("example.ini")), kExample);
  EXPECT_FALSE(ini.Modified());

  TNwIniFile back;
  back.SetPath(dir.File("example.ini"));
  EXPECT_TRUE(back.Load());
  EXPECT_EQ(Dump(back), Dump(ini));
  EXPECT_EQ(SaveBytes(back), kExample);
}

// "name|type|value" lines of the entries that one value line gives in section [K].
std::string ReadLine(const std::string& line, void (*setup)(TNwIniFile&) = nullptr) {
  TNwIniFile ini;
  if (setup) setup(ini);
  LoadBytes(ini, "[K]\r\n" + line + "\r\n");
  return Dump(ini);
}

TEST(NwIniText, ValueLinesAreTypedByTheirText) {
  // The middle field is the value type: 1 boolean, 2 integer, 3 string, 4 list, 5 binary, 6
  // floating point. Number-like text in another spelling stays a string and so keeps its
  // characters: "007", "-0" and "5.0" are type 3. Integers are 32 bits wide: $FFFFFFFF gives -1,
  // and 2147483648, one past the largest, becomes type 6.
  const std::pair<const char*, const char*> cases[] = {
      {"flag=True", "/K|flag|1|true\n"},
      {"flag=FALSE", "/K|flag|1|false\n"},
      {"n=0x1F", "/K|n|2|31\n"},
      {"n=$1F", "/K|n|2|31\n"},
      {"n=$FFFFFFFF", "/K|n|2|-1\n"},
      {"n=-2147483648", "/K|n|2|-2147483648\n"},
      {"n=0x1f", "/K|n|3|0x1f\n"},
      {"n=007", "/K|n|3|007\n"},
      {"n=-0", "/K|n|3|-0\n"},
      {"n=$01", "/K|n|3|$01\n"},
      {"n=2147483648", "/K|n|6|2147483648\n"},
      {"r=0.75", "/K|r|6|0.75\n"},
      {"r=-0.5", "/K|r|6|-0.5\n"},
      {"r=5.0", "/K|r|3|5.0\n"},
      {"r=1.50", "/K|r|3|1.50\n"},
      {"r=3.14159265358979", "/K|r|3|3.14159265358979\n"},
      {"r=1.5E-5", "/K|r|3|1.5E-5\n"},
      {"r=1E20", "/K|r|6|1E20\n"},
      {"b=4B5A 2 0A FF ", "/K|b|5|4B5A 2 0A FF \n"},
      {"b=4B5A 3 01 AB", "/K|b|3|4B5A 3 01 AB\n"},  // malformed hex text stays a string
      {"b=4B5A", "/K|b|3|4B5A\n"},
      {"a=1=2", "/K|a|3|1=2\n"},
      {"a=\"x;y\"", "/K|a|3|\"x;y\"\n"},
      {"a=x;y", "/K|a|3|x\n"},
      {"a=", "/K|a|3|\n"},
      {"\"a=b\"=c", "/K|\"a=b\"|3|c\n"},
      {" a = b ", "/K| a |3| b \n"},
      {"hello", "/K|#2|3|hello\n"},
      {"=abc", "|K/|3|abc\n"},  // the key's own value
      {"L[0]=a", "/K|L|4|[a\r\n]\n"},
      {"L[x]=a", "/K|L|3|a\n"},
      {"L[-1]=a", "/K|L|3|a\n"},
      {"5]=a", "|K/|4|[a\r\n]\n"},  // no "[": the empty name, the key itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::string second = c.second;
    // Dump lists the key before its values, normally as "|K/|0|", a key without a value of its
    // own. Where the line sets the key's own value, that value stands in the key's line, so the
    // expected text is already whole.
    const std::string expected = second.compare(0, 3, "|K/") == 0 ? second : "|K/|0|\n" + second;
    EXPECT_EQ(ReadLine(c.first), expected);
  }
}

TEST(NwIniText, KeyOwnValueAndRootValues) {
  TNwIniFile ini;
  // The root can hold no value of its own, so "=root" leaves no trace in the dump, while "=abc"
  // below [K] becomes the value of K itself.
  LoadBytes(ini, "=root\r\nR=1\r\n[K]\r\n=abc\r\n");
  std::string s;
  EXPECT_TRUE(ini.ReadString("\\K", "", "", s));
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(Dump(ini), "|R|2|1\n|K/|3|abc\n");
  // A key's own value is written among its parent's values, as "K=abc", not as "=abc" in its
  // section. The [K] header still follows, though the section is empty, or K would come back as a
  // plain value.
  EXPECT_EQ(SaveBytes(ini), ";Automatically generated file. DO NOT MODIFY!!!\r\nR=1\r\nK=abc\r\n\r\n[K]\r\n");
}

TEST(NwIniText, TrimSpacesAndCommentOptions) {
  TNwIniFile ini;
  ini.SetTrimSpaces(true);
  LoadBytes(ini, "  [K]  \r\n a = b \r\n");
  EXPECT_EQ(Dump(ini), "|K/|0|\n/K|a|3|b\n");

  TNwIniFile noComment;
  noComment.SetComment("");
  // With an empty comment string no text starts a comment: ";x" becomes a free line and "x;y" is
  // not cut.
  LoadBytes(noComment, ";x\r\na=x;y\r\n");
  EXPECT_EQ(Dump(noComment), "|#1|3|;x\n|a|3|x;y\n");

  TNwIniFile hash;
  hash.SetComment("#");
  // The cut at "#" leaves the blank before it, and "1 " with that blank is a string, not an
  // integer.
  LoadBytes(hash, "# note\r\n[K] ; note\r\na=1 # cut\r\n");
  EXPECT_EQ(Dump(hash), "|K/|0|\n/K|a|3|1 \n");
}

TEST(NwIniText, SectionHeaders) {
  // A missing "]" is tolerated and "[]" goes back to the root. A path with an empty part fails:
  // "[A\\B]" with a doubled delimiter still creates A, but its values are dropped until the next
  // header. Headers that differ only in case open the same key, which keeps its first spelling.
  const std::pair<const char*, const char*> cases[] = {
      {"[Options] ; note\r\na=1\r\n", "|Options/|0|\n/Options|a|2|1\n"},
      {"[Options\r\na=1\r\n", "|Options/|0|\n/Options|a|2|1\n"},
      {"[K]\r\n[]\r\na=1\r\n", "|K/|0|\n|a|2|1\n"},
      {"[A\\\\B]\r\na=1\r\n[C]\r\nc=2\r\n", "|A/|0|\n|C/|0|\n/C|c|2|2\n"},
      {"[\\A]\r\na=1\r\n", ""},
      {"[A\\B]\r\n", "|A/|0|\n/A|B/|0|\n"},
      {"[a]\r\nx=1\r\n[A]\r\ny=2\r\n", "|a/|0|\n/a|x|2|1\n/a|y|2|2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    TNwIniFile ini;
    LoadBytes(ini, c.first);
    EXPECT_EQ(Dump(ini), c.second);
    EXPECT_EQ(ini.CurrentKey(), "\\");
  }
}

TEST(NwIniText, LinesEndAtAnyLineBreakAndTheTextAtTheFirstNul) {
  TNwIniFile ini;
  // The length is given because a plain literal would end at the NUL. The 22 bytes are 4 + 4 + 5
  // for the first three lines, 3 for "d=4", the NUL, and 5 for the line that must not be read.
  LoadBytes(ini, std::string("a=1\rb=2\nc=3\r\nd=4\0e=5\r\n", 22));
  EXPECT_EQ(Dump(ini), "|a|2|1\n|b|2|2\n|c|2|3\n|d|2|4\n");
}

TEST(NwIniText, MultiStringsCollectItemsInLineOrder) {
  TNwIniFile ini;
  // The numbers in brackets don't order the items, so L is first a, b. A later plain value
  // replaces the whole list, and a later item turns the string S into a list without its old text
  // "x".
  LoadBytes(ini, "L[7]=a\r\nL[3]=b\r\nS=x\r\nS[0]=y\r\nL=plain\r\n");
  EXPECT_EQ(Dump(ini), "|L|3|plain\n|S|4|[y\r\n]\n");
  TNwIniFile empty;
  SetLines(empty, "\\", "E", {});
  // A list without items gives no line at all, so it does not survive a save and load.
  EXPECT_EQ(SaveBytes(empty), ";Automatically generated file. DO NOT MODIFY!!!\r\n");
}

TEST(NwIniText, FreeLinesAndNamesWithoutPrefixRoundTrip) {
  TNwIniFile ini;
  LoadBytes(ini, "; c\r\n\r\n[K]\r\nhello\r\n");
  EXPECT_EQ(Dump(ini), "|K/|0|\n/K|#4|3|hello\n");
  EXPECT_EQ(SaveBytes(ini), ";Automatically generated file. DO NOT MODIFY!!!\r\n\r\n[K]\r\nhello\r\n");
}

TEST(NwIniText, WarningLineVariants) {
  TNwIniFile ini;
  EXPECT_EQ(SaveBytes(ini), ";Automatically generated file. DO NOT MODIFY!!!\r\n");
  ini.SetWarningMessage("");
  EXPECT_EQ(SaveBytes(ini), "");
  ini.SetWarningMessage("W");
  ini.SetComment("");
  EXPECT_EQ(SaveBytes(ini), "W\r\n");
  LoadBytes(ini, "W\r\n");
  // Without a comment string the warning line has no prefix to mark it, so a load takes it for a
  // free line.
  EXPECT_EQ(Dump(ini), "|#1|3|W\n");
}

TEST(NwIniText, KeysWithoutValuesSurviveASaveAndLoad) {
  TNwIniFile ini;
  // Neither key holds a value, so only their headers can carry them through the file.
  ini.OpenKey("\\Empty\\Inner", true);
  const std::string text = SaveBytes(ini);
  EXPECT_EQ(text, ";Automatically generated file. DO NOT MODIFY!!!\r\n\r\n[Empty]\r\n\r\n[Empty\\Inner]\r\n");
  TNwIniFile back;
  LoadBytes(back, text);
  EXPECT_TRUE(back.KeyExists("\\Empty\\Inner"));
}

TEST(NwIniText, SimpleModeWritesFlatKeysAndNumericBooleans) {
  TNwIniFile ini;
  ini.SetSimple(true);
  LoadBytes(ini, "[A\\B]\r\nf=true\r\n");
  EXPECT_EQ(Dump(ini), "|A\\B/|0|\n/A\\B|f|1|true\n");
  const std::string text = SaveBytes(ini);
  EXPECT_EQ(text, ";Automatically generated file. DO NOT MODIFY!!!\r\n\r\n[A\\B]\r\nf=1\r\n");
  LoadBytes(ini, text);
  // Simple mode writes true as "1", and the reader types by text alone, so the boolean comes back
  // as an integer.
  EXPECT_EQ(ini.ValueTypeOf("\\A\\B", "f"), ivtInteger);
}

TEST(NwIniText, SwitchingSimpleConvertsTheTreeAndLeavesItModified) {
  TScratchDir dir;
  std::vector<std::string> events;
  TNwIniFile ini;
  ini.SetPath(dir.File("s.ini"));
  ini.WriteInteger("\\A\\B", "V", 1);
  ini.OpenKey("\\A\\B", false);
  ini.OnBeforeSave = [&](TObject*) { events.push_back("BS"); };
  ini.OnAfterSave = [&](TObject*) { events.push_back("AS"); };
  ini.OnBeforeLoad = [&](TObject*) { events.push_back("BL"); };
  ini.OnAfterLoad = [&](TObject*) { events.push_back("AL"); };

  ini.SetSimple(true);
  // The conversion is a full save followed by a full load, so the handlers of both run, in this
  // order.
  EXPECT_EQ(events, (std::vector<std::string>{"BS", "AS", "BL", "AL"}));
  // A had a header of its own in the saved text, so it becomes a flat key beside "A\B" instead of
  // its parent.
  EXPECT_EQ(Dump(ini), "|A/|0|\n|A\\B/|0|\n/A\\B|V|2|1\n");
  EXPECT_EQ(ini.CurrentKey(), "\\");
  EXPECT_EQ(ini.Delimiter(), '\\');
  EXPECT_EQ(ini.Path(), dir.File("s.ini"));
  // A plain load leaves the store unmodified; after the conversion the flag must be set, since the
  // settings file does not hold the converted tree yet.
  EXPECT_TRUE(ini.Modified());

  ini.SetSimple(false);
  EXPECT_EQ(Dump(ini), "|A/|0|\n/A|B/|0|\n/A/B|V|2|1\n");
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(dir.Listing(), "");  // nothing was written beside the settings file
}

// The temporary file vanishes between the save and the load: the conversion fails, and the
// store must be usable afterwards, with the root's key text no longer the NUL delimiter.
TEST(NwIniText, FailedSimpleConversionRestoresPathAndDelimiter) {
  TScratchDir dir;
  TNwIniFile ini;
  ini.SetPath(dir.File("s.ini"));
  ini.WriteInteger("\\A", "V", 1);
  // While the conversion runs, Path names the temporary file, so this removes that file and not
  // s.ini.
  ini.OnAfterSave = [&](TObject*) { fs::remove(ini.Path()); };
  EXPECT_THROW(ini.SetSimple(true), EFOpenError);
  EXPECT_EQ(ini.Path(), dir.File("s.ini"));
  EXPECT_EQ(ini.Delimiter(), '\\');
  EXPECT_EQ(ini.CurrentKey(), "\\");
  // A relative open joins the name to the current key's text, so a wrong root text or delimiter
  // left behind would show here.
  EXPECT_TRUE(ini.OpenKey("A", true));
  EXPECT_EQ(ini.CurrentKey(), "\\A");
}

// Load marks nothing modified: after a failed read a destructor save would have
// replaced the file with the part that was read.
TEST(NwIniText, LoadLeavesTheStoreUnmodifiedEvenWhenItFails) {
  TScratchDir dir;
  const std::string path = dir.File("s.ini");
  // The text has no warning line, which a save would add, so even a save of the same tree would
  // change the bytes.
  WriteBytes(path, "[A]\r\n[B\\C]\r\nv=1\r\n");
  {
    // The inner scope ends the store's life before the file is compared. The pending write makes
    // it modified first, so the load has a flag to clear.
    TNwIniFile ini;
    ini.SetPath(path);
    ini.WriteInteger("\\", "Pending", 1);
    EXPECT_TRUE(ini.Load());
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ini.CurrentKey(), "\\");
  }
  EXPECT_EQ(ReadBytes(path), "[A]\r\n[B\\C]\r\nv=1\r\n");  // the destructor had nothing to save

  TNwIniFile binary;
  binary.SetBinaryMode(true);
  // One whole key record (kind, four length bytes, "A") is followed by three bytes of the next.
  // "A" is a literal of its own because the hex escape before it would otherwise take it in as a
  // digit.
  WriteBytes(path, std::string("\x01\x01\x00\x00\x00" "A" "\x00\x01\x00", 9));  // cut inside a record
  binary.SetPath(path);
  EXPECT_THROW(binary.Load(), EReadError);
  // What was read before the error stays in the tree.
  EXPECT_TRUE(binary.KeyExists("\\A"));
  EXPECT_FALSE(binary.Modified());
}

TEST(NwIniText, EventsFireAroundLoadAndSaveAlsoOnErrors) {
  TScratchDir dir;
  std::string log;
  TNwIniFile ini;
  ini.OnBeforeLoad = [&](TObject* s) { log += s == &ini ? "BL " : "?"; };
  ini.OnAfterLoad = [&](TObject*) { log += "AL "; };
  ini.OnBeforeSave = [&](TObject*) { log += "BS "; };
  ini.OnAfterSave = [&](TObject*) { log += "AS "; };

  EXPECT_FALSE(ini.Save());  // no Path
  EXPECT_EQ(log, "BS AS ");

  log.clear();
  ini.WriteInteger("\\", "V", 1);
  ini.SetPath(dir.File("missing.ini"));
  try {
    ini.Load();
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + dir.File("missing.ini"));
  }
  EXPECT_EQ(log, "BL AL ");
  // The tree is emptied even though the file could not be opened: "V" is gone.
  EXPECT_EQ(ini.Root()->ChildCount(), 0);
}

// A handler's error reaches the caller; after a failed read the read's own error does.
// The file is closed before the handler runs, so the handler may remove it.
TEST(NwIniText, ErrorsOfTheAfterHandlersReachTheCaller) {
  struct THandlerError {};
  TScratchDir dir;
  const std::string path = dir.File("s.ini");
  TNwIniFile ini;
  ini.WriteInteger("\\", "V", 1);
  ini.OnAfterSave = [](TObject*) { throw THandlerError(); };
  EXPECT_THROW(ini.Save(), THandlerError);  // no Path: the handler runs all the same
  ini.SetPath(path);
  EXPECT_THROW(ini.Save(), THandlerError);
  EXPECT_NE(ReadBytes(path).find("V=1\r\n"), std::string::npos);  // saved before the handler ran

  ini.OnAfterLoad = [](TObject*) { throw THandlerError(); };
  // Moves away from the root and sets Modified, so that the checks after the load can tell a
  // finished load from one cut short.
  ini.OpenKey("\\A", true);
  EXPECT_THROW(ini.Load(), THandlerError);
  EXPECT_EQ(ini.CurrentKey(), "\\");  // the load was finished before the handler ran
  EXPECT_FALSE(ini.Modified());
  int32_t v = 0;
  EXPECT_TRUE(ini.ReadInteger("\\", "V", 0, v));
  EXPECT_EQ(v, 1);

  bool removed = false;
  ini.OnAfterLoad = [&](TObject*) { removed = fs::remove(path); };
  EXPECT_TRUE(ini.Load());
  EXPECT_TRUE(removed);

  ini.OnAfterLoad = [](TObject*) { throw THandlerError(); };
  EXPECT_THROW(ini.Load(), EFOpenError);  // the file is gone: the first error wins
}

TEST(NwIniText, SaveThatCannotCreateTheFileChangesNothing) {
  TScratchDir dir;
  // One path lies in a folder that does not exist, the other names an existing folder.
  for (const std::string& path : {dir.File("no/such/folder.ini"), dir.Path().string()}) {
    SCOPED_TRACE(path);
    // Declared before the store, whose handlers refer to it: the store stays modified, so its
    // destructor tries to save once more.
    std::string log;
    TNwIniFile ini;
    ini.OnBeforeSave = [&](TObject*) { log += "BS "; };
    ini.OnAfterSave = [&](TObject*) { log += "AS "; };
    ini.WriteInteger("\\", "V", 1);
    ini.SetPath(path);
    try {
      ini.Save();
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file " + path);
    }
    EXPECT_EQ(log, "BS AS ");
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(dir.Listing(), "");
  }
}

TEST(NwIniText, SaveReplacesTheOldFileAndLeavesNoTemporaryFile) {
  TScratchDir dir;
  const std::string path = dir.File("s.ini");
  // Far longer than the new text, so any remainder of the old content would show in the
  // comparison.
  WriteBytes(path, std::string(100000, 'x'));
  TNwIniFile ini;
  ini.SetPath(path);
  ini.WriteInteger("\\", "V", 1);
  EXPECT_TRUE(ini.Save());
  EXPECT_EQ(ReadBytes(path), ";Automatically generated file. DO NOT MODIFY!!!\r\nV=1\r\n");
  EXPECT_EQ(dir.Listing(), "s.ini;");
}

TEST(NwIniText, LoadedNotificationLoadsAndStaysSilentOnErrors) {
  TScratchDir dir;
  WriteBytes(dir.File("s.ini"), "V=1\r\n");
  TNwIniFile ini;
  ini.BeginLoading();
  ini.SetPath(dir.File("s.ini"));
  // The path is only set while loading is in progress; the file is read here. Unlike Load, this
  // call drops the open error, as the second store shows.
  ini.EndLoading();
  EXPECT_EQ(Dump(ini), "|V|2|1\n");

  TNwIniFile missing;
  missing.BeginLoading();
  missing.SetPath(dir.File("none.ini"));
  EXPECT_NO_THROW(missing.EndLoading());
}

// The reader splits lines in place only for our own SplitLine; a derived one is called for
// every value line, and what it gives stays valid after the load, also in a second load.
class TColonIni : public TNwIniFile {
protected:
  void SplitLine(const std::string& Line, std::string& Name, std::string& Value, bool& HasDivider) override {
    const size_t p = Line.find(':');
    HasDivider = p != std::string::npos;
    Name = HasDivider ? Line.substr(0, p) : Line;
    // The brackets make a value that is no part of the line, so a reader that pointed into its
    // text buffer instead of keeping the result would fail.
    Value = HasDivider ? "<" + Line.substr(p + 1) + ">" : std::string();
  }
};

TEST(NwIniText, DerivedSplitLineIsUsedForEveryLine) {
  TColonIni ini;
  // "b=y" has no colon and so becomes a free line, which shows that the built-in split at "=" is
  // not used. The second round repeats the load on a store that already holds the tree.
  for (int round = 0; round < 2; ++round) {
    LoadBytes(ini, "a:x\r\nb=y\r\nfree\r\n[K]\r\nL[0]:1\r\n");
    EXPECT_EQ(Dump(ini), "|a|3|<x>\n|#2|3|b=y\n|#3|3|free\n|K/|0|\n/K|L|4|[<1>\r\n]\n");
  }
}

// A key with many children is looked up through its index; the index must find every
// entry the list holds, the last one included. Load times are measured by bench/.
TEST(NwIniText, LargeFilesLoadCompletely) {
  const int n = 200000;
  std::string values = "[S]\r\n", sections;
  for (int i = 0; i < n; ++i) {
    values += "v" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    sections += "[s" + std::to_string(i) + "]\r\n";
  }
  TNwIniFile many_values, many_keys;
  LoadBytes(many_values, values);
  LoadBytes(many_keys, sections);
  int32_t v = 0;
  // Asks for the last entry in another case than the file's, so the lookup must match the
  // normalised name.
  EXPECT_TRUE(many_values.ReadInteger("\\S", "V199999", 0, v));
  EXPECT_EQ(199999, v);
  EXPECT_TRUE(many_keys.KeyExists("\\S199999"));
  // The exact count shows that no section was lost or entered twice.
  EXPECT_EQ(n, many_keys.Root()->ChildCount());
}

}  // namespace
