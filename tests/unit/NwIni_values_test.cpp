/*
 * Checks how a TNwIniFile stores values of different types and converts them when they are read as
 * an integer or as text. The tests fill an ini object through its own write calls and through
 * helpers such as SetFloat and SetBool, then read the value back or inspect its entry. A failed
 * read returns false and puts the caller's default into the output argument, so result and output
 * are compared together. One test also saves to a scratch directory and compares the bytes of the
 * file.
 */
#include <gtest/gtest.h>

#include <string>

#include "NwIni.h"
#include "NwIni_fixture.h"
#include "NwTools.h"

using namespace nwini_test;

namespace {

TNwIniEntry* StringValue(TNwIniFile& ini, const std::string& name, const std::string& text) {
  ini.WriteString("\\", name, text);
  return ini.GetValueEntry("\\", name);
}

TEST(NwIniValues, ReadIntegerOfStringsFollowsTheIntegerTextRules) {
  // Hexadecimal text is judged by its 32-bit pattern, decimal text by the signed range:
  // "$FFFFFFFF" reads as -1, but "2147483648" fails. Leading zeros do not count towards the width,
  // so "$000000001" gives 1 while "$100000000" fails. Spaces are accepted in front only, and a
  // sign cannot precede a hexadecimal prefix.
  const struct {
    const char* Text;
    bool Ok;
    int32_t Value;
  } cases[] = {
      {"12", true, 12},          {" 12", true, 12},          {"-7", true, -7},
      {"+7", true, 7},           {"$1F", true, 31},          {"0x1f", true, 31},
      {"0X1F", true, 31},        {"x10", true, 16},          {"X10", true, 16},
      {"0x80000000", true, INT32_MIN}, {"$FFFFFFFF", true, -1}, {"$000000001", true, 1},
      {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
      {"12 ", false, 0},         {"-$1F", false, 0},         {"2147483648", false, 0},
      {"-2147483649", false, 0}, {"1.5", false, 0},          {"", false, 0},
      {"-", false, 0},           {"$", false, 0},            {"0x", false, 0},
      {"$100000000", false, 0},  {"\t12", false, 0},         {"1 2", false, 0},
  };
  TNwIniFile ini;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.Text + "\"");
    StringValue(ini, "S", c.Text);
    // Starts at neither the default nor a leftover, so -99 after a failure proves that the read
    // wrote it.
    int32_t v = 0;
    EXPECT_EQ(ini.ReadInteger("\\", "S", -99, v), c.Ok);
    EXPECT_EQ(v, c.Ok ? c.Value : -99);
  }
}

TEST(NwIniValues, ReadIntegerOfOtherTypes) {
  TNwIniFile ini;
  // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Values beyond 32 bits keep
  // their low 32 bits: 4294967297 is 2^32 + 1 and gives 1.
  const struct {
    double Value;
    int32_t Expected;
  } floats[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.49, 0}, {-0.51, -1}, {4294967297.0, 1}, {2147483648.0, INT32_MIN}};
  for (const auto& f : floats) {
    SCOPED_TRACE(f.Value);
    SetFloat(ini, "\\", "F", f.Value);
    int32_t v = 0;
    EXPECT_TRUE(ini.ReadInteger("\\", "F", 0, v));
    EXPECT_EQ(v, f.Expected);
  }
  int32_t v = 0;
  SetBool(ini, "\\", "B", true);
  EXPECT_TRUE(ini.ReadInteger("\\", "B", 0, v));
  EXPECT_EQ(v, 1);
  for (TIniValueType t : {ivtMultiString, ivtBinary, ivtUnknown}) {
    ini.SetValueType("\\", "X", t);
    EXPECT_FALSE(ini.ReadInteger("\\", "X", -1, v));
    EXPECT_EQ(v, -1);
  }
  EXPECT_FALSE(ini.ReadInteger("\\", "RecentCmd1", -1, v));  // the handler's first run
  EXPECT_EQ(v, -1);
  EXPECT_FALSE(ini.ReadInteger("\\Missing", "X", 5, v));
  EXPECT_EQ(v, 5);
}

