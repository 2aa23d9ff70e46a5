// The exact ANSI/UTF-16 conversions through the system's own converter: in the prefix's
// code page (1252), in other code pages named by number, in a process whose ANSI code page
// is UTF-8 (its manifest asks for it, as "Use Unicode UTF-8" would), and inside the DLL.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Handler.h"
#include "RtlCodePage.h"
#include "TestKit.h"
#include "WinHandles.h"

namespace {

constexpr UINT Utf8 = 65001;

std::string Hex(const std::string& Bytes) {
  std::string Text;
  char Byte[4];
  for (unsigned char c : Bytes) {
    std::snprintf(Byte, sizeof Byte, "%02X ", c);
    Text += Byte;
  }
  return Text;
}

std::string Units(const std::wstring& Wide) {
  std::string Text;
  char Unit[8];
  for (wchar_t c : Wide) {
    std::snprintf(Unit, sizeof Unit, "%04X ", static_cast<unsigned>(c));
    Text += Unit;
  }
  return Text;
}

// A text and its bytes in one code page; no bytes: it has no exact form there.
struct TTextCase {
  const wchar_t* Text;
  const char* Bytes;
};
// Bytes and the text they are; no text: they are no valid text of the code page.
struct TBytesCase {
  const char* Bytes;
  const wchar_t* Text;
};

using TToBytes = std::function<bool(const std::wstring&, std::string&)>;
using TToWide = std::function<bool(const std::string&, std::wstring&)>;

// Exact texts convert to their bytes and back; the others are refused with the output
// left as it was.
void ExpectTextCases(const std::vector<TTextCase>& Cases, const TToBytes& ToBytes, const TToWide& ToWide) {
  for (const TTextCase& c : Cases) {
    const std::wstring Text = c.Text;
    std::string Bytes = "untouched";
    const bool Exact = ToBytes(Text, Bytes);
    if (!c.Bytes) {
      EXPECT_FALSE(Exact) << Units(Text) << "gave " << Hex(Bytes);
      EXPECT_EQ(Bytes, "untouched") << Units(Text);
      continue;
    }
    EXPECT_TRUE(Exact) << Units(Text);
    EXPECT_EQ(Hex(Bytes), Hex(c.Bytes)) << Units(Text);
    std::wstring Back;
    EXPECT_TRUE(ToWide(Bytes, Back)) << Units(Text);
    EXPECT_EQ(Units(Back), Units(Text));
  }
}

void ExpectBytesCases(const std::vector<TBytesCase>& Cases, const TToWide& ToWide) {
  for (const TBytesCase& c : Cases) {
    std::wstring Wide = L"untouched";
    const bool Valid = ToWide(c.Bytes, Wide);
    if (!c.Text) {
      EXPECT_FALSE(Valid) << Hex(c.Bytes) << "gave " << Units(Wide);
      EXPECT_EQ(Wide, L"untouched") << Hex(c.Bytes);
    } else {
      EXPECT_TRUE(Valid) << Hex(c.Bytes);
      EXPECT_EQ(Units(Wide), Units(c.Text)) << Hex(c.Bytes);
    }
  }
}

TToBytes InCodePage(UINT CodePage) {
  return [CodePage](const std::wstring& Text, std::string& Bytes) {
    return WideToCodePage(CodePage, Text.data(), Text.size(), Bytes);
  };
}
TToWide FromCodePage(UINT CodePage) {
  return [CodePage](const std::string& Bytes, std::wstring& Wide) {
    return CodePageToWide(CodePage, Bytes.data(), Bytes.size(), Wide);
  };
}
const TToBytes InAnsi = [](const std::wstring& Text, std::string& Bytes) { return WideToAnsi(Text, Bytes); };
const TToWide FromAnsi = [](const std::string& Bytes, std::wstring& Wide) { return AnsiToWide(Bytes, Wide); };

// ---- the prefix's code page ------------------------------------------------------------

// Best fit would make another name of these: a letter without its mark, a fullwidth letter
// its ASCII one, and a quote, slash or backslash that splits a command line or a path.
const std::vector<TTextCase> Windows1252Names = {
    {L"report.txt", "report.txt"},
    {L"caf\u00e9 cr\u00e8me.txt", "caf\xE9 cr\xE8me.txt"},
    {L"\u20ac \u2018\u0160\u2019 \u00a0", "\x80 \x91\x8A\x92 \xA0"},
    {L"?.txt", "?.txt"},
    // The five bytes 1252 leaves undefined read as the C1 controls and back.
    {L"\u0081\u008d\u008f\u0090\u009d", "\x81\x8D\x8F\x90\x9D"},
    {L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439", nullptr},
    {L"\u6587\u4ef6.txt", nullptr},
    {L"\u0100.txt", nullptr},                  // best fit: A
    {L"\uff21.txt", nullptr},                  // fullwidth A
    {L"a\uff02 b.txt", nullptr},               // fullwidth quote: "
    {L"a\u2215b.txt", nullptr},                // division slash: /
    {L"a\uff3cb.txt", nullptr},                // fullwidth backslash
    {L"cafe\u0301.txt", nullptr},              // combining acute: no precomposed form is made
    {L"a\xD800" L"z.txt", nullptr},            // lone high surrogate
    {L"a\xDC00" L"z.txt", nullptr},            // lone low surrogate
    {L"\xD83D\xDE00.txt", nullptr},            // U+1F600
};

TEST(RtlCodePageAnsi, NamesOfThePrefixCodePageConvertExactlyOthersAreRefused) {
  if (GetACP() != 1252) GTEST_SKIP() << "the prefix's ANSI code page is " << GetACP() << ", not 1252";
  ExpectTextCases(Windows1252Names, InAnsi, FromAnsi);
}

TEST(RtlCodePageAnsi, EveryByteOfThePrefixCodePageIsTextAndReadsBack) {
  if (GetACP() != 1252) GTEST_SKIP() << "the prefix's ANSI code page is " << GetACP() << ", not 1252";
  for (int b = 1; b < 256; ++b) {
    const std::string Byte(1, static_cast<char>(b));
    std::wstring Wide;
    std::string Back;
    ASSERT_TRUE(AnsiToWide(Byte, Wide)) << Hex(Byte);
    ASSERT_EQ(Wide.size(), 1u) << Hex(Byte);
    EXPECT_TRUE(WideToAnsi(Wide, Back)) << Hex(Byte);
    EXPECT_EQ(Hex(Back), Hex(Byte));
  }
}

// The rule's flags are what each converter takes: a flag it refuses would fail every text.
TEST(RtlCodePageAnsi, EveryCodePageConvertsWithTheRuleFlags) {
  const struct {
    UINT CodePage;
    const wchar_t* Text;
    const char* Bytes;
  } Cases[] = {
      {1252, L"caf\u00e9", "caf\xE9"},
      {1250, L"\u0141\u00f3d\u017a", "\xA3\xF3" "d\x9F"},
      {1251, L"\u0414\u043c", "\xC4\xEC"},
      {874, L"\u0e01", "\xA1"},
      {932, L"\u6587", "\x95\xB6"},
      {936, L"\u6587", "\xCE\xC4"},
      {949, L"\ud55c", "\xC7\xD1"},
      {950, L"\u6587", "\xA4\xE5"},
      {Utf8, L"\u0414\u043c", "\xD0\x94\xD0\xBC"},
      {65000, L"\u0414\u043c", "+BBQEPA-"},  // UTF-7
      {42, L"\uf061\uf062", "ab"},          // Symbol
  };
  for (const auto& c : Cases)
    ExpectTextCases({{c.Text, c.Bytes}}, InCodePage(c.CodePage), FromCodePage(c.CodePage));
}

// What the rule avoids: the flags that report loss fail the call on the code pages that
// do not take them. (Windows refuses them on UTF-8 as well; Wine 8 takes them there.)
TEST(RtlCodePageAnsi, FlagsForTableCodePagesFailOnCodePagesWithoutTables) {
  const wchar_t Text[] = L"\u0414\u043c";
  for (UINT CodePage : {65000u, 42u}) {
    char Bytes[32];
    BOOL UsedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CodePage, WC_NO_BEST_FIT_CHARS, Text, 2, Bytes, sizeof Bytes, nullptr, &UsedDefault), 0)
        << CodePage;
    wchar_t Wide[8];
    EXPECT_EQ(MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, "ab", 2, Wide, 8), 0) << CodePage;
    std::wstring Back;
    EXPECT_TRUE(CodePageToWide(CodePage, "ab", 2, Back)) << CodePage;
  }
}

