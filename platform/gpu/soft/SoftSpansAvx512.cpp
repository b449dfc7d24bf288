#include "platform/gpu/soft/SoftSpansAvx512.h"

// g++ 12's 512-bit intrinsics start some results from deliberately undefined registers, which its own
// warnings then flag inside the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

// Every function here carries its own target: nothing compiled for AVX-512 may be shared with other files.
#define KV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

namespace {

// The constants of a run, made once per call rather than once per row.
struct stConst {
  __m512i zero, round, mul257, full255, alphaIndex, texOr, dstOr, alphaBits, color;
  bool skipClear;  // an X8 target stores alpha 255 over whatever was there, so no pixel may be skipped
};

KV_AVX512 inline stConst MakeConst(uint32_t color, uint32_t texOr, uint32_t dstOr) {
  stConst k;
  k.zero = _mm512_setzero_si512();
  k.round = _mm512_set1_epi16(128);
  k.mul257 = _mm512_set1_epi16(257);
  k.full255 = _mm512_set1_epi16(255);
  // Within each 128-bit lane, 16-bit words [b g r a b g r a]: copy word 3 (7) to words 0-3 (4-7).
  k.alphaIndex = _mm512_set4_epi32(0x0F0E0F0E, 0x0F0E0F0E, 0x07060706, 0x07060706);
  k.texOr = _mm512_set1_epi32(int32_t(texOr));
  k.dstOr = _mm512_set1_epi32(int32_t(dstOr));
  k.alphaBits = _mm512_set1_epi32(int32_t(0xFF000000u));
  k.color = _mm512_unpacklo_epi8(_mm512_set1_epi32(int32_t(color)), k.zero);
  k.skipClear = dstOr == 0;
  return k;
}

KV_AVX512 inline __m512i Mul255(const stConst& k, __m512i x, __m512i y) {
  // (t + (t >> 8)) >> 8 with t = x * y + 128 is (t * 257) >> 16 for any 16-bit t.
  return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(x, y), k.round), k.mul257);
}

template <bool kModulate, int kBlend>
KV_AVX512 inline __m512i Shade(const stConst& k, __m512i tex, __m512i color, __m512i dst) {
  const __m512i s = kModulate ? Mul255(k, tex, color) : tex;
  switch (kBlend) {
    case 1: {
      const __m512i a = _mm512_shuffle_epi8(s, k.alphaIndex);
      return _mm512_add_epi16(Mul255(k, s, a), Mul255(k, dst, _mm512_sub_epi16(k.full255, a)));
    }
    case 2:
      return _mm512_add_epi16(Mul255(k, s, _mm512_shuffle_epi8(s, k.alphaIndex)), dst);
    case 3:
      return _mm512_add_epi16(s, dst);
    default:
      return s;
  }
}

// Up to 16 pixels; lanes outside `live` are neither read nor written.
template <bool kModulate, int kBlend, bool kPerPixel>
KV_AVX512 inline void Group(const stConst& k, const uint32_t* texels, const uint32_t* colors, uint32_t* dst,
                            __mmask16 live) {
  const __m512i t = _mm512_or_si512(_mm512_maskz_loadu_epi32(live, texels), k.texOr);
  if (kBlend == 1 || kBlend == 2) {
    const __mmask16 opaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(t, k.alphaBits), k.alphaBits);
    const __mmask16 clear = _mm512_testn_epi32_mask(t, k.alphaBits);
    // Clear texels leave the target as it was under both blends (the modulated alpha stays 0); opaque
    // ones, unmodulated under blend 1, are the texels themselves (the destination weighs 0).
    if (k.skipClear && _mm512_kortestc(_mm512_knot(live), clear)) return;
    if (!kModulate && kBlend == 1 && _mm512_kortestc(_mm512_knot(live), opaque)) {
      _mm512_mask_storeu_epi32(dst, live, _mm512_or_si512(t, k.dstOr));
      return;
    }
  }
  const __m512i d = kBlend ? _mm512_maskz_loadu_epi32(live, dst) : k.zero;
  __m512i clo = k.color, chi = k.color;
  if (kPerPixel) {
    const __m512i c = _mm512_maskz_loadu_epi32(live, colors);
    clo = _mm512_unpacklo_epi8(c, k.zero);
    chi = _mm512_unpackhi_epi8(c, k.zero);
  }
  // unpack and pack work within 128-bit lanes, so the pixel order comes back as it went in.
  const __m512i lo = Shade<kModulate, kBlend>(k, _mm512_unpacklo_epi8(t, k.zero), clo, _mm512_unpacklo_epi8(d, k.zero));
  const __m512i hi = Shade<kModulate, kBlend>(k, _mm512_unpackhi_epi8(t, k.zero), chi, _mm512_unpackhi_epi8(d, k.zero));
  _mm512_mask_storeu_epi32(dst, live, _mm512_or_si512(_mm512_packus_epi16(lo, hi), k.dstOr));
}

