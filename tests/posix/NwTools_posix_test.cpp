#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "NwTools.h"

namespace {

const std::regex GuidTail("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// A scratch folder whose name holds a space, removed with its files afterwards.
class NwToolsPosix : public testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/nwtools test XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(tmpl));
    Dir_ = tmpl;
    char real[PATH_MAX];
    ASSERT_NE(nullptr, ::realpath(Dir_.c_str(), real));
    Dir_ = real;
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + Dir_ + "'";
    EXPECT_EQ(0, std::system(cmd.c_str()));
  }

  // A script that writes its working folder and its arguments, one a line, to "out".
  std::string WriteRecorder(const std::string& folder) {
    const std::string path = folder + "/record args.sh";
    std::ofstream(path) << "#!/bin/sh\npwd > out\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> out; done\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  static int WaitExit(TNwProcessHandle h) {
    int status = 0;
    EXPECT_EQ(h, ::waitpid(static_cast<pid_t>(h), &status, 0));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string Dir_;
};

TEST(NwToolsPosixStartup, PlatformFacilities) {
  EXPECT_FALSE(IsWinNT);
  TNwMessagePump pump;
  EXPECT_FALSE(pump.ProcessMessage());  // no message queue here
  testing::internal::CaptureStderr();
  DebugOutput("ERROR in finalization of NwTools: x");
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("ERROR in finalization of NwTools: x"));
}

// A locale compiled into a folder of the test's own (LOCPATH), so the case with a comma
// does not depend on the locales this machine has installed.
TEST_F(NwToolsPosix, DecimalSeparatorFollowsTheUsersNumericLocale) {
  struct TSavedEnv {
    std::string Name, Value;
    bool Set;
  };
  std::vector<TSavedEnv> saved;
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? v : "", v != nullptr});
  }
  auto restore = [&] {
    for (const auto& e : saved) e.Set ? ::setenv(e.Name.c_str(), e.Value.c_str(), 1) : ::unsetenv(e.Name.c_str());
    NwToolsStartup();
  };

  ::setenv("LC_ALL", "C", 1);
  NwToolsStartup();
  EXPECT_EQ('.', DecimalSeparator);

  const std::string command = "localedef -i de_DE -f UTF-8 '" + Dir_ + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    restore();
    GTEST_SKIP() << "localedef cannot build de_DE here";
  }
  ::setenv("LOCPATH", Dir_.c_str(), 1);
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  NwToolsStartup();
  EXPECT_EQ(',', DecimalSeparator);
  EXPECT_EQ("1.5", DoubleToText(1.5));  // files keep the point whatever the user's locale
  restore();
}

TEST_F(NwToolsPosix, TempNamesLieInTmpdirWithOnlyTheGuidLowerCased) {
  const char* saved = std::getenv("TMPDIR");
  const std::string old = saved ? saved : "";
  struct {
    const char* Tmpdir;  // null: unset
    std::string Folder;
  } const cases[] = {{nullptr, "/tmp/"}, {"", "/tmp/"}, {"/Var/Some Dir", "/Var/Some Dir/"}, {"/x/", "/x/"}};
  for (const auto& c : cases) {
    if (c.Tmpdir)
      ::setenv("TMPDIR", c.Tmpdir, 1);
    else
      ::unsetenv("TMPDIR");
    const std::string a = MakeTempFileName(""), b = MakeTempFileName("");
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
      ASSERT_EQ(c.Folder.size() + 36, name.size()) << name;
      EXPECT_EQ(c.Folder, name.substr(0, c.Folder.size()));
      EXPECT_TRUE(std::regex_match(name.substr(c.Folder.size()), GuidTail)) << name;
    }
  }
  if (saved)
    ::setenv("TMPDIR", old.c_str(), 1);
  else
    ::unsetenv("TMPDIR");

  const std::string named = MakeTempFileName("/Data/Lists");  // no separator added
  EXPECT_EQ("/Data/Lists", named.substr(0, 11));
  EXPECT_TRUE(std::regex_match(named.substr(11), GuidTail)) << named;
}

TEST_F(NwToolsPosix, MissingProgramGivesInvalidHandleAndENOENT) {
  const std::string programs[] = {"no-such-program-nwtools", Dir_ + "/missing", Dir_ + "/with space/missing"};
  for (const auto& p : programs) {
    errno = 0;
    EXPECT_EQ(InvalidProcessHandle, LaunchProgram(p, "a b", Dir_)) << p;
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), LastSystemError()) << p;
  }
  // A working folder that does not exist fails the start as well.
  EXPECT_EQ(InvalidProcessHandle, LaunchProgram("/bin/sh", "-c true", Dir_ + "/gone"));
  EXPECT_EQ(static_cast<uint32_t>(ENOENT), LastSystemError());
}

TEST_F(NwToolsPosix, CommandLineIsSplitLikeAWindowsProgramDoes) {
  const std::string recorder = WriteRecorder(Dir_);  // its path holds spaces: quoted
  struct {
    std::string Params;
    std::vector<std::string> Args;
  } const cases[] = {
      {"-i 3 \"/home/a b/x.txt\" plain", {"-i", "3", "/home/a b/x.txt", "plain"}},
      {"  spaced\t out  ", {"spaced", "out"}},
      {"a\\\"b \"c\\\\\" d\\e", {"a\"b", "c\\", "d\\e"}},
      {"\"in \"\"quotes\"\"\" x\"y\"z", {"in \"quotes\"", "xyz"}},
      {"$HOME;`true` '*'", {"$HOME;`true`", "'*'"}},  // no shell
      {"", {}},
  };
  for (const auto& c : cases) {
    ::unlink((Dir_ + "/out").c_str());
    const TNwProcessHandle h = LaunchProgram(recorder, c.Params, Dir_);
    ASSERT_NE(InvalidProcessHandle, h) << c.Params;
    EXPECT_EQ(0, WaitExit(h));
    std::vector<std::string> expected{Dir_};
    expected.insert(expected.end(), c.Args.begin(), c.Args.end());
    EXPECT_EQ(expected, ReadLines(Dir_ + "/out")) << c.Params;
  }
}

TEST_F(NwToolsPosix, ProgramIsSearchedOnPathAndNotWaitedFor) {
  const TNwProcessHandle h = LaunchProgram("sh", "-c \"exit 7\"", "");
  ASSERT_NE(InvalidProcessHandle, h);
  EXPECT_EQ(7, WaitExit(h));

  const TNwProcessHandle slow = LaunchProgram("sleep", "5", Dir_);
  ASSERT_NE(InvalidProcessHandle, slow);
  CloseProcessHandle(slow);  // returns at once
  ::kill(static_cast<pid_t>(slow), SIGKILL);
  ::waitpid(static_cast<pid_t>(slow), nullptr, 0);
}

}  // namespace
