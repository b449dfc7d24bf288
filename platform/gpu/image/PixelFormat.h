#pragma once
// Memory layouts of the device formats and the conversion of 32-bit ARGB colours into the few formats
// the engine writes (the colour-fill table of the texture class, also used to upload images).
#include <cstddef>
#include <cstdint>

namespace gpuimage {

// A format's storage: blocks of blockWidth x blockHeight pixels taking blockBytes each (1 x 1 for plain
// formats; 4 x 4 for the DXT formats; 2 x 1 for the packed YUV formats).
struct stPixelLayout {
  uint32_t blockWidth = 1, blockHeight = 1, blockBytes = 0;
};

// False for formats whose layout we do not know.
bool GetPixelLayout(uint32_t format, stPixelLayout* layout);
// Bytes of one row of blocks and the number of block rows of a width x height image.
size_t LayoutRowBytes(const stPixelLayout& layout, uint32_t width);
uint32_t LayoutRows(const stPixelLayout& layout, uint32_t height);

// True for the formats PackColor converts: A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4,
// X4R4G4B4.
bool CanPack(uint32_t format);
// One colour in such a format (16-bit results in the low half); 0 for any other format.
uint32_t PackColor(uint32_t argb, uint32_t format);
// The reverse, to 32-bit ARGB (channels widened by bit replication); 0 for formats CanPack refuses.
uint32_t UnpackColor(uint32_t pixel, uint32_t format);
// `count` colours into `out` (2 or 4 bytes each by the format). The format must pass CanPack.
void PackRow(const uint32_t* argb, uint32_t count, uint32_t format, void* out);
void UnpackRow(const void* in, uint32_t count, uint32_t format, uint32_t* argb);

}  // namespace gpuimage
