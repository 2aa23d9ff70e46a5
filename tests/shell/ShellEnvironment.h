// The one installation of the DLL that the handler tests share, made before the first test.
#pragma once

#include <string>

#include "ShellTestKit.h"

// The folder of the installed DLL and VxFiles.exe (with a trailing "\").
const std::string& InstallFolder();
TInstalledShell& Installed();
// Registers the shared installation again (after a test registered another copy).
void RegisterInstalled();

// A fresh log for the stand-in, named in VX_FILES_LOG for the programs the handler starts.
std::string FreshVxFilesLog(const std::string& Name);
