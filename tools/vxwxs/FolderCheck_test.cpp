#include "FolderCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The test is anchored at the start: a full path further in makes no full path.
TEST(FolderCheck, FullPathsAreADriveOrAShare) {
  const struct {
    const wchar_t* Folder;
    bool Full;
  } Cases[] = {
      {L"C:\\x", true},
      {L"c:\\", true},
      {L"C:/x", true},
      {L"z:\\Program Files\\Vaultrix Files\\", true},
      {L"\\\\server\\share\\x", true},
      {L"\\\\server\\share", true},
      {L"//server/share", true},
      {L"//server/share/x", true},
      {L"", false},
      {L"Apps2", false},
      {L"\\foo", false},
      {L"/foo", false},
      {L"C:", false},
      {L"C:foo", false},
      {L"Apps\\C:\\x", false},
      {L" C:\\x", false},
      {L"1:\\x", false},
      {L"\\\\server", false},
      {L"\\\\server\\", false},
      {L"\\\\\\share", false},
      {L"\\/server\\share", false},
  };
  for (const auto& c : Cases) EXPECT_EQ(IsFullPath(c.Folder), c.Full) << std::wstring(c.Folder).c_str();
}

// 259 characters and the NUL fill MAX_PATH; 260 do not.
TEST(FolderCheck, TheLongestDllPathMustFitMaxPath) {
  const size_t Name = std::wstring(L"VxShell64.dll").size();
  const std::wstring Drive = L"C:\\";
  const auto Folder = [&](size_t Length, bool Trailing) {
    std::wstring f = Drive + std::wstring(Length - Drive.size() - (Trailing ? 1 : 0), L'a');
    return Trailing ? f + L"\\" : f;
  };
  const struct {
    size_t Length;
    bool Trailing;
    EFolderVerdict Verdict;
  } Cases[] = {
      {MaxDllPath - Name, true, EFolderVerdict::Fits},
      {MaxDllPath - Name + 1, true, EFolderVerdict::TooLong},
      {MaxDllPath - Name - 1, false, EFolderVerdict::Fits},
      {MaxDllPath - Name, false, EFolderVerdict::TooLong},
      {252, true, EFolderVerdict::TooLong},
  };
  for (const auto& c : Cases) {
    const std::wstring f = Folder(c.Length, c.Trailing);
    ASSERT_EQ(f.size(), c.Length);
    EXPECT_EQ(CheckInstallFolder(f, Name), c.Verdict) << c.Length << (c.Trailing ? " with" : " without") << " separator";
  }
  EXPECT_EQ(LongestFolder(Name), MaxDllPath - Name);
  EXPECT_EQ(CheckInstallFolder(Folder(LongestFolder(Name), true), Name), EFolderVerdict::Fits);
  // A relative folder is refused for what it is, however long.
  EXPECT_EQ(CheckInstallFolder(std::wstring(300, L'a'), Name), EFolderVerdict::NotFullPath);
}

TEST(FolderCheck, DllNamesComeFromTheLongPartOfFileName) {
  const struct {
    const wchar_t *FileName, *Long;
    bool Dll;
  } Cases[] = {
      {L"VXSHEL~1.DLL|VxShell64.dll", L"VxShell64.dll", true},
      {L"VxShell.dll", L"VxShell.dll", true},
      {L"VXFILE~1.TXT|readme.DLL.txt", L"readme.DLL.txt", false},
      {L"A.DLL", L"A.DLL", true},
      {L".dll", L".dll", false},
  };
  for (const auto& c : Cases) {
    EXPECT_EQ(LongFileName(c.FileName), c.Long);
    EXPECT_EQ(IsDllName(LongFileName(c.FileName)), c.Dll) << std::wstring(c.FileName).c_str();
  }
}

}  // namespace
