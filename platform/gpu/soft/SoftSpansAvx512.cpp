#include "platform/gpu/soft/SoftSpansAvx512.h"

// g++ 12's 512-bit intrinsics start some results from deliberately undefined registers, which its own
// warnings then flag inside the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>


#include "platform/gpu/soft/CSoftRasterizer.h"
#include "platform/gpu/soft/SoftKernels.h"

// Every function here carries its own target: nothing compiled for AVX-512 may be shared with other files.
#define KV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

namespace {

// The vector traits of SoftPipelineKernels.h: 16 pixels, the last few of a span under a mask.
struct stVec {
  using Reg = __m512i;
  using Live = __mmask16;
  static constexpr int kLanes = 16;
  Reg zero, full255, texOr, dstOr, color, round, mul257, alphaIndex, alphaBits;
  bool skipClear;

  KV_AVX512 stVec(uint32_t c, uint32_t tOr, uint32_t dOr)
      : zero(_mm512_setzero_si512()),
        full255(_mm512_set1_epi16(255)),
        texOr(_mm512_set1_epi32(int32_t(tOr))),
        dstOr(_mm512_set1_epi32(int32_t(dOr))),
        color(_mm512_unpacklo_epi8(_mm512_set1_epi32(int32_t(c)), _mm512_setzero_si512())),
        round(_mm512_set1_epi16(128)),
        mul257(_mm512_set1_epi16(257)),
        // Within each 128-bit lane, 16-bit words [b g r a b g r a]: copy word 3 (7) to words 0-3 (4-7).
        alphaIndex(_mm512_set4_epi32(0x0F0E0F0E, 0x0F0E0F0E, 0x07060706, 0x07060706)),
        alphaBits(_mm512_set1_epi32(int32_t(0xFF000000u))),
        skipClear(tOr == 0) {}
  static Live Full() { return 0xFFFF; }
  static Live Tail(int32_t n) { return __mmask16((1u << n) - 1); }
  KV_AVX512 static Reg Load(const uint32_t* p, Live live) { return _mm512_maskz_loadu_epi32(live, p); }
  KV_AVX512 static void Store(uint32_t* p, Reg v, Live live) { _mm512_mask_storeu_epi32(p, live, v); }
  // unpack and pack work within 128-bit lanes, so the pixel order comes back as it went in.
  KV_AVX512 Reg Lo(Reg v) const { return _mm512_unpacklo_epi8(v, zero); }
  KV_AVX512 Reg Hi(Reg v) const { return _mm512_unpackhi_epi8(v, zero); }
  KV_AVX512 static Reg Pack(Reg lo, Reg hi) { return _mm512_packus_epi16(lo, hi); }
  KV_AVX512 static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
  KV_AVX512 static Reg Add16(Reg a, Reg b) { return _mm512_add_epi16(a, b); }
  KV_AVX512 static Reg Sub16(Reg a, Reg b) { return _mm512_sub_epi16(a, b); }
  KV_AVX512 static Reg Set16(int16_t v) { return _mm512_set1_epi16(v); }
  KV_AVX512 static Reg Mullo16(Reg a, Reg b) { return _mm512_mullo_epi16(a, b); }
  KV_AVX512 static Reg Sll8(Reg v) { return _mm512_slli_epi16(v, 8); }
  KV_AVX512 static Reg Srl8(Reg v) { return _mm512_srli_epi16(v, 8); }
  KV_AVX512 Reg Mul255(Reg x, Reg y) const {  // (t + (t >> 8)) >> 8 with t = x * y + 128 is (t * 257) >> 16
    return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(x, y), round), mul257);
  }
  KV_AVX512 Reg AlphaOf(Reg v) const { return _mm512_shuffle_epi8(v, alphaIndex); }
  KV_AVX512 bool AllClear(Reg t, Live live) const {
    return _mm512_kortestc(_mm512_knot(live), _mm512_testn_epi32_mask(t, alphaBits));
  }
  KV_AVX512 bool AllOpaque(Reg t, Live live) const {
    return _mm512_kortestc(_mm512_knot(live), _mm512_cmpeq_epi32_mask(_mm512_and_si512(t, alphaBits), alphaBits));
  }
};

