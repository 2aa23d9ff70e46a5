// The Windows forms of the tools against the real API (Wine at test time).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "NwTools.h"
#include "TestKit.h"
#include "WinHandles.h"

namespace {

// Checks the Windows side of the tools: values set at start-up, temporary file names, the message
// pump and the launching of programs. The pump tests post messages to a hidden window whose
// procedure notes what arrives. The launch tests copy this very program to a folder and start the
// copy with ChildFlag on its command line. In the copy, the constructor of ChildMode writes what
// it was given to cmdline.txt and ends the process; the test waits for that before it reads the
// file.
const char ChildFlag[] = "--nwtools-record-cmdline";
const char ProbeFlag[] = "--nwtools-probe-event=";

// Started by the launch tests as a copy of this program: records its command line, its
// working folder and the show fields of its start-up record in "cmdline.txt" of that
// folder, signals the caller's event if its handle came along, and ends before any test runs.
struct TChildMode {
  TChildMode() {
    const char* line = GetCommandLineA();
    // A normal test run has no such flag on its command line and goes on to the tests.
    if (!std::strstr(line, ChildFlag)) return;
    char dir[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(MAX_PATH, dir);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    if (const char* probe = std::strstr(line, ProbeFlag)) {
      const uintptr_t value = static_cast<uintptr_t>(std::strtoull(probe + std::strlen(ProbeFlag), nullptr, 10));
      // The number names the caller's event here only if the handle was inherited. Otherwise
      // SetEvent is expected to fail, so its result is not looked at.
      SetEvent(reinterpret_cast<HANDLE>(value));
    }
    // The unnamed stream is closed at the end of this statement. That matters because ExitProcess
    // does not run the destructors of local objects.
    std::ofstream("cmdline.txt", std::ios::binary) << line << "\n" << dir << "\n"
                                                   << si.dwFlags << ' ' << si.wShowWindow << "\n";
    ExitProcess(0);
  }
} const ChildMode;

std::string ThisProgram() {
  char buf[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, buf, MAX_PATH);
  return buf;
}

std::string Lower(std::string s) {
  if (!s.empty()) CharLowerBuffA(&s[0], static_cast<DWORD>(s.size()));
  return s;
}

const std::regex GuidTail("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

TEST(NwToolsWin32, StartupFacilities) {
  EXPECT_TRUE(IsWinNT);
  char sep[8] = {};
  ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, sizeof sep), 0);
  EXPECT_EQ(sep[0], DecimalSeparator);
  DebugOutput("NwTools debug output test");
  DebugOutput("");
}

TEST(NwToolsWin32, TempNamesLieInTheTemporaryFolder) {
  const std::string folder = Lower(IncludeTrailingDelimiter(TempFolder()));
  const std::string a = MakeTempFileName(""), b = MakeTempFileName("");
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    // A GUID in this form has 32 hex digits and 4 hyphens, 36 characters.
    ASSERT_EQ(folder.size() + 36, name.size()) << name;
    EXPECT_EQ(folder, name.substr(0, folder.size()));
    EXPECT_TRUE(std::regex_match(name.substr(folder.size()), GuidTail)) << name;
  }
  // A folder without separator is lengthened, and lower-cased with the GUID.
  const std::string named = MakeTempFileName("C:\\Data\\Lists");
  // No separator is put in: the 13 characters of c:\data\lists are followed at once by the GUID.
  EXPECT_EQ("c:\\data\\lists", named.substr(0, 13));
  EXPECT_TRUE(std::regex_match(named.substr(13), GuidTail)) << named;
}

LRESULT CALLBACK RecordingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* seen = reinterpret_cast<std::vector<UINT>*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  // Nothing is recorded until SetUp has stored the address of the list. Other system messages are
  // left out, so that tests can compare the list exactly.
  if (seen && (msg == WM_QUIT || msg >= WM_APP || msg == WM_KEYDOWN || msg == WM_CHAR)) seen->push_back(msg);
  return DefWindowProcA(w, msg, wp, lp);
}

// A message-only window that records what reaches it.
class NwToolsPump : public testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "NwToolsPumpTest";
    // The class stays registered after the first test. In later ones this call fails and the
    // window is made from the earlier registration.
    RegisterClassA(&wc);
    Window_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, Window_);
    SetWindowLongPtrA(Window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&Seen_));
    TNwMessagePump().ProcessMessages();  // whatever creation queued
    Seen_.clear();
  }
  void TearDown() override { DestroyWindow(Window_); }

  static bool QueueEmpty() {
    MSG m;
    return !PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
  }

  HWND Window_ = nullptr;
  std::vector<UINT> Seen_;
};

TEST_F(NwToolsPump, QuitIsDroppedOthersDispatched) {
  TNwMessagePump pump;
  EXPECT_FALSE(pump.ProcessMessage());
  // Posted this way, WM_QUIT waits in the queue like other messages. The pump must step over one
  // for the window and one for the thread and still deliver the rest in order.
  ASSERT_TRUE(PostMessageA(Window_, WM_QUIT, 0, 0));
  ASSERT_TRUE(PostMessageA(Window_, WM_APP + 1, 0, 0));
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0));
  ASSERT_TRUE(PostMessageA(Window_, WM_APP + 2, 0, 0));
  ASSERT_TRUE(ProcessMessagesHook);
  ProcessMessagesHook();
  EXPECT_EQ((std::vector<UINT>{WM_APP + 1, WM_APP + 2}), Seen_);
  EXPECT_TRUE(QueueEmpty());
}

