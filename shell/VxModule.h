// The DLL's own module: its handle, recorded at process attach, and its file name.
// Resources and the library path come from it, never from the host process.
#pragma once

#include <windows.h>

#include <string>

HINSTANCE VxModuleInstance() noexcept;
void VxSetModuleInstance(HINSTANCE Instance) noexcept;

// The module's full file name, never cut: the buffer grows until the name fits.
// Empty when the system cannot tell it.
std::string VxModuleFileName();
// The folder part of a path: up to and including its last "\" or ":"; a trail byte of a
// double-byte character is no delimiter.
std::string FolderPart(const std::string& Path);
