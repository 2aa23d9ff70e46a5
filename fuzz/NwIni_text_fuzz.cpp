// The text settings reader and writer: arbitrary bytes are read as a text file, written,
// and the written file read and written again until it settles (NwIni_fuzz_common.h).
// The seeds (corpus/text) hold writer-hostile strings and text.dict
// their tokens.
#include "NwIni_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vxfuzz::RoundTrip(data, size, false);
}
