#include "FolderCheck.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// "server" then a separator then a non-empty share, in what follows the two leading separators.
bool IsServerAndShare(std::wstring_view Rest) {
  size_t i = 0;
  while (i < Rest.size() && !IsSeparator(Rest[i])) ++i;
  return i > 0 && i + 1 < Rest.size() && !IsSeparator(Rest[i + 1]);
}

}  // namespace

bool IsFullPath(std::wstring_view Folder) {
  if (Folder.size() >= 3 && IsAsciiLetter(Folder[0]) && Folder[1] == L':' && IsSeparator(Folder[2])) return true;
  const bool Unc = Folder.size() >= 2 && ((Folder[0] == L'\\' && Folder[1] == L'\\') || (Folder[0] == L'/' && Folder[1] == L'/'));
  return Unc && IsServerAndShare(Folder.substr(2));
}

size_t PathLengthIn(std::wstring_view Folder, size_t NameLength) {
  const bool Separated = !Folder.empty() && IsSeparator(Folder.back());
  return Folder.size() + (Separated ? 0 : 1) + NameLength;
}

std::wstring_view LongFileName(std::wstring_view FileName) {
  const size_t Bar = FileName.find(L'|');
  return Bar == std::wstring_view::npos ? FileName : FileName.substr(Bar + 1);
}

bool IsDllName(std::wstring_view Name) {
  constexpr std::wstring_view Dll = L".dll";
  if (Name.size() <= Dll.size()) return false;
  const std::wstring_view End = Name.substr(Name.size() - Dll.size());
  for (size_t i = 0; i < Dll.size(); ++i)
    if (AsciiLower(End[i]) != Dll[i]) return false;
  return true;
}

EFolderVerdict CheckInstallFolder(std::wstring_view Folder, size_t LongestDllName) {
  if (!IsFullPath(Folder)) return EFolderVerdict::NotFullPath;
  if (LongestDllName > 0 && PathLengthIn(Folder, LongestDllName) > MaxDllPath) return EFolderVerdict::TooLong;
  return EFolderVerdict::Fits;
}

size_t LongestFolder(size_t LongestDllName) { return LongestDllName < MaxDllPath ? MaxDllPath - LongestDllName : 0; }
