#include "RtlFiles.h"

std::string ExtractFileFolder(const std::string& FileName) {
  for (size_t i = FileName.size(); i > 0; --i)
    if (IsPathSeparator(FileName[i - 1])) return FileName.substr(0, i);
  return std::string();
}

std::string FolderBeside(const std::string& FileName) {
  std::string folder = ExtractFileFolder(FileName);
  return folder.empty() ? CurrentFolderPrefix() : folder;
}
