#include "FileVersion.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

void Put16(std::string& b, uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<uint16_t>(v >> 16));
}

// A version resource as the resource compiler lays it out, at Offset in a file of zeros.
std::string WithVersion(size_t Offset, uint32_t Signature, uint32_t Ms, uint32_t Ls) {
  std::string b(Offset, '\0');
  Put16(b, 0x2F4);  // length
  Put16(b, 52);     // value length
  Put16(b, 0);      // binary
  for (char c : std::string("VS_VERSION_INFO")) Put16(b, static_cast<uint16_t>(c));
  Put16(b, 0);
  while (b.size() % 4) b += '\0';
  Put32(b, Signature);
  Put32(b, 0x10000);
  Put32(b, Ms);
  Put32(b, Ls);
  b += std::string(36, '\0');
  return b;
}

TEST(FileVersion, TheFixedPartOfTheVersionResource) {
  const struct {
    std::string Bytes, Version;
  } Cases[] = {
      {WithVersion(0x400, 0xFEEF04BD, 0x00010000, 0x00000000), "1.0.0.0"},
      {WithVersion(0x1234, 0xFEEF04BD, 0x0002000B, 0x00030004), "2.11.3.4"},
      {WithVersion(0x400, 0xFEEF04BD, 0xFFFFFFFF, 0xFFFFFFFF), "65535.65535.65535.65535"},
      // The key elsewhere than a resource's start, or without the signature after it.
      {WithVersion(0x402, 0xFEEF04BD, 0x00010000, 0), ""},
      {WithVersion(0x400, 0xFEEF04BC, 0x00010000, 0), ""},
      {std::string(100, '\0'), ""},
      // Cut short in the fixed part.
      {WithVersion(0x400, 0xFEEF04BD, 0x00010000, 0).substr(0, 0x400 + 44), ""},
  };
  for (const auto& c : Cases) EXPECT_EQ(FileVersionOf(c.Bytes), c.Version) << c.Bytes.size() << " bytes";
}

}  // namespace