TEST(RtlCodePageAnsi, BytesThatAreNoTextOfTheirCodePageAreRefused) {
  const struct {
    UINT CodePage;
    TBytesCase Case;
  } Cases[] = {
      {932, {"\x95\xB6", L"\u6587"}},
      {932, {"ab\x82", nullptr}},            // a lead byte without its trail byte
      {932, {"\x82 ", nullptr}},             // a lead byte before a byte that cannot trail
      {1252, {"\x81", L"\u0081"}},
      {65000, {"+BBQ\xC0-", nullptr}},       // UTF-7 has no byte 0xC0: only the way back shows it
  };
  for (const auto& c : Cases) ExpectBytesCases({c.Case}, FromCodePage(c.CodePage));
}

TEST(RtlCodePageAnsi, ShownTextsUseTheSystemsReplacements) {
  if (GetACP() != 1252) GTEST_SKIP() << "the prefix's ANSI code page is " << GetACP() << ", not 1252";
  EXPECT_EQ(WideToAnsiShown(L"caf\u00e9"), "caf\xE9");
  EXPECT_EQ(WideToAnsiShown(L"\u0414 \u0100"), "? A");  // no form: "?"; best fit where there is one
  EXPECT_EQ(AnsiToWideShown("caf\xE9"), L"caf\u00e9");
  EXPECT_EQ(WideToUtf8Shown(L"\u0414 \xD83D\xDE00 a\xD800"), "\xD0\x94 \xF0\x9F\x98\x80 a\xEF\xBF\xBD");
}

