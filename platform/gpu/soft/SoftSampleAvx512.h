#pragma once
// Stage 0's texture samples of spans, 16 pixels at a time, for processors with AVX-512 (F, BW, VL). The
// general path's arithmetic, so the same texels as SoftSpans' SSE2 and AVX2 samplers. The records and the
// set-up are plain code, shared with the AVX2 span sampler (SoftSpansAvx2::SampleSpans).
#include <cstdint>

#include "platform/gpu/soft/SoftTriangle.h"

namespace SoftSampleAvx512 {
// What every span of one triangle shares; Prepare fills it once per triangle.
struct stSampler {
  const uint32_t* texels = nullptr;
  int32_t width = 0, height = 0;
  int32_t widthShift = -1;              // log2 of the width when it is a power of two: rows by a shift, not a multiply
  bool clampU = false, clampV = false;  // else a wrap by masking
  bool linear = false, perspective = false;
  SoftPixel::stPlane u{}, v{}, q{};
  int32_t ox = 0, oy = 0;
  const uint64_t* pairs = nullptr;  // the texture's texel pairs for these address modes (linear only), if made
};
// Plain code, the set-up of the AVX2 and AVX-512 span samplers (their tables' prepareSampler). False (the
// samplers unusable) for textures one texel wide, or for the address modes they leave to the row samplers
// (mirrors, borders, wraps of other sizes). Asks the texture for its texel pairs (CSoftImage::TexelPairs)
// with the triangle's pixels as the demand.
bool Prepare(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, stSampler* s);
// Pixels [x0, x0 + n) of row y.
struct stSpan {
  int32_t y, x0, n;
};
constexpr int kMaxSpans = 16;
// The samples of up to kMaxSpans spans, back to back in out (the sum of their n; the alpha of X8 texels is
// left for the pipeline to set). Short spans share groups of 16 pixels.
void SampleSpans(const stSampler& s, const stSpan* spans, int count, uint32_t* out);
}  // namespace SoftSampleAvx512
