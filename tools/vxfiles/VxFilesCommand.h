// What the stand-in main application makes of the command line that the Explorer handler
// builds, and the log record it writes. Portable: the caller does the system calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TVxCommand {
  std::string Program;             // as given, without its quotes
  int32_t Code = 0;                // the number after "-i"
  bool UsesListFile = false;       // "*" form: the paths come from ListFile
  std::string ListFile;            // unquoted, may hold spaces
  std::vector<std::string> Paths;  // quoted arguments, or the list file's lines
};

// Parses `Program -iCODE "path" "path"...` or `Program -iCODE *listfile`. False with a
// reason in Error when the line is not of that form.
bool ParseCommandLine(const std::string& Line, TVxCommand& Command, std::string& Error);

// Appends the paths of a list file's bytes: every line, the last included, ends in CR LF.
// False with a reason when the bytes break that rule (nothing appended then).
bool ParseListText(const std::string& Bytes, std::vector<std::string>& Paths, std::string& Error);

// The verb of a command code, "?" when the code has none.
const char* VerbOfCode(int32_t Code);

std::string LowerHex(const std::string& Bytes);

// The log record of one start; Error non-empty gives the error form.
struct TVxRecord {
  std::string CommandLine;
  std::string CurrentDirectory;
  std::string ListBytes;
  std::string Error;
  TVxCommand Command;
};
std::string FormatRecord(const TVxRecord& Record);

// What the program prints on stdout for a parsed command.
std::string FormatSummary(const TVxCommand& Command, bool ListDeleted);
