#pragma once
// PNG files of 32-bit ARGB pixels (the frames the device draws): screenshots and reference images.
#include <cstdint>
#include <string>
#include <vector>

class IGpuSurface;

namespace GpuPng {
// Writes `height` rows of `width` ARGB pixels, `pitch` bytes apart (0: width * 4), as an RGBA PNG.
// With `opaque` the alpha channel is dropped (RGB PNG). False (and `error` set) when the file cannot be
// written.
bool Write(const std::string& path, const uint32_t* argb, int width, int height, int pitch = 0, bool opaque = false,
           std::string* error = nullptr);
// Reads a PNG of at most `maxPixels` pixels into ARGB words.
bool Read(const std::string& path, std::vector<uint32_t>* argb, int* width, int* height, std::string* error = nullptr,
          uint64_t maxPixels = uint64_t(1) << 26);
// Writes a colour surface (a back buffer or a render target) as an opaque PNG.
bool WriteSurface(IGpuSurface* surface, const std::string& path, std::string* error = nullptr);
}  // namespace GpuPng
