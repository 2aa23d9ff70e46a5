// The send with a list of names: through MAPISendMailW with the exact names and texts, or,
// for a mailer without it, through MAPISendMail with the ANSI forms; the same calls and
// results either way.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MailTestSupport.h"
#include "RecordingMailer.h"
#include "vaMail.h"

namespace {

using namespace MailTest;

class WideSend : public ::testing::TestWithParam<TMailerBuild> {
protected:
  void SetUp() override {
    Mailer.emplace(GetParam(), ReleaseMailLibrary);
    ASSERT_TRUE(Mailer->Installed()) << Mailer->Error();
  }
  void TearDown() override { Mailer.reset(); }
  bool WideMailer() const { return GetParam() == TMailerBuild::Wide; }

  std::optional<TRecordingMailer> Mailer;
  TScratchFolder Files{"vxmail-wide"};
};

TEST_P(WideSend, MailerTakesWideNamesTellsWhichBuildIsInPlace) {
  EXPECT_EQ(MailerTakesWideNames(), WideMailer());
}

TEST_P(WideSend, TextsOfTheCodePageArriveExact) {
  if (GetACP() != 1252) GTEST_SKIP() << "the texts are written for code page 1252, not " << GetACP();
  const std::string a = Files.MakeFile("a.txt");
  ASSERT_EQ(0u, SendFilesByMailW(0, "", "", "Ren\xE9" "e", "ren\xE9" "e@example.org", "x@example.org; \x80@example.org",
                                 "Caf\xE9 \x80", "Gr\xFC\xDF" "e\r\n", {{Widen(a), a}}, true));
  const std::vector<TMailerCall> Sends = Mailer->CallsOf("MAPISendMail");
  ASSERT_EQ(Sends.size(), 1u);
  EXPECT_EQ(Sends[0].Wide, WideMailer());
  const TMailerMessage& m = Sends[0].Message;
  EXPECT_EQ(m.WideSubject, std::wstring(L"Caf\x00e9 \x20ac"));
  EXPECT_EQ(m.WideNoteText, std::wstring(L"Gr\x00fc\x00df" L"e\r\n"));
  EXPECT_EQ(m.Originator.WideName, std::wstring(L"Ren\x00e9" L"e"));
  EXPECT_EQ(m.Originator.WideAddress, std::wstring(L"ren\x00e9" L"e@example.org"));
  ASSERT_EQ(m.Recipients.size(), 2u);
  EXPECT_EQ(m.Recipients[0].WideAddress, std::wstring(L"x@example.org"));
  EXPECT_EQ(m.Recipients[1].WideAddress, std::wstring(L" \x20ac@example.org")) << "cut, not trimmed";
  EXPECT_EQ(m.Recipients[1].RecipClass, 1u) << "MAPI_TO";
  ASSERT_EQ(m.Files.size(), 1u);
  EXPECT_EQ(m.Files[0].PathName, a);
  EXPECT_EQ(m.Files[0].FileName, std::string("a.txt"));
  EXPECT_EQ(m.Files[0].Position, 0xFFFFFFFFu);
}

TEST_P(WideSend, AttachesTheExistingFilesInTheFormTheMailerTakes) {
  const std::string d = Files.Path();  // with its "\"
  const std::string a = Files.MakeFile("a.txt"), longName = Files.MakeFile("Quarterly report.txt");
  ASSERT_TRUE(MakeFolder(d + "folder"));
  char shortPath[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameA(longName.c_str(), shortPath, MAX_PATH), 0u);
  ASSERT_NE(std::string(shortPath), longName) << "the file system gives no short names";
  const std::wstring wa = Widen(a);
  // Path: what the mailer with the wide call gets; AnsiPath: what the other one gets.
  const std::vector<TMailFile> List = {
      {wa, a},
      {Widen(d + "missing.txt"), d + "missing.txt"},
      {Widen(d + "folder"), d + "folder"},
      {Widen(longName), shortPath},  // shown under its real name by both
      {wa, ""},                      // no ANSI form: only the wide call takes it
      {Widen(d) + std::wstring(L"a.txt\0b", 7), a},  // a zero would name another file: only the ANSI form goes
  };
  ASSERT_EQ(0u, SendFilesByMailW(0, "", "", "", "", "", "", "", List, true));
  const std::vector<TMailerCall> Sends = Mailer->CallsOf("MAPISendMail");
  ASSERT_EQ(Sends.size(), 1u);
  const std::vector<TMailerFile>& f = Sends[0].Message.Files;
  struct TExpected {
    std::string Path, Name;
  };
  const std::string quarterly = WideMailer() ? longName : std::string(shortPath);
  const std::vector<TExpected> Expected = {{a, "a.txt"}, {quarterly, "Quarterly report.txt"}, {a, "a.txt"}};
  ASSERT_EQ(f.size(), Expected.size());
  EXPECT_EQ(Sends[0].Message.FileCount, Expected.size());
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].PathName, Expected[i].Path) << i;
    EXPECT_EQ(f[i].FileName, Expected[i].Name) << i;
  }
}

