// A save killed at any point leaves the old file or the new one. A child process saves a
// large tree; the parent watches how many bytes it has written and kills it with SIGKILL
// at a chosen count, for offsets spread over the whole save (and some during the final
// flush and rename).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "NwIni.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Bytes the process has handed to write calls so far (whatever file they went to);
// -1 when the system does not tell.
int64_t BytesWritten(pid_t Process) {
  std::ifstream io("/proc/" + std::to_string(Process) + "/io");
  std::string field;
  int64_t value = -1;
  while (io >> field >> value)
    if (field == "wchar:") return value;
  return -1;
}

void RemoveAllBut(const fs::path& Dir, const fs::path& Target) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Dir, ec))
    if (e.path() != Target) fs::remove(e.path(), ec);
}

void FillTree(TNwIniFile& Ini, int Generation) {
  // Different sizes per generation, so that a mix of two saves shows as a wrong length too.
  const int sections = 60 + Generation * 7;
  for (int s = 0; s < sections; ++s)
    for (int i = 0; i < 500; ++i)
      Ini.WriteString("\\Section" + std::to_string(s), "Value" + std::to_string(i),
                      "generation " + std::to_string(Generation) + " item " + std::to_string(i));
}

enum TOutcome { oOld, oNew };

class TKillSave : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/nwini-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    Dir_ = tmpl;
    Target_ = Dir_ / (GetParam() ? "settings.bin" : "settings.ini");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Dir_, ec);
  }

  // The bytes a store of that generation saves.
  std::string Expected(int Generation) {
    TNwIniFile ini;
    ini.SetBinaryMode(GetParam());
    FillTree(ini, Generation);
    ini.SetPath((Dir_ / "expected").string());
    EXPECT_TRUE(ini.Save());
    std::string bytes = ReadAll((Dir_ / "expected").string());
    fs::remove(Dir_ / "expected");
    return bytes;
  }

  // Saves Ini in a child killed once it has written KillAt bytes
  // (KillAt < 0: not killed). Returns whether the child was killed before it ended.
  bool SaveAndKill(TNwIniFile& Ini, int64_t KillAt) {
    const pid_t child = ::fork();
    if (child == 0) {
      Ini.Save();
      ::_exit(0);
    }
    EXPECT_GT(child, 0);
    int status = 0;
    if (KillAt >= 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child) return false;
        if (BytesWritten(child) >= KillAt) break;
      }
      ::kill(child, SIGKILL);
    }
    ::waitpid(child, &status, 0);
    Ini.SetPath(std::string());  // the parent's copy must not save at destruction
    Ini.SetPath(Target_.string());
    return WIFSIGNALED(status);
  }

  fs::path Dir_, Target_;
};

TEST_P(TKillSave, KilledAnywhereLeavesTheOldOrTheNewFile) {
  const std::string gen[2] = {Expected(1), Expected(2)};
  ASSERT_NE(gen[0], gen[1]);
  ASSERT_GT(gen[0].size(), 1000000u);

  TNwIniFile stores[2];
  for (int g = 0; g < 2; ++g) {
    stores[g].SetBinaryMode(GetParam());
    FillTree(stores[g], g + 1);
    stores[g].SetPath(Target_.string());
  }
  // The file starts as generation 1; every round saves the other generation over it.
  ASSERT_TRUE(stores[0].Save());
  if (BytesWritten(::getpid()) < 0) GTEST_SKIP() << "/proc/PID/io is not available";
  int current = 0, killed = 0, replaced = 0;
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    const int next = 1 - current;
    const int64_t size = static_cast<int64_t>(gen[next].size());
    // Offsets from the first byte to the full size; the last rounds kill during the flush
    // and the rename; every eighth save runs to its end.
    int64_t at = round < kRounds - 4 ? size * round / (kRounds - 4) : size;
    if (round % 8 == 7) at = -1;
    if (SaveAndKill(stores[next], at)) ++killed;
    const std::string now = ReadAll(Target_.string());
    SCOPED_TRACE("round " + std::to_string(round) + ", killed at " + std::to_string(at) + " of " +
                 std::to_string(size) + " bytes, file now " + std::to_string(now.size()) + " bytes");
    ASSERT_TRUE(now == gen[current] || now == gen[next]) << "a cut or mixed file";
    if (now == gen[next]) {
      current = next;
      ++replaced;
    }
    RemoveAllBut(Dir_, Target_);  // the killed save's unfinished file
  }
  // The kills must really have hit saves in progress, and some saves must have finished.
  EXPECT_GE(killed, kRounds / 2);
  EXPECT_GE(replaced, 1);
}

INSTANTIATE_TEST_SUITE_P(TextAndBinary, TKillSave, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Binary" : "Text"; });

}  // namespace
