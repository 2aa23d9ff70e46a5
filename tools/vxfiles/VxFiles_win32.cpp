// VxFiles.exe stand-in: takes the main application's place beside VxShell.dll, records
// the command it was started with (stdout, and the log named by VX_FILES_LOG), reads its
// list file and removes it as the real application does.
// Exit code: 0 recorded, 2 the command line or list file was not of the handler's form,
// 1 the log could not be written.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RtlExcept.h"
#include "RtlStreams.h"
#include "VxFilesCommand.h"
#include "WinHandles.h"

namespace {

// Empty when the variable is unset.
std::string Environment(const char* Name) {
  std::vector<char> Buffer(256);
  for (;;) {
    const DWORD n = ::GetEnvironmentVariableA(Name, Buffer.data(), static_cast<DWORD>(Buffer.size()));
    if (n == 0) return std::string();
    if (n < Buffer.size()) return std::string(Buffer.data(), n);
    Buffer.resize(n);
  }
}

std::string CurrentDirectory() {
  std::vector<char> Buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryA(static_cast<DWORD>(Buffer.size()), Buffer.data());
    if (n == 0) return std::string();
    if (n < Buffer.size()) return std::string(Buffer.data(), n);
    Buffer.resize(n);
  }
}

std::string SystemMessage(DWORD Code) {
  TLocalMem<char*> Text;
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, Code, 0, reinterpret_cast<char*>(Text.put()), 0, nullptr);
  std::string Result = n ? std::string(Text.get(), n) : std::string();
  while (!Result.empty() && (Result.back() == '\r' || Result.back() == '\n' || Result.back() == ' ')) Result.pop_back();
  return "system error " + std::to_string(Code) + (Result.empty() ? "" : " (" + Result + ")");
}

// The handler may still hold the list file open; it is read without denying it anything.
bool ReadListFile(const std::string& Path, std::string& Bytes, std::string& Error) {
  try {
    Bytes = ReadWholeFile(Path, fmShareDenyNone);
    return true;
  } catch (const EFOpenError&) {
    Error = "cannot open the list file " + Path;
  } catch (const Exception& E) {
    Error = "cannot read the list file " + Path + ": " + E.Message();
  }
  return false;
}

// One append of the whole record, so a reader waiting for "[end]" never sees half of it
// and records of two programs started at once do not interleave.
bool AppendToLog(const std::string& Path, const std::string& Text) {
  TKernelHandle File(::CreateFileA(Path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!File) {
    std::fprintf(stderr, "VxFiles.exe: cannot open the log %s: %s\n", Path.c_str(), SystemMessage(::GetLastError()).c_str());
    return false;
  }
  DWORD Written = 0;
  if (!::WriteFile(File.get(), Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr) ||
      Written != Text.size()) {
    std::fprintf(stderr, "VxFiles.exe: cannot write the log %s: %s\n", Path.c_str(), SystemMessage(::GetLastError()).c_str());
    return false;
  }
  return true;
}

void Print(FILE* Stream, const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), Stream);
  std::fflush(Stream);
}

}  // namespace

int main() {
  TVxRecord Record;
  Record.CommandLine = ::GetCommandLineA();
  Record.CurrentDirectory = CurrentDirectory();

  bool ListDeleted = false;
  if (ParseCommandLine(Record.CommandLine, Record.Command, Record.Error) && Record.Command.UsesListFile) {
    const std::string& List = Record.Command.ListFile;
    if (ReadListFile(List, Record.ListBytes, Record.Error)) {
      // Read means taken over: the handler leaves the file to us once the start succeeded.
      if (Environment("VX_FILES_KEEP_LIST") != "1") {
        ListDeleted = ::DeleteFileA(List.c_str()) != 0;
        if (!ListDeleted)
          Print(stderr, "VxFiles.exe: cannot delete the list file " + List + ": " + SystemMessage(::GetLastError()) + "\n");
      }
      ParseListText(Record.ListBytes, Record.Command.Paths, Record.Error);
    }
  }

  int Status = 0;
  if (Record.Error.empty()) {
    Print(stdout, FormatSummary(Record.Command, ListDeleted));
  } else {
    Print(stderr, "VxFiles.exe: " + Record.Error + "\n  command line: " + Record.CommandLine + "\n");
    Status = 2;
  }
  const std::string Log = Environment("VX_FILES_LOG");
  if (!Log.empty() && !AppendToLog(Log, FormatRecord(Record)) && Status == 0) Status = 1;
  return Status;
}
