#pragma once
// The fast paths' kernels of one instruction-set level. SoftSpans::Classify picks the table once per draw
// (stSoftFast::kernels), so no kernel asks for the level again and no pixel goes through more than the
// one indirect call of its span. Every kernel of every level gives the integers of the general path.
#include <cstddef>
#include <cstdint>

#include "platform/gpu/soft/SoftSampleAvx512.h"
#include "platform/gpu/soft/SoftSimd.h"
#include "platform/gpu/soft/SoftTriangle.h"

// How the vertex colour enters a span: not at all (white), one colour for every pixel, one per pixel.
enum class eSoftColor : uint8_t { White, One, PerPixel };
constexpr int kSoftColorCount = 3;

// The colour stage, blend and store of one blend (stSoftFast::blend). Texels come filtered; an X8 texture's
// (stSoftFast::texAlpha false) get alpha 255 here, and an X8 target's pixels are stored with alpha 255.
// Under eSoftColor::White the colours are not read; under One only colors[0] / color is.
struct stSoftBlendKernels {
  // n > 0 pixels of one row: texels[i] and colors[i] (PerPixel) onto dst[i].
  void (*span[kSoftColorCount])(const stSoftFast& fast, const uint32_t* texels, const uint32_t* colors, uint32_t* dst,
                                int32_t n);
  // `rows` rows of n > 0 pixels in one colour (White or One), texels and target each their pitch apart (a
  // rectangle drawn one texel to one pixel).
  void (*rect[2])(const stSoftFast& fast, const uint32_t* texels, size_t texPitch, uint32_t color, uint32_t* dst,
                  size_t dstPitch, int32_t n, int32_t rows);
  // `count` spans in one colour (White or One): span i is n[i] pixels at dst[i], its texels following the
  // previous span's. One set-up for many short spans.
  void (*spans[2])(const stSoftFast& fast, const uint32_t* texels, uint32_t color, uint32_t* const* dst,
                   const int32_t* n, int count);
  // n > 0 pixels of one row in one colour (White or One) whose texels are rows a and b lerped with weight f
  // of b (as stSoftKernels::lerpRows gives them), in one pass. Neither row may overlap dst's n pixels.
  void (*lerpSpan[2])(const stSoftFast& fast, const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t color,
                      uint32_t* dst, int32_t n);
};

struct stSoftKernels {
  SoftSimd::eLevel level;
  const stSoftBlendKernels* blend;  // kSoftBlendCount of them, in eSoftBlend's order
  // The vertex colours of pixels [x0, x1) of row y, as the general path rounds them.
  void (*rowColors)(const stSoftTriangle& tri, int32_t y, int32_t x0, int32_t x1, uint32_t* out);
  // True when the texel indices of the coordinate a * e + c for e in [e0, e0 + n) are first, first + 1, ...
  // with no filter weight (one texel per pixel), as the general path works them out. May say false as well
  // for a first outside [0, 2^22), where no texture has texels.
  bool (*texelRun)(float a, float c, int32_t e0, int32_t n, float size256, bool linear, int32_t* first);
  // Lerp256 of two rows of n packed texels with weight f of b.
  void (*lerpRows)(const uint32_t* a, const uint32_t* b, uint32_t f, int32_t n, uint32_t* out);
  // Stage 0's samples of pixels [x0, x0 + n) of row y with the general path's arithmetic (the alpha of X8
  // texels left for the pipeline); returns how many leading pixels it did: all, or 0 for the address modes
  // it leaves to the SSE2 sampler. `out` holds n rounded up to 8.
  int32_t (*sampleRow)(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, int32_t y, int32_t x0,
                       int32_t n, uint32_t* out);
  // The sampler of many short spans at once (SoftSampleAvx512's set-up and spans; SoftSampleSse2's at SSE2),
  // or null where the level has none: prepareSampler false leaves the triangle to sampleRow.
  bool (*prepareSampler)(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear,
                         SoftSampleAvx512::stSampler* s);
  void (*sampleSpans)(const SoftSampleAvx512::stSampler& s, const SoftSampleAvx512::stSpan* spans, int count,
                      uint32_t* out);
  // The texel filter prepared per draw (SoftFilterWide::CRowFilter) takes this many lanes; 0: none.
  int32_t filterLanes;
};

namespace SoftKernels {
// The table of a level, or of the widest the processor runs if that is less.
const stSoftKernels& For(SoftSimd::eLevel level);
}  // namespace SoftKernels