#define KV_VECTOR_TARGET KV_AVX512
#include "platform/gpu/soft/SoftPipelineKernels.h"
#undef KV_VECTOR_TARGET

}  // namespace

namespace SoftSpansAvx512 {

const stSoftBlendKernels kBlendKernels[kSoftBlendCount] = {
    SoftPipeline::BlendKernels<stVec, eSoftBlend::Source>(), SoftPipeline::BlendKernels<stVec, eSoftBlend::Alpha>(),
    SoftPipeline::BlendKernels<stVec, eSoftBlend::AddAlpha>(), SoftPipeline::BlendKernels<stVec, eSoftBlend::Add>()};

KV_AVX512 void LerpRows(const uint32_t* a, const uint32_t* b, uint32_t f, int32_t n, uint32_t* out) {
  SoftPipeline::LerpRows<stVec>(a, b, f, n, out);
}

KV_AVX512 void RowColors(const stSoftTriangle& tri, int32_t y, int32_t x0, int32_t x1, uint32_t* out) {
  const float ey = float(y - tri.oy);
  __m512 a[4], r[4];
  for (int k = 0; k < 4; ++k) {
    a[k] = _mm512_set1_ps(tri.colorPlane[k].a);
    r[k] = _mm512_set1_ps(SoftPixel::RowValue(tri.colorPlane[k], ey));
  }
  const __m512 qa = _mm512_set1_ps(tri.q.a), qr = _mm512_set1_ps(SoftPixel::RowValue(tri.q, ey));
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i zero = _mm512_setzero_si512(), full = _mm512_set1_epi32(255);
  for (int32_t x = x0; x < x1; x += 16) {
    const __mmask16 live = x1 - x >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (x1 - x)) - 1);
    const __m512 ex = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(x - tri.ox), lanes));
    const __m512 q = _mm512_add_ps(_mm512_mul_ps(qa, ex), qr);
    __m512i v = zero;
    for (int k = 0; k < 4; ++k) {
      __m512 f = _mm512_add_ps(_mm512_mul_ps(a[k], ex), r[k]);
      if (tri.perspective) f = _mm512_div_ps(f, q);
      // Rounded to nearest even as the scalar code; out of range and NaN give INT32_MIN, clamped to 0.
      const __m512i c = _mm512_min_epi32(_mm512_max_epi32(_mm512_cvtps_epi32(f), zero), full);
      v = _mm512_or_si512(v, _mm512_slli_epi32(c, unsigned(8 * k)));
    }
    _mm512_mask_storeu_epi32(out + (x - x0), live, v);
  }
}

KV_AVX512 bool TexelRun(float a, float c, int32_t e0, int32_t n, float size256, bool linear, int32_t* first) {
  const __m512 av = _mm512_set1_ps(a), cv = _mm512_set1_ps(c), sv = _mm512_set1_ps(size256),
               half = _mm512_set1_ps(128.0f);
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i low8 = _mm512_set1_epi32(255), round = _mm512_set1_epi32(linear ? 0 : 128);
  int32_t start = 0;
  for (int32_t i = 0; i < n; i += 16) {
    const __mmask16 live = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
    const __m512i e = _mm512_add_epi32(_mm512_set1_epi32(e0 + i), lanes);
    // The same single-precision steps as the scalar code: no fused multiply-add.
    const __m512 u = _mm512_add_ps(_mm512_mul_ps(av, _mm512_cvtepi32_ps(e)), cv);
    const __m512i f = _mm512_cvtps_epi32(_mm512_sub_ps(_mm512_mul_ps(u, sv), half));
    if (linear && _mm512_mask_test_epi32_mask(live, f, low8) != 0) return false;
    const __m512i idx = _mm512_srai_epi32(_mm512_add_epi32(f, round), 8);
    if (i == 0) start = _mm_cvtsi128_si32(_mm512_castsi512_si128(idx));
    const __m512i want = _mm512_add_epi32(_mm512_set1_epi32(start + i), lanes);
    if (_mm512_mask_cmpneq_epi32_mask(live, idx, want) != 0) return false;
  }
  *first = start;
  return true;
}

}  // namespace SoftSpansAvx512
