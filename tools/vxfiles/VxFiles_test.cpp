// VxFiles.exe started the way the handler starts it (CreateProcessA with the exact command
// line): what it records, what it prints, what it does with the list file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VxFilesCommand.h"
#include "WinHandles.h"

namespace {

// Gives the folder with its final backslash, ready for a file name, or an empty string when the
// module's path cannot be had.
std::string ModuleFolder() {
  std::vector<char> Buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
    // A path that does not fit is cut and the buffer's full size returned, so only a smaller
    // result proves that the path is whole. Otherwise the buffer is doubled and the call repeated.
    if (n < Buffer.size()) {
      std::string Path(Buffer.data(), n);
      return Path.substr(0, Path.find_last_of('\\') + 1);
    }
    Buffer.resize(Buffer.size() * 2);
  }
}

// A file that cannot be opened gives the same empty string as an empty file; tests that must tell
// the two apart use Exists.
std::string ReadFileBytes(const std::string& Path) {
  TKernelHandle File(::CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  std::string Bytes;
  if (!File) return Bytes;
  char Chunk[4096];
  DWORD Got = 0;
  while (::ReadFile(File.get(), Chunk, sizeof Chunk, &Got, nullptr) && Got) Bytes.append(Chunk, Got);
  return Bytes;
}

// Returns void because the fatal assertions need it. Their failure ends only this helper, and the
// calling test goes on. The handle is closed on return, so the program started next can open the
// file.
void WriteFileBytes(const std::string& Path, const std::string& Bytes) {
  TKernelHandle File(::CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(File) << Path;
  DWORD Written = 0;
  ASSERT_TRUE(::WriteFile(File.get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &Written, nullptr));
}

bool Exists(const std::string& Path) { return ::GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The parent's environment without VX_FILES_*, plus Extra ("NAME=value" items).
std::vector<char> EnvironmentBlock(const std::vector<std::string>& Extra) {
  // The layout CreateProcessA expects: strings that each end in a null, with one more null after
  // the last. Settings of the person running the tests are dropped so that they cannot change what
  // the program does.
  std::vector<char> Block;
  char* Strings = ::GetEnvironmentStringsA();
  for (const char* p = Strings; *p; p += std::strlen(p) + 1)
    if (std::strncmp(p, "VX_FILES_", 9) != 0) Block.insert(Block.end(), p, p + std::strlen(p) + 1);
  ::FreeEnvironmentStringsA(Strings);
  // The extra byte copied is the string's own terminating null.
  for (const std::string& Item : Extra) Block.insert(Block.end(), Item.c_str(), Item.c_str() + Item.size() + 1);
  Block.push_back('\0');
  return Block;
}

struct TRun {
  // Stays at this value when the process could not be started, so it matches neither of the exit
  // codes the tests expect, 0 and 2.
  DWORD ExitCode = 0xFFFFFFFF;
  std::string Stdout;
};

// Starts Line as written, in Directory, and waits; stdout and stderr come back through a pipe.
TRun Start(const std::string& Line, const std::string& Directory, const std::vector<std::string>& Env) {
  TRun Run;
  // TRUE makes both pipe ends inheritable. The child needs the write end; the read end is taken
  // out of the inheritance again below.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE ReadEnd = nullptr, WriteEnd = nullptr;
  if (!::CreatePipe(&ReadEnd, &WriteEnd, &sa, 0)) return Run;
  TKernelHandle Reader(ReadEnd), Writer(WriteEnd);
  ::SetHandleInformation(ReadEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = WriteEnd;
  si.hStdError = WriteEnd;
  PROCESS_INFORMATION pi{};
  // CreateProcess takes a writable command line, so it gets a copy with its own null instead of
  // the caller's string.
  std::vector<char> Cmd(Line.begin(), Line.end());
  Cmd.push_back('\0');
  std::vector<char> Block = EnvironmentBlock(Env);
  // With no application name given, Windows takes the program from the start of the command line,
  // just as the tests mean to exercise it. Handle inheritance has to be on for the pipe to reach
  // the child.
  if (!::CreateProcessA(nullptr, Cmd.data(), nullptr, nullptr, TRUE, 0, Block.data(), Directory.c_str(), &si, &pi))
    return Run;
  TKernelHandle Process(pi.hProcess), Thread(pi.hThread);
  // The parent's copy of the write end has to go before the reading starts. While it is open the
  // pipe never reports its end, and the loop below would hang after the child has exited.
  Writer.reset();
  char Chunk[4096];
  DWORD Got = 0;
  // Reading comes before waiting: a child that fills the pipe blocks until somebody empties it,
  // and would never exit if the parent were only waiting for it.
  while (::ReadFile(ReadEnd, Chunk, sizeof Chunk, &Got, nullptr) && Got)
    for (DWORD i = 0; i < Got; ++i)
      if (Chunk[i] != '\r') Run.Stdout += Chunk[i];  // text-mode stdout: CR LF
  ::WaitForSingleObject(pi.hProcess, 30000);
  ::GetExitCodeProcess(pi.hProcess, &Run.ExitCode);
  return Run;
}

// Gives each test fresh folders with two copies of the program, one reachable by a path without
// added spaces and one that needs quotes, plus the name of a log that does not exist yet.
class VxFilesRun : public ::testing::Test {
protected:
  void SetUp() override {
    char Temp[MAX_PATH];
    ASSERT_NE(::GetTempPathA(MAX_PATH, Temp), 0u);
    // The process identifier keeps test programs running at the same time out of each other's
    // folders.
    Root = std::string(Temp) + "vxfiles test " + std::to_string(::GetCurrentProcessId()) + "\\";
    Spaced = Root + "dir with space\\";
    // Root first, as CreateDirectoryA makes only the last folder of a path. A folder that already
    // exists fails the assertion.
    ASSERT_TRUE(::CreateDirectoryA(Root.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(Spaced.c_str(), nullptr));
    // Copies without a space in their path and with one, for both forms of the program path.
    Plain = std::string(Temp) + "vxfiles" + std::to_string(::GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(::CreateDirectoryA(Plain.c_str(), nullptr));
    // The program is taken from the test's own folder, so the build has to put both there.
    ASSERT_TRUE(::CopyFileA((ModuleFolder() + "VxFiles.exe").c_str(), (Plain + "VxFiles.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA((ModuleFolder() + "VxFiles.exe").c_str(), (Spaced + "VxFiles.exe").c_str(), FALSE));
    Log = Root + "log.txt";
  }
  void TearDown() override {
    // Files go before folders and Spaced before Root, because RemoveDirectoryA removes only empty
    // folders.
    for (const std::string& f : {Log, Plain + "VxFiles.exe", Spaced + "VxFiles.exe"}) ::DeleteFileA(f.c_str());
    WIN32_FIND_DATAA fd;
    // Catches list files that a failed test left behind. The search also yields "." and "..", on
    // which DeleteFileA merely fails.
    HANDLE h = ::FindFirstFileA((Spaced + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do ::DeleteFileA((Spaced + fd.cFileName).c_str());
      while (::FindNextFileA(h, &fd));
      ::FindClose(h);
    }
    ::RemoveDirectoryA(Spaced.c_str());
    ::RemoveDirectoryA(Root.c_str());
    ::RemoveDirectoryA(Plain.c_str());
  }
  // The folder as the current directory reports it: no trailing separator.
  static std::string NoSlash(const std::string& Dir) { return Dir.substr(0, Dir.size() - 1); }

  // The three folders end in a backslash, so file names are appended directly and NoSlash can drop
  // exactly one character.
  std::string Root, Spaced, Plain, Log;
};

// One accepted command line and what the record has to say about it.
struct TGoodCase {
  const char* Name;
  bool SpacedProgram;       // program in a folder with a space, so quoted
  const char* Arguments;    // after the program path and one space
  int32_t Code;
  const char* Verb;
  std::vector<std::string> Paths;
};

// Compares the whole log, so an extra, missing or reordered line fails. The cases cover both forms
// of the program path, a code without a verb, a byte outside ASCII and a command without paths.
TEST_F(VxFilesRun, RecordsTheCommandLinesTheHandlerBuilds) {
  const std::vector<TGoodCase> Cases = {
      {"two quoted paths", false, "-i1 \"C:\\a.txt\" \"C:\\b.txt\"", 1, "ENCRYPT", {"C:\\a.txt", "C:\\b.txt"}},
      {"spaces in the program and the paths", true, "-i3 \"C:\\my files\\a b.txt\" \"C:\\x y\\\"", 3, "SIGNENCRYPT",
       {"C:\\my files\\a b.txt", "C:\\x y\\"}},
      {"composite code of a recent item", false, "-i48 \"D:\\pack me\"", 48, "PACKSEND", {"D:\\pack me"}},
      {"highest code", true, "-i1024 \"C:\\a\"", 1024, "ABOUT", {"C:\\a"}},
      {"code without a verb", false, "-i5 \"C:\\a\"", 5, "?", {"C:\\a"}},
      {"ANSI bytes as received", false, "-i128 \"C:\\caf\xE9.txt\"", 128, "WIPE", {"C:\\caf\xE9.txt"}},
      {"no paths", false, "-i512", 512, "OPTIONS", {}},
  };
  for (const TGoodCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    ::DeleteFileA(Log.c_str());
    const std::string Program = c.SpacedProgram ? "\"" + Spaced + "VxFiles.exe\"" : Plain + "VxFiles.exe";
    const std::string Line = Program + " " + c.Arguments;
    // Spaced is the current directory here, so the record's cwd line is tested with a space in it.
    const TRun Run = Start(Line, Spaced, {"VX_FILES_LOG=" + Log});
    EXPECT_EQ(Run.ExitCode, 0u) << Run.Stdout;
    // Without a list file, the list and listhex lines are still expected, with nothing after the
    // equals sign.
    std::string Want = "[record]\ncmdline=" + Line + "\ncwd=" + NoSlash(Spaced) + "\ncode=" + std::to_string(c.Code) +
                       "\nverb=" + c.Verb + "\nlist=\nlisthex=\n";
    for (const std::string& p : c.Paths) Want += "path=" + p + "\n";
    Want += "[end]\n";
    EXPECT_EQ(ReadFileBytes(Log), Want);
    EXPECT_NE(Run.Stdout.find(std::string(c.Verb) + " (code " + std::to_string(c.Code) + ")"), std::string::npos)
        << Run.Stdout;
    for (const std::string& p : c.Paths) EXPECT_NE(Run.Stdout.find("  " + p + "\n"), std::string::npos) << p;
  }
}

TEST_F(VxFilesRun, ReadsAndRemovesTheListFile) {
  // Holds a space, a byte outside ASCII and a path ending in a backslash, and its last line ends
  // in CR LF too, as the parser demands.
  const std::string Bytes = "C:\\long selection\\a b.txt\r\nC:\\caf\xE9\\\r\nC:\\c\r\n";
  struct {
    const char* Name;
    const char* Keep;  // VX_FILES_KEEP_LIST
    bool Kept;
  } const Cases[] = {{"removed after reading", nullptr, false}, {"kept on request", "1", true}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    ::DeleteFileA(Log.c_str());
    // The handler's temporary name: 36 GUID characters, no extension, in a folder with a space.
    const std::string List = Spaced + "0f8fad5b-d9cb-469f-a165-70867728950e";
    WriteFileBytes(List, Bytes);
    // The list path stays unquoted although it holds spaces: after the star, everything to the end
    // of the line belongs to it.
    const std::string Line = "\"" + Spaced + "VxFiles.exe\" -i49 *" + List;
    std::vector<std::string> Env = {"VX_FILES_LOG=" + Log};
    // For the first case the variable is absent altogether, not set to an empty value.
    if (c.Keep) Env.push_back(std::string("VX_FILES_KEEP_LIST=") + c.Keep);
    const TRun Run = Start(Line, Root, Env);
    EXPECT_EQ(Run.ExitCode, 0u) << Run.Stdout;
    // The hexadecimal line shows the file's exact bytes, line ends included, which the path lines
    // alone could not prove.
    EXPECT_EQ(ReadFileBytes(Log), "[record]\ncmdline=" + Line + "\ncwd=" + NoSlash(Root) +
                                      "\ncode=49\nverb=PACKENCRYPTSEND\nlist=" + List + "\nlisthex=" + LowerHex(Bytes) +
                                      "\npath=C:\\long selection\\a b.txt\npath=C:\\caf\xE9\\\npath=C:\\c\n[end]\n");
    // Start has waited for the program, so its decision about the file is final by now.
    EXPECT_EQ(Exists(List), c.Kept);
    EXPECT_NE(Run.Stdout.find("  C:\\long selection\\a b.txt\n"), std::string::npos) << Run.Stdout;
    ::DeleteFileA(List.c_str());
  }
}

// Every case breaks one rule of the command line or the list file and has to end in exit code 2,
// with the reason both in the log and in the output.
TEST_F(VxFilesRun, RefusesLinesOfAnotherForm) {
  struct {
    const char* Name;
    const char* Arguments;  // after the program path; nullptr: the program path alone
    const char* ListBytes;  // written to the list file named by "*" when not null
    const char* Error;      // a part of the error text
  } const Cases[] = {
      {"program alone", nullptr, nullptr, "\"-i\""},
      {"no switch", "\"C:\\a\"", nullptr, "\"-i\""},
      {"two spaces", " -i1 \"C:\\a\"", nullptr, "\"-i\""},
      {"switch without code", "-i \"C:\\a\"", nullptr, "decimal"},
      {"signed code", "-i-1 \"C:\\a\"", nullptr, "decimal"},
      {"leading zero", "-i01 \"C:\\a\"", nullptr, "decimal"},
      {"code too large", "-i99999999999 \"C:\\a\"", nullptr, "decimal"},
      {"unquoted path", "-i1 C:\\a", nullptr, "quoted path"},
      {"quotes without a space between", "-i1 \"C:\\a\"\"C:\\b\"", nullptr, "quoted path"},
      {"trailing space", "-i1 \"C:\\a\" ", nullptr, "quoted path"},
      {"unterminated quote", "-i1 \"C:\\a", nullptr, "closing quote"},
      {"empty quoted path", "-i1 \"\"", nullptr, "empty"},
      {"star without a path", "-i1 *", nullptr, "list file path"},
      {"missing list file", "-i1 *LIST", nullptr, "cannot open the list file"},
      {"list line without CR LF", "-i1 *LIST", "C:\\a\r\nC:\\b", "line 2 does not end in CR LF"},
      {"list line ending in LF", "-i1 *LIST", "C:\\a\n", "line 1 ends in a lone CR or LF"},
      {"empty list line", "-i1 *LIST", "C:\\a\r\n\r\n", "line 2 is empty"},
  };
  const std::string List = Spaced + "list file";
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    ::DeleteFileA(Log.c_str());
    ::DeleteFileA(List.c_str());
    // The list of the case before has been deleted by now, so a case without bytes really finds no
    // file, as "missing list file" needs.
    if (c.ListBytes) WriteFileBytes(List, c.ListBytes);
    std::string Line = Plain + "VxFiles.exe";
    // One space is always added here, so the "two spaces" case, whose text begins with a space of
    // its own, ends up with two.
    if (c.Arguments) {
      std::string Arguments = c.Arguments;
      // LIST stands for a path known only at run time. It is replaced before the line is built, so
      // the record has to show the real path.
      const size_t At = Arguments.find("LIST");
      if (At != std::string::npos) Arguments.replace(At, 4, List);
      Line += " " + Arguments;
    }
    const TRun Run = Start(Line, Root, {"VX_FILES_LOG=" + Log});
    EXPECT_EQ(Run.ExitCode, 2u) << Run.Stdout;
    const std::string Record = ReadFileBytes(Log);
    const std::string Head = "[record]\ncmdline=" + Line + "\ncwd=" + NoSlash(Root) + "\nerror=";
    EXPECT_EQ(Record.compare(0, Head.size(), Head), 0) << Record;
    // The error text runs to the end of its line; only a part of it is compared, which leaves the
    // full wording free to change.
    const size_t ErrorEnd = Record.find('\n', Head.size());
    ASSERT_NE(ErrorEnd, std::string::npos) << Record;
    EXPECT_NE(Record.substr(Head.size(), ErrorEnd - Head.size()).find(c.Error), std::string::npos) << Record;
    // Directly after the error comes the end mark: the error form has no code, verb or path lines.
    EXPECT_EQ(Record.substr(ErrorEnd), "\n[end]\n");
    // Start sends stdout and stderr into one pipe, so the text is found whichever of the two it
    // was written to.
    EXPECT_NE(Run.Stdout.find(c.Error), std::string::npos) << Run.Stdout;
  }
  ::DeleteFileA(List.c_str());
}

// With no extra variables and VX_FILES_ names filtered from the parent's environment, the child is
// told of no log at all.
TEST_F(VxFilesRun, WritesNoLogWhenNoneIsNamed) {
  const TRun Run = Start(Plain + "VxFiles.exe -i1 \"C:\\a\"", Root, {});
  EXPECT_EQ(Run.ExitCode, 0u);
  EXPECT_NE(Run.Stdout.find("ENCRYPT (code 1)"), std::string::npos) << Run.Stdout;
  EXPECT_FALSE(Exists(Log));
}

// Each record is one append: programs started at once never interleave their records.
TEST_F(VxFilesRun, RecordsOfProgramsStartedAtOnceStayWhole) {
  // With eight programs the codes run from 1 to 8 and the path letters from 'a' to 'h'.
  constexpr int Count = 8;
  std::vector<std::string> Lines;
  std::vector<TKernelHandle> Processes;
  std::vector<char> Block = EnvironmentBlock({"VX_FILES_LOG=" + Log});
  for (int i = 0; i < Count; ++i) {
    // Code and letter come from the same index, so a record can be checked against itself: i = 2
    // gives -i3 and a path of 2000 times 'c'. The length makes a torn or mixed record show.
    Lines.push_back(Plain + "VxFiles.exe -i" + std::to_string(i + 1) + " \"C:\\" + std::string(2000, 'a' + i) + "\"");
    std::vector<char> Cmd(Lines.back().begin(), Lines.back().end());
    Cmd.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The processes are only started here, not waited for, so that their writes can overlap. They
    // inherit no handles and get no console.
    ASSERT_TRUE(::CreateProcessA(nullptr, Cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, Block.data(),
                                 Root.c_str(), &si, &pi));
    ::CloseHandle(pi.hThread);
    Processes.emplace_back(pi.hProcess);
  }
  // The log is read only after every program has ended; before that it could lack records.
  for (const TKernelHandle& p : Processes) ASSERT_EQ(::WaitForSingleObject(p.get(), 30000), WAIT_OBJECT_0);
  const std::string Text = ReadFileBytes(Log);
  int Found = 0;
  // Records may come in any order. The step of 9 is the length of "[record]" with its line feed
  // and leads past the mark just found.
  for (size_t At = 0; (At = Text.find("[record]\n", At)) != std::string::npos; At += 9) {
    const size_t End = Text.find("[end]\n", At);
    ASSERT_NE(End, std::string::npos);
    const std::string Record = Text.substr(At, End - At);
    const size_t Line = Record.find("cmdline=");
    ASSERT_NE(Line, std::string::npos);
    const std::string Cmd = Record.substr(Line + 8, Record.find('\n', Line) - Line - 8);
    // The number ends at the space before the path, where stoi stops. This relies on the program's
    // path holding no "-i" of its own.
    const int Code = std::stoi(Cmd.substr(Cmd.find("-i") + 2));
    ASSERT_GE(Code, 1);
    // The range is asserted before Code - 1 is used as an index into Lines.
    ASSERT_LE(Code, Count);
    EXPECT_EQ(Cmd, Lines[Code - 1]);
    EXPECT_NE(Record.find("\npath=C:\\" + std::string(2000, 'a' + Code - 1) + "\n"), std::string::npos);
    // The search starts at 1 to skip the record's own mark; another one before the end mark would
    // mean that a second program wrote in between.
    EXPECT_EQ(Record.find("[record]", 1), std::string::npos);
    ++Found;
  }
  // The checks above look only at the records that are there; this one notices a record that was
  // lost.
  EXPECT_EQ(Found, Count);
}

}  // namespace
