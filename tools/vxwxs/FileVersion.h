// The file version of a Windows binary, as Windows Installer compares it (File.Version):
// the fixed part of its VS_VERSION_INFO resource, read from the file's bytes.
#pragma once

#include <string>

// "MAJOR.MINOR.BUILD.REVISION", or "" when the bytes hold no version resource.
std::string FileVersionOf(const std::string& Bytes);
