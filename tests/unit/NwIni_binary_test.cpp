#include <gtest/gtest.h>

#include <string>

#include "NwIni.h"
#include "NwIni_fixture.h"

using namespace nwini_test;

namespace {

// Record builders: little-endian integers and string records.
std::string I32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 24)};
}
std::string Rec(const std::string& s) { return I32(static_cast<int32_t>(s.size())) + s; }
std::string KeyRec(const std::string& path, char kind = '\x01') { return std::string(1, kind) + Rec(path); }
std::string ValRec(const std::string& name, char type, const std::string& payload) {
  return std::string(1, '\0') + Rec(name) + std::string(1, type) + I32(static_cast<int32_t>(payload.size())) +
         payload;
}
const std::string kRoot = KeyRec("");

struct TBinaryIni : TNwIniFile {
  TBinaryIni() { SetBinaryMode(true); }
};

TEST(NwIniBinary, ExampleIsWrittenByteForByteAndReadsBack) {
  TScratchDir dir;
  TBinaryIni ini;
  ini.WriteInteger("\\", "A", 5);
  SetBool(ini, "\\K", "B", true);
  ini.SetPath(dir.File("example.bin"));
  EXPECT_TRUE(ini.Save());
  const std::string expected = std::string("\x01\x00\x00\x00\x00", 5) +
                               std::string("\x00\x01\x00\x00\x00\x41\x02\x04\x00\x00\x00\x05\x00\x00\x00", 15) +
                               std::string("\x01\x01\x00\x00\x00\x4B", 6) +
                               std::string("\x00\x01\x00\x00\x00\x42\x01\x01\x00\x00\x00\x01", 12);
  EXPECT_EQ(ReadBytes(dir.File("example.bin")), expected);

  TBinaryIni back;
  back.SetPath(dir.File("example.bin"));
  EXPECT_TRUE(back.Load());
  EXPECT_EQ(Dump(back), "|A|2|5\n|K/|0|\n/K|B|1|true\n");
}

TEST(NwIniBinary, EveryTypeRoundTripsWithValuesBeforeKeys) {
  TBinaryIni ini;
  BuildExample(ini);
  ini.OpenKey("\\Options\\Empty", true);
  SetLines(ini, "\\Options", "None", {});
  ini.WriteString("\\Options", "Blank", "");
  SetFloat(ini, "\\", "Neg", -1.25e-300);
  ini.CreateValue("\\Options", "Untyped");          // neither key nor typed: not written
  ini.WriteInteger("\\", "Options", 42);             // a key that holds a value
  TBinaryIni back;
  LoadBytes(back, SaveBytes(ini));
  EXPECT_EQ(Dump(back),
            "|Version|2|3\n"
            "|Options/|2|42\n"
            "/Options|Count|2|5\n"
            "/Options|Enabled|1|true\n"
            "/Options|Ratio|6|0.75\n"
            "/Options|Key|5|4B5A 2 0A FF \n"
            "/Options|Files|4|[a\r\nb\r\n]\n"
            "/Options|None|4|[]\n"
            "/Options|Blank|3|\n"
            "/Options|Mail/|0|\n"
            "/Options/Mail|Subject|3|x=y\n"
            "/Options|Empty/|0|\n"
            "|Neg|6|-1.25E-300\n");
}

TEST(NwIniBinary, EmptyStoreIsTheRootRecordAlone) {
  TBinaryIni ini;
  EXPECT_EQ(SaveBytes(ini), std::string("\x01\x00\x00\x00\x00", 5));
  LoadBytes(ini, SaveBytes(ini));
  EXPECT_EQ(ini.Root()->ChildCount(), 0);
  LoadBytes(ini, "");
  EXPECT_EQ(ini.Root()->ChildCount(), 0);
}