TEST(NwIniValues, ReadStringGivesEveryTypeAText) {
  TNwIniFile ini;
  std::string s;
  ini.WriteInteger("\\", "I", -5);
  SetBool(ini, "\\", "T", true);
  SetBool(ini, "\\", "F", false);
  SetBinary(ini, "\\", "Bin", std::string("\x0A\xFF", 2));
  SetLines(ini, "\\", "L", {"a", "b"});
  SetLines(ini, "\\", "Empty", {});
  SetFloat(ini, "\\", "R", 0.75);
  ini.WriteString("\\", "S", "text");
  // Binary data reads as a marker, the byte count and two hexadecimal digits per byte, with a
  // space after the last one too. Lines are joined with CR LF after each, so an empty list gives
  // an empty text and still counts as a successful read.
  const std::pair<const char*, const char*> cases[] = {
      {"I", "-5"},  {"T", "true"},       {"F", "false"}, {"Bin", "4B5A 2 0A FF "},
      {"L", "a\r\nb\r\n"}, {"Empty", ""}, {"R", "0.75"}, {"S", "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_TRUE(ini.ReadString("\\", c.first, "dflt", s));
    EXPECT_EQ(s, c.second);
  }
  ini.CreateValue("\\", "U");
  EXPECT_FALSE(ini.ReadString("\\", "U", "dflt", s));
  EXPECT_EQ(s, "dflt");
  EXPECT_FALSE(ini.ReadString("\\Missing", "S", "dflt", s));
  EXPECT_EQ(s, "dflt");
}

TEST(NwIniValues, ReadStringOfAFloatUsesTheLocaleSeparator) {
  TNwIniFile ini;
  SetFloat(ini, "\\", "R", -2.25);
  // The separator is global state, so it is put back before the comparison and other tests keep
  // their formatting.
  const char saved = DecimalSeparator;
  DecimalSeparator = ',';
  std::string s;
  ini.ReadString("\\", "R", "", s);
  DecimalSeparator = saved;
  EXPECT_EQ(s, "-2,25");
}

TEST(NwIniValues, WriteIntegerCreatesKeysAndAppendsTheValue) {
  TNwIniFile ini;
  // A current key other than the target shows that writing through an absolute path does not move
  // it.
  ini.OpenKey("\\A", true);
  EXPECT_TRUE(ini.WriteInteger("\\New\\Sub", "N", 3));
  EXPECT_EQ(ini.CurrentKey(), "\\A");
  TNwIniEntry* sub = ini.GetValueEntry("\\New\\Sub", "");
  ASSERT_NE(sub, nullptr);
  ini.OpenKey("\\New\\Sub\\Child", true);
  EXPECT_TRUE(ini.WriteInteger("\\New\\Sub", "M", 4));
  // The children are N, the key Child and M, in order of creation, so a new value goes behind an
  // existing subkey.
  ASSERT_EQ(sub->ChildCount(), 3);
  auto* last = sub->Child(2);
  EXPECT_EQ(last->Name(), "M");
  EXPECT_EQ(last->ValueType(), ivtInteger);
  EXPECT_EQ(last->IntValue(), 4);
  EXPECT_FALSE(ini.WriteInteger("\\A\\\\B", "N", 1));
}

TEST(NwIniValues, WriteIntegerSavesAtOnceWithoutLazyWrite) {
  TScratchDir dir;
  TNwIniFile ini;
  // The path has to be known before the write, because with lazy writing off WriteInteger itself
  // saves the file and resets Modified.
  ini.SetPath(dir.File("s.ini"));
  ini.SetLazyWrite(false);
  ini.WriteInteger("\\", "V", 9);
  EXPECT_EQ(ReadBytes(dir.File("s.ini")), ";Automatically generated file. DO NOT MODIFY!!!\r\nV=9\r\n");
  EXPECT_FALSE(ini.Modified());
}

TEST(NwIniValues, CreateValueClearsInPlaceAndFindsRelativeValues) {
  TNwIniFile ini;
  ini.WriteString("\\A", "V", "old");
  ini.WriteInteger("\\A", "W", 1);
  // With the root as current key, the relative path "A" leads to "\\A". The name "v" then finds
  // "V" regardless of case, and the entry keeps its spelling and position.
  ini.OpenKey("\\", false);
  TNwIniEntry* v = ini.CreateValue("A", "v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->ValueType(), ivtUnknown);
  EXPECT_EQ(v->StrSize(), 0u);
  TNwIniEntry* a = ini.GetValueEntry("\\A", "");
  EXPECT_EQ(a->ChildCount(), 2);
  EXPECT_EQ(a->Child(0), v);
  EXPECT_EQ(v->Name(), "V");
  // The empty name means the key itself, which then holds a value.
  EXPECT_EQ(ini.CreateValue("\\A", ""), a);
}

TEST(NwIniValues, SetValueTypeGivesTheEmptyValueOfTheType) {
  TNwIniFile ini;
  std::string s;
  SetFloat(ini, "\\", "X", 1.5);
  // Changing the type drops the old content instead of converting it: 1.5 becomes binary data of
  // zero bytes. The later reads return true, so their empty text is the stored value and not the
  // default "d".
  ini.SetValueType("\\", "X", ivtBinary);
  EXPECT_TRUE(ini.ReadString("\\", "X", "", s));
  EXPECT_EQ(s, "4B5A 0 ");
  ini.SetValueType("\\", "X", ivtMultiString);
  EXPECT_TRUE(ini.ReadString("\\", "X", "d", s));
  EXPECT_EQ(s, "");
  const std::pair<TIniValueType, const char*> empties[] = {
      {ivtBoolean, "false"}, {ivtInteger, "0"}, {ivtString, ""}, {ivtFloat, "0"}};
  for (const auto& e : empties) {
    ini.SetValueType("\\", "X", e.first);
    EXPECT_EQ(ini.ValueTypeOf("\\", "X"), e.first);
    EXPECT_TRUE(ini.ReadString("\\", "X", "d", s));
    EXPECT_EQ(s, e.second);
  }
  EXPECT_EQ(ini.ValueTypeOf("\\", "Missing"), ivtUnknown);
}

TEST(NwIniValues, WriteStringStoresTextUpToItsFirstNul) {
  TNwIniFile ini;
  std::string s;
  ini.WriteInteger("\\", "V", 1);
  // The explicit length keeps the zero byte and "cd" in the argument; without it the literal would
  // already end at "ab" and prove nothing.
  EXPECT_TRUE(ini.WriteString("\\", "V", std::string("ab\0cd", 5)));
  EXPECT_EQ(ini.ValueTypeOf("\\", "V"), ivtString);
  EXPECT_TRUE(ini.ReadString("\\", "V", "", s));
  EXPECT_EQ(s, "ab");
  EXPECT_TRUE(ini.WriteString("\\", "V", ""));
  EXPECT_TRUE(ini.ReadString("\\", "V", "d", s));
  EXPECT_EQ(s, "");
}

}  // namespace