// `rows` spans of n pixels, texels and destination each `pitch` apart (colours per pixel only with 1 row).
template <bool kModulate, int kBlend, bool kPerPixel>
KV_AVX512 void Rows(const stConst& constants, const uint32_t* t, size_t texPitch, const uint32_t* c, uint32_t* d,
                    size_t dstPitch, int32_t n, int32_t rows) {
  const stConst k = constants;  // a copy of our own: the stores could alias the caller's, forcing reloads
  const int32_t whole = n & ~15;
  const __mmask16 tail = __mmask16((1u << (n & 15)) - 1);
  for (int32_t r = 0; r < rows; ++r, t += texPitch, d += dstPitch) {
    if (kBlend && r + 2 < rows) {  // the target's rows lie far apart: ask for one ahead of need
      const char* ahead = reinterpret_cast<const char*>(d + 2 * dstPitch);
      for (int32_t b = 0; b < n * 4 + 63; b += 64) _mm_prefetch(ahead + b, _MM_HINT_T0);
    }
    int32_t i = 0;
    for (; i < whole; i += 16) Group<kModulate, kBlend, kPerPixel>(k, t + i, c + (kPerPixel ? i : 0), d + i, 0xFFFF);
    if (tail) Group<kModulate, kBlend, kPerPixel>(k, t + i, c + (kPerPixel ? i : 0), d + i, tail);
  }
}

template <bool kModulate, int kBlend>
KV_AVX512 void Spans(const stConst& constants, const uint32_t* t, uint32_t* const* dst, const int32_t* n, int count) {
  const stConst k = constants;  // as in Rows
  for (int s = 0; s < count; ++s) {
    uint32_t* d = dst[s];
    const int32_t whole = n[s] & ~15;
    int32_t i = 0;
    for (; i < whole; i += 16) Group<kModulate, kBlend, false>(k, t + i, nullptr, d + i, 0xFFFF);
    const __mmask16 tail = __mmask16((1u << (n[s] & 15)) - 1);
    if (tail) Group<kModulate, kBlend, false>(k, t + i, nullptr, d + i, tail);
    t += n[s];
  }
}

template <bool kModulate>
KV_AVX512 void SpansByBlend(int blend, const stConst& k, const uint32_t* t, uint32_t* const* dst, const int32_t* n,
                            int count) {
  switch (blend) {
    case 1:
      return Spans<kModulate, 1>(k, t, dst, n, count);
    case 2:
      return Spans<kModulate, 2>(k, t, dst, n, count);
    case 3:
      return Spans<kModulate, 3>(k, t, dst, n, count);
    default:
      return Spans<kModulate, 0>(k, t, dst, n, count);
  }
}

template <bool kModulate, bool kPerPixel>
KV_AVX512 void ByBlend(int blend, const stConst& k, const uint32_t* t, size_t texPitch, const uint32_t* c, uint32_t* d,
                       size_t dstPitch, int32_t n, int32_t rows) {
  switch (blend) {
    case 1:
      return Rows<kModulate, 1, kPerPixel>(k, t, texPitch, c, d, dstPitch, n, rows);
    case 2:
      return Rows<kModulate, 2, kPerPixel>(k, t, texPitch, c, d, dstPitch, n, rows);
    case 3:
      return Rows<kModulate, 3, kPerPixel>(k, t, texPitch, c, d, dstPitch, n, rows);
    default:
      return Rows<kModulate, 0, kPerPixel>(k, t, texPitch, c, d, dstPitch, n, rows);
  }
}

}  // namespace

namespace SoftSpansAvx512 {

KV_AVX512 void Pipeline(const stSoftFast& fast, const uint32_t* texels, const uint32_t* colors, bool perPixelColor,
                        uint32_t* dst, int32_t n) {
  const uint32_t texOr = fast.texAlpha ? 0 : 0xFF000000u, dstOr = fast.targetAlpha ? 0 : 0xFF000000u;
  const stConst k = MakeConst(colors[0], texOr, dstOr);
  if (perPixelColor) {
    ByBlend<true, true>(fast.blend, k, texels, 0, colors, dst, 0, n, 1);
  } else if (colors[0] != 0xFFFFFFFFu) {
    ByBlend<true, false>(fast.blend, k, texels, 0, colors, dst, 0, n, 1);
  } else {
    ByBlend<false, false>(fast.blend, k, texels, 0, colors, dst, 0, n, 1);
  }
}

KV_AVX512 void PipelineRect(const stSoftFast& fast, const uint32_t* texels, size_t texPitch, uint32_t color,
                            uint32_t* dst, size_t dstPitch, int32_t n, int32_t rows) {
  const uint32_t texOr = fast.texAlpha ? 0 : 0xFF000000u, dstOr = fast.targetAlpha ? 0 : 0xFF000000u;
  const stConst k = MakeConst(color, texOr, dstOr);
  if (color != 0xFFFFFFFFu) {
    ByBlend<true, false>(fast.blend, k, texels, texPitch, &color, dst, dstPitch, n, rows);
  } else {
    ByBlend<false, false>(fast.blend, k, texels, texPitch, &color, dst, dstPitch, n, rows);
  }
}

KV_AVX512 void PipelineSpans(const stSoftFast& fast, const uint32_t* texels, uint32_t color, uint32_t* const* dst,
                             const int32_t* n, int count) {
  const uint32_t texOr = fast.texAlpha ? 0 : 0xFF000000u, dstOr = fast.targetAlpha ? 0 : 0xFF000000u;
  const stConst k = MakeConst(color, texOr, dstOr);
  if (color != 0xFFFFFFFFu) {
    SpansByBlend<true>(fast.blend, k, texels, dst, n, count);
  } else {
    SpansByBlend<false>(fast.blend, k, texels, dst, n, count);
  }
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
