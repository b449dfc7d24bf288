/*
 * Bilinear texture samples for rows of pixels, computed four at a time with SSE2. Prepare must
 * succeed first: it fills the sampler that SampleSpans then reads without changing it. SampleSpans
 * picks one of eight versions of Run by address modes and perspective, so the pixel loop tests
 * none of them. Run turns each pixel into a fixed-point texel position, loads its four texels with
 * one 16-byte read from the pair table, and blends them by the position's low bits.
 */
#include "platform/gpu/soft/SoftSampleSse2.h"

#include <emmintrin.h>

#include "platform/gpu/soft/SoftLerpSse2.h"

namespace {

using SoftSampleAvx512::stSampler;
using SoftSampleAvx512::stSpan;

// Clamp, or a power-of-two wrap by masking (the only modes Prepare lets through).
template <bool kClamp>
inline __m128i Address(__m128i i, __m128i last) {
  // With 64 texels last is 63, so -1 becomes 63 and 64 becomes 0; this holds for power-of-two
  // sizes alone.
  if (!kClamp) return _mm_and_si128(i, last);
  i = _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), i);
  const __m128i over = _mm_cmpgt_epi32(i, last);
  return _mm_or_si128(_mm_andnot_si128(over, i), _mm_and_si128(over, last));
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

using SoftLerpSse2::Lerp;
using SoftLerpSse2::Weights;

template <bool kClampU, bool kClampV, bool kPerspective>
void Run(const stSampler& s, const stSpan* spans, int count, uint32_t* out) {
  const __m128 au = _mm_set1_ps(s.u.a), av = _mm_set1_ps(s.v.a), aq = _mm_set1_ps(s.q.a);
  const __m128 su = _mm_set1_ps(float(s.width) * 256.0f), sv = _mm_set1_ps(float(s.height) * 256.0f);
  const __m128 half = _mm_set1_ps(128.0f);
  const __m128i lanes = _mm_set_epi32(3, 2, 1, 0), zero = _mm_setzero_si128();
  const __m128i lastU = _mm_set1_epi32(s.width - 1), lastV = _mm_set1_epi32(s.height - 1);
  const __m128i pairsPerRow = _mm_set1_epi32(s.width + 1);  // in the low 16 bits: a 16-bit multiply-add
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  for (int j = 0; j < count; ++j) {
    const stSpan& sp = spans[j];
    const float ey = float(sp.y - s.oy);
    const __m128 ru = _mm_set1_ps(SoftPixel::RowValue(s.u, ey)), rv = _mm_set1_ps(SoftPixel::RowValue(s.v, ey));
    const __m128 rq = _mm_set1_ps(SoftPixel::RowValue(s.q, ey));
    // The last group runs past the span into out's next samples, which the next span writes over.
    for (int32_t i = 0; i < sp.n; i += 4, out += 4) {
      // Each column is converted from its integer, not stepped in floating point, so no rounding
      // error builds up along a span.
      const __m128 ex = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(sp.x0 + i - s.ox), lanes));
      __m128 u = _mm_add_ps(_mm_mul_ps(au, ex), ru);
      __m128 v = _mm_add_ps(_mm_mul_ps(av, ex), rv);
      if (kPerspective) {
        const __m128 q = _mm_add_ps(_mm_mul_ps(aq, ex), rq);
        // A true division per coordinate: multiplying by a reciprocal of q would round differently
        // from the general path.
        u = _mm_div_ps(u, q);
        v = _mm_div_ps(v, q);
      }
      // Positions are in 1/256 texel, less half a texel to measure from texel centres. With width
      // 64 and u = 0.5: 8192 - 128 = 8064, which is column 31 with weight 128, halfway to column
      // 32.
      const __m128i fu = _mm_cvtps_epi32(_mm_sub_ps(_mm_mul_ps(u, su), half));
      const __m128i fv = _mm_cvtps_epi32(_mm_sub_ps(_mm_mul_ps(v, sv), half));
      // The arithmetic shift rounds down, so -128 gives column -1, not 0; the clamp fix-up below
      // relies on that sign.
      const __m128i cx = _mm_srai_epi32(fu, 8), cy = _mm_srai_epi32(fv, 8);
      // Pair (r, c0) and the one after it hold the four texels: t00, t10, t01, t11.
      const __m128i r = Address<kClampV>(cy, lastV);
      // Rows are never negative here and fit in 15 bits, so the multiply-add's upper product is 0
      // and the lane holds row * (width + 1).
      const __m128i at = _mm_add_epi32(_mm_madd_epi16(r, pairsPerRow), Address<kClampU>(cx, lastU));
      auto pair = [&](uint32_t index) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.pairs + index)); };
      const uint64_t at01 = uint64_t(_mm_cvtsi128_si64(at));
      const uint64_t at23 = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at)));
      const __m128i z0 = pair(uint32_t(at01)), z1 = pair(uint32_t(at01 >> 32));
      const __m128i z2 = pair(uint32_t(at23)), z3 = pair(uint32_t(at23 >> 32));
      // A 4x4 transpose: z0 to z3 hold one pixel's four texels each, t00 to t11 one corner of all
      // four pixels.
      const __m128i lo01 = _mm_unpacklo_epi32(z0, z1), hi01 = _mm_unpackhi_epi32(z0, z1);
      const __m128i lo23 = _mm_unpacklo_epi32(z2, z3), hi23 = _mm_unpackhi_epi32(z2, z3);
      __m128i t00 = _mm_unpacklo_epi64(lo01, lo23), t10 = _mm_unpackhi_epi64(lo01, lo23);
      __m128i t01 = _mm_unpacklo_epi64(hi01, hi23), t11 = _mm_unpackhi_epi64(hi01, hi23);
      // Clamped below column 0 or above row 0, both columns (rows) of the sample are the first.
      if (kClampU) {
        const __m128i before = _mm_cmplt_epi32(cx, zero);
        t01 = Select(before, t00, t01);
        t11 = Select(before, t10, t11);
      }
      // Must follow the column fix: in the corner t11 takes the t01 already replaced by t00, so
      // all four texels become the first.
      if (kClampV) {
        const __m128i above = _mm_cmplt_epi32(cy, zero);
        t10 = Select(above, t00, t10);
        t11 = Select(above, t01, t11);
      }
      const __m128i wx = Weights(fu), wy = Weights(fv);
      const __m128i br = Lerp(Lerp(_mm_and_si128(t00, lowBytes), _mm_and_si128(t01, lowBytes), wx),
                              Lerp(_mm_and_si128(t10, lowBytes), _mm_and_si128(t11, lowBytes), wx), wy);
      const __m128i ga = Lerp(Lerp(_mm_srli_epi16(t00, 8), _mm_srli_epi16(t01, 8), wx),
                              Lerp(_mm_srli_epi16(t10, 8), _mm_srli_epi16(t11, 8), wx), wy);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(br, _mm_slli_epi16(ga, 8)));
    }
    // For n = 5 two groups moved out by 8, so it steps back 3; for n = 8 it steps back 0.
    out -= (4 - sp.n % 4) % 4;  // back to this span's end
  }
}

