// The watcher that re-enables the mailer's note windows while a send is running.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "MailTestSupport.h"
#include "RecordingMailer.h"
#include "vaMail.h"

namespace {

using namespace MailTest;

const char NoteClass[] = "ATH_Note";

ATOM RegisterNoteClass() {
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = NoteClass;
    return RegisterClassA(&wc);
  }();
  return atom;
}

// A disabled top-level window of the mailer's note class, owned by the calling thread.
class TNoteWindow {
public:
  TNoteWindow() {
    RegisterNoteClass();
    Window_ = CreateWindowExA(0, NoteClass, "Note", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (Window_) EnableWindow(Window_, FALSE);
  }
  ~TNoteWindow() {
    if (Window_) DestroyWindow(Window_);
  }
  TNoteWindow(const TNoteWindow&) = delete;
  TNoteWindow& operator=(const TNoteWindow&) = delete;
  HWND get() const { return Window_; }
  bool Enabled() const { return IsWindowEnabled(Window_) != FALSE; }

private:
  HWND Window_ = nullptr;
};

// A send on a thread of its own, blocked in the mailer until the test releases it.
class TBlockedSend {
public:
  TBlockedSend() : Done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    Thread_ = std::thread([this] {
      Result_ = SendFilesByMail(0, "", "", "", "", "", "blocked", "", "", true);
      SetEvent(Done_.get());
    });
  }
  ~TBlockedSend() { Join(); }
  void Join() {
    if (Thread_.joinable()) Thread_.join();
  }
  TBlockedSend(const TBlockedSend&) = delete;
  TBlockedSend& operator=(const TBlockedSend&) = delete;
  HANDLE Done() const { return Done_.get(); }
  uint32_t Result() const { return Result_; }

private:
  TKernelHandle Done_;
  uint32_t Result_ = 0xFFFFFFFF;
  std::thread Thread_;
};

class NoteWindowWatcher : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Mailer.Installed()) << Mailer.Error();
    ASSERT_TRUE(Entered && Release);
    TMailerResults results;
    results.SendEnteredSemaphore = EnteredName;
    results.SendReleaseEvent = ReleaseName;
    Mailer.SetResults(results);
    BaseThreads = ThreadCount();
  }
  void TearDown() override { SetEvent(Release.get()); }

  bool WaitEntered() { return WaitForSingleObject(Entered.get(), 10000) == WAIT_OBJECT_0; }

  const std::string EnteredName = "vxmail-entered-" + std::to_string(GetCurrentProcessId());
  const std::string ReleaseName = "vxmail-release-" + std::to_string(GetCurrentProcessId());
  TKernelHandle Entered{CreateSemaphoreA(nullptr, 0, 16, EnteredName.c_str())};
  // Auto-reset: each SetEvent lets exactly one blocked send return.
  TKernelHandle Release{CreateEventA(nullptr, FALSE, FALSE, ReleaseName.c_str())};
  TRecordingMailer Mailer;
  int BaseThreads = 0;
};

TEST_F(NoteWindowWatcher, EnablesTheNoteWindowWhileTheSendRunsAndEndsWithIt) {
  TNoteWindow note;
  ASSERT_NE(nullptr, note.get());
  ASSERT_FALSE(note.Enabled());
  const int before = ThreadCount();
  TBlockedSend send;
  ASSERT_TRUE(WaitEntered());
  EXPECT_TRUE(MailWatchersRunning());
  EXPECT_TRUE(PumpUntil([&] { return note.Enabled(); }, 3000));
  EXPECT_EQ(before + 2, ThreadCount());  // the sending thread and its watcher

  SetEvent(Release.get());
  ASSERT_TRUE(WaitPumping(send.Done(), 10000));
  EXPECT_EQ(0u, send.Result());
  EXPECT_FALSE(MailWatchersRunning());
  send.Join();
  EXPECT_EQ(before, ThreadCount());
}

TEST_F(NoteWindowWatcher, OneSendEndingLeavesTheOthersWatcherAtWork) {
  // Both first uses of the binding at once: the library is loaded once.
  ReleaseMailLibrary();
  ASSERT_FALSE(MailerLoaded());
  auto first = std::make_unique<TBlockedSend>();
  auto second = std::make_unique<TBlockedSend>();
  ASSERT_TRUE(WaitEntered());
  ASSERT_TRUE(WaitEntered());
  EXPECT_TRUE(MailWatchersRunning());

  SetEvent(Release.get());
  const HANDLE done[] = {first->Done(), second->Done()};
  const bool firstDone = PumpUntil([&] {
    return WaitForSingleObject(done[0], 0) == WAIT_OBJECT_0 || WaitForSingleObject(done[1], 0) == WAIT_OBJECT_0;
  }, 10000);
  ASSERT_TRUE(firstDone);
  EXPECT_TRUE(MailWatchersRunning());

  // A note window that appears after one send ended is still enabled by the other's watcher.
  TNoteWindow note;
  ASSERT_NE(nullptr, note.get());
  EXPECT_TRUE(PumpUntil([&] { return note.Enabled(); }, 3000));

  SetEvent(Release.get());
  EXPECT_TRUE(WaitPumping(done[0], 10000));
  EXPECT_TRUE(WaitPumping(done[1], 10000));
  EXPECT_FALSE(MailWatchersRunning());
  first.reset();
  second.reset();
  EXPECT_EQ(BaseThreads, ThreadCount());
  ReleaseMailLibrary();
  EXPECT_FALSE(MailerLoaded());
}

// EnableWindow sends WM_ENABLE to the window's thread. When that is the sending thread,
// blocked in the mailer, the sender must answer it while it waits for its watcher.
TEST_F(NoteWindowWatcher, SenderAnswersItsOwnWindowWhileWaitingForTheWatcher) {
  TMailerResults results;
  results.SendDelayMs = 500;
  Mailer.SetResults(results);
  bool enabled = false;
  uint32_t result = 0xFFFFFFFF;
  TKernelHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread sender([&] {
    TNoteWindow note;
    result = SendFilesByMail(0, "", "", "", "", "", "", "", "", true);
    enabled = note.Enabled();
    SetEvent(done.get());
  });
  if (WaitForSingleObject(done.get(), 10000) != WAIT_OBJECT_0) {
    // Sender and watcher wait for each other: end the run rather than hang it.
    ADD_FAILURE() << "the send never returned";
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  sender.join();
  EXPECT_EQ(0u, result);
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(MailWatchersRunning());
  EXPECT_EQ(BaseThreads, ThreadCount());
}

TEST_F(NoteWindowWatcher, NoneRunsWithoutASend) {
  EXPECT_FALSE(MailWatchersRunning());
  TNoteWindow note;
  EXPECT_FALSE(PumpUntil([&] { return note.Enabled(); }, 300));
}

}  // namespace
