// Saving onto full or constrained file systems: /dev/full for the in-place path, a tiny
// tmpfs (mounted when the test may, as root in a container) for the temporary-file path.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "NwIni.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void FillTree(TNwIniFile& ini, int values) {
  for (int i = 0; i < values; ++i)
    ini.WriteString("\\Data", "Value" + std::to_string(i), std::string(40, static_cast<char>('a' + i % 26)));
}

// A tmpfs of its own, unmounted and removed at the end.
class TTinyFs {
public:
  explicit TTinyFs(const std::string& options) {
    char tmpl[] = "/tmp/nwini-fs-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    Dir_ = tmpl;
    if (::mount("tmpfs", Dir_.c_str(), "tmpfs", 0, options.c_str()) == 0) Mounted_ = true;
    else Error_ = std::strerror(errno);
  }
  ~TTinyFs() {
    if (Mounted_ && ::umount2(Dir_.c_str(), 0) != 0) ::umount2(Dir_.c_str(), MNT_DETACH);
    if (!Dir_.empty()) ::rmdir(Dir_.c_str());
  }
  bool Mounted() const { return Mounted_; }
  const std::string& Error() const { return Error_; }
  std::string File(const std::string& name) const { return Dir_ + "/" + name; }
  std::string Listing() const {
    std::string out;
    for (const auto& e : fs::directory_iterator(Dir_)) out += e.path().filename().string() + ";";
    return out;
  }

private:
  std::string Dir_;
  std::string Error_ = "no folder";
  bool Mounted_ = false;
};

TEST(NwIniFullDisk, WriteErrorInPlaceIsReportedAndKeepsModified) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    std::string log;
    TNwIniFile ini;
    ini.SetBinaryMode(binary);
    FillTree(ini, 10);
    ini.SetPath("/dev/full");  // a device: written in place, never replaced
    ini.OnBeforeSave = [&](TObject*) { log += "BS "; };
    ini.OnAfterSave = [&](TObject*) { log += "AS "; };
    try {
      ini.Save();
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), "Stream write error");
    }
    EXPECT_EQ(log, "BS AS ");
    EXPECT_TRUE(ini.Modified());
    ini.SetPath("");  // no second attempt in the destructor
  }
  struct stat st;
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(NwIniFullDisk, DevicesThatCannotFlushStillSave) {
  TNwIniFile ini;
  FillTree(ini, 3);
  ini.SetPath("/dev/null");
  EXPECT_TRUE(ini.Save());
  EXPECT_FALSE(ini.Modified());
}

TEST(NwIniFullDisk, FullDiskLeavesTheOldFileWholeAndNoTemporaryFile) {
  TTinyFs disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.Error();
  const std::string path = disk.File("s.ini");
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    TNwIniFile ini;
    ini.SetBinaryMode(binary);
    ini.SetPath(path);
    FillTree(ini, 5);
    ASSERT_TRUE(ini.Save());
    const std::string before = ReadAll(path);

    FillTree(ini, 3000);  // about 150 KB: more than the disk holds
    EXPECT_THROW(ini.Save(), EWriteError);
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(disk.Listing(), "s.ini;");
    ini.SetPath("");
    fs::remove(path);
  }
}

TEST(NwIniFullDisk, ReplacementKeepsThePermissionBits) {
  TTinyFs disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.Error();
  const std::string path = disk.File("s.ini");
  { std::ofstream(path) << "old"; }
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  TNwIniFile ini;
  ini.SetPath(path);
  FillTree(ini, 2);
  ASSERT_TRUE(ini.Save());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(ReadAll(path).find("Value1="), std::string::npos);
}

// No inode is left for a temporary file: the file is rewritten in place instead.
TEST(NwIniFullDisk, WritesInPlaceWhereNoTemporaryFileCanBeMade) {
  TTinyFs disk("size=64k,nr_inodes=2");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.Error();
  const std::string path = disk.File("s.ini");
  { std::ofstream(path) << "old"; }
  TNwIniFile ini;
  ini.SetPath(path);
  FillTree(ini, 2);
  ASSERT_TRUE(ini.Save());
  EXPECT_NE(ReadAll(path).find("Value1="), std::string::npos);
  EXPECT_EQ(disk.Listing(), "s.ini;");
}

}  // namespace
