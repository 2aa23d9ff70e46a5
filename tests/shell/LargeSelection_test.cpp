// Selections at the sizes people make: 10,000 files, and paths of 1,000 characters, through
// Initialize, the command line or list file that VxFiles.exe reads, and the mail's
// attachments, with nothing lost, cut or reordered.
#include <gtest/gtest.h>

#include "MailTestSupport.h"
#include "MailingHandlerTest.h"

namespace {

class LargeSelection : public TMailingHandlerTest {
protected:
  // Invokes "&Encrypt" and returns what VxFiles.exe received; no message box is shown.
  TVxFilesRecord Encrypt(const std::string& LogName) {
    const std::string Log = FreshVxFilesLog(LogName);
    TMessageBoxWatcher Boxes;
    EXPECT_EQ(Handler.Invoke(0), S_OK);
    const std::vector<TVxFilesRecord> Records = ReadVxFilesLog(Log, 1, 60000);
    EXPECT_TRUE(Boxes.Texts().empty());
    return Records.empty() ? TVxFilesRecord() : Records.front();
  }

  // Invokes "Se&nd" and checks that every path is attached once, in order, with its name.
  void ExpectMailed(const std::vector<std::string>& Paths, const std::vector<std::string>& Names) {
    Mailer.ClearCalls();
    TMessageBoxWatcher Boxes;
    EXPECT_EQ(Handler.Invoke(5), S_OK);
    EXPECT_TRUE(Boxes.Texts().empty());
    const std::vector<TMailerCall> Sends = SendCalls();
    ASSERT_EQ(Sends.size(), 1u);
    const TMailerMessage& Message = Sends[0].Message;
    EXPECT_EQ(Message.FileCount, Paths.size());
    ASSERT_EQ(Message.Files.size(), Paths.size());
    size_t Wrong = 0;
    for (size_t i = 0; i < Paths.size(); ++i) {
      const TMailerFile& f = Message.Files[i];
      if (f.PathName != Paths[i] || f.FileName != Names[i]) {
        if (++Wrong <= 3) ADD_FAILURE() << "attachment " << i << ": " << f.PathName.value_or("(null)");
      }
    }
    EXPECT_EQ(Wrong, 0u);
  }

};

std::vector<std::wstring> Wide(const std::vector<std::string>& Paths) {
  std::vector<std::wstring> Result;
  Result.reserve(Paths.size());
  for (const std::string& p : Paths) Result.push_back(Widen(p));
  return Result;
}

HRESULT InitializeWith(THandler& Handler, const std::vector<std::string>& Paths, bool WideBlock) {
  TComPtr<TDropData> Data(TDropData::FromNames(Wide(Paths), WideBlock));
  const HRESULT hr = Handler.Initialize(Data.get());
  return hr;
}

TEST_F(LargeSelection, TenThousandFilesReachTheListFileAndTheMailInOrder) {
  TScratchFolder Folder("vxshell-10000");
  std::vector<std::string> Paths, Names;
  char Name[40];
  for (int i = 0; i < 10000; ++i) {
    // Accented, so that each name takes the conversion rather than the ASCII shortcut.
    std::snprintf(Name, sizeof Name, "R\xE9sum\xE9 %05d.txt", i);
    Names.push_back(Name);
    Paths.push_back(Folder.MakeFile(Name, 1));
  }
  ASSERT_EQ(GetFileAttributesA(Paths.back().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  for (const bool WideBlock : {true, false}) {
    SCOPED_TRACE(WideBlock ? "wide block" : "ANSI block");
    ASSERT_EQ(InitializeWith(Handler, Paths, WideBlock), S_OK);
    const TVxFilesRecord Record = Encrypt(WideBlock ? "large-wide" : "large-ansi");
    EXPECT_EQ(Record.Code, "1");
    EXPECT_FALSE(Record.List.empty()) << "a list text of 10,000 paths goes into a list file";
    EXPECT_EQ(Record.Paths.size(), Paths.size());
    EXPECT_TRUE(Record.Paths == Paths) << "paths lost, cut or reordered on the way to VxFiles.exe";
    ExpectMailed(Paths, Names);
  }
}

// A folder chain below Base whose files have full paths of exactly Length characters.
std::string DeepFolder(const std::string& Base, size_t Length, const std::string& FileName) {
  std::string Folder = Base.substr(0, Base.size() - 1);  // without the trailing "\"
  char Mark = 'a';
  while (Folder.size() + 1 + FileName.size() < Length) {
    const size_t Left = Length - Folder.size() - 1 - FileName.size();
    // Components stay below the file system's 255 and never end up empty.
    const size_t Part = Left <= 201 ? Left - 1 : Left - 201 >= 2 ? 200 : 150;
    Folder += "\\" + std::string(Part, Mark++);
    if (!MailTest::MakeFolder(Folder)) return std::string();
  }
  return Folder + "\\";
}

TEST_F(LargeSelection, PathsOfAThousandCharactersArriveWhole) {
  struct Case {
    const char* Name;
    int Files;
    bool ListFile;  // 13 paths of 1,000 characters pass the 12,000 of the command line
  };
  const Case Cases[] = {{"on the command line", 3, false}, {"in the list file", 13, true}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    TScratchFolder Scratch("vxshell-deep-" + std::to_string(c.Files));
    std::vector<std::string> Paths, Names;
    const std::string Folder = DeepFolder(Scratch.Path(), 1000, "file-00.txt");
    ASSERT_FALSE(Folder.empty());
    for (int i = 0; i < c.Files; ++i) {
      char Name[16];
      std::snprintf(Name, sizeof Name, "file-%02d.txt", i);
      Names.push_back(Name);
      Paths.push_back(Folder + Name);
      ASSERT_EQ(Paths.back().size(), 1000u);
      ASSERT_TRUE(MailTest::MakeFile(Paths.back()));
    }
    for (const bool WideBlock : {true, false}) {
      SCOPED_TRACE(WideBlock ? "wide block" : "ANSI block");
      ASSERT_EQ(InitializeWith(Handler, Paths, WideBlock), S_OK);
      const TVxFilesRecord Record = Encrypt("deep");
      EXPECT_EQ(Record.List.empty(), !c.ListFile);
      EXPECT_TRUE(Record.Paths == Paths) << Record.Paths.size() << " paths, first of "
                                         << (Record.Paths.empty() ? 0 : Record.Paths[0].size()) << " characters";
      ExpectMailed(Paths, Names);
    }
  }
}

}  // namespace
