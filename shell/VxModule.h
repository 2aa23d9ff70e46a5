// The DLL's own module: its handle, recorded at process attach, and its file name.
// Resources and the library path come from it, never from the host process.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The product icon's resource id (VxShell.rc).
constexpr unsigned IconProduct = 1;
// The menu entry's pre-rendered bitmaps (VxShell.rc, made by scripts/make-icon.py): one per
// small-icon size the usual display scalings give, each the resource 100 + its size.
constexpr int MenuBitmapSizes[] = {16, 20, 24, 28, 32, 40, 48, 64};
constexpr unsigned MenuBitmapId(int Size) { return 100u + static_cast<unsigned>(Size); }

HINSTANCE VxModuleInstance() noexcept;
void VxSetModuleInstance(HINSTANCE Instance) noexcept;

// The module's exact full file name (UTF-16, whatever the ANSI code page), never cut: the
// buffer grows until the name fits. Empty when the system cannot tell it.
std::wstring VxModuleFileName();
// The main application beside the DLL at LibraryPath: its folder and "VxFiles.exe".
std::wstring VxProgramBeside(const std::wstring& LibraryPath);
// The main application beside this module.
std::wstring VxProgramPath();

// The product icon as a 32-bit bitmap with premultiplied alpha for a menu entry, of the
// small-icon size (SM_CXSMICON), made once per loaded module; null when it cannot be made.
// The module owns it.
HBITMAP VxMenuBitmap();
// The pre-rendered size a bitmap of Size is made from: Size itself when there is one, else the
// nearest (the larger on a tie); 16 for a size the system did not tell.
int VxMenuBitmapSourceSize(int Size) noexcept;
// A new bitmap of Size x Size from Module's menu bitmaps (the nearest one scaled when none has
// that size); null when it cannot be made. The caller owns it.
HBITMAP VxMakeMenuBitmap(HINSTANCE Module, int Size);
// Area-weighted resampling of a square of premultiplied 32-bit pixels (rows in the same order
// in both): the colour stays premultiplied, no channel above its alpha.
void VxScaleMenuPixels(const uint32_t* Source, int SourceSize, uint32_t* Target, int TargetSize) noexcept;
// Frees what the module made for itself; only when nothing of it is in use any more.
void VxReleaseModuleResources() noexcept;