template <bool kClampU, bool kClampV>
void ByPerspective(const stSampler& s, const stSpan* spans, int count, uint32_t* out) {
  s.perspective ? Run<kClampU, kClampV, true>(s, spans, count, out)
                : Run<kClampU, kClampV, false>(s, spans, count, out);
}

}  // namespace

namespace SoftSampleSse2 {

bool Prepare(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, SoftSampleAvx512::stSampler* s) {
  // Testing linear first avoids asking for pairs that a point filter would not use.
  if (!linear || !SoftSampleAvx512::Prepare(st, tri, set, linear, s) || !s->pairs) return false;
  // The multiply-add takes signed 16-bit factors: width + 1 and the last row, height - 1, may each
  // reach 32767.
  return s->width < INT16_MAX && s->height <= INT16_MAX + 1;  // rows and pairs per row multiplied in 16 bits
}

void SampleSpans(const SoftSampleAvx512::stSampler& s, const SoftSampleAvx512::stSpan* spans, int count,
                 uint32_t* out) {
  if (s.clampU) {
    s.clampV ? ByPerspective<true, true>(s, spans, count, out) : ByPerspective<true, false>(s, spans, count, out);
  } else {
    s.clampV ? ByPerspective<false, true>(s, spans, count, out) : ByPerspective<false, false>(s, spans, count, out);
  }
}

}  // namespace SoftSampleSse2
