// Saving onto full or constrained file systems: /dev/full for the in-place path, a tiny
// tmpfs (mounted when the test may, as root in a container) for the temporary-file path,
// and saves in place that fail halfway (a full disk, a failed allocation, a file size
// limit).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "NwIni.h"
#include "unit/NwIni_failingAllocations.h"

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

// ---- saves in place that fail halfway -----------------------------------------

using nwini_test::TFailingAllocations;

std::string SavedBytes(TNwIniFile& ini) {
  TMemoryStream s;
  ini.SaveToStream(s);
  return s.Data();
}

// A settings file the store must rewrite in place: one in a folder with no room for a
// file beside it (a tmpfs with two inodes: the folder's and the file's; root ignores a
// folder's write protection), or one reached through a link.
struct TInPlaceFile {
  std::unique_ptr<TTinyFs> Disk;
  std::string Dir, Path, Error;
  TInPlaceFile(bool ThroughLink, const std::string& Size) {
    if (!ThroughLink) {
      Disk.reset(new TTinyFs("size=" + Size + ",nr_inodes=2"));
      if (!Disk->Mounted()) Error = "cannot mount a tmpfs: " + Disk->Error();
      Path = Disk->File("s.ini");
      return;
    }
    char tmpl[] = "/tmp/nwini-link-XXXXXX";
    if (!::mkdtemp(tmpl)) {
      Error = "no folder";
      return;
    }
    Dir = tmpl;
    Path = Dir + "/s.ini";
    if (::symlink("target.ini", Path.c_str()) != 0) Error = std::strerror(errno);
  }
  ~TInPlaceFile() {
    std::error_code ec;
    if (!Dir.empty()) fs::remove_all(Dir, ec);
    else if (Disk && Disk->Mounted()) fs::remove(Path, ec);
  }
  // The names in the folder, sorted.
  std::string Listing() const {
    if (Disk) return Disk->Listing();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + ";";
    return out;
  }
};

const char* InPlaceName(bool ThroughLink) { return ThroughLink ? "a link to the file" : "no room beside it"; }

TEST(NwIniSaveInPlace, FailedAllocationLeavesTheOldFile) {
  for (bool link : {false, true})
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(InPlaceName(link)) + (binary ? ", binary" : ", text"));
      TInPlaceFile target(link, "1m");
      if (!target.Error.empty()) GTEST_SKIP() << target.Error;
      {
        TNwIniFile old;
        old.SetBinaryMode(binary);
        old.SetPath(target.Path);
        FillTree(old, 5);
        ASSERT_TRUE(old.Save());
      }
      const std::string before = ReadAll(target.Path);
      const std::string listing = target.Listing();
      long failures = 0;
      for (long n = 1;; ++n) {
        TNwIniFile ini;
        ini.SetBinaryMode(binary);
        FillTree(ini, 200);
        ini.SetPath(target.Path);
        bool threw = false, failed = false;
        {
          TFailingAllocations fail(n);
          try {
            ini.Save();
          } catch (const std::exception&) {
            threw = true;
          }
          failed = TFailingAllocations::Failed();
        }
        if (!failed) {
          EXPECT_FALSE(threw);
          EXPECT_TRUE(ReadAll(target.Path) == SavedBytes(ini));
          ini.SetPath(std::string());
          break;
        }
        const std::string now = ReadAll(target.Path);
        if (threw) {
          EXPECT_TRUE(now == before) << "allocation " << n << ": file now " << now.size() << " bytes";
          EXPECT_TRUE(ini.Modified());
          ++failures;
        } else {
          EXPECT_TRUE(now == SavedBytes(ini)) << "allocation " << n << ": file now " << now.size() << " bytes";
          std::ofstream(target.Path, std::ios::binary | std::ios::trunc) << before;
        }
        EXPECT_EQ(target.Listing(), listing);
        ini.SetPath(std::string());  // no save at destruction
      }
      EXPECT_GE(failures, 1);
    }
}

