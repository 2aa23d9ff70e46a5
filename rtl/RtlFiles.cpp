#include "RtlFiles.h"

std::string ExtractFileFolder(const std::string& FileName, bool (*IsLeadByte)(unsigned char)) {
  // Forwards: only a scan from the start knows which bytes are the second of a character.
  size_t End = 0;
  for (size_t i = 0; i < FileName.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(FileName[i])) && i + 1 < FileName.size()) {
      ++i;
      continue;
    }
    if (IsPathSeparator(FileName[i])) End = i + 1;
  }
  return FileName.substr(0, End);
}

std::string ExtractFileFolder(const std::string& FileName) { return ExtractFileFolder(FileName, IsPathLeadByte); }

std::string FolderBeside(const std::string& FileName) {
  std::string folder = ExtractFileFolder(FileName);
  return folder.empty() ? CurrentFolderPrefix() : folder;
}
