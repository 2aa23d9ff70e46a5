#include "ChildProcess.h"

#include <algorithm>
#include <thread>

#include "WinHandles.h"

std::vector<wchar_t> EnvironmentWith(const TEnvironmentValues& Set) {
  std::vector<std::wstring> Entries;
  if (wchar_t* Current = GetEnvironmentStringsW()) {
    for (const wchar_t* Entry = Current; *Entry; Entry += wcslen(Entry) + 1) {
      bool Replaced = false;
      for (const auto& [Name, Value] : Set)
        if (_wcsnicmp(Entry, Name.c_str(), Name.size()) == 0 && Entry[Name.size()] == L'=') Replaced = true;
      if (!Replaced) Entries.emplace_back(Entry);
    }
    FreeEnvironmentStringsW(Current);
  }
  for (const auto& [Name, Value] : Set) Entries.push_back(Name + L"=" + Value);
  // By name, ignoring case; the hidden "=C:" entries sort first.
  const auto NameOf = [](const std::wstring& Entry) { return Entry.substr(0, Entry.find(L'=', 1)); };
  std::stable_sort(Entries.begin(), Entries.end(), [&](const std::wstring& A, const std::wstring& B) {
    const std::wstring NameA = NameOf(A), NameB = NameOf(B);
    return CompareStringOrdinal(NameA.c_str(), static_cast<int>(NameA.size()), NameB.c_str(),
                                static_cast<int>(NameB.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::vector<wchar_t> Block;
  for (const std::wstring& Entry : Entries) Block.insert(Block.end(), Entry.c_str(), Entry.c_str() + Entry.size() + 1);
  if (Entries.empty()) Block.push_back(L'\0');
  Block.push_back(L'\0');
  return Block;
}

TChildResult RunCaptured(const std::wstring& Program, std::wstring CommandLine, const TEnvironmentValues& Set,
                         DWORD TimeoutMs) {
  TChildResult Result;
  std::vector<wchar_t> Environment = EnvironmentWith(Set);
  SECURITY_ATTRIBUTES Inherit = {sizeof(Inherit), nullptr, TRUE};
  TKernelHandle Read, Write;
  if (!CreatePipe(Read.put(), Write.put(), &Inherit, 0) || !SetHandleInformation(Read.get(), HANDLE_FLAG_INHERIT, 0)) {
    Result.Error = GetLastError();
    return Result;
  }
  TKernelHandle Null(
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit, OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW Startup = {};
  Startup.cb = sizeof(Startup);
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = Null.get();
  Startup.hStdOutput = Write.get();
  Startup.hStdError = Write.get();
  PROCESS_INFORMATION Process = {};
  if (!CreateProcessW(Program.c_str(), &CommandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                      Environment.data(), nullptr, &Startup, &Process)) {
    Result.Error = GetLastError();
    return Result;
  }
  Result.Started = true;
  TKernelHandle Child(Process.hProcess), ChildThread(Process.hThread);
  // Only the child holds the pipe's write end now: its end is the reader's end of file.
  Write.reset();
  Null.reset();
  std::string& Output = Result.Output;
  std::thread Reader([&Output, Pipe = Read.get()] {
    char Buffer[4096];
    DWORD Got = 0;
    while (ReadFile(Pipe, Buffer, sizeof(Buffer), &Got, nullptr) && Got > 0) Output.append(Buffer, Got);
  });
  if (WaitForSingleObject(Child.get(), TimeoutMs) != WAIT_OBJECT_0) {
    Result.TimedOut = true;
    TerminateProcess(Child.get(), ERROR_TIMEOUT);
    WaitForSingleObject(Child.get(), INFINITE);
  }
  Reader.join();
  GetExitCodeProcess(Child.get(), &Result.ExitCode);
  return Result;
}