TEST_P(WideSend, AnEmptyListStillSendsTheMessage) {
  ASSERT_EQ(0u, SendFilesByMailW(0, "", "", "", "", "", "Subject", "", {}, true));
  const std::vector<TMailerCall> Sends = Mailer->CallsOf("MAPISendMail");
  ASSERT_EQ(Sends.size(), 1u);
  EXPECT_EQ(Sends[0].Message.FileCount, 0u);
  EXPECT_FALSE(Sends[0].Message.HasFiles);
  EXPECT_EQ(Sends[0].Message.Subject, std::string("Subject"));
}

TEST_P(WideSend, LogsOnSendsAndPassesTheResultsOn) {
  constexpr uint32_t Parent = 0x1234;
  const struct {
    const char* Name;
    const char* Profile;
    bool ShowDialog;
    uint32_t LogonResult, SendResult, Result;
    std::vector<const char*> Calls;
    uint32_t Flags;  // of the send
  } Cases[] = {
      {"the dialog, aborted", "", true, 0, 1, 1, {"MAPISendMail"}, 0x0B},
      {"a profile logs on, the send fails", "Work", true, 0, 2, 2, {"MAPILogon", "MAPISendMail", "MAPILogoff"}, 0},
      {"a failed logon sends nothing", "Work", false, 3, 0, 3, {"MAPILogon", "MAPILogoff"}, 0},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    Mailer->ClearCalls();
    TMailerResults Results;
    Results.LogonResult = c.LogonResult;
    Results.LogonSession = 0x77;
    Results.SendResult = c.SendResult;
    Mailer->SetResults(Results);
    EXPECT_EQ(c.Result, SendFilesByMailW(Parent, c.Profile, "", "", "", "", "", "", {}, c.ShowDialog));
    const std::vector<TMailerCall> Calls = Mailer->Calls();
    ASSERT_EQ(Calls.size(), c.Calls.size());
    for (size_t i = 0; i < Calls.size(); ++i) {
      EXPECT_EQ(Calls[i].Function, c.Calls[i]) << i;
      if (Calls[i].Function != "MAPISendMail") continue;
      EXPECT_EQ(Calls[i].Wide, WideMailer());
      EXPECT_EQ(Calls[i].Flags, c.Flags);
      EXPECT_EQ(Calls[i].UIParam, Parent);
      EXPECT_EQ(Calls[i].Session, c.Profile[0] ? 0x77u : 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mailers, WideSend, ::testing::Values(TMailerBuild::Wide, TMailerBuild::AnsiOnly),
                         [](const ::testing::TestParamInfo<TMailerBuild>& Info) {
                           return std::string(Info.param == TMailerBuild::Wide ? "Wide" : "AnsiOnly");
                         });

}  // namespace
