#include "VxModule.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {
HINSTANCE ModuleInstance = nullptr;

std::mutex BitmapLock;
HBITMAP MenuBitmap = nullptr;

}  // namespace

int VxMenuBitmapSourceSize(int Size) noexcept {
  int Best = MenuBitmapSizes[0];
  if (Size <= 0) return Best;
  for (const int Candidate : MenuBitmapSizes) {
    const int Off = Candidate > Size ? Candidate - Size : Size - Candidate;
    const int BestOff = Best > Size ? Best - Size : Size - Best;
    // Scaling down blurs less than scaling up.
    if (Off < BestOff || (Off == BestOff && Candidate > Best)) Best = Candidate;
  }
  return Best;
}

void VxScaleMenuPixels(const uint32_t* Source, int SourceSize, uint32_t* Target, int TargetSize) noexcept {
  const int S = SourceSize, T = TargetSize;
  if (S <= 0 || T <= 0) return;
  // On a common scale source pixel i spans [i*T, (i+1)*T) and target pixel j [j*S, (j+1)*S):
  // a target pixel is the mean of the source pixels it covers, weighted by the overlap.
  // (std::min) in parentheses: windows.h without NOMINMAX makes min and max macros.
  const uint64_t Total = uint64_t(S) * uint64_t(S);
  for (int Ty = 0; Ty < T; ++Ty) {
    const int Y0 = Ty * S, Y1 = Y0 + S;
    for (int Tx = 0; Tx < T; ++Tx) {
      const int X0 = Tx * S, X1 = X0 + S;
      uint64_t Sum[4] = {0, 0, 0, 0};
      for (int Sy = Y0 / T; Sy * T < Y1; ++Sy) {
        const uint64_t Wy = uint64_t((std::min)((Sy + 1) * T, Y1) - (std::max)(Sy * T, Y0));
        for (int Sx = X0 / T; Sx * T < X1; ++Sx) {
          const uint64_t W = Wy * uint64_t((std::min)((Sx + 1) * T, X1) - (std::max)(Sx * T, X0));
          const uint32_t Pixel = Source[size_t(Sy) * size_t(S) + size_t(Sx)];
          for (int c = 0; c < 4; ++c) Sum[c] += W * ((Pixel >> (8 * c)) & 0xFFu);
        }
      }
      uint32_t Out = 0;
      for (int c = 0; c < 4; ++c) Out |= uint32_t((Sum[c] + Total / 2) / Total) << (8 * c);
      Target[size_t(Ty) * size_t(T) + size_t(Tx)] = Out;
    }
  }
}

HBITMAP VxMakeMenuBitmap(HINSTANCE Module, int Size) {
  const int From = VxMenuBitmapSourceSize(Size);
  if (Size <= 0) Size = From;
  // The resource's own header and pixels, read in place: a DIB section made from them keeps
  // the alpha as it is and needs no screen DC. LoadImageW would make a second bitmap first
  // (about 80 us of a cold first menu under Wine).
  HRSRC Found = FindResourceW(Module, MAKEINTRESOURCEW(MenuBitmapId(From)), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
  HGLOBAL Loaded = Found ? LoadResource(Module, Found) : nullptr;
  const auto* Header = static_cast<const BITMAPINFOHEADER*>(Loaded ? LockResource(Loaded) : nullptr);
  const DWORD Bytes = Found ? SizeofResource(Module, Found) : 0;
  const size_t PixelBytes = size_t(From) * size_t(From) * 4;
  if (!Header || Bytes < sizeof *Header || Header->biSize < sizeof *Header || Header->biBitCount != 32 ||
      Header->biCompression != BI_RGB || Header->biClrUsed != 0 || Header->biWidth != From ||
      (Header->biHeight != From && Header->biHeight != -From) || Bytes - Header->biSize < PixelBytes)
    return nullptr;
  const auto* Source = reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(Header) + Header->biSize);

  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = Size;
  Info.bmiHeader.biHeight = Header->biHeight < 0 ? -Size : Size;  // rows in the resource's order
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  HBITMAP Made = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (Made && !Bits) {
    DeleteObject(Made);
    return nullptr;
  }
  if (!Made) return nullptr;
  GdiFlush();
  // In between two sizes: the nearest one scaled here by covered area, which keeps the edges
  // soft; a GDI stretch drops or ANDs pixels in its default stretch mode.
  if (Size == From)
    std::copy(Source, Source + size_t(From) * size_t(From), static_cast<uint32_t*>(Bits));
  else
    VxScaleMenuPixels(Source, From, static_cast<uint32_t*>(Bits), Size);
  return Made;
}

HBITMAP VxMenuBitmap() {
  std::lock_guard<std::mutex> Hold(BitmapLock);
  if (!MenuBitmap) MenuBitmap = VxMakeMenuBitmap(ModuleInstance, GetSystemMetrics(SM_CXSMICON));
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
