#include "VxModule.h"

#include <mutex>
#include <vector>

namespace {
HINSTANCE ModuleInstance = nullptr;

std::mutex BitmapLock;
HBITMAP MenuBitmap = nullptr;

// The icon drawn into a top-down 32-bit section; the menu draws it with its alpha.
HBITMAP MakeMenuBitmap() {
  const int Size = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;
  HICON Icon = static_cast<HICON>(
      LoadImageW(ModuleInstance, MAKEINTRESOURCEW(IconProduct), IMAGE_ICON, Size, Size, LR_DEFAULTCOLOR));
  if (!Icon) return nullptr;
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = Size;
  Info.bmiHeader.biHeight = -Size;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  HDC Screen = GetDC(nullptr);
  HBITMAP Bitmap = CreateDIBSection(Screen, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (Bitmap) {
    HDC Memory = CreateCompatibleDC(Screen);
    HGDIOBJ Old = SelectObject(Memory, Bitmap);
    DrawIconEx(Memory, 0, 0, Icon, Size, Size, 0, nullptr, DI_NORMAL);
    SelectObject(Memory, Old);
    DeleteDC(Memory);
  }
  ReleaseDC(nullptr, Screen);
  DestroyIcon(Icon);
  return Bitmap;
}

}  // namespace

HBITMAP VxMenuBitmap() {
  std::lock_guard<std::mutex> Hold(BitmapLock);
  if (!MenuBitmap) MenuBitmap = MakeMenuBitmap();
  return MenuBitmap;
}

void VxReleaseModuleResources() noexcept {
  std::lock_guard<std::mutex> Hold(BitmapLock);
  if (MenuBitmap) DeleteObject(MenuBitmap);
  MenuBitmap = nullptr;
}

HINSTANCE VxModuleInstance() noexcept { return ModuleInstance; }
void VxSetModuleInstance(HINSTANCE Instance) noexcept { ModuleInstance = Instance; }

std::wstring VxModuleFileName() {
  std::vector<wchar_t> Buffer(MAX_PATH);
  for (;;) {
    const DWORD Size = static_cast<DWORD>(Buffer.size());
    const DWORD Length = GetModuleFileNameW(ModuleInstance, Buffer.data(), Size);
    if (Length == 0) return std::wstring();
    // A name that filled the buffer may have been cut.
    if (Length < Size) return std::wstring(Buffer.data(), Length);
    if (Buffer.size() >= 0x10000) return std::wstring();
    Buffer.resize(Buffer.size() * 2);
  }
}

std::wstring VxProgramBeside(const std::wstring& LibraryPath) {
  const size_t Cut = LibraryPath.find_last_of(L"\\:");
  return (Cut == std::wstring::npos ? std::wstring() : LibraryPath.substr(0, Cut + 1)) + L"VxFiles.exe";
}

std::wstring VxProgramPath() { return VxProgramBeside(VxModuleFileName()); }
