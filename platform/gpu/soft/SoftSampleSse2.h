#pragma once
// Stage 0's bilinear samples of spans from a texture's texel pairs (CSoftImage::TexelPairs), four pixels at a
// time with SSE2 alone: the SSE2 level's counterpart of SoftSampleAvx512, with the same set-up and records and
// the general path's arithmetic.
#include <cstdint>

#include "platform/gpu/soft/SoftSampleAvx512.h"

namespace SoftSampleSse2 {
// SoftSampleAvx512::Prepare, but false (the triangle left to the row sampler) unless the filter is linear and
// the texture has its pairs, with rows and pair indices small enough for 16-bit products.
bool Prepare(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, SoftSampleAvx512::stSampler* s);
// As SoftSampleAvx512::SampleSpans; out holds the total rounded up to 4.
void SampleSpans(const SoftSampleAvx512::stSampler& s, const SoftSampleAvx512::stSpan* spans, int count, uint32_t* out);
}  // namespace SoftSampleSse2
