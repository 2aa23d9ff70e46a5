// VxSparsePackage.dll, the deferred custom actions that give the installed extension package
// identity on Windows 11 (the first menu of Explorer), one entry point a direction:
//   VxSparseRegister    per user: registers the sparse package for the user (impersonated);
//                       per machine: stages it and provisions it for all users (elevated)
//   VxSparseUnregister  the reverse, at removal and as the register action's rollback
// Every outcome returns success: the classic menu must never depend on the package. What is
// done, and why nothing is, goes to the installer's log.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <roapi.h>
#include <winstring.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SparseActionData.h"
#include "MsiAction_win32.h"
#include "WinHandles.h"

namespace {

// Deployment of a sparse package takes seconds; a hung one must not hold the install forever.
constexpr DWORD kPowerShellTimeoutMs = 10 * 60 * 1000;

// The text goes in as the record's field, not as its template: a folder may hold "[...]".
void Log(MSIHANDLE Install, const std::wstring& Text) {
  TMsiHandle Record(MsiCreateRecord(1));
  if (!Record) return;
  const std::wstring Line = L"VxSparsePackage: " + Text;
  MsiRecordSetStringW(Record.get(), 0, L"[1]");
  MsiRecordSetStringW(Record.get(), 1, Line.c_str());
  MsiProcessMessage(Install, INSTALLMESSAGE_INFO, Record.get());
}

std::wstring Hex(HRESULT Hr) {
  wchar_t Text[16];
  wsprintfW(Text, L"0x%08lX", static_cast<unsigned long>(Hr));
  return Text;
}

// The installer's own version properties do not tell Windows 10 from 11; the build does.
std::wstring WindowsBuild() {
  TRegKey Key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_QUERY_VALUE,
                    Key.put()) != ERROR_SUCCESS)
    return {};
  wchar_t Build[32] = {};
  DWORD Size = sizeof(Build) - sizeof(wchar_t);
  DWORD Type = 0;
  if (RegQueryValueExW(Key.get(), L"CurrentBuildNumber", nullptr, &Type, reinterpret_cast<BYTE*>(Build), &Size) !=
          ERROR_SUCCESS ||
      Type != REG_SZ)
    return {};
  return Build;
}

// Whether Windows can deploy packages at all: the package manager's activation. Loaded at run
// time, so that the DLL also loads where the Windows Runtime is missing.
HRESULT ProbePackageManager() {
  TModuleHandle Combase(LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!Combase) return HRESULT_FROM_WIN32(GetLastError());
  using TRoInitialize = HRESULT(WINAPI*)(RO_INIT_TYPE);
  using TRoUninitialize = void(WINAPI*)();
  using TRoActivateInstance = HRESULT(WINAPI*)(HSTRING, IInspectable**);
  using TWindowsCreateString = HRESULT(WINAPI*)(PCNZWCH, UINT32, HSTRING*);
  using TWindowsDeleteString = HRESULT(WINAPI*)(HSTRING);
  auto Init = reinterpret_cast<TRoInitialize>(reinterpret_cast<void*>(GetProcAddress(Combase.get(), "RoInitialize")));
  auto Uninit = reinterpret_cast<TRoUninitialize>(reinterpret_cast<void*>(GetProcAddress(Combase.get(), "RoUninitialize")));
  auto Activate =
      reinterpret_cast<TRoActivateInstance>(reinterpret_cast<void*>(GetProcAddress(Combase.get(), "RoActivateInstance")));
  auto Create =
      reinterpret_cast<TWindowsCreateString>(reinterpret_cast<void*>(GetProcAddress(Combase.get(), "WindowsCreateString")));
  auto Delete =
      reinterpret_cast<TWindowsDeleteString>(reinterpret_cast<void*>(GetProcAddress(Combase.get(), "WindowsDeleteString")));
  if (!Init || !Uninit || !Activate || !Create || !Delete) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  const HRESULT Initialized = Init(RO_INIT_MULTITHREADED);
  static constexpr wchar_t kClass[] = L"Windows.Management.Deployment.PackageManager";
  HSTRING ClassName = nullptr;
  HRESULT Hr = Create(kClass, static_cast<UINT32>(sizeof(kClass) / sizeof(kClass[0]) - 1), &ClassName);
  if (SUCCEEDED(Hr)) {
    IInspectable* Manager = nullptr;
    Hr = Activate(ClassName, &Manager);
    if (Manager) Manager->Release();
    Delete(ClassName);
  }
  if (SUCCEEDED(Initialized)) Uninit();
  return Hr;
}

// Windows PowerShell of the machine's own bitness: the 32-bit one lacks a working Appx
// deployment on 64-bit Windows, and this DLL runs in a 32-bit process there.
std::wstring PowerShellPath() {
  wchar_t Windows[MAX_PATH] = {};
  const UINT Length = GetSystemWindowsDirectoryW(Windows, MAX_PATH);
  if (Length == 0 || Length >= MAX_PATH) return {};
  BOOL Wow64 = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &Wow64)) Wow64 = FALSE;
  std::wstring Path(Windows, Length);
  if (!Path.empty() && Path.back() != L'\\') Path += L'\\';
  Path += Wow64 ? L"Sysnative" : L"System32";
  Path += L"\\WindowsPowerShell\\v1.0\\powershell.exe";
  return Path;
}

