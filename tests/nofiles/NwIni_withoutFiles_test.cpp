// A program linked with the store without its file formats (vxlib_registry, as the Explorer
// extension is): every operation that needs a format raises ENwIniError and touches neither
// the file nor the tree; the tree in memory and a store without a path work as before.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../unit/NwIni_fixture.h"
#include "NwIni.h"
#include "RtlStreams.h"

namespace {

using nwini_test::ReadBytes;
using nwini_test::TScratchDir;
using nwini_test::WriteBytes;

const char kFile[] = "[A]\nN=7\n";

struct TCase {
  const char* Name;
  std::function<void(TNwIniFile&)> Call;
};

TEST(NwIniWithoutFiles, FileOperationsRaiseAndChangeNothing) {
  const TCase cases[] = {
      {"Load", [](TNwIniFile& ini) { ini.Load(); }},
      {"Save", [](TNwIniFile& ini) { ini.Save(); }},
      {"LoadFromStream",
       [](TNwIniFile& ini) {
         TMemoryStream s;
         s.WriteBuffer(kFile, sizeof kFile - 1);
         s.Seek(0, TSeekOrigin::soBeginning);
         ini.LoadFromStream(s);
       }},
      {"SaveToStream",
       [](TNwIniFile& ini) {
         TMemoryStream s;
         ini.SaveToStream(s);
       }},
      {"SetSimple", [](TNwIniFile& ini) { ini.SetSimple(true); }},
      {"ValueText of a float",
       [](TNwIniFile& ini) {
         std::string text;
         ini.ReadString("\\A", "F", "", text);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScratchDir dir;
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, kFile);
    TNwIniFile ini;
    ini.SetPath(path);
    ASSERT_TRUE(ini.WriteString("\\A", "S", "kept"));
    ASSERT_TRUE(ini.WriteFloat("\\A", "F", 1.5));
    int events = 0;
    ini.OnBeforeLoad = ini.OnAfterLoad = ini.OnBeforeSave = ini.OnAfterSave = [&events](TObject*) { ++events; };
    try {
      c.Call(ini);
      ADD_FAILURE() << "no error";
    } catch (const ENwIniError& e) {
      EXPECT_NE(std::string::npos, e.Message().find(std::string("TNwIniFile::") + c.Name + ":")) << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find("without the settings file formats")) << e.Message();
    }
    EXPECT_EQ(0, events);
    EXPECT_EQ(kFile, ReadBytes(path));
    EXPECT_EQ("settings.ini;", dir.Listing());
    EXPECT_FALSE(ini.Simple());
    std::string s;
    EXPECT_TRUE(ini.ReadString("\\A", "S", "", s));
    EXPECT_EQ("kept", s);
    EXPECT_FALSE(ini.KeyExists("\\A\\N"));
  }
}

TEST(NwIniWithoutFiles, StoreWithoutPathWorksAsBefore) {
  TNwIniFile ini;
  int before = 0, after = 0;
  ini.OnBeforeSave = [&before](TObject*) { ++before; };
  ini.OnAfterSave = [&after](TObject*) { ++after; };
  EXPECT_TRUE(ini.WriteInteger("\\A", "N", 5));
  EXPECT_FALSE(ini.Save());  // nothing to write to, as with the formats
  EXPECT_EQ(1, before);
  EXPECT_EQ(1, after);
  EXPECT_TRUE(ini.WriteBool("\\A", "B", true));
  std::string text;
  EXPECT_TRUE(ini.ReadString("\\A", "B", "", text));
  EXPECT_EQ("true", text);
  int32_t n = 0;
  EXPECT_TRUE(ini.ReadInteger("\\A", "N", -1, n));
  EXPECT_EQ(5, n);
  ini.SetSimple(false);  // unchanged: nothing to convert
}

// A store that goes away modified with LazyWrite saves in its destructor, which drops the
// error: the program goes on.
TEST(NwIniWithoutFiles, LazySaveAtTheEndIsDropped) {
  TScratchDir dir;
  const std::string path = dir.File("settings.ini");
  {
    TNwIniFile ini;
    ini.SetPath(path);
    ASSERT_TRUE(ini.WriteInteger("\\A", "N", 5));
    ASSERT_TRUE(ini.Modified());
  }
  EXPECT_EQ("", dir.Listing());
}

}  // namespace