// ---- UTF-8 --------------------------------------------------------------------------------

// Every name has a UTF-8 form; only broken UTF-16 has none.
const std::vector<TTextCase> Utf8Names = {
    {L"report.txt", "report.txt"},
    {L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439", "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9"},
    {L"\u6587\u4ef6.txt", "\xE6\x96\x87\xE4\xBB\xB6.txt"},
    {L"\xD83D\xDE00.txt", "\xF0\x9F\x98\x80.txt"},
    {L"caf\u00e9", "caf\xC3\xA9"},
    {L"\u0100\uff02\u2215", "\xC4\x80\xEF\xBC\x82\xE2\x88\x95"},
    {L"a\xD800" L"z", nullptr},
    {L"a\xDC00" L"z", nullptr},
    {L"a\xD83D", nullptr},        // a high surrogate at the end
    {L"\xDE00\xD83D", nullptr},   // the pair's halves in the wrong order
};
const std::vector<TBytesCase> Utf8Bytes = {
    {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    {"\xC0\x41", nullptr},       // an overlong form
    {"\xED\xA0\x80", nullptr},   // an encoded surrogate
    {"\xE6\x96", nullptr},       // cut short
    {"a\xFF", nullptr},
};

TEST(RtlCodePageUtf8, EveryNameConvertsExactlyBrokenUtf16IsRefused) {
  ExpectTextCases(Utf8Names, InCodePage(Utf8), FromCodePage(Utf8));
  ExpectBytesCases(Utf8Bytes, FromCodePage(Utf8));
}

// Runs in the UTF-8 process of the test below (and on a system set to UTF-8).
TEST(RtlCodePageUtf8System, EveryNameConvertsExactlyInTheSystemCodePage) {
  if (GetACP() != Utf8) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not UTF-8";
  ExpectTextCases(Utf8Names, InAnsi, FromAnsi);
  ExpectBytesCases(Utf8Bytes, FromAnsi);
  EXPECT_EQ(AnsiToWideShown("\xC0\x41"), L"\xFFFD" L"A");
  EXPECT_EQ(WideToAnsiShown(L"a\xD800" L"z"), "a\xEF\xBF\xBDz");
}

// ---- child processes ------------------------------------------------------------------------

std::wstring ThisProgram() {
  std::wstring Path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &Path[0], static_cast<DWORD>(Path.size()));
    if (n < Path.size()) return Path.substr(0, n);
    Path.resize(Path.size() * 2);
  }
}

struct TChildRun {
  bool Started = false;
  bool Ended = false;
  DWORD ExitCode = 0;
  std::string Output;
};