TEST_F(NwToolsPump, OneMessageAtATimeAndKeysTranslated) {
  TNwMessagePump pump;
  ASSERT_TRUE(PostMessageA(Window_, WM_QUIT, 0, 0));
  EXPECT_TRUE(pump.ProcessMessage());  // removed, though not dispatched
  EXPECT_TRUE(Seen_.empty());
  EXPECT_TRUE(QueueEmpty());

  ASSERT_TRUE(PostMessageA(Window_, WM_KEYDOWN, 'A', 0x001E0001));
  // TranslateMessage posts WM_CHAR while the key message is being handled, so the pump must go on
  // until the queue is empty.
  pump.ProcessMessages();
  ASSERT_FALSE(Seen_.empty());
  EXPECT_EQ(static_cast<UINT>(WM_KEYDOWN), Seen_.front());
  EXPECT_NE(Seen_.end(), std::find(Seen_.begin(), Seen_.end(), static_cast<UINT>(WM_CHAR)));  // from TranslateMessage
}

// A folder in the temporary folder, removed with its files afterwards.
class NwToolsLaunch : public testing::Test {
protected:
  void TearDown() override {
    // Files go first, since RemoveDirectoryA takes only empty folders. For a cmdline.txt that was
    // never written, DeleteFileA just fails.
    for (auto it = Files_.rbegin(); it != Files_.rend(); ++it) DeleteFileA(it->c_str());
    for (auto it = Dirs_.rbegin(); it != Dirs_.rend(); ++it) RemoveDirectoryA(it->c_str());
  }
  std::string MakeDir(const std::string& name) {
    const std::string dir = TempFolder() + name + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    Dirs_.push_back(dir);
    return dir;
  }
  std::string CopyChild(const std::string& dir) {
    const std::string exe = dir + "\\child.exe";
    EXPECT_TRUE(CopyFileA(ThisProgram().c_str(), exe.c_str(), FALSE));
    Files_.push_back(exe);
    Files_.push_back(dir + "\\cmdline.txt");
    return exe;
  }
  // Starts the child in dir and reads what it recorded in the folder it lies in.
  static std::vector<std::string> RunAndRead(const std::string& exe, const std::string& params, const std::string& dir) {
    const TNwProcessHandle h = LaunchProgram(exe, params, dir);
    EXPECT_NE(InvalidProcessHandle, h) << LastSystemError();
    if (h == InvalidProcessHandle) return {};
    // Once the child has ended, cmdline.txt is complete and child.exe can be deleted. EXPECT goes
    // on after a timeout, so the handle is closed in that case too.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(reinterpret_cast<HANDLE>(h), 60000));
    CloseProcessHandle(h);
    // The folder is taken from exe because dir may be empty.
    std::ifstream in(exe.substr(0, exe.rfind('\\')) + "\\cmdline.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::vector<std::string> Dirs_, Files_;
};

TEST_F(NwToolsLaunch, MissingProgramGivesInvalidHandleAndError2) {
  // Cleared so that a 2 left by an earlier call cannot pass for this result.
  SetLastError(0);
  EXPECT_EQ(InvalidProcessHandle, LaunchProgram("C:\\no such dir\\nwtools-missing.exe", "x", TempFolder()));
  EXPECT_EQ(2u, LastSystemError());
  SetLastError(0);
  EXPECT_EQ(InvalidProcessHandle, LaunchProgram("nwtools-missing-program.exe", "", TempFolder()));
  EXPECT_EQ(2u, LastSystemError());
}

TEST_F(NwToolsLaunch, ProgramPathQuotedOnlyWhenItHoldsASpace) {
  struct {
    const char* Folder;
    bool Quoted;
  } const cases[] = {{"nw tools ", true}, {"nwtools", false}};
  for (const auto& c : cases) {
    const std::string dir = MakeDir(c.Folder);
    const std::string exe = CopyChild(dir);
    // The parameters hold a quoted path of their own, which must arrive unchanged whether or not
    // the program path gets quotes.
    const std::string params = std::string(ChildFlag) + " -i 3 \"C:\\a b\\x.txt\"";
    const auto lines = RunAndRead(exe, params, dir);
    ASSERT_EQ(3u, lines.size()) << c.Folder;
    const std::string program = c.Quoted ? "\"" + exe + "\"" : exe;
    EXPECT_EQ(program + " " + params, lines[0]);
    EXPECT_EQ(Lower(dir), Lower(lines[1]));  // started in the given folder
  }
}

TEST_F(NwToolsLaunch, EmptyDirectoryKeepsTheCallersFolder) {
  const std::string dir = MakeDir("nwtools-cwd");
  const std::string exe = CopyChild(dir);
  char old[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(MAX_PATH, old);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
  const auto lines = RunAndRead(exe, ChildFlag, "");
  // Put back before the assertions: a failed ASSERT would leave the test with this process still
  // in the folder, which could then not be removed.
  SetCurrentDirectoryA(old);
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(Lower(dir), Lower(lines[1]));
}

// Shown with SW_SHOW through STARTF_USESHOWWINDOW, and none of the caller's inheritable
// handles reach the program: it must not keep the caller's files or events open.
TEST_F(NwToolsLaunch, ProgramIsShownAndInheritsNoHandles) {
  const std::string dir = MakeDir("nwtools-startup");
  const std::string exe = CopyChild(dir);
  // TRUE makes the event's handle inheritable; without that, the child could not get it in any
  // case and the check would prove nothing.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  TKernelHandle event(CreateEventA(&sa, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  const std::string params = std::string(ChildFlag) + " " + ProbeFlag +
                             std::to_string(reinterpret_cast<uintptr_t>(event.get()));
  const auto lines = RunAndRead(exe, params, dir);
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(std::to_string(STARTF_USESHOWWINDOW) + " " + std::to_string(SW_SHOW), lines[2]);
  // RunAndRead has already waited for the child to end, so a zero timeout is enough to see whether
  // the event was signalled.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event.get(), 0)) << "the child got the event";
}

}  // namespace
