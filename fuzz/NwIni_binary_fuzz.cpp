// The binary settings reader and writer: arbitrary bytes are read as a binary file,
// written, and the written file read and written again until it settles.
#include "NwIni_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vxfuzz::RoundTrip(data, size, true);
}
