// The plain send item through the registered DLL: the user's mail settings and the
// selection reach the recording mailer, and each failure is told once.
#include <gtest/gtest.h>

#include "MailTestSupport.h"
#include "MailingHandlerTest.h"
#include "RtlCodePage.h"

namespace {

const char Postscript[] =
    "PS: The files were processed and sent by Vaultrix Files, available on http://www.vaultrix-files.example";

class SendCommand : public TMailingHandlerTest {
protected:
  TScratchFolder Files{"vxshell-send"};
};

TEST_F(SendCommand, PutsTheSettingsAndTheSelectionIntoTheComposeDialog) {
  ProductSettings::SetString("Options", "EMailSubject", "Quarterly figures");
  ProductSettings::SetString("Options", "EMailFromName", "Ann Smith");
  ProductSettings::SetString("Options", "EMailFromAddr", "ann@example.com");
  ProductSettings::SetString("Options", "EMailSignature", "Ann\r\nAccounts");
  ProductSettings::SetInt("RecentCmd1", 2);
  ProductSettings::SetInt("RecentCmd2", 9);
  const std::string a = Files.MakeFile("a.txt"), b = Files.MakeFile("b;c.txt"), c = Files.MakeFile("c.txt");
  CreateDirectoryA((Files.Path() + "folder").c_str(), nullptr);
  ASSERT_EQ(Handler.InitializeWith({Widen(a), Widen(b), Widen(Files.Path() + "folder"), Widen(c)}), S_OK);

  EXPECT_EQ(Handler.Invoke(5), S_OK);
  const std::vector<TMailerCall> Calls = Mailer.Calls();
  ASSERT_EQ(Calls.size(), 1u) << "a dialog send needs no logon of its own";
  const TMailerCall& Send = Calls[0];
  EXPECT_EQ(Send.Function, "MAPISendMail");
  EXPECT_EQ(Send.Session, 0u);
  EXPECT_EQ(Send.Flags, 0x0Bu);
  EXPECT_EQ(Send.Message.Subject, std::string("Quarterly figures"));
  EXPECT_EQ(Send.Message.NoteText, std::string("Ann\r\nAccounts\r\n\r\n") + Postscript);
  EXPECT_EQ(Send.Message.Originator.Name, std::string("Ann Smith"));
  EXPECT_EQ(Send.Message.Originator.Address, std::string("ann@example.com"));
  EXPECT_EQ(Send.Message.RecipCount, 0u);
  EXPECT_FALSE(Send.Message.HasRecips);
  // The folder is left out; the name with ";" stays whole.
  ASSERT_EQ(Send.Message.Files.size(), 3u);
  const std::string Paths[] = {a, b, c};
  const char* Names[] = {"a.txt", "b;c.txt", "c.txt"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Send.Message.Files[i].PathName, Paths[i]);
    EXPECT_EQ(Send.Message.Files[i].FileName, std::string(Names[i]));
  }
  int32_t r1 = 0, r2 = 0;
  EXPECT_TRUE(ProductSettings::GetInt("RecentCmd1", r1));
  EXPECT_TRUE(ProductSettings::GetInt("RecentCmd2", r2));
  EXPECT_EQ(r1, 5);
  EXPECT_EQ(r2, 2);
}

TEST_F(SendCommand, WithoutSettingsTheMessageHasEmptyTextsAndThePostscript) {
  ASSERT_EQ(Handler.InitializeWith({Widen(Files.MakeFile("a.txt"))}), S_OK);
  EXPECT_EQ(Handler.Invoke(5), S_OK);
  const std::vector<TMailerCall> Sends = SendCalls();
  ASSERT_EQ(Sends.size(), 1u);
  EXPECT_EQ(Sends[0].Message.Subject, std::string(""));
  EXPECT_EQ(Sends[0].Message.NoteText, std::string("\r\n\r\n") + Postscript);
  EXPECT_EQ(Sends[0].Message.Originator.Name, std::string(""));
  EXPECT_EQ(Sends[0].Message.Originator.Address, std::string(""));
}

