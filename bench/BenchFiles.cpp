#include "BenchFiles.h"

#include "SameCrcNames.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace vxbench {

namespace {

// Values of every kind the text reader tells apart: integers, strings (paths, words),
// booleans, floats and hex-text binaries; about 30 bytes a line on average.
void AppendValue(std::string& Out, size_t I) {
  char buf[96];
  switch (I % 8) {
    case 0: std::snprintf(buf, sizeof buf, "%zu", I * 7919 % 1000003); break;
    case 1: std::snprintf(buf, sizeof buf, "C:\\Program Files\\Vaultrix\\data%zu.bin", I); break;
    case 2: std::snprintf(buf, sizeof buf, "%s", I % 16 == 2 ? "true" : "false"); break;
    case 3: std::snprintf(buf, sizeof buf, "0.%zu5", I % 1000); break;
    case 4: std::snprintf(buf, sizeof buf, "Encrypted and signed %zu", I); break;
    case 5: std::snprintf(buf, sizeof buf, "-%zu", I % 100000); break;
    case 6: std::snprintf(buf, sizeof buf, "4B5A 4 0A FF %02zX 7C ", I % 256); break;
    default: std::snprintf(buf, sizeof buf, "user%zu@example.org", I); break;
  }
  Out += buf;
}

void AppendLine(std::string& Out, size_t I) {
  Out += ValueName(I);
  Out += '=';
  AppendValue(Out, I);
  Out += "\r\n";
}

}  // namespace

std::string ValueName(size_t I) { return "Setting" + std::to_string(I); }

std::string ManySectionsText(size_t TargetBytes) {
  std::string text;
  text.reserve(TargetBytes + 4096);
  char header[48];
  for (size_t s = 0; text.size() < TargetBytes; ++s) {
    std::snprintf(header, sizeof header, "\r\n[Section%06zu]\r\n", s);
    text += header;
    for (size_t i = 0; i < 100; ++i) AppendLine(text, i + s);
  }
  return text;
}

std::string OneSectionText(size_t Count) {
  std::string text = "[Big]\r\n";
  text.reserve(Count * 36);
  for (size_t i = 0; i < Count; ++i) AppendLine(text, i);
  return text;
}

namespace {
// The CRC-32 of the settings store's names (reflected, 0xEDB88320), bit by bit: the
// generator needs no speed.
uint32_t Crc32(const std::string& Text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : Text) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}
}  // namespace

std::vector<std::string> SameCrcNames(size_t Count) { return nwini_test::SameCrcNames(Count, Crc32); }

std::vector<std::string> OrdinaryNames(size_t Count) {
  std::vector<std::string> names;
  char name[32];
  for (size_t i = 0; i < Count; ++i) {
    std::snprintf(name, sizeof name, "N%011zu", i * 7919 % 100000000000u);
    names.push_back(name);
  }
  return names;
}

std::string SectionOf(const std::vector<std::string>& Names) {
  std::string text = "[Big]\r\n";
  for (size_t i = 0; i < Names.size(); ++i) text += Names[i] + "=" + std::to_string(i) + "\r\n";
  return text;
}

std::string ReadFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace vxbench
