// The selection unit gives what Explorer gives a handler: CF_HDROP with the full paths in
// the order given, names outside the ANSI code page intact; and it refuses what Explorer
// never hands over, naming the culprit.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WinHandles.h"
#include "ShellSelection.h"

namespace {

// Reads the paths back through CF_HDROP, as a handler does. The list stays empty when GetData
// fails, so the comparison in the test fails instead of reading an unset medium.
std::vector<std::wstring> DroppedNames(IDataObject* Data) {
  FORMATETC fe = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  TStgMedium Medium;
  std::vector<std::wstring> Names;
  if (FAILED(Data->GetData(&fe, Medium.put()))) return Names;
  HDROP Drop = static_cast<HDROP>(Medium.get().hGlobal);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT Count = ::DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < Count; ++i) {
    // A null buffer asks for the length without the terminator. The second call passes one more,
    // and the terminator lands on the string's own final null.
    std::wstring Name(::DragQueryFileW(Drop, i, nullptr, 0), L'\0');
    ::DragQueryFileW(Drop, i, &Name[0], static_cast<UINT>(Name.size() + 1));
    Names.push_back(Name);
  }
  return Names;
}

// Gives each test COM and a small tree under the temp folder, with a space in one file name and
// letters of two scripts in another.
class ShellSelection : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
    wchar_t Temp[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, Temp), 0u);
    // The process id keeps runs at the same time apart. The closing backslash lets names be
    // appended directly.
    Root = std::wstring(Temp) + L"vxselection " + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(::CreateDirectoryW(Root.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((Root + L"sub folder").c_str(), nullptr));
    for (const wchar_t* Name : {L"b file.txt", L"a.txt", L"\x03A9mega \x4E2D.txt", L"sub folder\\inner.txt"}) {
      TKernelHandle f(::CreateFileW((Root + Name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      ASSERT_TRUE(f);
    }
  }
  void TearDown() override {
    // Files go first because RemoveDirectoryW takes only an empty folder. The list must match the
    // one in SetUp.
    for (const wchar_t* Name : {L"b file.txt", L"a.txt", L"\x03A9mega \x4E2D.txt", L"sub folder\\inner.txt"})
      ::DeleteFileW((Root + Name).c_str());
    ::RemoveDirectoryW((Root + L"sub folder").c_str());
    ::RemoveDirectoryW(Root.c_str());
    ::CoUninitialize();
  }
  std::wstring Root;
};

TEST_F(ShellSelection, HandsOverTheItemsInTheOrderGiven) {
  // "b file.txt" stands before "a.txt" so that a sorted result would fail, and a folder is mixed
  // in with the files.
  const std::vector<std::wstring> Paths = {Root + L"b file.txt", Root + L"a.txt", Root + L"\x03A9mega \x4E2D.txt",
                                           Root + L"sub folder"};
  TComPtr<IDataObject> Data;
  std::wstring Error;
  ASSERT_EQ(MakeSelectionDataObject(Paths, Data.put(), Error), S_OK) << std::string(Error.begin(), Error.end());
  EXPECT_EQ(DroppedNames(Data.get()), Paths);
}

TEST_F(ShellSelection, RefusesWhatExplorerNeverSelects) {
  struct {
    const char* Name;
    std::vector<std::wstring> Paths;
    std::wstring Named;  // the path the error names
  } const Cases[] = {
      {"missing file", {Root + L"a.txt", Root + L"gone.txt"}, Root + L"gone.txt"},
      {"two folders", {Root + L"a.txt", Root + L"sub folder\\inner.txt"}, Root + L"sub folder\\inner.txt"},
      {"drive root", {L"C:\\"}, L"C:\\"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    // Starts as a non-null dummy, so the null check below proves that the function itself cleared
    // it.
    IDataObject* Data = reinterpret_cast<IDataObject*>(1);
    std::wstring Error;
    EXPECT_TRUE(FAILED(MakeSelectionDataObject(c.Paths, &Data, Error)));
    EXPECT_EQ(Data, nullptr);
    EXPECT_NE(Error.find(c.Named), std::wstring::npos) << std::string(Error.begin(), Error.end());
  }
}

}  // namespace