TEST(NwIniSaveInPlace, FullDiskPutsTheOldFileBack) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    TInPlaceFile target(false, "64k");
    if (!target.Error.empty()) GTEST_SKIP() << target.Error;
    TNwIniFile ini;
    ini.SetBinaryMode(binary);
    ini.SetPath(target.Path);
    FillTree(ini, 5);
    ASSERT_TRUE(ini.Save());
    const std::string before = ReadAll(target.Path);
    FillTree(ini, 3000);  // about 150 KB: more than the disk holds
    EXPECT_THROW(ini.Save(), EWriteError);
    EXPECT_TRUE(ini.Modified());
    const std::string now = ReadAll(target.Path);
    EXPECT_TRUE(now == before) << "file now " << now.size() << " bytes";
    EXPECT_EQ(target.Listing(), "s.ini;");
    ini.SetPath(std::string());
  }
}

// The file may grow to no more than Limit bytes while the object lives; a write past it
// fails (EFBIG) instead of ending the process.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Limit) {
    ::getrlimit(RLIMIT_FSIZE, &Saved_);
    OldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = Saved_;
    r.rlim_cur = Limit;
    Set_ = ::setrlimit(RLIMIT_FSIZE, &r) == 0;
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &Saved_);
    ::signal(SIGXFSZ, OldHandler_);
  }
  bool Set() const { return Set_; }

private:
  struct rlimit Saved_;
  void (*OldHandler_)(int);
  bool Set_ = false;
};

// Writing the new contents fails, and so does writing the old ones back (both are longer
// than the file may grow): the error says so and names the file.
TEST(NwIniSaveInPlace, OldContentsThatCannotBePutBackAreReportedWithTheFile) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    TInPlaceFile target(true, std::string());
    if (!target.Error.empty()) GTEST_SKIP() << target.Error;
    TNwIniFile ini;
    ini.SetBinaryMode(binary);
    ini.SetPath(target.Path);
    FillTree(ini, 2000);  // about 100 KB
    ASSERT_TRUE(ini.Save());
    FillTree(ini, 3000);
    std::string message;
    {
      TFileSizeLimit limit(50 * 1024);
      if (!limit.Set()) GTEST_SKIP() << "cannot limit the file size";
      try {
        ini.Save();
        ADD_FAILURE() << "no error";
      } catch (const std::exception& e) {
        message = e.what();
      }
    }
    EXPECT_NE(message.find(target.Path), std::string::npos) << message;
    EXPECT_NE(message.find("could not be put back"), std::string::npos) << message;
    EXPECT_TRUE(ini.Modified());
    ini.SetPath(std::string());
  }
}

// A rewrite in place leaves exactly the new contents, whether they are longer or shorter
// than the old ones.
TEST(NwIniSaveInPlace, RewriteLeavesExactlyTheNewContents) {
  for (bool link : {false, true})
    for (bool binary : {false, true})
      for (int oldValues : {2, 500}) {
        SCOPED_TRACE(std::string(InPlaceName(link)) + (binary ? ", binary, " : ", text, ") +
                     std::to_string(oldValues) + " old values");
        TInPlaceFile target(link, "1m");
        if (!target.Error.empty()) GTEST_SKIP() << target.Error;
        {
          TNwIniFile old;
          old.SetBinaryMode(binary);
          old.SetPath(target.Path);
          FillTree(old, oldValues);
          ASSERT_TRUE(old.Save());
        }
        TNwIniFile ini;
        ini.SetBinaryMode(binary);
        ini.SetPath(target.Path);
        FillTree(ini, 50);
        ASSERT_TRUE(ini.Save());
        EXPECT_FALSE(ini.Modified());
        const std::string now = ReadAll(target.Path);
        EXPECT_TRUE(now == SavedBytes(ini)) << "file now " << now.size() << " bytes";
        EXPECT_EQ(target.Listing(), link ? "s.ini;target.ini;" : "s.ini;");
        EXPECT_EQ(fs::is_symlink(target.Path), link);
      }
}

}  // namespace
