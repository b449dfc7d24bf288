#pragma once
// The fast paths' kernels for processors with AVX2: 8 pixels at a time, the same integer arithmetic as the
// SSE2 path, so the same pixels. Reached only through the AVX2 and AVX-512 tables (SoftKernels), which are
// chosen only where the processor runs AVX2.
#include <cstddef>
#include <cstdint>

#include "platform/gpu/soft/SoftKernels.h"
#include "platform/gpu/soft/SoftSampleAvx512.h"

namespace SoftSpansAvx2 {
// The colour stage, blend and store, in eSoftBlend's order.
extern const stSoftBlendKernels kBlendKernels[kSoftBlendCount];
// As stSoftKernels::sampleRow, with gathers; 0 for the address modes it leaves to the SSE2 sampler
// (mirrors, borders, wraps of sizes other than powers of two) and for textures of more than 2^31 texels.
int32_t SampleRow(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, int32_t y, int32_t x0,
                  int32_t n, uint32_t* out);
// As stSoftKernels::sampleSpans: any number of spans, up to 8 of them per set-up.
void SampleSpans(const SoftSampleAvx512::stSampler& s, const SoftSampleAvx512::stSpan* spans, int count, uint32_t* out);
// As stSoftKernels::lerpRows.
void LerpRows(const uint32_t* a, const uint32_t* b, uint32_t f, int32_t n, uint32_t* out);
}  // namespace SoftSpansAvx2
