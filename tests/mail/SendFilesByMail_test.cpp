// The message the mailer receives: attachments, recipients, texts and the order of calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MailTestSupport.h"
#include "RecordingMailer.h"
#include "vaMail.h"

namespace {

using namespace MailTest;

// The files the attachment cases name: {D} stands for the folder, {L} for a file whose
// full path is longer than 260 characters.
class TMailFiles {
public:
  TMailFiles() : Scratch_("vxmail-files"), Folder_(Scratch_.Path().substr(0, Scratch_.Path().size() - 1)) {
    const std::string& d = Folder_;
    for (const char* name : {"a.txt", "b.txt", "semi;colon.txt", "semi"}) MakeFile(d + "\\" + name);
    MakeFolder(d + "\\folder");
    Long_ = d;
    for (int level = 0; level < 5; ++level) {
      Long_ += "\\" + std::string(60, static_cast<char>('k' + level));
      MakeFolder(Long_);
    }
    Long_ += "\\long.txt";
    MakeFile(Long_);
  }
  const std::string& Folder() const { return Folder_; }  // without a trailing "\"
  const std::string& LongFile() const { return Long_; }

  std::string Expand(std::string Text) const {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>("{D}", Folder()), {"{L}", Long_}})
      for (size_t at; (at = Text.find(mark)) != std::string::npos;) Text.replace(at, mark.size(), value);
    return Text;
  }

private:
  TScratchFolder Scratch_;
  std::string Folder_;
  std::string Long_;
};

class SendFilesByMailTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Files = new TMailFiles(); }
  static void TearDownTestSuite() {
    delete Files;
    Files = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(Mailer.Installed()) << Mailer.Error(); }

  // The one message of a send without logon.
  TMailerMessage SendAndReceive(const std::string& Recipients, const std::string& FileList) {
    EXPECT_EQ(0u, SendFilesByMail(0, "", "", "Ann", "ann@example.org", Recipients, "Subject", "Note", FileList, true));
    const std::vector<TMailerCall> calls = Mailer.Calls();
    EXPECT_EQ(1u, calls.size());
    if (calls.size() != 1 || !calls[0].HasMessage) {
      ADD_FAILURE() << "no message received";
      return TMailerMessage();
    }
    return calls[0].Message;
  }

  static TMailFiles* Files;
  TRecordingMailer Mailer;
};
TMailFiles* SendFilesByMailTest::Files = nullptr;

struct TAttachmentCase {
  const char* Name;
  const char* FileList;
  bool FromTheFolder;  // run with {D} as the current folder
  std::vector<std::pair<const char*, const char*>> Expected;  // full path, file name
};

const TAttachmentCase AttachmentCases[] = {
    {"CrLfListInItsOrder", "{D}\\b.txt\r\n{D}\\a.txt", false, {{"{D}\\b.txt", "b.txt"}, {"{D}\\a.txt", "a.txt"}}},
    {"FolderAndMissingDropped", "{D}\\folder\r\n{D}\\missing.txt\r\n{D}\\a.txt", false, {{"{D}\\a.txt", "a.txt"}}},
    {"OnlyMissingGivesNone", "{D}\\missing.txt", false, {}},
    {"EmptyListGivesNone", "", false, {}},
    {"EmptyLinesDropped", "\r\n{D}\\a.txt\r\n\r\n{D}\\b.txt\r\n", false, {{"{D}\\a.txt", "a.txt"}, {"{D}\\b.txt", "b.txt"}}},
    {"RelativeMadeAbsolute", "a.txt\r\n", true, {{"{D}\\a.txt", "a.txt"}}},
    {"DotsResolved", "{D}\\folder\\..\\b.txt", false, {{"{D}\\b.txt", "b.txt"}}},
    // ";" is legal in file names: a CR LF list is never cut there, not even a single path.
    {"SemicolonNameInCrLfList", "{D}\\a.txt\r\n{D}\\semi;colon.txt", false,
     {{"{D}\\a.txt", "a.txt"}, {"{D}\\semi;colon.txt", "semi;colon.txt"}}},
    {"SemicolonNameAloneWithItsCrLf", "{D}\\semi;colon.txt\r\n", false, {{"{D}\\semi;colon.txt", "semi;colon.txt"}}},
    // Other callers' lists without any CR LF are still cut at ";".
    {"ListWithoutCrLfCutAtSemicolons", "{D}\\a.txt;{D}\\b.txt", false, {{"{D}\\a.txt", "a.txt"}, {"{D}\\b.txt", "b.txt"}}},
    {"SemicolonNameWithoutCrLfIsCut", "{D}\\semi;colon.txt", false, {{"{D}\\semi", "semi"}}},
    {"PathOver260Characters", "{L}\r\n{D}\\a.txt", false, {{"{L}", "long.txt"}, {"{D}\\a.txt", "a.txt"}}},
};

