// A handler of the registered DLL beside the recording mailer, with the user's product
// settings cleared before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "RecordingMailer.h"
#include "ShellEnvironment.h"

// The installed DLL holds the mailer library until its DllCanUnloadNow sees nothing alive;
// only then can another build of the mailer be put in place.
inline void ReleaseShellMailer() { Installed().CanUnloadNow(); }

class TMailingHandlerTest : public ::testing::Test {
protected:
  explicit TMailingHandlerTest(TMailerBuild Build = TMailerBuild::Wide) : Mailer(Build, ReleaseShellMailer) {}

  void SetUp() override {
    ASSERT_TRUE(Mailer.Installed()) << Mailer.Error();
    ProductSettings::Clear();
    ASSERT_EQ(Handler.Created, S_OK);
  }
  void TearDown() override { ProductSettings::Clear(); }

  std::vector<TMailerCall> SendCalls() const { return Mailer.CallsOf("MAPISendMail"); }

  TRecordingMailer Mailer;
  THandler Handler;
};