TEST_F(SendCommand, EachFailureIsToldWithItsMessage) {
  const std::string a = Files.MakeFile("a.txt");
  const char NoMailer[] =
      "MAPI compliant e-mail delivery application (mailer) was not found.<br>If your mailer supports MAPI, check "
      "it's settings - <br>the mailer must be set as default mailer in system.";
  {
    SCOPED_TRACE("no mailer registered");
    MailTest::TMapiRegistration Mapi;
    ASSERT_TRUE(Mapi.Set(REG_SZ, "0", 2));
    TMessageBoxWatcher Boxes;
    ASSERT_EQ(Handler.InitializeWith({Widen(a)}), S_OK);
    EXPECT_EQ(Handler.Invoke(5), S_OK);
    EXPECT_EQ(Boxes.WaitForTexts(1), std::vector<std::string>{NoMailer});
    EXPECT_TRUE(Mailer.Calls().empty());
  }
  {
    SCOPED_TRACE("the user closed the dialog");
    TMailerResults Abort;
    Abort.SendResult = 1;  // MAPI_USER_ABORT
    Mailer.SetResults(Abort);
    TMessageBoxWatcher Boxes;
    EXPECT_EQ(Handler.Invoke(5), S_OK);
    EXPECT_EQ(Boxes.WaitForTexts(1), std::vector<std::string>{"E-mail delivery failed."});
    EXPECT_EQ(SendCalls().size(), 1u);
  }
  {
    SCOPED_TRACE("no selection");
    Mailer.ClearCalls();
    THandler Uninitialised;
    TMessageBoxWatcher Boxes;
    EXPECT_EQ(Uninitialised.Invoke(5), S_OK);
    EXPECT_EQ(Boxes.WaitForTexts(1), std::vector<std::string>{"No files were selected."});
    EXPECT_TRUE(Mailer.Calls().empty());
  }
}

TEST_F(SendCommand, NamesLeftOutAreToldAndOnlyTheOthersAreMailed) {
  const std::string a = Files.MakeFile("a.txt"), b = Files.MakeFile("b.txt");
  const std::wstring Quoted = Widen(Files.Path()) + L"a\"b.txt";
  const std::wstring Gone = Widen(Files.Path()) + L"\x043d\x0435\x0442.txt";
  const std::vector<std::string> Shown = {Utf8(Quoted), Utf8(Gone)};
  const struct {
    const char* Name;
    std::vector<std::wstring> Selection;
    std::vector<std::string> Mailed;  // empty: no mail at all
  } Cases[] = {
      {"some left out: the others are mailed", {Quoted, Widen(a), Gone, Widen(b)}, {a, b}},
      {"every name left out: nothing is mailed", {Quoted, Gone}, {}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    Mailer.ClearCalls();
    TMessageBoxWatcher Boxes;
    ASSERT_EQ(Handler.InitializeWith(c.Selection), S_OK);
    EXPECT_EQ(Handler.Invoke(5), S_OK);
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{NamesLeftOutMessage(Shown)});
    const std::vector<TMailerCall> Sends = SendCalls();
    ASSERT_EQ(Sends.size(), c.Mailed.empty() ? 0u : 1u);
    if (c.Mailed.empty()) continue;
    ASSERT_EQ(Sends[0].Message.Files.size(), c.Mailed.size());
    for (size_t i = 0; i < c.Mailed.size(); ++i) EXPECT_EQ(Sends[0].Message.Files[i].PathName, c.Mailed[i]);
  }
}

// ---- names and texts beyond ASCII, with and without MAPISendMailW -----------------------------

std::wstring ShortPathOf(const std::wstring& Path) {
  wchar_t Short[MAX_PATH * 2] = {};
  const DWORD n = GetShortPathNameW(Path.c_str(), Short, MAX_PATH * 2);
  return n > 0 && n < MAX_PATH * 2 ? std::wstring(Short, n) : std::wstring();
}

std::wstring LastPart(const std::wstring& Path) { return Path.substr(Path.rfind(L'\\') + 1); }

class SendCommandForms : public TMailingHandlerTest, public ::testing::WithParamInterface<TMailerBuild> {
protected:
  SendCommandForms() : TMailingHandlerTest(GetParam()) {}
  void SetUp() override {
    TMailingHandlerTest::SetUp();
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are written for code page 1252, not " << GetACP();
  }
  bool WideMailer() const { return GetParam() == TMailerBuild::Wide; }

  TScratchFolder Files{"vxshell-send-forms"};
};