class Attachments : public SendFilesByMailTest, public ::testing::WithParamInterface<TAttachmentCase> {};

TEST_P(Attachments, AreTheExistingFilesOfTheList) {
  const TAttachmentCase& c = GetParam();
  ASSERT_GT(Files->LongFile().size(), 300u);
  char previous[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  if (c.FromTheFolder) {
    ASSERT_TRUE(SetCurrentDirectoryA(Files->Folder().c_str()));
  }
  const TMailerMessage m = SendAndReceive("", Files->Expand(c.FileList));
  SetCurrentDirectoryA(previous);

  EXPECT_EQ(c.Expected.size(), m.FileCount);
  EXPECT_EQ(!c.Expected.empty(), m.HasFiles);
  ASSERT_EQ(c.Expected.size(), m.Files.size());
  for (size_t i = 0; i < m.Files.size(); ++i) {
    const TMailerFile& f = m.Files[i];
    EXPECT_EQ(f.PathName, Files->Expand(c.Expected[i].first)) << i;
    EXPECT_EQ(f.FileName, std::string(c.Expected[i].second)) << i;
    EXPECT_EQ(0xFFFFFFFFu, f.Position);
    EXPECT_EQ(0u, f.Flags);
    EXPECT_EQ(0u, f.Reserved);
    EXPECT_FALSE(f.HasFileType);
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, Attachments, ::testing::ValuesIn(AttachmentCases),
                         [](const ::testing::TestParamInfo<TAttachmentCase>& info) { return info.param.Name; });

struct TRecipientCase {
  const char* Name;
  const char* Recipients;
  bool ArrayPassed;
  std::vector<const char*> Addresses;
};

const TRecipientCase RecipientCases[] = {
    {"TwoWithLeadingBlankKept", "a@example.org; b@example.org", true, {"a@example.org", " b@example.org"}},
    {"TokenWithoutAtSkipped", "a@example.org;nobody, b@example.org", true, {"a@example.org", " b@example.org"}},
    {"EmptyTokensSkipped", ",a@example.org;;", true, {"a@example.org"}},
    {"NoneWithAt", "nobody;somebody", true, {}},
    {"Empty", "", false, {}},
};

class Recipients : public SendFilesByMailTest, public ::testing::WithParamInterface<TRecipientCase> {};

TEST_P(Recipients, AreTheTokensWithAnAtSign) {
  const TRecipientCase& c = GetParam();
  const TMailerMessage m = SendAndReceive(c.Recipients, "");
  EXPECT_EQ(c.Addresses.size(), m.RecipCount);
  EXPECT_EQ(c.ArrayPassed, m.HasRecips);
  ASSERT_EQ(c.Addresses.size(), m.Recipients.size());
  for (size_t i = 0; i < m.Recipients.size(); ++i) {
    const TMailerRecipient& r = m.Recipients[i];
    EXPECT_EQ(r.Address, std::string(c.Addresses[i])) << i;
    EXPECT_EQ(1u, r.RecipClass);
    EXPECT_FALSE(r.Name.has_value());
    EXPECT_EQ(0u, r.Reserved);
    EXPECT_EQ(0u, r.EIDSize);
    EXPECT_FALSE(r.HasEntryID);
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, Recipients, ::testing::ValuesIn(RecipientCases),
                         [](const ::testing::TestParamInfo<TRecipientCase>& info) { return info.param.Name; });

struct TTextCase {
  const char* Name;
  const char* Subject;
  const char* NoteText;
  const char* FromName;
  const char* FromAddress;
};

// Empty texts reach the mailer as empty strings, never as null pointers.
const TTextCase TextCases[] = {
    {"Filled", "Quarterly report", "Dear Bob,\r\nsee attached.\r\n\r\nPS", "Ann Smith", "ann@example.org"},
    {"Empty", "", "", "", ""},
};

class MessageTexts : public SendFilesByMailTest, public ::testing::WithParamInterface<TTextCase> {};

TEST_P(MessageTexts, ReachTheMailerUnchanged) {
  const TTextCase& c = GetParam();
  ASSERT_EQ(0u, SendFilesByMail(0, "", "", c.FromName, c.FromAddress, "", c.Subject, c.NoteText, "", true));
  const std::vector<TMailerCall> calls = Mailer.Calls();
  ASSERT_EQ(1u, calls.size());
  ASSERT_TRUE(calls[0].HasMessage);
  const TMailerMessage& m = calls[0].Message;
  EXPECT_EQ(m.Subject, std::string(c.Subject));
  EXPECT_EQ(m.NoteText, std::string(c.NoteText));
  EXPECT_EQ(0u, m.Reserved);
  EXPECT_EQ(0u, m.Flags);
  EXPECT_FALSE(m.MessageType.has_value());
  EXPECT_FALSE(m.DateReceived.has_value());
  EXPECT_FALSE(m.ConversationID.has_value());
  ASSERT_TRUE(m.HasOriginator);
  EXPECT_EQ(0u, m.Originator.RecipClass);
  EXPECT_EQ(m.Originator.Name, std::string(c.FromName));
  EXPECT_EQ(m.Originator.Address, std::string(c.FromAddress));
  EXPECT_EQ(0u, m.Originator.EIDSize);
  EXPECT_FALSE(m.Originator.HasEntryID);
}

INSTANTIATE_TEST_SUITE_P(Texts, MessageTexts, ::testing::ValuesIn(TextCases),
                         [](const ::testing::TestParamInfo<TTextCase>& info) { return info.param.Name; });

struct TExpectedCall {
  const char* Function;
  uint32_t Session;
  uint32_t UIParam;
  uint32_t Flags;
};

struct TCallCase {
  const char* Name;
  bool ShowDialog;
  const char* Profile;
  const char* Password;
  TMailerResults Results;
  uint32_t Result;
  std::vector<TExpectedCall> Calls;
};

TMailerResults Results(uint32_t LogonResult, uint32_t LogonSession, uint32_t SendResult) {
  TMailerResults r;
  r.LogonResult = LogonResult;
  r.LogonSession = LogonSession;
  r.SendResult = SendResult;
  return r;
}

constexpr uint32_t Parent = 0x1234;
const TMailerResults Succeeding = Results(0, 0x77, 0);

const TCallCase CallCases[] = {
    {"DialogWithoutLogon", true, "", "", Succeeding, 0, {{"MAPISendMail", 0, Parent, 0x0B}}},
    {"NoDialogWithoutLogon", false, "", "", Succeeding, 0, {{"MAPISendMail", 0, Parent, 0}}},
    {"ProfileLogsOnWithoutAnyDialog", true, "Work", "", Succeeding, 0,
     {{"MAPILogon", 0, Parent, 0}, {"MAPISendMail", 0x77, Parent, 0}, {"MAPILogoff", 0x77, 0, 0}}},
    {"PasswordLogsOn", false, "", "secret", Succeeding, 0,
     {{"MAPILogon", 0, Parent, 0}, {"MAPISendMail", 0x77, Parent, 0}, {"MAPILogoff", 0x77, 0, 0}}},
    {"FailedLogonSendsNothing", true, "Work", "secret", Results(3, 0, 0), 3, {{"MAPILogon", 0, Parent, 0}}},
    {"FailedLogonWithSessionLogsOff", true, "Work", "", Results(3, 0x77, 0), 3,
     {{"MAPILogon", 0, Parent, 0}, {"MAPILogoff", 0x77, 0, 0}}},
    {"AbortedDialog", true, "", "", Results(0, 0, 1), 1, {{"MAPISendMail", 0, Parent, 0x0B}}},
    {"FailedSendAfterLogonLogsOff", false, "Work", "", Results(0, 0x77, 2), 2,
     {{"MAPILogon", 0, Parent, 0}, {"MAPISendMail", 0x77, Parent, 0}, {"MAPILogoff", 0x77, 0, 0}}},
};

class MailerCalls : public SendFilesByMailTest, public ::testing::WithParamInterface<TCallCase> {};

TEST_P(MailerCalls, FollowProfileAndDialog) {
  const TCallCase& c = GetParam();
  Mailer.SetResults(c.Results);
  EXPECT_EQ(c.Result, SendFilesByMail(Parent, c.Profile, c.Password, "", "", "", "", "", "", c.ShowDialog));
  const std::vector<TMailerCall> calls = Mailer.Calls();
  ASSERT_EQ(c.Calls.size(), calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(c.Calls[i].Function, calls[i].Function) << i;
    EXPECT_EQ(c.Calls[i].UIParam, calls[i].UIParam) << i;
    EXPECT_EQ(c.Calls[i].Flags, calls[i].Flags) << i;
    EXPECT_EQ(0u, calls[i].Reserved) << i;
    if (calls[i].Function == "MAPILogon") {
      EXPECT_EQ(calls[i].ProfileName, std::string(c.Profile));
      EXPECT_EQ(calls[i].Password, std::string(c.Password));
    } else {
      EXPECT_EQ(c.Calls[i].Session, calls[i].Session) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MailerCalls, ::testing::ValuesIn(CallCases),
                         [](const ::testing::TestParamInfo<TCallCase>& info) { return info.param.Name; });

bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool NoLeadBytes(unsigned char) { return false; }

struct TNameCase {
  const char* Name;
  std::string Path;
  bool (*IsLeadByte)(unsigned char);
  size_t NameStart;
};

// 0x95 0x5C is one Shift-JIS character whose second byte looks like "\".
const TNameCase NameCases[] = {
    {"Plain", "C:\\dir\\file.txt", IsShiftJisLead, 7},
    {"TrailByteInTheName", "C:\\dir\\\x95\\.txt", IsShiftJisLead, 7},
    {"TrailByteEndsTheName", "C:\\dir\\\x95\\", IsShiftJisLead, 7},
    {"TrailByteInAFolder", "C:\\\x95\\\\name", IsShiftJisLead, 6},
    {"SingleByteCodePage", "C:\\dir\\\x95\\.txt", NoLeadBytes, 9},
    {"NoBackslash", "file.txt", IsShiftJisLead, 0},
};

class AttachmentName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(AttachmentName, StartsAfterTheLastRealBackslash) {
  const TNameCase& c = GetParam();
  EXPECT_EQ(c.NameStart, AttachmentNameStart(c.Path, c.IsLeadByte));
}

INSTANTIATE_TEST_SUITE_P(Paths, AttachmentName, ::testing::ValuesIn(NameCases),
                         [](const ::testing::TestParamInfo<TNameCase>& info) { return info.param.Name; });

}  // namespace
