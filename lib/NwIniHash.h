// The hash the settings store's name indexes probe by: SipHash-1-3 of a name's normalised
// form (trimmed, ASCII upper case) under a key drawn from the system once per process.
// A file cannot choose names that collide in it, as it can for the names' CRC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nwini {

struct TSipKey {
  uint64_t K0, K1;
};

// SipHash with C compression and D finalisation rounds of the Size bytes at Data, as
// Upper gives them: the bytes themselves, or upper-cased ASCII letters.
uint64_t SipHash(const TSipKey& Key, int C, int D, const void* Data, size_t Size, bool Upper = false);

// The process's key, drawn on first use.
const TSipKey& IndexKey();

// The index hash of a name: SipHash-1-3 of its normalised form under IndexKey().
uint32_t IndexHash(const char* Name, size_t Size);

}  // namespace nwini
