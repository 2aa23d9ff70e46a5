#include "FileVersion.h"

#include <cstdint>

namespace {

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) | static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

}  // namespace

// The resource is the key "VS_VERSION_INFO" (UTF-16) padded to 32 bits, then VS_FIXEDFILEINFO:
// its signature, the structure version, then the file version's high and low halves.
std::string FileVersionOf(const std::string& Bytes) {
  const std::string Key("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32);
  constexpr uint32_t Signature = 0xFEEF04BD;
  for (size_t At = Bytes.find(Key); At != std::string::npos; At = Bytes.find(Key, At + 1)) {
    // The key starts 6 bytes into its 32-bit aligned block (length, value length, type).
    const size_t Block = At - 6;
    if (At < 6 || Block % 4 != 0) continue;
    const size_t Fixed = (At + Key.size() + 3) / 4 * 4;
    if (Fixed + 16 > Bytes.size() || Le32(Bytes, Fixed) != Signature) continue;
    const uint32_t Ms = Le32(Bytes, Fixed + 8), Ls = Le32(Bytes, Fixed + 12);
    return std::to_string(Ms >> 16) + "." + std::to_string(Ms & 0xFFFF) + "." + std::to_string(Ls >> 16) + "." +
           std::to_string(Ls & 0xFFFF);
  }
  return "";
}
