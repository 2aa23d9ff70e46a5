// The hash the settings store's name indexes probe by: a keyed hash of a name's normalised
// form (trimmed, ASCII upper case) under a key drawn from the system once per process, so
// that a file cannot choose names that collide in it, as it can for the names' CRC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nwini {

struct TIndexKey {
  uint64_t K[4];
};

// The hash of the Size bytes at Data (ASCII letters upper-cased) under Key: products of
// 64-bit words each mixed with a part of the key, both halves of each 128-bit product
// folded together, so that every bit of the input reaches every bit of the result
// through the key.
uint64_t KeyedHash(const TIndexKey& Key, const void* Data, size_t Size);

// The process's key, drawn on first use.
const TIndexKey& IndexKey();

// The index hash of a name: KeyedHash of its normalised form under IndexKey().
uint32_t IndexHash(const char* Name, size_t Size);

}  // namespace nwini
