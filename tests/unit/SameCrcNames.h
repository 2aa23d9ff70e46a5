// Names made to share one CRC-32, as a crafted settings file would hold them: for the name
// index tests and the store's benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nwini_test {

// Count distinct names of twelve bytes from '@' to 'O' (at most 65,536) with one Crc(name).
// The CRC is linear in the bits of same-length names: the low four bits of every byte give
// 48 unknowns for its 32 bits, and each combination of the solutions of "no change" keeps
// the CRC of "@@@@@@@@@@@@".
inline std::vector<std::string> SameCrcNames(size_t Count, uint32_t (*Crc)(const std::string&)) {
  constexpr size_t kLength = 12;
  const std::string base(kLength, '@');
  const uint32_t crc = Crc(base);
  struct TPivot {
    uint32_t Change = 0;
    uint64_t Flips = 0;
  };
  TPivot pivots[32];
  std::vector<uint64_t> kernel;  // flips that leave the CRC as it is
  for (size_t j = 0; j < kLength * 4; ++j) {
    std::string flipped = base;
    flipped[j / 4] = static_cast<char>(flipped[j / 4] ^ (1 << (j % 4)));
    TPivot v{Crc(flipped) ^ crc, uint64_t{1} << j};
    for (int b = 31; b >= 0 && v.Change; --b) {
      if (!(v.Change >> b & 1)) continue;
      if (!pivots[b].Change) {
        pivots[b] = v;
        v.Change = 0;
        v.Flips = 0;
        break;
      }
      v.Change ^= pivots[b].Change;
      v.Flips ^= pivots[b].Flips;
    }
    if (v.Flips) kernel.push_back(v.Flips);
  }
  std::vector<std::string> names;
  for (size_t k = 0; names.size() < Count && k >> kernel.size() == 0; ++k) {
    uint64_t flips = 0;
    for (size_t b = 0; b < kernel.size(); ++b)
      if (k >> b & 1) flips ^= kernel[b];
    std::string name = base;
    for (size_t j = 0; j < kLength * 4; ++j)
      if (flips >> j & 1) name[j / 4] = static_cast<char>(name[j / 4] ^ (1 << (j % 4)));
    names.push_back(name);
  }
  return names;
}

}  // namespace nwini_test
