#pragma once
// Decoding of image files held in memory into 32-bit ARGB pixels, and the resampler that stretches
// an image over a texture of another size. Stands in for the image loader the engine was written
// against: PNG (libpng), TGA and the uncompressed DDS subset that LAG entries become.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/ByteBuffer.h"

namespace gpuimage {

// Pixels that are about to be written whole (a decode, a resample): not zero-filled first.
using PixelBuffer = std::vector<uint32_t, CDefaultInitAllocator<uint32_t>>;

enum class eImageFileFormat { Unknown, Png, Tga, Dds };

// What an image file says about itself, read without decoding the pixels.
struct stImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  eImageFileFormat fileFormat = eImageFileFormat::Unknown;
  bool hasAlpha = false;  // the file carries alpha (or transparency); else every pixel is opaque
};

struct stImage {
  stImageInfo info;
  PixelBuffer argb;  // width * height pixels, rows top to bottom, 0xAARRGGBB
};

// Largest image accepted, checked before any pixel memory is taken, so a hostile header cannot ask
// for gigabytes. Every decoded image ends up on one texture, and the render device makes none wider
// or taller than 4096 (its caps): a larger image could only be shrunk, at up to 16 times the memory.
constexpr uint32_t kMaxImageSide = 4096;
constexpr uint64_t kMaxImagePixels = uint64_t(kMaxImageSide) * kMaxImageSide;

bool ReadImageInfo(const uint8_t* data, size_t size, stImageInfo* info, std::string* error);
bool DecodeImage(const uint8_t* data, size_t size, stImage* image, std::string* error);

// True when the data is a PNG file.
bool IsPngData(const uint8_t* data, size_t size);
// Checks a PNG file's chunk structure without inflating anything: every chunk lies inside the data with a
// matching CRC, IHDR comes first, at least one IDAT, and IEND is reached. A file cut short or damaged
// anywhere but inside its compressed stream fails here; what passes can still fail to decode.
bool CheckPngChunks(const uint8_t* data, size_t size, std::string* error);

// PNG and TGA files can be checked at load and decoded later: CheckDeferredImage refuses every TGA that
// DecodeImage would refuse, and every PNG that CheckPngChunks refuses (a PNG's compressed stream is only
// known good once inflated). DDS files (LAG entries) are decoded at once.
bool IsDeferrableImage(const uint8_t* data, size_t size);
bool CheckDeferredImage(const uint8_t* data, size_t size, std::string* error);

// Pixels equal to colourKey (all 32 bits) become transparent black; 0 means no key.
void ApplyColourKey(stImage* image, uint32_t colourKey);

// Stretches src over dstWidth x dstHeight by area averaging (each destination pixel is the
// coverage-weighted mean of the source pixels under it), in integer arithmetic so the result is
// the same everywhere. Equal sizes copy.
PixelBuffer ResampleArea(const uint32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth,
                         uint32_t dstHeight);

}  // namespace gpuimage
