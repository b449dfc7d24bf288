#pragma once
// Shared body of the image fuzz targets: any input must fail cleanly or decode within bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gpu/image/ImageDecoder.h"

inline int FuzzImage(const uint8_t* data, size_t size) {
  gpuimage::stImageInfo info;
  gpuimage::stImage image;
  std::string error;
  if (gpuimage::ReadImageInfo(data, size, &info, &error) && gpuimage::DecodeImage(data, size, &image, &error)) {
    if (image.argb.size() != size_t(info.width) * info.height) __builtin_trap();
    if (info.width <= 64 && info.height <= 64) gpuimage::ResampleArea(image.argb.data(), info.width, info.height, 37, 5);
  }
  return 0;
}
