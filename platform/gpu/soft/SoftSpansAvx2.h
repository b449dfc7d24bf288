#pragma once
// The fast paths' colour stage, blend and store on 8 pixels at a time, for processors with AVX2 (handing
// over to SoftSpansAvx512 where SoftSimd's level is AVX-512). The same integer arithmetic as the SSE2
// path, so the same pixels.
#include <cstddef>
#include <cstdint>

#include "platform/gpu/soft/SoftTriangle.h"

namespace SoftSpansAvx2 {
// Returns how many leading pixels it did (all of them, or 0 without AVX2 or when SoftSimd caps it); the caller does the
// rest.
int32_t Pipeline(const stSoftFast& fast, const uint32_t* texels, const uint32_t* colors, bool perPixelColor,
                 uint32_t* dst, int32_t n);
// Pipeline over `rows` rows of n pixels with one colour, texels and destination each `pitch` apart (a
// rectangle drawn one texel to one pixel); false (nothing done) without AVX2.
bool PipelineRect(const stSoftFast& fast, const uint32_t* texels, size_t texPitch, uint32_t color, uint32_t* dst,
                  size_t dstPitch, int32_t n, int32_t rows);
// Stage 0's samples for pixels [x0, x0 + n) of row y, as SoftSpans' SampleRow (the general path's
// arithmetic) gives them, with gathers; returns how many leading pixels it did (a multiple of 8; 0 without
// AVX2 or for the address modes it leaves to the SSE2 path). `out` holds n rounded up to 8.
int32_t SampleRow(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, int32_t y, int32_t x0,
                  int32_t n, uint32_t* out);
// Lerp256 of two rows of packed texels with weight f of `b`, as SoftSpans' VerticalLerp; returns how many
// leading pixels it did (a multiple of 8; 0 without AVX2).
int32_t LerpRows(const uint32_t* a, const uint32_t* b, uint32_t f, int32_t n, uint32_t* out);
}  // namespace SoftSpansAvx2