TEST_P(SendCommandForms, AttachEveryNameAsTheMailerCanTakeIt) {
  const struct {
    const char* Name;
    std::wstring Folder;  // below the scratch folder; empty for none
    std::wstring File;
    bool AnsiShowsRealName;  // without MAPISendMailW: the real name, not the short path's
  } Cases[] = {
      {"a name outside the code page", L"", L"\x0444\x0430\x0439\x043b.txt", false},
      {"a folder outside the code page, a name of it inside", L"\x043f\x0430\x043f\x043a\x0430", L"Quarterly report.txt",
       true},
      {"a name of the code page beyond ASCII", L"", L"R\x00e9sum\x00e9 \x20ac.txt", true},
  };
  std::vector<std::wstring> Selection;
  for (const auto& c : Cases) {
    if (!c.Folder.empty()) {
      ASSERT_TRUE(CreateDirectoryW(Files.File(c.Folder).c_str(), nullptr)) << c.Name;
    }
    Selection.push_back(Files.MakeFileW(c.Folder.empty() ? c.File : c.Folder + L"\\" + c.File));
  }
  TMessageBoxWatcher Boxes;
  ASSERT_EQ(Handler.InitializeWith(Selection), S_OK);
  EXPECT_EQ(Handler.Invoke(5), S_OK);
  EXPECT_TRUE(Boxes.Texts().empty()) << "no name is left out";
  const std::vector<TMailerCall> Sends = SendCalls();
  ASSERT_EQ(Sends.size(), 1u);
  EXPECT_EQ(Sends[0].Wide, WideMailer());
  const std::vector<TMailerFile>& Attached = Sends[0].Message.Files;
  ASSERT_EQ(Attached.size(), Selection.size());
  for (size_t i = 0; i < Selection.size(); ++i) {
    SCOPED_TRACE(Cases[i].Name);
    std::wstring Path = Selection[i], Name = Cases[i].File;
    if (!WideMailer()) {
      std::string Exact;
      if (!WideToAnsi(Path, Exact)) Path = ShortPathOf(Path);
      if (!Cases[i].AnsiShowsRealName) Name = LastPart(Path);
    }
    EXPECT_EQ(Attached[i].WidePathName, Path);
    EXPECT_EQ(Attached[i].WideFileName, Name);
  }
}

TEST_P(SendCommandForms, TheMailTextsArriveExact) {
  ProductSettings::SetString("Options", "EMailSubject", "Caf\xE9 \x80 5");
  ProductSettings::SetString("Options", "EMailFromName", "Ren\xE9" "e M\xFCller");
  ProductSettings::SetString("Options", "EMailFromAddr", "ren\xE9" "e@example.org");
  ProductSettings::SetString("Options", "EMailSignature", "Gr\xFC\xDF" "e\r\n\x80 5");
  ASSERT_EQ(Handler.InitializeWith({Widen(Files.MakeFile("a.txt"))}), S_OK);
  EXPECT_EQ(Handler.Invoke(5), S_OK);
  const std::vector<TMailerCall> Sends = SendCalls();
  ASSERT_EQ(Sends.size(), 1u);
  EXPECT_EQ(Sends[0].Wide, WideMailer());
  const TMailerMessage& m = Sends[0].Message;
  EXPECT_EQ(m.WideSubject, std::wstring(L"Caf\x00e9 \x20ac 5"));
  EXPECT_EQ(m.Originator.WideName, std::wstring(L"Ren\x00e9" L"e M\x00fcller"));
  EXPECT_EQ(m.Originator.WideAddress, std::wstring(L"ren\x00e9" L"e@example.org"));
  EXPECT_EQ(m.WideNoteText, std::wstring(L"Gr\x00fc\x00df" L"e\r\n\x20ac 5\r\n\r\n") + Widen(Postscript));
}

TEST_P(SendCommandForms, TheMailersResultIsTold) {
  TMailerResults Failing;
  Failing.SendResult = 2;  // MAPI_E_FAILURE
  Mailer.SetResults(Failing);
  ASSERT_EQ(Handler.InitializeWith({Widen(Files.MakeFile("a.txt"))}), S_OK);
  TMessageBoxWatcher Boxes;
  EXPECT_EQ(Handler.Invoke(5), S_OK);
  EXPECT_EQ(Boxes.WaitForTexts(1), std::vector<std::string>{"E-mail delivery failed."});
  const std::vector<TMailerCall> Sends = SendCalls();
  ASSERT_EQ(Sends.size(), 1u);
  EXPECT_EQ(Sends[0].Wide, WideMailer());
}

INSTANTIATE_TEST_SUITE_P(Mailers, SendCommandForms, ::testing::Values(TMailerBuild::Wide, TMailerBuild::AnsiOnly),
                         [](const ::testing::TestParamInfo<TMailerBuild>& Info) {
                           return std::string(Info.param == TMailerBuild::Wide ? "Wide" : "AnsiOnly");
                         });

}  // namespace
