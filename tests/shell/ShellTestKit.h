// What the handler tests share: the DLL installed beside the stand-in VxFiles.exe and
// registered with regsvr32, handlers made through COM, selections, the stand-in's records,
// message boxes read and closed, and the product settings.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DropData.h"
#include "Handler.h"
#include "TestKit.h"

// The message that names the selected names left out, each (UTF-8) on a line of its own.
std::string NamesLeftOutMessage(const std::vector<std::string>& Names);

// VxShell.dll (VxShell64.dll) copied beside the stand-in VxFiles.exe into Folder, registered
// for the machine with the regsvr32 of the test's bitness unless told not to, and then
// unregistered when it goes.
class TInstalledShell {
public:
  explicit TInstalledShell(const std::string& Folder, bool WithMainApplication = true, bool Register = true);
  ~TInstalledShell();
  const std::string& DllPath() const { return DllPath_; }
  const std::string& ProgramPath() const { return ProgramPath_; }
  int RegisterResult() const { return RegisterResult_; }
  // The entry points of the loaded DLL (after a handler was made through COM).
  HRESULT CanUnloadNow() const;

private:
  std::string DllPath_;
  std::string ProgramPath_;
  int RegisterResult_ = -1;
  bool Registered_ = false;
};

// One record of the stand-in VxFiles.exe.
struct TVxFilesRecord {
  std::string CmdLine, Cwd, Code, Verb, List, ListHex, Error;
  std::vector<std::string> Paths;
};
// The records of the log; waits up to TimeoutMs for Count complete records.
std::vector<TVxFilesRecord> ReadVxFilesLog(const std::string& Log, size_t Count, DWORD TimeoutMs = 20000);

// Reads and closes the message boxes of this process while it lives.
class TMessageBoxWatcher {
public:
  TMessageBoxWatcher();
  ~TMessageBoxWatcher();
  std::vector<std::string> Texts();
  // The texts once Count boxes were read, or when TimeoutMs have passed.
  std::vector<std::string> WaitForTexts(size_t Count, DWORD TimeoutMs = 10000);

private:
  void Run();
  std::atomic<bool> Stop_{false};
  std::mutex Lock_;
  std::vector<std::string> Texts_;
  std::thread Thread_;
};

// The product settings below HKEY_CURRENT_USER.
namespace ProductSettings {
constexpr const char Key[] = "SOFTWARE\\Norwend\\VxFiles";
void Clear();
void SetInt(const char* Name, int32_t Value);
void SetString(const char* SubKey, const char* Name, const char* Value);
// False when missing or not a four-byte REG_DWORD.
bool GetInt(const char* Name, int32_t& Value);
}  // namespace ProductSettings

// A menu item as the handler inserted it.
struct TMenuItem {
  UINT Type = 0, State = 0, Id = 0;
  std::string Text;
  HMENU Sub = nullptr;
};
std::vector<TMenuItem> MenuItems(HMENU Menu);