TEST(NwIniBinary, ReaderCases) {
  const std::string b1 = std::string(1, '\x01');
  const std::pair<std::string, const char*> cases[] = {
      {ValRec("A", 2, I32(1)), "|A|2|1\n"},  // values before any key record go to the root
      {KeyRec("A\\B") + ValRec("v", 2, I32(1)) + KeyRec("\\A\\B") + ValRec("w", 2, I32(2)),
       "|A/|0|\n/A|B/|0|\n/A/B|v|2|1\n/A/B|w|2|2\n"},
      {KeyRec("K", '\x02') + ValRec("v", 1, b1), "|K/|0|\n/K|v|1|true\n"},
      {KeyRec("A\\\\B") + ValRec("skipped", 2, I32(1)) + KeyRec("C") + ValRec("c", 2, I32(3)),
       "|A/|0|\n|C/|0|\n/C|c|2|3\n"},
      {ValRec("L", 4, Rec("a")) + ValRec("l", 4, Rec("b") + Rec("c")), "|L|4|[a\r\nb\r\nc\r\n]\n"},
      {ValRec("X", 2, I32(1)) + ValRec("x", 3, Rec("s")), "|X|3|s\n"},
      {ValRec("X", 4, Rec("a")) + ValRec("X", 2, I32(7)), "|X|2|7\n"},
      {ValRec("X", 2, I32(7)) + ValRec("X", 4, Rec("a")), "|X|4|[a\r\n]\n"},
      {ValRec("S", 3, Rec(std::string("ab\0c", 4))), "|S|3|ab\n"},
      {ValRec("", 2, I32(1)) + KeyRec("K") + ValRec("", 2, I32(2)), "||2|1\n|K/|2|2\n"},
      // Unknown types are stepped over by their size.
      {ValRec("U", 9, "xyz") + ValRec("V", 2, I32(1)), "|V|2|1\n"},
      {ValRec("U", 0, "") + ValRec("V", 2, I32(1)), "|V|2|1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    TBinaryIni ini;
    LoadBytes(ini, kRoot + c.first);
    EXPECT_EQ(Dump(ini), c.second);
    EXPECT_EQ(ini.CurrentKey(), "\\");
  }
}

// Damaged files end in the stream read error, with no block sized from a bad length.
TEST(NwIniBinary, ImpossibleSizesAndLengthsAreReadErrors) {
  const std::string cases[] = {
      ValRec("A", 2, "\x01\x00"),                                    // cut inside a fixed field
      std::string("\x00", 1) + Rec("A") + "\x02",                    // cut before the size
      std::string("\x00", 1) + I32(0x7FFFFFF0) + "A",                // name longer than the file
      std::string("\x00", 1) + I32(-1),                              // negative name length
      std::string("\x01", 1) + I32(1000),                            // key path longer than the file
      std::string("\x00", 1) + Rec("A") + "\x02" + I32(-4) + I32(1), // negative size
      std::string("\x00", 1) + Rec("A") + "\x09" + I32(100) + "x",   // skip past the end
      ValRec("B", 5, I32(-1)),                                       // negative BinSize
      ValRec("B", 5, I32(0x7FFFFFFF) + "ab"),                        // BinSize beyond the file
      ValRec("S", 3, I32(0x40000000) + "ab"),                        // string beyond the file
      std::string("\x00", 1) + Rec("M") + "\x04" + I32(8) + Rec("abc") + Rec("d"),  // items overrun
      ValRec("M", 4, "\x01\x00"),                                    // size too small for a record
      std::string("\x00", 1) + Rec("M") + "\x04" + I32(7) + Rec("abcdefgh"),  // item longer than size
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    TBinaryIni ini;
    try {
      LoadBytes(ini, kRoot + c);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), "Stream read error");
    }
    EXPECT_FALSE(ini.Modified());
  }
}

TEST(NwIniBinary, ReadErrorKeepsWhatWasReadBefore) {
  TScratchDir dir;
  WriteBytes(dir.File("s.bin"), kRoot + ValRec("A", 2, I32(1)) + ValRec("B", 5, I32(-1)));
  TBinaryIni ini;
  ini.SetPath(dir.File("s.bin"));
  EXPECT_THROW(ini.Load(), EReadError);
  EXPECT_EQ(Dump(ini), "|A|2|1\n");
}

TEST(NwIniBinary, SimpleModeWritesFlatKeyPaths) {
  TBinaryIni ini;
  ini.SetSimple(true);
  ini.OpenKey("\\A\\B", true);
  EXPECT_EQ(SaveBytes(ini), kRoot + KeyRec("A\\B"));
}

}  // namespace
