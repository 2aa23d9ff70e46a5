#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring Cmd() {
  wchar_t System[MAX_PATH] = {};
  GetSystemDirectoryW(System, MAX_PATH);
  return std::wstring(System) + L"\\cmd.exe";
}

// The data reaches the child as values of its environment, exactly, whatever they hold; an
// inherited variable of the same name does not.
TEST(ChildProcess, PassesDataThroughTheEnvironmentOnly) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"VX_SPARSE_NAME", L"inherited"));
  const TEnvironmentValues Set = {{L"VX_SPARSE_FOLDER", L"C:\\A; b $(x) 'c' & echo injected\\Vaultrix Files\\"},
                                  {L"VX_SPARSE_NAME", L"Norwend.VaultrixFiles"}};
  const TChildResult Ran = RunCaptured(Cmd(), L"cmd.exe /d /c set VX_SPARSE_", Set, 60000);
  SetEnvironmentVariableW(L"VX_SPARSE_NAME", nullptr);
  ASSERT_TRUE(Ran.Started) << Ran.Error;
  EXPECT_FALSE(Ran.TimedOut);
  EXPECT_EQ(Ran.ExitCode, 0u);
  EXPECT_EQ(Ran.Output,
            "VX_SPARSE_FOLDER=C:\\A; b $(x) 'c' & echo injected\\Vaultrix Files\\\r\n"
            "VX_SPARSE_NAME=Norwend.VaultrixFiles\r\n");
}

TEST(ChildProcess, ReportsExitCodeOutputAndStartFailure) {
  const TChildResult Ran = RunCaptured(Cmd(), L"cmd.exe /d /c echo out& echo err 1>&2& exit 3", {}, 60000);
  ASSERT_TRUE(Ran.Started);
  EXPECT_EQ(Ran.ExitCode, 3u);
  EXPECT_NE(Ran.Output.find("out"), std::string::npos);
  EXPECT_NE(Ran.Output.find("err"), std::string::npos);

  const TChildResult Missing = RunCaptured(L"C:\\no such folder\\powershell.exe", L"powershell.exe", {}, 60000);
  EXPECT_FALSE(Missing.Started);
  EXPECT_NE(Missing.Error, 0u);
}

TEST(ChildProcess, EnvironmentBlockIsSortedAndTerminated) {
  const std::vector<wchar_t> Block = EnvironmentWith({{L"VX_SPARSE_STEP", L"register-user"}, {L"A_FIRST", L"1"}});
  ASSERT_GE(Block.size(), 2u);
  EXPECT_EQ(Block[Block.size() - 1], L'\0');
  EXPECT_EQ(Block[Block.size() - 2], L'\0');
  std::wstring Previous;
  bool SawStep = false;
  for (const wchar_t* Entry = Block.data(); *Entry; Entry += wcslen(Entry) + 1) {
    std::wstring Name(Entry);
    Name = Name.substr(0, Name.find(L'=', 1));
    EXPECT_LE(CompareStringOrdinal(Previous.c_str(), -1, Name.c_str(), -1, TRUE), CSTR_EQUAL) << Previous << " " << Name;
    Previous = Name;
    if (std::wstring(Entry) == L"VX_SPARSE_STEP=register-user") SawStep = true;
  }
  EXPECT_TRUE(SawStep);
}

}  // namespace
