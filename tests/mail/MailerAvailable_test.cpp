// Whether a mailer is registered, and the binding that loads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "MailTestSupport.h"
#include "RecordingMailer.h"
#include "vaMail.h"

namespace {

using namespace MailTest;

struct TRegistrationCase {
  const char* Name;
  bool Present;
  DWORD Type;
  std::string Data;  // the bytes stored, terminator included where there is one
  bool Available;
};

const std::string TooLong = std::string("1\0", 2) + std::string(300, 'x');

const TRegistrationCase RegistrationCases[] = {
    {"TextOne", true, REG_SZ, std::string("1\0", 2), true},
    {"OneWithoutTerminator", true, REG_BINARY, "1", true},
    {"Zero", true, REG_SZ, std::string("0\0", 2), false},
    {"Eleven", true, REG_SZ, std::string("11\0", 3), false},
    {"ElevenWithoutTerminator", true, REG_BINARY, "11", false},
    {"Empty", true, REG_SZ, std::string("\0", 1), false},
    {"NumberOne", true, REG_DWORD, std::string("\1\0\0\0", 4), false},
    {"TooLongForTheBuffer", true, REG_BINARY, TooLong, false},
    {"Missing", false, REG_SZ, "", false},
};

class MailerRegistration : public ::testing::TestWithParam<TRegistrationCase> {};

// The test never loads the mailer: a mail command that stops at it must not either.
TEST_P(MailerRegistration, DecidesAvailabilityWithoutLoadingTheMailer) {
  const TRegistrationCase& c = GetParam();
  TRecordingMailer mailer;
  ASSERT_TRUE(mailer.Installed()) << mailer.Error();
  ReleaseMailLibrary();
  ASSERT_FALSE(MailerLoaded());

  TMapiRegistration registration;
  if (c.Present)
    ASSERT_TRUE(registration.Set(c.Type, c.Data.data(), static_cast<DWORD>(c.Data.size())));
  else
    registration.Remove();
  EXPECT_EQ(c.Available, MailerAvailable());
  EXPECT_FALSE(MailerLoaded());
  EXPECT_TRUE(mailer.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Values, MailerRegistration, ::testing::ValuesIn(RegistrationCases),
                         [](const ::testing::TestParamInfo<TRegistrationCase>& info) { return info.param.Name; });

class MapiBinding : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Mailer.Installed()) << Mailer.Error(); }
  TRecordingMailer Mailer;
};

// A MAPI32.DLL in the current folder (say, beside a document on a share) must not run.
TEST_F(MapiBinding, LoadsOnlyTheSystemDirectorysLibrary) {
  TScratchFolder planted("vxmail-planted");
  const std::string plantedDll = planted.Path() + "MAPI32.DLL";
  ASSERT_TRUE(CopyFileA(TRecordingMailer::SystemLibraryPath().c_str(), plantedDll.c_str(), FALSE));
  char previous[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(planted.Path().c_str()));
  ReleaseMailLibrary();

  const uint32_t result = SendFilesByMail(0, "", "", "", "", "", "", "", "", false);
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(0u, result);
  EXPECT_EQ(1u, Mailer.Calls().size());
  EXPECT_TRUE(MailerLoaded());
  EXPECT_EQ(nullptr, GetModuleHandleA(plantedDll.c_str()));
  ReleaseMailLibrary();
}

TEST_F(MapiBinding, ReleaseFreesTheLibraryAndTheNextSendLoadsItAgain) {
  EXPECT_EQ(0u, SendFilesByMail(0, "", "", "", "", "", "", "", "", false));
  EXPECT_TRUE(MailerLoaded());
  ReleaseMailLibrary();
  EXPECT_FALSE(MailerLoaded());
  EXPECT_EQ(0u, SendFilesByMail(0, "", "", "", "", "", "", "", "", false));
  EXPECT_EQ(2u, Mailer.Calls().size());
  ReleaseMailLibrary();
  EXPECT_FALSE(MailerLoaded());
}

}  // namespace
