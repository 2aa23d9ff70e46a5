#include <windows.h>

#include <vector>

#include "RtlFiles.h"

bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

bool IsPathLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

std::wstring SystemTempFolder() {
  std::vector<wchar_t> Buffer(MAX_PATH + 1);
  // The folder can change between the calls; a few attempts, then it counts as untold.
  for (int Attempt = 0; Attempt < 4; ++Attempt) {
    const DWORD Length = ::GetTempPathW(static_cast<DWORD>(Buffer.size()), Buffer.data());
    if (Length == 0) return std::wstring();
    if (Length < Buffer.size()) return std::wstring(Buffer.data(), Length);
    Buffer.resize(Length + 1);
  }
  return std::wstring();
}

std::string CurrentFolderPrefix() { return ".\\"; }

bool CanReplaceFile(const std::string& FileName) {
  const DWORD attrs = ::GetFileAttributesA(FileName.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
  }
  const DWORD keep = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT |
                     FILE_ATTRIBUTE_DEVICE;
  return (attrs & keep) == 0;
}

bool IsPlainFile(const std::string& FileName) {
  const DWORD attrs = ::GetFileAttributesA(FileName.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool ReplaceFileWith(const std::string& Target, const std::string& Source) {
  // ReplaceFileA keeps the old file's attributes and security but needs it to exist.
  if (::ReplaceFileA(Target.c_str(), Source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr))
    return true;
  return ::MoveFileExA(Source.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool DeleteFileNamed(const std::string& FileName) { return ::DeleteFileA(FileName.c_str()) != 0; }
