// The system's temporary folder, as the list files and the temporary names take it.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "NwTools.h"
#include "RtlFiles.h"

namespace {

const std::regex GuidName("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

// TMP, which the system reads first, for one test; put back after it.
class TempFolder : public testing::Test {
protected:
  void SetUp() override {
    const DWORD Size = GetEnvironmentVariableW(L"TMP", nullptr, 0);
    Had_ = Size > 0;
    if (Had_) {
      Old_.resize(Size);
      Old_.resize(GetEnvironmentVariableW(L"TMP", &Old_[0], Size));
    }
  }
  void TearDown() override { SetEnvironmentVariableW(L"TMP", Had_ ? Old_.c_str() : nullptr); }

private:
  bool Had_ = false;
  std::wstring Old_;
};

TEST_F(TempFolder, IsToldExactlyAndTempNamesOnlyGoWhereTheAnsiCallsReach) {
  const struct {
    const char* Name;
    std::wstring Tmp;
    const char* NameFolder;  // where MakeTempFileName("") puts its name ("" for the current folder)
    bool MayBeUntold;        // Wine tells no folder of MAX_PATH or more; Windows tells it
  } Cases[] = {
      {"plain", L"C:\\vx-temp-plain", "c:\\vx-temp-plain\\", false},
      // A "?" in its place would name a folder that does not exist.
      {"no ANSI form", L"C:\\vx-temp-\u0414", "", false},
      {"longer than MAX_PATH", L"C:\\vx-temp-" + std::wstring(300, L'n'), "", true},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", c.Tmp.c_str()));
    // Never cut: the whole folder or none.
    const std::wstring Told = SystemTempFolder();
    if (!(c.MayBeUntold && Told.empty())) {
      EXPECT_EQ(Told, c.Tmp + L"\\");
    }
    const std::string Name = MakeTempFileName("");
    const std::string Folder = c.NameFolder;
    ASSERT_EQ(Name.substr(0, Folder.size()), Folder) << Name;
    EXPECT_TRUE(std::regex_match(Name.substr(Folder.size()), GuidName)) << Name;
  }
}

}  // namespace
