/*
 * Describes how device pixel formats are laid out in memory and converts colours between 32-bit
 * ARGB and a small set of packed formats. GetPixelLayout turns a format into a block size, from
 * which LayoutRowBytes and LayoutRows work out an image's storage. The conversion side covers
 * fewer formats: CanPack names them, PackColor and UnpackColor convert one pixel, and PackRow and
 * UnpackRow apply those to a run of pixels. There is no shared state. A format added to CanPack
 * also needs a case in both colour switches and the right pixel size in both row functions.
 */
#include "platform/gpu/image/PixelFormat.h"

#include <cstring>

#include "platform/gpu/GpuTypes.h"

namespace gpuimage {

// Block formats return from inside the switch; the rest only set bits and share the 1 x 1 layout
// at the end. On false, *layout is left as the caller passed it.
bool GetPixelLayout(uint32_t format, stPixelLayout* layout) {
  using namespace Gpu;
  uint32_t bits = 0;
  switch (format) {
    // DXT1 takes 8 bytes for 16 pixels, half a byte each, which is why a layout counts bytes per
    // block and not per pixel.
    case FmtDXT1:
      *layout = stPixelLayout{4, 4, 8};
      return true;
    case FmtDXT2:
    case FmtDXT3:
    case FmtDXT4:
    case FmtDXT5:
      *layout = stPixelLayout{4, 4, 16};
      return true;
    case FmtUYVY:
    case FmtYUY2:
    case FmtR8G8_B8G8:
    case FmtG8R8_G8B8:
      *layout = stPixelLayout{2, 1, 4};
      return true;
    case FmtR3G3B2:
    case FmtA8:
    case FmtP8:
    case FmtL8:
    case FmtA4L4:
      bits = 8;
      break;
    case FmtR5G6B5:
    case FmtX1R5G5B5:
    case FmtA1R5G5B5:
    case FmtA4R4G4B4:
    case FmtA8R3G3B2:
    case FmtX4R4G4B4:
    case FmtA8P8:
    case FmtA8L8:
    case FmtV8U8:
    case FmtL6V5U5:
    case FmtL16:
    case FmtR16F:
    case FmtD16:
    case FmtD16Lockable:
    case FmtD15S1:
    case FmtIndex16:
      bits = 16;
      break;
    case FmtR8G8B8:
      bits = 24;
      break;
    case FmtA8R8G8B8:
    case FmtX8R8G8B8:
    case FmtA2B10G10R10:
    case FmtA8B8G8R8:
    case FmtX8B8G8R8:
    case FmtG16R16:
    case FmtA2R10G10B10:
    case FmtX8L8V8U8:
    case FmtQ8W8V8U8:
    case FmtV16U16:
    case FmtA2W10V10U10:
    case FmtCxV8U8:
    case FmtR32F:
    case FmtG16R16F:
    case FmtD32:
    case FmtD24S8:
    case FmtD24X8:
    case FmtD24X4S4:
    case FmtD32FLockable:
    case FmtD24FS8:
    case FmtIndex32:
      bits = 32;
      break;
    case FmtA16B16G16R16:
    case FmtQ16W16V16U16:
    case FmtA16B16G16R16F:
    case FmtG32R32F:
      bits = 64;
      break;
    case FmtA32B32G32R32F:
      bits = 128;
      break;
    default:
      return false;
  }
  *layout = stPixelLayout{1, 1, bits / 8};
  return true;
}

// Rounds up to whole blocks: a DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2 blocks, 16 bytes. The
// sum is made in 64 bits so that a width near the 32-bit limit cannot wrap.
size_t LayoutRowBytes(const stPixelLayout& layout, uint32_t width) {
  return size_t((uint64_t(width) + layout.blockWidth - 1) / layout.blockWidth) * layout.blockBytes;
}

uint32_t LayoutRows(const stPixelLayout& layout, uint32_t height) {
  return uint32_t((uint64_t(height) + layout.blockHeight - 1) / layout.blockHeight);
}

bool CanPack(uint32_t format) {
  using namespace Gpu;
  switch (format) {
    case FmtA8R8G8B8:
    case FmtX8R8G8B8:
    case FmtR5G6B5:
    case FmtX1R5G5B5:
    case FmtA1R5G5B5:
    case FmtA4R4G4B4:
    case FmtX4R4G4B4:
      return true;
    default:
      return false;
  }
}

// Narrowing drops the low bits without rounding: 0xFFFF8000 in R5G6B5 gives 31, 32, 0, packed as
// 0xFC00.
uint32_t PackColor(uint32_t argb, uint32_t format) {
  using namespace Gpu;
  const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (format) {
    case FmtA8R8G8B8:
    case FmtX8R8G8B8:
      return argb;
    case FmtR5G6B5:
      return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case FmtX1R5G5B5:
    case FmtA1R5G5B5:
      // One alpha bit is left, set from 128 upwards. The X format gets the same bit; UnpackColor
      // ignores it there.
      return (a > 127 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case FmtA4R4G4B4:
    case FmtX4R4G4B4:
      return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
    default:
      return 0;
  }
}

namespace {
// Repeats the top bits in the freed low ones, so that zero stays 0 and a full channel reaches 255:
// 5-bit 16 becomes 128 | 4 = 132. Multiplying by 17 does the same for 4 bits.
uint32_t Widen(uint32_t v, int bits) {
  switch (bits) {
    case 1:
      return v ? 255 : 0;
    case 4:
      return v * 17;
    case 5:
      return (v << 3) | (v >> 2);
    case 6:
      return (v << 2) | (v >> 4);
    default:
      return v;
  }
}
}  // namespace

uint32_t UnpackColor(uint32_t p, uint32_t format) {
  using namespace Gpu;
  auto argb = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; };
  switch (format) {
    case FmtA8R8G8B8:
      return p;
    case FmtX8R8G8B8:
      // The X byte may hold anything, so alpha is forced to opaque.
      return p | 0xFF000000u;
    case FmtR5G6B5:
      return argb(255, Widen(p >> 11 & 31, 5), Widen(p >> 5 & 63, 6), Widen(p & 31, 5));
    case FmtX1R5G5B5:
    case FmtA1R5G5B5:
      return argb(format == FmtX1R5G5B5 ? 255 : Widen(p >> 15 & 1, 1), Widen(p >> 10 & 31, 5), Widen(p >> 5 & 31, 5),
                  Widen(p & 31, 5));
    case FmtA4R4G4B4:
    case FmtX4R4G4B4:
      return argb(format == FmtX4R4G4B4 ? 255 : Widen(p >> 12 & 15, 4), Widen(p >> 8 & 15, 4), Widen(p >> 4 & 15, 4),
                  Widen(p & 15, 4));
    default:
      return 0;
  }
}

void PackRow(const uint32_t* argb, uint32_t count, uint32_t format, void* out) {
  if (format == Gpu::FmtA8R8G8B8 || format == Gpu::FmtX8R8G8B8) {
    std::memcpy(out, argb, size_t(count) * 4);
    return;
  }
  auto* o = static_cast<uint8_t*>(out);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t v = uint16_t(PackColor(argb[i], format));
    // Copied bytewise because out carries no promise of 2-byte alignment; the value lands in the
    // host's byte order.
    std::memcpy(o + size_t(i) * 2, &v, 2);
  }
}

void UnpackRow(const void* in, uint32_t count, uint32_t format, uint32_t* argb) {
  const auto* p = static_cast<const uint8_t*>(in);
  // Everything but the two 32-bit formats is read as 2 bytes a pixel, so the format must be one
  // CanPack accepts.
  const bool wide = format == Gpu::FmtA8R8G8B8 || format == Gpu::FmtX8R8G8B8;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = 0;
    if (wide) {
      std::memcpy(&v, p + size_t(i) * 4, 4);
    } else {
      uint16_t h;
      std::memcpy(&h, p + size_t(i) * 2, 2);
      v = h;
    }
    argb[i] = UnpackColor(v, format);
  }
}

}  // namespace gpuimage