std::wstring FromUtf8(const std::string& Text) {
  if (Text.empty()) return {};
  const int N = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring Out(static_cast<size_t>(N > 0 ? N : 0), L'\0');
  if (N > 0) MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), &Out[0], N);
  return Out;
}

// Runs the script for the step; its output lines go to the log.
void RunPowerShell(MSIHANDLE Install, const TSparseActionData& Data, bool Register) {
  const std::wstring Program = PowerShellPath();
  if (Program.empty() || GetFileAttributesW(Program.c_str()) == INVALID_FILE_ATTRIBUTES) {
    Log(Install, L"no Windows PowerShell at " + Program + L": nothing done");
    return;
  }
  const std::wstring Step = SparseStepName(Register, Data.Scope);
  const std::wstring Values[] = {Step, Data.Name, Data.Family, Data.Folder, Data.Package};
  TEnvironmentValues Set;
  for (size_t I = 0; I < std::size(kSparseEnvironment); ++I) Set.emplace_back(kSparseEnvironment[I], Values[I]);
  // The text is ours and fixed (no double quote in it); the data is in the environment.
  std::wstring CommandLine = L"\"" + Program + L"\" -NoLogo -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \"";
  CommandLine += SparseScriptText();
  CommandLine += L"\"";
  Log(Install, L"> powershell.exe " + Step + L" (" + Data.Name + L", folder " + Data.Folder + L", package " +
                   (Data.Package.empty() ? L"-" : Data.Package) + L")");
  const TChildResult Ran = RunCaptured(Program, CommandLine, Set, kPowerShellTimeoutMs);
  if (!Ran.Started) {
    Log(Install, L"Windows PowerShell did not start (error " + std::to_wstring(Ran.Error) + L"): nothing done");
    return;
  }
  const std::string& Output = Ran.Output;
  size_t Start = 0;
  while (Start < Output.size()) {
    size_t End = Output.find('\n', Start);
    if (End == std::string::npos) End = Output.size();
    std::string Line = Output.substr(Start, End - Start);
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ')) Line.pop_back();
    if (!Line.empty()) Log(Install, FromUtf8(Line));
    Start = End + 1;
  }
  if (Ran.TimedOut)
    Log(Install, L"Windows PowerShell did not end within " + std::to_wstring(kPowerShellTimeoutMs / 60000) + L" minutes: ended");
  else
    Log(Install, Ran.ExitCode == 0 ? std::wstring(L"done")
                                   : L"a step failed (exit code " + std::to_wstring(Ran.ExitCode) + L"); the classic menu is unaffected");
}

void Act(MSIHANDLE Install, bool Register) {
  std::wstring Text;
  if (!MsiPropertyText(Install, L"CustomActionData", Text)) {
    Log(Install, L"no CustomActionData: nothing done");
    return;
  }
  const std::optional<TSparseActionData> Data = ParseSparseActionData(Text);
  if (!Data) {
    Log(Install, L"unusable CustomActionData '" + Text + L"': nothing done");
    return;
  }
  if (Register && Data->Package.empty()) {
    Log(Install, L"no package file to register: nothing done");
    return;
  }
  Log(Install, std::wstring(Register ? L"register" : L"unregister") + L" (" +
                   (Data->Scope == ESparseScope::Machine ? L"all users" : L"this user") + L"): folder '" + Data->Folder +
                   L"', package '" + Data->Package + L"'");
  const std::wstring Build = WindowsBuild();
  if (!IsWindows11Build(Build)) {
    if (!Data->Force) {
      Log(Install, L"Windows build " + (Build.empty() ? std::wstring(L"unknown") : Build) +
                       L" is not Windows 11 (22000 or later): nothing to do");
      return;
    }
    Log(Install, L"Windows build " + (Build.empty() ? std::wstring(L"unknown") : Build) +
                     L" is not Windows 11; VXSPARSEFORCE=1: trying anyway");
  }
  const HRESULT Probe = ProbePackageManager();
  if (FAILED(Probe)) {
    Log(Install, L"Windows.Management.Deployment.PackageManager is missing (RoActivateInstance: " + Hex(Probe) +
                     L"): nothing done");
    return;
  }
  RunPowerShell(Install, *Data, Register);
}

UINT Entry(MSIHANDLE Install, bool Register) {
  try {
    Act(Install, Register);
  } catch (...) {
    Log(Install, L"unexpected failure: nothing more done");
  }
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" UINT __stdcall VxSparseRegister(MSIHANDLE Install) { return Entry(Install, true); }
extern "C" UINT __stdcall VxSparseUnregister(MSIHANDLE Install) { return Entry(Install, false); }
