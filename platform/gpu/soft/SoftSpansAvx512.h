#pragma once
// The fast paths' kernels for processors with AVX-512 (F, BW, VL): 16 pixels at a time, the same integer
// arithmetic as the SSE2 and AVX2 paths, so the same pixels. Reached only through the AVX-512 table
// (SoftKernels), which is chosen only where the processor runs AVX-512.
#include <cstddef>
#include <cstdint>

#include "platform/gpu/soft/SoftKernels.h"

namespace SoftSpansAvx512 {
// The colour stage, blend and store, in eSoftBlend's order.
extern const stSoftBlendKernels kBlendKernels[kSoftBlendCount];
// As stSoftKernels::lerpRows.
void LerpRows(const uint32_t* a, const uint32_t* b, uint32_t f, int32_t n, uint32_t* out);
// As stSoftKernels::rowColors.
void RowColors(const stSoftTriangle& tri, int32_t y, int32_t x0, int32_t x1, uint32_t* out);
// As stSoftKernels::texelRun.
bool TexelRun(float a, float c, int32_t e0, int32_t n, float size256, bool linear, int32_t* first);
}  // namespace SoftSpansAvx512
