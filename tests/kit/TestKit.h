// What every Windows test program shares: texts, the temporary folder and scratch folders
// below it, programs run to their end, and waits with a deadline instead of fixed sleeps.
#pragma once

#include <windows.h>

#include <string>

// ANSI (the code page's form, "?" where it has none) and UTF-8, as the tests compare texts.
std::wstring Widen(const std::string& Text);
std::string Utf8(const std::wstring& Text);
std::wstring FromUtf8(const std::string& Text);
// A Windows path for a path of the build machine ("/a/b" is "Z:\a\b" under Wine).
std::string WinPath(const std::string& Path);

// The temporary folder (SystemTempFolder) as the ANSI calls of the tests take it.
std::string TempFolder();
// Removes a folder and everything below it; long paths need the "\\?\" form.
void RemoveTree(const std::wstring& Folder);

// A fresh folder of its own below the temporary folder, removed with everything in it.
class TScratchFolder {
public:
  explicit TScratchFolder(const std::string& Name);
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const std::string& Path() const { return Path_; }  // with a trailing "\"
  const std::wstring& PathW() const { return PathW_; }
  std::wstring File(const std::wstring& Name) const { return PathW_ + Name; }
  // Creates a file of Size bytes below the folder; its full path.
  std::string MakeFile(const std::string& Name, size_t Size = 3) const;
  std::wstring MakeFileW(const std::wstring& Name) const;

private:
  std::wstring PathW_;
  std::string Path_;
};

// Runs a command line and waits for it; its exit code, -1 when it did not start or end in
// time. With an OutputFile, its standard output and error go there.
int RunAndWait(const std::wstring& CommandLine, DWORD TimeoutMs = 60000, const std::wstring& OutputFile = L"");
int RunAndWait(const std::string& CommandLine, DWORD TimeoutMs = 60000);

// Asks Done every StepMs until it holds or TimeoutMs have passed; its last answer.
template <typename TDone>
bool WaitUntil(TDone Done, DWORD TimeoutMs, DWORD StepMs = 20) {
  const DWORD Start = GetTickCount();
  for (;;) {
    if (Done()) return true;
    if (GetTickCount() - Start >= TimeoutMs) return false;
    Sleep(StepMs);
  }
}
