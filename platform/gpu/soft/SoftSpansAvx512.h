#pragma once
// The fast paths' colour stage, blend and store on 16 pixels at a time, for processors with AVX-512 (BW).
// The same integer arithmetic as the SSE2 and AVX2 paths, so the same pixels. Called through SoftSpansAvx2,
// which hands over when SoftSimd's level allows.
#include <cstddef>
#include <cstdint>

#include "platform/gpu/soft/SoftTriangle.h"

namespace SoftSpansAvx512 {
// As SoftSpansAvx2::Pipeline, for all n pixels.
void Pipeline(const stSoftFast& fast, const uint32_t* texels, const uint32_t* colors, bool perPixelColor, uint32_t* dst,
              int32_t n);
// As SoftSpansAvx2::PipelineRect.
void PipelineRect(const stSoftFast& fast, const uint32_t* texels, size_t texPitch, uint32_t color, uint32_t* dst,
                  size_t dstPitch, int32_t n, int32_t rows);
// The pipeline over `count` spans of one colour: span i is n[i] pixels at dst[i], its texels following the
// previous span's in `texels`. One set-up for many short spans.
void PipelineSpans(const stSoftFast& fast, const uint32_t* texels, uint32_t color, uint32_t* const* dst,
                   const int32_t* n, int count);
// As SoftSpans' RowColors: the vertex colours of pixels [x0, x1) of row y.
void RowColors(const stSoftTriangle& tri, int32_t y, int32_t x0, int32_t x1, uint32_t* out);
// As SoftSpans' TexelRun: true when the texel indices of a * e + c for e in [e0, e0 + n) are first,
// first + 1, ... with no filter weight.
bool TexelRun(float a, float c, int32_t e0, int32_t n, float size256, bool linear, int32_t* first);
}  // namespace SoftSpansAvx512
