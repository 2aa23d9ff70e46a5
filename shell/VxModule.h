// The DLL's own module: its handle, recorded at process attach, and its file name.
// Resources and the library path come from it, never from the host process.
#pragma once

#include <windows.h>

#include <string>

// The product icon's resource id (VxShell.rc).
constexpr unsigned IconProduct = 1;

HINSTANCE VxModuleInstance() noexcept;
void VxSetModuleInstance(HINSTANCE Instance) noexcept;

// The module's exact full file name (UTF-16, whatever the ANSI code page), never cut: the
// buffer grows until the name fits. Empty when the system cannot tell it.
std::wstring VxModuleFileName();
// The main application beside the DLL at LibraryPath: its folder and "VxFiles.exe".
std::wstring VxProgramBeside(const std::wstring& LibraryPath);
// The main application beside this module.
std::wstring VxProgramPath();

// The product icon as a 32-bit bitmap with alpha for a menu entry, made once per loaded
// module; null when it cannot be made. The module owns it.
HBITMAP VxMenuBitmap();
// Frees what the module made for itself; only when nothing of it is in use any more.
void VxReleaseModuleResources() noexcept;
