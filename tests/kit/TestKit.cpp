#include "TestKit.h"

#include <atomic>
#include <vector>

#include "RtlCodePage.h"
#include "RtlFiles.h"
#include "WinHandles.h"

std::wstring Widen(const std::string& Text) { return AnsiToWideShown(Text); }

std::string Utf8(const std::wstring& Text) { return WideToUtf8Shown(Text); }

std::wstring FromUtf8(const std::string& Text) {
  std::wstring Wide;
  CodePageToWide(CP_UTF8, Text.data(), Text.size(), Wide);
  return Wide;
}

std::string WinPath(const std::string& Path) {
  std::string Result = Path;
  for (char& c : Result)
    if (c == '/') c = '\\';
  if (!Result.empty() && Result[0] == '\\') Result.insert(0, "Z:");
  return Result;
}

std::string TempFolder() { return WideToAnsiShown(SystemTempFolder()); }

void RemoveTree(const std::wstring& Folder) {
  std::wstring Path = Folder;
  while (!Path.empty() && Path.back() == L'\\') Path.pop_back();
  WIN32_FIND_DATAW Found;
  HANDLE Search = FindFirstFileW((Path + L"\\*").c_str(), &Found);
  if (Search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring Name = Found.cFileName;
      if (Name == L"." || Name == L"..") continue;
      const std::wstring Child = Path + L"\\" + Name;
      if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(Child);
      else
        DeleteFileW(Child.c_str());
    } while (FindNextFileW(Search, &Found));
    FindClose(Search);
  }
  RemoveDirectoryW(Path.c_str());
}

namespace {

std::wstring Extended(const std::wstring& Path) { return Path.compare(0, 4, L"\\\\?\\") == 0 ? Path : L"\\\\?\\" + Path; }

std::atomic<int> FolderSerial{0};

}  // namespace

TScratchFolder::TScratchFolder(const std::string& Name) {
  PathW_ = SystemTempFolder() + Widen(Name) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++FolderSerial) + L"\\";
  Path_ = WideToAnsiShown(PathW_);
  RemoveTree(Extended(PathW_));
  CreateDirectoryW(PathW_.c_str(), nullptr);
}

TScratchFolder::~TScratchFolder() { RemoveTree(Extended(PathW_)); }

std::string TScratchFolder::MakeFile(const std::string& Name, size_t Size) const {
  const std::string Full = Path_ + Name;
  TKernelHandle File(CreateFileA(Full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (File) {
    const std::string Data(Size, 'x');
    DWORD Done = 0;
    WriteFile(File.get(), Data.data(), static_cast<DWORD>(Data.size()), &Done, nullptr);
  }
  return Full;
}

std::wstring TScratchFolder::MakeFileW(const std::wstring& Name) const {
  const std::wstring Full = PathW_ + Name;
  TKernelHandle File(CreateFileW(Full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  return Full;
}

int RunAndWait(const std::wstring& CommandLine, DWORD TimeoutMs, const std::wstring& OutputFile) {
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  TKernelHandle Output;
  if (!OutputFile.empty()) {
    SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
    Output.reset(CreateFileW(OutputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Inherit, CREATE_ALWAYS, 0, nullptr));
    if (!Output) return -1;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdOutput = Startup.hStdError = Output.get();
  }
  std::wstring Line = CommandLine;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessW(nullptr, &Line[0], nullptr, nullptr, Output ? TRUE : FALSE, 0, nullptr, nullptr, &Startup,
                      &Process))
    return -1;
  TKernelHandle Thread(Process.hThread), Child(Process.hProcess);
  DWORD Code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(Child.get(), TimeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(Child.get(), &Code);
  return static_cast<int>(Code);
}

int RunAndWait(const std::string& CommandLine, DWORD TimeoutMs) { return RunAndWait(Widen(CommandLine), TimeoutMs); }
