// Windows only: a program run with variables added to its environment and its output (stdout
// and stderr together) captured, for the sparse package's actions.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

struct TChildResult {
  bool Started = false;
  DWORD Error = 0;  // GetLastError() when it did not start
  bool TimedOut = false;
  DWORD ExitCode = 0;
  std::string Output;
};

using TEnvironmentValues = std::vector<std::pair<std::wstring, std::wstring>>;

// This process's environment with each NAME=VALUE of Set (an inherited variable of the same
// name replaced), sorted by name, as CreateProcessW takes it with CREATE_UNICODE_ENVIRONMENT.
std::vector<wchar_t> EnvironmentWith(const TEnvironmentValues& Set);

// Runs Program with CommandLine (its argv[0] included) and the environment above, stdin from
// NUL and no window; a child still running after TimeoutMs is ended.
TChildResult RunCaptured(const std::wstring& Program, std::wstring CommandLine, const TEnvironmentValues& Set,
                         DWORD TimeoutMs);
