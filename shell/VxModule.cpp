#include "VxModule.h"

#include <vector>

namespace {
HINSTANCE ModuleInstance = nullptr;
}

HINSTANCE VxModuleInstance() noexcept { return ModuleInstance; }
void VxSetModuleInstance(HINSTANCE Instance) noexcept { ModuleInstance = Instance; }

std::string VxModuleFileName() {
  std::vector<char> Buffer(MAX_PATH);
  for (;;) {
    const DWORD Size = static_cast<DWORD>(Buffer.size());
    const DWORD Length = GetModuleFileNameA(ModuleInstance, Buffer.data(), Size);
    if (Length == 0) return std::string();
    // A name that filled the buffer may have been cut.
    if (Length < Size) return std::string(Buffer.data(), Length);
    if (Buffer.size() >= 0x10000) return std::string();
    Buffer.resize(Buffer.size() * 2);
  }
}

std::string FolderPart(const std::string& Path) {
  size_t End = 0;
  for (size_t i = 0; i < Path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(Path[i]);
    if (IsDBCSLeadByte(c) && i + 1 < Path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == ':') End = i + 1;
  }
  return Path.substr(0, End);
}
