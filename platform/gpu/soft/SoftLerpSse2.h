#pragma once
// The SSE2 filter steps the row paths and the turned-triangle sampler share: one rounding, as Lerp256.
#include <emmintrin.h>

namespace SoftLerpSse2 {

// The weight (low byte of f) of each pixel on both 16-bit halves of its 32-bit lane.
inline __m128i Weights(__m128i f) {
  const __m128i w = _mm_and_si128(f, _mm_set1_epi32(255));
  return _mm_or_si128(w, _mm_slli_epi32(w, 16));
}

// Lerp256 on 16-bit lanes as a * 256 + (b - a) * f + 128: the true value lies in [0, 65408], so the wrapping
// 16-bit arithmetic gives it exactly, with one multiply instead of two.
inline __m128i Lerp(__m128i a, __m128i b, __m128i f) {
  const __m128i v = _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), f));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(128)), 8);
}

}  // namespace SoftLerpSse2
