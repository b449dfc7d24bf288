#pragma once
// The arithmetic every path of the rasterizer shares. Each function here is the definition of a pixel
// result; the SIMD paths compute the same integers.
#include <emmintrin.h>

#include <cstdint>

#include "platform/gpu/soft/CSoftRasterizer.h"

namespace SoftPixel {

// x * y / 255 rounded to nearest, exact for 0..255.
inline uint32_t Mul255(uint32_t x, uint32_t y) {
  const uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// Float to integer rounded to nearest even, as the SSE conversion does (INT32_MIN for NaN and overflow).
inline int32_t RoundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

inline uint32_t Channel(uint32_t argb, int k) { return (argb >> (8 * k)) & 0xFF; }  // k: 0 B, 1 G, 2 R, 3 A

inline uint32_t ClampByte(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v); }

// A plane of an attribute over the triangle: value at pixel (origin + (ex, ey)) is a * ex + (b * ey + c),
// evaluated in single precision in this order.
struct stPlane {
  float a, b, c;
};
inline float RowValue(const stPlane& p, float ey) { return p.b * ey + p.c; }
inline float PlaneValue(const stPlane& p, float ex, float row) { return p.a * ex + row; }

// Texture coordinate to texel position in 1/256 texel, texel centres at (i + 0.5) / size:
// round(u * size * 256 - 128).
inline int32_t TexelFixed(float u, float size256) { return RoundToInt(u * size256 - 128.0f); }

// Bilinear filter of one channel with 8-bit weights: horizontal first, each step rounded.
inline uint32_t Lerp256(uint32_t a, uint32_t b, uint32_t f) { return (a * (256 - f) + b * f + 128) >> 8; }
inline uint32_t Bilinear(uint32_t t00, uint32_t t01, uint32_t t10, uint32_t t11, uint32_t fx, uint32_t fy) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t top = Lerp256(Channel(t00, k), Channel(t01, k), fx);
    const uint32_t bottom = Lerp256(Channel(t10, k), Channel(t11, k), fx);
    out |= Lerp256(top, bottom, fy) << (8 * k);
  }
  return out;
}

inline int32_t AddWrap(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Texel index under an address mode; -1 means "the border colour".
inline int32_t Address(int32_t i, int32_t size, uint32_t mode) {
  switch (mode) {
    case Gpu::AddrMirror: {
      const int64_t period = 2 * int64_t(size);
      int64_t m = int64_t(i) % period;
      if (m < 0) m += period;
      return int32_t(m < size ? m : period - 1 - m);
    }
    case Gpu::AddrClamp:
      return i < 0 ? 0 : i >= size ? size - 1 : i;
    case Gpu::AddrBorder:
      return i < 0 || i >= size ? -1 : i;
    case Gpu::AddrMirrorOnce: {
      const int64_t m = i < 0 ? -int64_t(i) - 1 : int64_t(i);
      return int32_t(m >= size ? size - 1 : m);
    }
    default: {  // wrap
      if ((size & (size - 1)) == 0) return i & (size - 1);
      int32_t m = i % size;
      return m < 0 ? m + size : m;
    }
  }
}

// The blend of one channel: source and destination values, their factors (0..255), the operation.
inline uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t sf, uint32_t df, uint32_t op) {
  switch (op) {
    case Gpu::BlendOpSubtract: {
      const int32_t v = int32_t(Mul255(s, sf)) - int32_t(Mul255(d, df));
      return v < 0 ? 0u : uint32_t(v);
    }
    case Gpu::BlendOpRevSubtract: {
      const int32_t v = int32_t(Mul255(d, df)) - int32_t(Mul255(s, sf));
      return v < 0 ? 0u : uint32_t(v);
    }
    case Gpu::BlendOpMin:
      return s < d ? s : d;
    case Gpu::BlendOpMax:
      return s > d ? s : d;
    default: {
      const uint32_t v = Mul255(s, sf) + Mul255(d, df);
      return v > 255 ? 255u : v;
    }
  }
}

}  // namespace SoftPixel
