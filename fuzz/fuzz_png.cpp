// PNG files (seeded with PNG fixtures; the decoder itself picks the reader by content).
#include "fuzz/FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzImage(data, size); }