// Runs Program's tests of Filter with their output in a file; a child that has not ended
// after a minute is ended.
TChildRun RunTests(const std::wstring& Program, const std::wstring& Filter, const std::wstring& OutputFile) {
  TChildRun Run;
  SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
  TKernelHandle Output(CreateFileW(OutputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!Output) return Run;
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdOutput = Startup.hStdError = Output.get();
  std::wstring Command =
      L"\"" + Program + L"\" --gtest_color=no --gtest_also_run_disabled_tests --gtest_filter=" + Filter;
  PROCESS_INFORMATION Process{};
  Run.Started = CreateProcessW(Program.c_str(), &Command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup,
                               &Process) != FALSE;
  Output.reset();
  if (!Run.Started) return Run;
  TKernelHandle Child(Process.hProcess), Thread(Process.hThread);
  Run.Ended = WaitForSingleObject(Child.get(), 60000) == WAIT_OBJECT_0;
  if (!Run.Ended) {
    TerminateProcess(Child.get(), 3);
    WaitForSingleObject(Child.get(), 10000);
  }
  GetExitCodeProcess(Child.get(), &Run.ExitCode);
  if (FILE* f = _wfopen(OutputFile.c_str(), L"rb")) {
    char Chunk[4096];
    for (size_t n; (n = std::fread(Chunk, 1, sizeof Chunk, f)) > 0;) Run.Output.append(Chunk, n);
    std::fclose(f);
  }
  return Run;
}

void ExpectPassed(const TChildRun& Run, const std::string& Test) {
  ASSERT_TRUE(Run.Started) << "error " << GetLastError();
  EXPECT_TRUE(Run.Ended) << "the child did not end:\n" << Run.Output;
  EXPECT_EQ(Run.ExitCode, 0u) << Run.Output;
  EXPECT_NE(Run.Output.find("[       OK ] " + Test), std::string::npos) << Run.Output;
}

// The system's setting for UTF-8 as it applies to one program (Windows 10 1903 and
// later; Wine 8 honours it too).
const char Utf8Manifest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly manifestVersion=\"1.0\" xmlns=\"urn:schemas-microsoft-com:asm.v1\">\n"
    "  <application>\n"
    "    <windowsSettings>\n"
    "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>\n"
    "    </windowsSettings>\n"
    "  </application>\n"
    "</assembly>\n";

TEST(RtlCodePageUtf8, AProgramOfTheUtf8CodePageConvertsEveryNameExactly) {
  TScratchFolder Folder("vx_codepage");
  const std::wstring Copy = Folder.File(L"utf8_child.exe");
  ASSERT_TRUE(CopyFileW(ThisProgram().c_str(), Copy.c_str(), FALSE)) << GetLastError();
  HANDLE Update = BeginUpdateResourceW(Copy.c_str(), TRUE);
  ASSERT_NE(Update, nullptr) << GetLastError();
  const bool Added = UpdateResourceA(Update, RT_MANIFEST, MAKEINTRESOURCEA(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                     const_cast<char*>(Utf8Manifest), sizeof Utf8Manifest - 1) != FALSE;
  ASSERT_TRUE(EndUpdateResourceW(Update, !Added) && Added) << GetLastError();
  const TChildRun Run = RunTests(Copy, L"RtlCodePageUtf8System.*", Folder.File(L"utf8_child.txt"));
  ExpectPassed(Run, "RtlCodePageUtf8System.EveryNameConvertsExactlyInTheSystemCodePage");
  EXPECT_EQ(Run.Output.find("[  SKIPPED ]"), std::string::npos) << "the manifest's code page was not taken:\n"
                                                                  << Run.Output;
}

// ---- inside the DLL -------------------------------------------------------------------------

// The build machine's path, "/" for Wine's drive Z:.
std::wstring ShellDllPath() { return FromUtf8(WinPath(VX_SHELL_DLL)); }

// The recent commands a command writes, put back as they were.
class TRecentCommandsKept {
public:
  TRecentCommandsKept() {
    RegCreateKeyExW(HKEY_CURRENT_USER, ProductKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, Key_.put(),
                    nullptr);
    for (TValue& v : Values_) {
      DWORD Size = sizeof v.Data;
      v.Present = RegQueryValueExW(Key_.get(), v.Name, nullptr, &v.Type, v.Data, &Size) == ERROR_SUCCESS;
      v.Size = Size;
    }
  }
  ~TRecentCommandsKept() {
    for (const TValue& v : Values_) {
      if (v.Present)
        RegSetValueExW(Key_.get(), v.Name, 0, v.Type, v.Data, v.Size);
      else
        RegDeleteValueW(Key_.get(), v.Name);
    }
  }
  TRecentCommandsKept(const TRecentCommandsKept&) = delete;
  TRecentCommandsKept& operator=(const TRecentCommandsKept&) = delete;

private:
  static constexpr const wchar_t* ProductKey = L"SOFTWARE\\Norwend\\VxFiles";
  struct TValue {
    const wchar_t* Name;
    bool Present;
    DWORD Type, Size;
    BYTE Data[256];
  };
  TRegKey Key_;
  TValue Values_[2] = {{L"RecentCmd1", false, 0, 0, {}}, {L"RecentCmd2", false, 0, 0, {}}};
};

// Message boxes of this process closed as a user would.
BOOL CALLBACK CloseMessageBox(HWND Window, LPARAM) {
  DWORD Pid = 0;
  GetWindowThreadProcessId(Window, &Pid);
  wchar_t Class[16] = {};
  GetClassNameW(Window, Class, 16);
  if (Pid == GetCurrentProcessId() && std::wstring(Class) == L"#32770" && IsWindowVisible(Window))
    PostMessageW(Window, WM_COMMAND, IDOK, 0);
  return TRUE;
}

struct TWorker {
  std::wstring Path;
  HMODULE Dll = nullptr;
  TKernelHandle Converted{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  TKernelHandle Leave{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HRESULT Result = E_FAIL;
};

// An Explorer thread: right-clicks the name and chooses "&Encrypt", so the DLL converts
// the name on this thread; it ends only after the DLL was unloaded.
DWORD WINAPI ExplorerThread(void* Parameter) {
  TWorker& w = *static_cast<TWorker*>(Parameter);
  CoInitialize(nullptr);
  {
    TComPtr<IClassFactory> Factory;
    w.Result = GetClassFactory(w.Dll, HandlerClsid, Factory);
    if (SUCCEEDED(w.Result)) {
      // The file need not exist, which Wine could not make under the C locale anyway.
      THandler Handler(Factory.get());
      TMenuHandle Popup(CreatePopupMenu());
      w.Result = Handler.Created;
      if (SUCCEEDED(w.Result)) w.Result = Handler.InitializeWith({w.Path});
      if (SUCCEEDED(w.Result)) w.Result = Handler.Menu->QueryContextMenu(Popup.get(), 0, 1, 0x7FFF, CMF_NORMAL);
      if (SUCCEEDED(w.Result)) w.Result = Handler.Invoke(0);  // "&Encrypt"
    }
  }
  CoUninitialize();
  SetEvent(w.Converted.get());
  WaitForSingleObject(w.Leave.get(), INFINITE);
  return 0;
}

// Run by the test below in a process of its own: a thread that hangs would keep this one
// from ending.
TEST(RtlCodePageInShell, DISABLED_AThreadThatConvertedANameEndsAfterTheDllIsUnloaded) {
  TWorker w;
  // A name beyond ASCII with an exact form, so that the conversion takes its round trip.
  for (const wchar_t* Name : {L"caf\u00e9.txt", L"\u0414\u043c.txt", L"\u6587.txt"}) {
    std::string Ansi;
    if (WideToAnsi(Name, Ansi)) {
      w.Path = std::wstring(L"C:\\") + Name;
      break;
    }
  }
  if (w.Path.empty()) GTEST_SKIP() << "no such name in code page " << GetACP();
  TRecentCommandsKept Recent;
  w.Dll = LoadLibraryW(ShellDllPath().c_str());
  ASSERT_NE(w.Dll, nullptr) << GetLastError();

  TKernelHandle Thread(CreateThread(nullptr, 0, ExplorerThread, &w, 0, nullptr));
  ASSERT_TRUE(Thread);
  // No VxFiles.exe lies beside the built DLL: the command ends in its message box.
  while (WaitForSingleObject(w.Converted.get(), 20) == WAIT_TIMEOUT) EnumWindows(CloseMessageBox, 0);
  EXPECT_EQ(w.Result, S_OK);

  using TDllCanUnloadNow = HRESULT(STDAPICALLTYPE*)();
  auto CanUnloadNow =
      reinterpret_cast<TDllCanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(w.Dll, "DllCanUnloadNow")));
  EXPECT_EQ(CanUnloadNow(), S_OK);
  EXPECT_TRUE(FreeLibrary(w.Dll));
  SetEvent(w.Leave.get());
  if (WaitForSingleObject(Thread.get(), 10000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the thread did not end after the DLL was unloaded";
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
  }
}

TEST(RtlCodePageInShell, AThreadThatConvertedANameEndsAfterTheDllIsUnloaded) {
  TScratchFolder Folder("vx_codepage");
  const TChildRun Run = RunTests(ThisProgram(), L"RtlCodePageInShell.DISABLED_*", Folder.File(L"unload_child.txt"));
  ExpectPassed(Run, "RtlCodePageInShell.DISABLED_AThreadThatConvertedANameEndsAfterTheDllIsUnloaded");
}

}  // namespace
