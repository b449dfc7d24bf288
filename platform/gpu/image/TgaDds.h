#pragma once
// Readers of our own for TGA and the uncompressed DDS subset; used by ImageDecoder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gpu/image/ImageDecoder.h"

namespace gpuimage {

bool DecodeTga(const uint8_t* data, size_t size, stImage* image, bool infoOnly, std::string* error);
// Everything DecodeTga would refuse, found without decoding: what passes decodes.
bool CheckTga(const uint8_t* data, size_t size, std::string* error);
bool DecodeDds(const uint8_t* data, size_t size, stImage* image, bool infoOnly, std::string* error);

}  // namespace gpuimage
