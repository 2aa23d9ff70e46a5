// A chosen command: the recent commands, the command line, working directory and list
// file the stand-in main application receives, and the messages of what went wrong.
#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <set>

#include "MenuCmds.h"
#include "RtlCodePage.h"
#include "ShellEnvironment.h"
#include "WinHandles.h"

namespace {

std::string Hex(const std::string& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  for (unsigned char c : Bytes) {
    Text += Digits[c >> 4];
    Text += Digits[c & 15];
  }
  return Text;
}

const std::regex GuidName("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> Names;
  WIN32_FIND_DATAA Found;
  HANDLE Search = FindFirstFileA((Folder + "*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return Names;
  do Names.insert(Found.cFileName);
  while (FindNextFileA(Search, &Found));
  FindClose(Search);
  return Names;
}

// Paths below Folder whose list text (each path and CR LF) is exactly Length characters.
std::vector<std::wstring> PathsOfListLength(const std::string& Folder, size_t Length) {
  std::vector<std::wstring> Paths;
  const size_t Each = 100;  // path and CR LF
  size_t Left = Length;
  for (int i = 0; Left > 0; ++i) {
    const size_t Size = Left >= 2 * Each ? Each : Left;  // the last one takes the rest
    std::string Path = Folder + "f" + std::to_string(i) + "-";
    Path.append(Size - 2 - Path.size(), 'x');
    Paths.push_back(Widen(Path));
    Left -= Size;
  }
  return Paths;
}

// TMP names Folder while it lives: the handler's temporary folder.
class TTemporaryFolderAs {
public:
  explicit TTemporaryFolderAs(const std::wstring& Folder) {
    std::vector<wchar_t> Saved(32768);
    Had_ = GetEnvironmentVariableW(L"TMP", Saved.data(), static_cast<DWORD>(Saved.size())) > 0;
    Saved_ = Saved.data();
    SetEnvironmentVariableW(L"TMP", Folder.c_str());
  }
  ~TTemporaryFolderAs() { SetEnvironmentVariableW(L"TMP", Had_ ? Saved_.c_str() : nullptr); }

private:
  bool Had_ = false;
  std::wstring Saved_;
};

std::string AnsiOf(const std::wstring& Text) { return WideToAnsiShown(Text); }

std::wstring ShortPathOf(const std::wstring& Path) {
  wchar_t Short[MAX_PATH] = {};
  const DWORD Length = GetShortPathNameW(Path.c_str(), Short, MAX_PATH);
  return Length > 0 && Length < MAX_PATH ? std::wstring(Short, Length) : std::wstring();
}

// Whether an ANSI path, opened as the main application opens it, and a wide path name one file.
bool SameFile(const std::string& Ansi, const std::wstring& Wide) {
  const DWORD Share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  TKernelHandle a(CreateFileA(Ansi.c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING, 0, nullptr));
  TKernelHandle w(CreateFileW(Wide.c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION ia{}, iw{};
  return a && w && GetFileInformationByHandle(a.get(), &ia) && GetFileInformationByHandle(w.get(), &iw) &&
         ia.dwVolumeSerialNumber == iw.dwVolumeSerialNumber && ia.nFileIndexHigh == iw.nFileIndexHigh &&
         ia.nFileIndexLow == iw.nFileIndexLow;
}

class Invoke : public ::testing::Test {
protected:
  void SetUp() override {
    ProductSettings::Clear();
    ASSERT_EQ(Handler.Created, S_OK);
    SetEnvironmentVariableA("VX_FILES_KEEP_LIST", nullptr);
  }
  void TearDown() override {
    ProductSettings::Clear();
    SetEnvironmentVariableA("VX_FILES_KEEP_LIST", nullptr);
  }

  // Invokes Offset on Names and returns the stand-in's one record.
  TVxFilesRecord RunOnce(const std::vector<std::wstring>& Names, int Offset) {
    const std::string Log = FreshVxFilesLog("invoke");
    EXPECT_EQ(Handler.InitializeWith(Names), S_OK);
    EXPECT_EQ(Handler.Invoke(Offset), S_OK);
    std::vector<TVxFilesRecord> Records = ReadVxFilesLog(Log, 1);
    EXPECT_EQ(Records.size(), 1u);
    return Records.empty() ? TVxFilesRecord() : Records[0];
  }

  TScratchFolder Files{"vxshell-invoke"};
  THandler Handler;
};

TEST_F(Invoke, StartsTheMainApplicationWithTheCodeAndTheQuotedPathsInTheFirstFilesFolder) {
  const std::string a = Files.MakeFile("a.txt"), b = Files.MakeFile("b file.txt");
  const TVxFilesRecord r = RunOnce({Widen(a), Widen(b)}, 0);
  const std::string Program = Installed().ProgramPath();
  ASSERT_EQ(Program.find(' '), std::string::npos) << "the test expects an unquoted program path";
  EXPECT_EQ(r.CmdLine, Program + " -i1 \"" + a + "\" \"" + b + "\"");
  EXPECT_EQ(r.Cwd + "\\", Files.Path());
  EXPECT_EQ(r.Code, "1");
  EXPECT_EQ(r.Verb, "ENCRYPT");
  EXPECT_EQ(r.List, "");
  EXPECT_EQ(r.Paths, (std::vector<std::string>{a, b}));
}

TEST_F(Invoke, EachItemPassesItsCommandCode) {
  const std::string a = Files.MakeFile("a.txt");
  const struct {
    int Offset;
    const char* Code;
  } Cases[] = {{2, "3"}, {14, "48"}, {19, "68"}, {20, "128"}, {24, "1024"}};
  for (const auto& c : Cases) {
    const TVxFilesRecord r = RunOnce({Widen(a)}, c.Offset);
    EXPECT_EQ(r.Code, c.Code) << c.Offset;
    EXPECT_EQ(r.Verb, ItemVerb(c.Offset)) << c.Offset;
  }
}

TEST_F(Invoke, ASelectionOverTwelveThousandCharactersGoesInAListFile) {
  SetEnvironmentVariableA("VX_FILES_KEEP_LIST", "1");
  for (size_t Length : {size_t(12000), size_t(12001)}) {
    SCOPED_TRACE(Length);
    const std::vector<std::wstring> Paths = PathsOfListLength(Files.Path(), Length);
    std::string ListText;
    std::vector<std::string> Expected;
    for (const std::wstring& p : Paths) {
      Expected.push_back(std::string(p.begin(), p.end()));
      ListText += Expected.back() + "\r\n";
    }
    ASSERT_EQ(ListText.size(), Length);
    const TVxFilesRecord r = RunOnce(Paths, 10);
    EXPECT_EQ(r.Paths, Expected);
    if (Length == 12000) {
      EXPECT_EQ(r.List, "");
      EXPECT_EQ(r.CmdLine.find(" *"), std::string::npos);
      continue;
    }
    // The temporary folder and 36 lower-case GUID characters, after "*" at the line's end.
    // The whole name is lower case, the folder too.
    std::string Temp = TempFolder();
    CharLowerBuffA(&Temp[0], static_cast<DWORD>(Temp.size()));
    ASSERT_EQ(r.List.compare(0, Temp.size(), Temp), 0) << r.List;
    const std::string Name = r.List.substr(Temp.size());
    EXPECT_EQ(Name.size(), 36u) << Name;
    EXPECT_EQ(Name.find_first_not_of("0123456789abcdef-"), std::string::npos) << Name;
    EXPECT_EQ(r.CmdLine, Installed().ProgramPath() + " -i32 *" + r.List);
    EXPECT_EQ(r.ListHex, Hex(ListText));
    // It stays for the main application; this one was told to keep it.
    EXPECT_NE(GetFileAttributesA(r.List.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileA(r.List.c_str());
  }
}

TEST_F(Invoke, RecentCommandsFollowTheLastChoice) {
  const std::string a = Files.MakeFile("a.txt");
  constexpr int32_t Absent = -1000;
  const struct {
    int32_t Recent1, Recent2;
    int Chosen;
    int32_t After1, After2;
  } Cases[] = {
      {3, 7, 7, 7, 3},              // the second one: the two swap
      {3, 7, 3, 3, 7},              // the first one: nothing written
      {Absent, Absent, 10, 10, Absent},
      {12, Absent, 4, 4, 12},
      {40, 2, 1, 1, 40},            // an out-of-range value moves on unchanged
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(std::to_string(c.Recent1) + "/" + std::to_string(c.Recent2) + " choose " + std::to_string(c.Chosen));
    ProductSettings::Clear();
    if (c.Recent1 != Absent) ProductSettings::SetInt("RecentCmd1", c.Recent1);
    if (c.Recent2 != Absent) ProductSettings::SetInt("RecentCmd2", c.Recent2);
    RunOnce({Widen(a)}, c.Chosen);
    int32_t v1 = Absent, v2 = Absent;
    ProductSettings::GetInt("RecentCmd1", v1);
    ProductSettings::GetInt("RecentCmd2", v2);
    EXPECT_EQ(v1, c.After1);
    EXPECT_EQ(v2, c.After2);
  }
}

TEST_F(Invoke, ANextMenuShowsTheRecentCommandsOnTop) {
  const std::string a = Files.MakeFile("a.txt");
  RunOnce({Widen(a)}, 14);
  RunOnce({Widen(a)}, 20);
  TMenuHandle Menu(CreatePopupMenu());
  ASSERT_EQ(Handler.Menu->QueryContextMenu(Menu.get(), 0, 1, 100, CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 25));
  const std::vector<TMenuItem> Items = MenuItems(MenuItems(Menu.get()).at(0).Sub);
  EXPECT_EQ(Items.at(0).Text, "Secure &Delete");
  EXPECT_EQ(Items.at(0).Id, 21u);
  EXPECT_EQ(Items.at(1).Text, "&Pack and Send");
  EXPECT_EQ(Items.at(1).Id, 15u);
}

TEST_F(Invoke, AVerbStringOrAnUnknownOffsetIsRefusedAndRecordsNothing) {
  ASSERT_EQ(Handler.InitializeWith({Widen(Files.MakeFile("a.txt"))}), S_OK);
  CMINVOKECOMMANDINFO Info{};
  Info.cbSize = sizeof Info;
  Info.lpVerb = "ENCRYPT";
  EXPECT_EQ(Handler.Menu->InvokeCommand(&Info), E_FAIL);
  EXPECT_EQ(Handler.Invoke(30), E_FAIL);
  EXPECT_EQ(Handler.Invoke(25), E_FAIL);
  int32_t Value = 0;
  EXPECT_FALSE(ProductSettings::GetInt("RecentCmd1", Value));
}

TEST_F(Invoke, NoSelectionIsToldAndChangesNothing) {
  TMessageBoxWatcher Boxes;
  THandler Uninitialised;
  EXPECT_EQ(Uninitialised.Invoke(0), S_OK);
  TComPtr<TDropData> Empty(TDropData::FromBlock(TDropData::BlockFor({}, true)));
  ASSERT_EQ(Handler.Initialize(Empty.get()), S_OK);
  for (int Offset : {0, 14, 20, 24}) EXPECT_EQ(Handler.Invoke(Offset), S_OK) << Offset;
  EXPECT_EQ(Boxes.WaitForTexts(5), std::vector<std::string>(5, "No files were selected."));
  int32_t Value = 0;
  EXPECT_FALSE(ProductSettings::GetInt("RecentCmd1", Value));
}

TEST_F(Invoke, AMissingMainApplicationIsNamedWithTheSystemErrorAndLeavesNoListFile) {
  TScratchFolder Bare("vxshell-nomain");
  {
    TInstalledShell WithoutProgram(Bare.Path(), false);
    ASSERT_EQ(WithoutProgram.RegisterResult(), 0);
    THandler Lonely;
    ASSERT_EQ(Lonely.Created, S_OK);
    const std::set<std::string> Before = FilesIn(TempFolder());
    TMessageBoxWatcher Boxes;
    for (size_t Length : {size_t(100), size_t(12001)}) {
      ASSERT_EQ(Lonely.InitializeWith(PathsOfListLength(Files.Path(), Length)), S_OK);
      EXPECT_EQ(Lonely.Invoke(0), S_OK);
    }
    const std::string Text = "Failed to run Vaultrix Files at " + WithoutProgram.ProgramPath() +
                             " (system error 2).\r\nCheck that the file exists and is accessible.";
    EXPECT_EQ(Boxes.WaitForTexts(2), std::vector<std::string>(2, Text));
    EXPECT_EQ(FilesIn(TempFolder()), Before);
  }
  RegisterInstalled();
}

TEST_F(Invoke, AWorkingDirectoryTheSystemRefusesIsDropped) {
  const std::string Missing = Files.Path() + "gone\\a.txt";
  const TVxFilesRecord r = RunOnce({Widen(Missing)}, 0);
  EXPECT_EQ(r.Paths, std::vector<std::string>{Missing});
  char Own[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, Own);
  EXPECT_EQ(r.Cwd, Own);
}

TEST_F(Invoke, AListFileThatCannotBeWrittenIsToldAndNothingStarts) {
  const std::string Log = FreshVxFilesLog("nolist");
  const std::string Nowhere = Files.Path() + "no such folder\\";
  {
    TTemporaryFolderAs Temporary(Widen(Nowhere));
    TMessageBoxWatcher Boxes;
    ASSERT_EQ(Handler.InitializeWith(PathsOfListLength(Files.Path(), 12001)), S_OK);
    EXPECT_EQ(Handler.Invoke(0), S_OK);
    const std::vector<std::string> Texts = Boxes.WaitForTexts(1);
    ASSERT_EQ(Texts.size(), 1u);
    // The list file's name is all lower case, its folder too.
    std::string Lower = Nowhere;
    CharLowerBuffA(&Lower[0], static_cast<DWORD>(Lower.size()));
    const std::string Start = "Failed to save file list to temporary file " + Lower;
    EXPECT_EQ(Texts[0].compare(0, Start.size(), Start), 0) << Texts[0];
    const std::string End = ".\r\nCheck that temporary folder " + Lower + " exists and is accessible.";
    ASSERT_GE(Texts[0].size(), End.size());
    EXPECT_EQ(Texts[0].substr(Texts[0].size() - End.size()), End);
  }
  EXPECT_TRUE(ReadVxFilesLog(Log, 1, 500).empty());
  // The choice still counts as used.
  int32_t Value = 0;
  EXPECT_TRUE(ProductSettings::GetInt("RecentCmd1", Value));
}

TEST_F(Invoke, NamesOutsideTheCodePageGoAsShortPathsOrAreLeftOutAndNamed) {
  const std::wstring Cyrillic = Files.MakeFileW(L"\x0444\x0430\x0439\x043b.txt");
  const std::wstring Gone = Widen(Files.Path()) + L"\x043d\x0435\x0442.txt";
  const std::string Plain = Files.MakeFile("plain.txt");
  wchar_t Short[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameW(Cyrillic.c_str(), Short, MAX_PATH), 0u);
  const std::string ShortAnsi(Short, Short + wcslen(Short));

  TMessageBoxWatcher Boxes;
  const TVxFilesRecord r = RunOnce({Cyrillic, Gone, Widen(Plain)}, 0);
  EXPECT_EQ(r.Paths, (std::vector<std::string>{ShortAnsi, Plain}));
  for (const std::string& p : r.Paths) EXPECT_EQ(p.find('?'), std::string::npos) << p;
  const std::vector<std::string> Texts = Boxes.WaitForTexts(1);
  ASSERT_EQ(Texts.size(), 1u);
  // The box names the file that was left out, as UTF-8 here.
  const std::string GoneUtf8 = "\xd0\xbd\xd0\xb5\xd1\x82.txt";
  EXPECT_NE(Texts[0].find(GoneUtf8), std::string::npos) << Texts[0];
  EXPECT_EQ(Texts[0].find("No files were selected."), std::string::npos);
}

TEST_F(Invoke, TheListFileLiesInTheTemporaryFolderUnderANameTheMainApplicationOpens) {
  SetEnvironmentVariableA("VX_FILES_KEEP_LIST", "1");
  const std::vector<std::wstring> Paths = PathsOfListLength(Files.Path(), 12001);
  std::vector<std::string> Expected;
  std::string ListText;
  for (const std::wstring& p : Paths) {
    Expected.push_back(AnsiOf(p));
    ListText += Expected.back() + "\r\n";
  }
  enum TForm { Exact, Short, Neither };
  const struct {
    const char* Name;
    std::wstring Folder;
    TForm Form;
  } Cases[] = {
      {"ASCII", L"list files", Exact},
      {"accented, within the code page", L"r\x00e9sum\x00e9s", Exact},
      {"Cyrillic, through its short form", L"\x0414\x043c\x0438\x0442\x0440\x0438\x0439", Short},
      // Wine gives every existing folder an ASCII short form: one that is not there has none.
      {"Cyrillic and not there: neither form", L"\x043d\x0435\x0442", Neither},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const std::wstring Folder = Widen(Files.Path()) + c.Folder + L"\\";
    if (c.Form != Neither) {
      ASSERT_TRUE(CreateDirectoryW(Folder.c_str(), nullptr));
    }
    const TTemporaryFolderAs Temp(Folder);
    const std::string Log = FreshVxFilesLog("list-folder");
    TMessageBoxWatcher Boxes;
    ASSERT_EQ(Handler.InitializeWith(Paths), S_OK);
    EXPECT_EQ(Handler.Invoke(10), S_OK);
    if (c.Form == Neither) {
      // The box was read and closed before InvokeCommand returned; nothing was started.
      EXPECT_TRUE(ReadVxFilesLog(Log, 0, 0).empty());
      const std::vector<std::string> Texts = Boxes.Texts();
      ASSERT_EQ(Texts.size(), 1u);
      const std::string Start = "Failed to save file list to temporary file " + Utf8(Folder);
      const std::string End = ".\r\nCheck that temporary folder " + Utf8(Folder) + " exists and is accessible.";
      ASSERT_EQ(Texts[0].size(), Start.size() + 36 + End.size()) << Texts[0];
      EXPECT_EQ(Texts[0].substr(0, Start.size()), Start);
      EXPECT_TRUE(std::regex_match(Texts[0].substr(Start.size(), 36), GuidName)) << Texts[0];
      EXPECT_EQ(Texts[0].substr(Start.size() + 36), End);
      continue;
    }
    const std::vector<TVxFilesRecord> Records = ReadVxFilesLog(Log, 1);
    ASSERT_EQ(Records.size(), 1u);
    EXPECT_TRUE(Boxes.Texts().empty());
    const TVxFilesRecord& r = Records[0];
    EXPECT_TRUE(r.Paths == Expected) << r.Paths.size() << " paths";
    EXPECT_EQ(r.ListHex, Hex(ListText));
    // The folder's exact ANSI form, else its short one; the whole name in lower case.
    std::string AnsiFolder = AnsiOf(c.Form == Exact ? Folder : ShortPathOf(Folder));
    ASSERT_FALSE(AnsiFolder.empty());
    CharLowerBuffA(&AnsiFolder[0], static_cast<DWORD>(AnsiFolder.size()));
    ASSERT_EQ(r.List.compare(0, AnsiFolder.size(), AnsiFolder), 0) << r.List;
    const std::string Name = r.List.substr(AnsiFolder.size());
    EXPECT_TRUE(std::regex_match(Name, GuidName)) << Name;
    EXPECT_EQ(r.CmdLine, Installed().ProgramPath() + " -i32 *" + r.List);
    // The name on the command line and the folder as it is name the file the handler wrote.
    EXPECT_TRUE(SameFile(r.List, Folder + Widen(Name)));
    DeleteFileW((Folder + Widen(Name)).c_str());
  }
}

TEST_F(Invoke, NamesAreCheckedWhenACommandIsChosenNotWhenTheMenuOpens) {
  const std::wstring Later = Widen(Files.Path()) + L"\x043f\x043e\x0437\x0436\x0435.txt";
  const std::string Plain = Files.MakeFile("plain.txt");
  ASSERT_EQ(Handler.InitializeWith({Later, Widen(Plain)}), S_OK);
  // Made after the right-click: only a check at the command finds its short form.
  Files.MakeFileW(Later.substr(Files.Path().size()));
  const std::string Short = AnsiOf(ShortPathOf(Later));
  ASSERT_FALSE(Short.empty());
  {
    const std::string Log = FreshVxFilesLog("checked-late");
    TMessageBoxWatcher Boxes;
    EXPECT_EQ(Handler.Invoke(0), S_OK);
    const std::vector<TVxFilesRecord> Records = ReadVxFilesLog(Log, 1);
    ASSERT_EQ(Records.size(), 1u);
    EXPECT_EQ(Records[0].Paths, (std::vector<std::string>{Short, Plain}));
    EXPECT_TRUE(Boxes.Texts().empty());
  }
  // Gone before the next command: then it is left out and named.
  ASSERT_TRUE(DeleteFileW(Later.c_str()));
  {
    const std::string Log = FreshVxFilesLog("checked-late");
    TMessageBoxWatcher Boxes;
    EXPECT_EQ(Handler.Invoke(0), S_OK);
    const std::vector<TVxFilesRecord> Records = ReadVxFilesLog(Log, 1);
    ASSERT_EQ(Records.size(), 1u);
    EXPECT_EQ(Records[0].Paths, std::vector<std::string>{Plain});
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{NamesLeftOutMessage({Utf8(Later)})});
  }
}

TEST_F(Invoke, NamesThatWouldAddArgumentsOrLinesAreLeftOutAndNamed) {
  const std::string Folder = Files.Path();
  // No file system of Windows allows these; a hostile or virtual selection may hold them.
  // The message shows each on one line, a control character as U+FFFD.
  const std::string Mark = "\xEF\xBF\xBD";
  const struct {
    std::wstring Name;
    std::string Shown;
  } Hostile[] = {
      {Widen(Folder) + L"a\"b.txt", Folder + "a\"b.txt"},
      {Widen(Folder) + L"harmless.txt\r\nC:\\windows\\win.ini", Folder + "harmless.txt" + Mark + Mark + "C:\\windows\\win.ini"},
      {Widen(Folder) + L"bell\x0007.txt", Folder + "bell" + Mark + ".txt"},
      {Widen(Folder) + L"tab\there.txt", Folder + "tab" + Mark + "here.txt"},
      {Widen(Folder) + L"\x001f" L"unit.txt", Folder + Mark + "unit.txt"},
  };
  const struct {
    const char* Name;
    std::vector<std::wstring> Plain;
  } Routes[] = {
      {"on the command line", {Widen(Files.MakeFile("a.txt")), Widen(Files.MakeFile("b file.txt"))}},
      {"in a list file", PathsOfListLength(Folder, 12001)},
  };
  std::vector<std::string> Shown;
  for (const auto& h : Hostile) Shown.push_back(h.Shown);
  for (const auto& Route : Routes) {
    // The hostile names between and after the others, in the order they are named.
    std::vector<std::wstring> Selection;
    std::vector<std::string> Expected;
    for (size_t i = 0; i < Route.Plain.size() || i < std::size(Hostile); ++i) {
      if (i < std::size(Hostile)) Selection.push_back(Hostile[i].Name);
      if (i < Route.Plain.size()) {
        Selection.push_back(Route.Plain[i]);
        Expected.push_back(AnsiOf(Route.Plain[i]));
      }
    }
    for (const bool Wide : {true, false}) {
      SCOPED_TRACE(std::string(Route.Name) + (Wide ? ", wide block" : ", ANSI block"));
      const std::string Log = FreshVxFilesLog("hostile");
      TMessageBoxWatcher Boxes;
      TComPtr<TDropData> Data(TDropData::FromNames(Selection, Wide));
      ASSERT_EQ(Handler.Initialize(Data.get()), S_OK);
      EXPECT_EQ(Handler.Invoke(20), S_OK);
      const std::vector<TVxFilesRecord> Records = ReadVxFilesLog(Log, 1);
      ASSERT_EQ(Records.size(), 1u);
      EXPECT_EQ(Records[0].Code, "128");
      EXPECT_TRUE(Records[0].Paths == Expected) << Records[0].Paths.size() << " paths, " << Expected.size()
                                                << " expected";
      EXPECT_EQ(Records[0].List.empty(), Route.Plain.size() < 10);
      EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{NamesLeftOutMessage(Shown)});
    }
  }
}

}  // namespace
