// VxShell.dll: the module itself, its handle and its registration.
#pragma once

#include <windows.h>

// The DLL's own module handle, recorded at process attach; resources and the library
// path come from it, never from the host process.
HINSTANCE VxModuleInstance() noexcept;
