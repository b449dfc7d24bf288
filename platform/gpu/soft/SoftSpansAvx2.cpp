#include "platform/gpu/soft/SoftSpansAvx2.h"

#include <immintrin.h>

#include <cstring>

#include "platform/gpu/soft/SoftSimd.h"
#include "platform/gpu/soft/SoftSpansAvx512.h"

// Every function here carries its own target: nothing compiled for AVX2 may be shared with other files.
#define KV_AVX2 __attribute__((target("avx2")))

namespace {

bool On() { return SoftSimd::Level() >= SoftSimd::Avx2; }

KV_AVX2 inline __m256i Mul255(__m256i x, __m256i y) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));  // (t + (t >> 8)) >> 8, as the SSE2 path
}

KV_AVX2 inline __m256i AlphaOf(__m256i v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }

KV_AVX2 inline __m256i Shade(__m256i tex, __m256i color, bool modulate, int blend, __m256i dst) {
  const __m256i s = modulate ? Mul255(tex, color) : tex;
  switch (blend) {
    case 1: {
      const __m256i a = AlphaOf(s);
      return _mm256_add_epi16(Mul255(s, a), Mul255(dst, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
    }
    case 2:
      return _mm256_add_epi16(Mul255(s, AlphaOf(s)), dst);
    case 3:
      return _mm256_add_epi16(s, dst);
    default:
      return s;
  }
}

template <bool kModulate, int kBlend, bool kPerPixel>
KV_AVX2 int32_t Run8(const uint32_t* texels, const uint32_t* colors, uint32_t* dst, int32_t n, uint32_t texOr,
                     uint32_t dstOr) {
  const __m256i zero = _mm256_setzero_si256(), texOrV = _mm256_set1_epi32(int32_t(texOr)),
                dstOrV = _mm256_set1_epi32(int32_t(dstOr));
  const __m256i oneColor = _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(colors[0])), zero);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i t = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i)), texOrV);
    if (!kModulate && (kBlend == 1 || kBlend == 2)) {
      // Cut-out sprites: where all eight are opaque, blend 1 gives the texels (Mul255(s, 255) = s, the
      // destination weighs 0); where all are clear, both blends give the destination unchanged.
      const uint32_t alphaBytes = 0x88888888u;
      const uint32_t opaque = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t, _mm256_set1_epi8(-1))));
      if (kBlend == 1 && (opaque & alphaBytes) == alphaBytes) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(t, dstOrV));
        continue;
      }
      const uint32_t clear = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t, zero)));
      if (dstOr == 0 && (clear & alphaBytes) == alphaBytes) continue;
    }
    const __m256i d = kBlend ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)) : zero;
    __m256i clo = oneColor, chi = oneColor;
    if (kPerPixel) {
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colors + i));
      clo = _mm256_unpacklo_epi8(c, zero);
      chi = _mm256_unpackhi_epi8(c, zero);
    }
    // unpack and pack work within 128-bit lanes, so the pixel order comes back as it went in.
    const __m256i lo = Shade(_mm256_unpacklo_epi8(t, zero), clo, kModulate, kBlend, _mm256_unpacklo_epi8(d, zero));
    const __m256i hi = Shade(_mm256_unpackhi_epi8(t, zero), chi, kModulate, kBlend, _mm256_unpackhi_epi8(d, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), dstOrV));
  }
  return i;
}

// Whole groups of 8 in place; the last few pixels through copies, so the span ends where it ends.
template <bool kModulate, int kBlend, bool kPerPixel>
KV_AVX2 int32_t Run(const uint32_t* texels, const uint32_t* colors, uint32_t* dst, int32_t n, uint32_t texOr,
                    uint32_t dstOr) {
  const int32_t done = Run8<kModulate, kBlend, kPerPixel>(texels, colors, dst, n, texOr, dstOr);
  const int32_t rest = n - done;
  if (rest == 0) return n;
  uint32_t t[8] = {}, c[8] = {}, d[8] = {};
  std::memcpy(t, texels + done, size_t(rest) * 4);
  std::memcpy(d, dst + done, size_t(rest) * 4);
  if (kPerPixel) {
    std::memcpy(c, colors + done, size_t(rest) * 4);
  } else {
    c[0] = colors[0];
  }
  Run8<kModulate, kBlend, kPerPixel>(t, c, d, 8, texOr, dstOr);
  std::memcpy(dst + done, d, size_t(rest) * 4);
  return n;
}

// `rows` spans, texels and destination each `pitch` apart (one colour for all: kPerPixel only with 1 row).
template <bool kModulate, int kBlend, bool kPerPixel>
KV_AVX2 int32_t Rows(const uint32_t* t, size_t texPitch, const uint32_t* c, uint32_t* d, size_t dstPitch, int32_t n,
                     int32_t rows, uint32_t a, uint32_t b) {
  for (int32_t r = 0; r < rows; ++r) Run<kModulate, kBlend, kPerPixel>(t + r * texPitch, c, d + r * dstPitch, n, a, b);
  return n;
}

template <bool kModulate, bool kPerPixel>
KV_AVX2 int32_t ByBlend(int blend, const uint32_t* t, size_t texPitch, const uint32_t* c, uint32_t* d, size_t dstPitch,
                        int32_t n, int32_t rows, uint32_t a, uint32_t b) {
  switch (blend) {
    case 1:
      return Rows<kModulate, 1, kPerPixel>(t, texPitch, c, d, dstPitch, n, rows, a, b);
    case 2:
      return Rows<kModulate, 2, kPerPixel>(t, texPitch, c, d, dstPitch, n, rows, a, b);
    case 3:
      return Rows<kModulate, 3, kPerPixel>(t, texPitch, c, d, dstPitch, n, rows, a, b);
    default:
      return Rows<kModulate, 0, kPerPixel>(t, texPitch, c, d, dstPitch, n, rows, a, b);
  }
}

// Clamp or power-of-two wrap of texel indices (the only modes sampled here).
KV_AVX2 inline __m256i Address(__m256i i, bool clamp, int32_t size) {
  if (clamp) return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(size - 1));
  return _mm256_and_si256(i, _mm256_set1_epi32(size - 1));
}

// Lerp256 on 16-bit lanes, w = f << 7: a * (256 - f) + b * f + 128 is a * 256 + (b - a) * f + 128, and
// mulhrs gives ((b - a) * f * 128 + 2^14) >> 15 = ((b - a) * f + 128) >> 8 exactly.
KV_AVX2 inline __m256i Lerp16(__m256i a, __m256i b, __m256i w) {
  return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), w));
}

// [f0..f7] on 32-bit lanes -> f << 7 on the four 16-bit lanes of each pixel, in the order unpacklo/hi_epi8
// leave the pixels: lo = pixels 0, 1 | 4, 5; hi = pixels 2, 3 | 6, 7.
KV_AVX2 inline void SpreadWeights(__m256i f, __m256i* lo, __m256i* hi) {
  const __m256i w = _mm256_and_si256(_mm256_slli_epi32(f, 7), _mm256_set1_epi32(0x7F80));
  *lo = _mm256_shuffle_epi8(w, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1,
                                                4, 5, 4, 5, 4, 5, 4, 5));
  *hi = _mm256_shuffle_epi8(w, _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9, 8,
                                                9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
}

// The texels at index and index + 1 of eight pixels.
KV_AVX2 inline void Pairs(const int* base, __m256i index, __m256i* left, __m256i* right) {
  const long long* b = reinterpret_cast<const long long*>(base);
  const __m256 p0 = _mm256_castsi256_ps(_mm256_i32gather_epi64(b, _mm256_castsi256_si128(index), 4));
  const __m256 p1 = _mm256_castsi256_ps(_mm256_i32gather_epi64(b, _mm256_extracti128_si256(index, 1), 4));
  // Lanes come out as pixels 0 1 4 5 | 2 3 6 7; the 64-bit permute puts them in order.
  *left = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(p0, p1, 0x88)), 0xD8);
  *right = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(p0, p1, 0xDD)), 0xD8);
}

KV_AVX2 int32_t SampleRun(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, int32_t y, int32_t x0,
                          int32_t n, uint32_t* out) {
  const stSoftTexture& t = st.texture;
  const SoftPixel::stPlane& pu = tri.tex[set][0];
  const SoftPixel::stPlane& pv = tri.tex[set][1];
  const float ey = float(y - tri.oy);
  const __m256 au = _mm256_set1_ps(pu.a), ru = _mm256_set1_ps(SoftPixel::RowValue(pu, ey));
  const __m256 av = _mm256_set1_ps(pv.a), rv = _mm256_set1_ps(SoftPixel::RowValue(pv, ey));
  const __m256 aq = _mm256_set1_ps(tri.q.a), rq = _mm256_set1_ps(SoftPixel::RowValue(tri.q, ey));
  const __m256 su = _mm256_set1_ps(float(t.width) * 256.0f), sv = _mm256_set1_ps(float(t.height) * 256.0f);
  const __m256 half = _mm256_set1_ps(128.0f);
  const bool clampU = st.addressU == Gpu::AddrClamp, clampV = st.addressV == Gpu::AddrClamp;
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0), one = _mm256_set1_epi32(1);
  const __m256i zero = _mm256_setzero_si256(), width = _mm256_set1_epi32(t.width);
  const int* base = reinterpret_cast<const int*>(t.texels);
  int32_t i = 0;
  for (; i < n; i += 8) {  // the last group's extra lanes address real texels and land in out's padding
    const __m256 ex = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x0 + i - tri.ox), lanes));
    __m256 u = _mm256_add_ps(_mm256_mul_ps(au, ex), ru);
    __m256 v = _mm256_add_ps(_mm256_mul_ps(av, ex), rv);
    if (tri.perspective) {
      const __m256 q = _mm256_add_ps(_mm256_mul_ps(aq, ex), rq);
      u = _mm256_div_ps(u, q);
      v = _mm256_div_ps(v, q);
    }
    const __m256i fu = _mm256_cvtps_epi32(_mm256_sub_ps(_mm256_mul_ps(u, su), half));
    const __m256i fv = _mm256_cvtps_epi32(_mm256_sub_ps(_mm256_mul_ps(v, sv), half));
    if (!linear) {
      const __m256i c = Address(_mm256_srai_epi32(_mm256_add_epi32(fu, _mm256_set1_epi32(128)), 8), clampU, t.width);
      const __m256i r = Address(_mm256_srai_epi32(_mm256_add_epi32(fv, _mm256_set1_epi32(128)), 8), clampV, t.height);
      const __m256i texel = _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(r, width), c), 4);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), texel);
      continue;
    }
    const __m256i cx = _mm256_srai_epi32(fu, 8), cy = _mm256_srai_epi32(fv, 8);
    const __m256i c0 = Address(cx, clampU, t.width), c1 = Address(_mm256_add_epi32(cx, one), clampU, t.width);
    const __m256i r0 = _mm256_mullo_epi32(Address(cy, clampV, t.height), width);
    const __m256i r1 = _mm256_mullo_epi32(Address(_mm256_add_epi32(cy, one), clampV, t.height), width);
    __m256i t00, t01, t10, t11;
    const __m256i i0 = _mm256_add_epi32(r0, c0), i1 = _mm256_add_epi32(r1, c0);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(c1, _mm256_add_epi32(c0, one))) == -1) {
      // Each pixel's two columns are neighbours: gather them as pairs, then part the pairs.
      Pairs(base, i0, &t00, &t01);
      Pairs(base, i1, &t10, &t11);
    } else {
      t00 = _mm256_i32gather_epi32(base, i0, 4);
      t01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r0, c1), 4);
      t10 = _mm256_i32gather_epi32(base, i1, 4);
      t11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r1, c1), 4);
    }
    __m256i fxLo, fxHi, fyLo, fyHi;
    SpreadWeights(fu, &fxLo, &fxHi);
    SpreadWeights(fv, &fyLo, &fyHi);
    const __m256i lo = Lerp16(Lerp16(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t01, zero), fxLo),
                              Lerp16(_mm256_unpacklo_epi8(t10, zero), _mm256_unpacklo_epi8(t11, zero), fxLo), fyLo);
    const __m256i hi = Lerp16(Lerp16(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t01, zero), fxHi),
                              Lerp16(_mm256_unpackhi_epi8(t10, zero), _mm256_unpackhi_epi8(t11, zero), fxHi), fyHi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  return n;
}

bool Simple(uint32_t mode, int32_t size) {  // clamp, or a wrap by masking
  if (mode == Gpu::AddrClamp) return true;
  return mode != Gpu::AddrMirror && mode != Gpu::AddrMirrorOnce && mode != Gpu::AddrBorder && (size & (size - 1)) == 0;
}

}  // namespace

namespace SoftSpansAvx2 {

int32_t SampleRow(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, int32_t y, int32_t x0,
                  int32_t n, uint32_t* out) {
  if (!On() || n <= 0) return 0;
  const stSoftTexture& t = st.texture;
  if (!Simple(st.addressU, t.width) || !Simple(st.addressV, t.height)) return 0;
  if (uint64_t(uint32_t(t.width)) * uint32_t(t.height) > uint64_t(INT32_MAX)) return 0;  // 32-bit gather indices
  return SampleRun(st, tri, set, linear, y, x0, n, out);
}

int32_t Pipeline(const stSoftFast& fast, const uint32_t* texels, const uint32_t* colors, bool perPixelColor,
                 uint32_t* dst, int32_t n) {
  if (!On() || n <= 0) return 0;
  if (SoftSimd::Level() >= SoftSimd::Avx512) {
    SoftSpansAvx512::Pipeline(fast, texels, colors, perPixelColor, dst, n);
    return n;
  }
  const bool modulate = perPixelColor || colors[0] != 0xFFFFFFFFu;
  const uint32_t texOr = fast.texAlpha ? 0 : 0xFF000000u, dstOr = fast.targetAlpha ? 0 : 0xFF000000u;
  if (perPixelColor) return ByBlend<true, true>(fast.blend, texels, 0, colors, dst, 0, n, 1, texOr, dstOr);
  if (modulate) return ByBlend<true, false>(fast.blend, texels, 0, colors, dst, 0, n, 1, texOr, dstOr);
  return ByBlend<false, false>(fast.blend, texels, 0, colors, dst, 0, n, 1, texOr, dstOr);
}

KV_AVX2 int32_t LerpRows(const uint32_t* a, const uint32_t* b, uint32_t f, int32_t n, uint32_t* out) {
  if (!On()) return 0;
  const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi16(128);
  const __m256i wb = _mm256_set1_epi16(int16_t(f)), wa = _mm256_set1_epi16(int16_t(256 - f));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), wa),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(y, zero), wb));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), wa),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(y, zero), wb));
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, round), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, round), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}

bool PipelineRect(const stSoftFast& fast, const uint32_t* texels, size_t texPitch, uint32_t color, uint32_t* dst,
                  size_t dstPitch, int32_t n, int32_t rows) {
  if (!On() || n <= 0) return false;
  if (SoftSimd::Level() >= SoftSimd::Avx512) {
    SoftSpansAvx512::PipelineRect(fast, texels, texPitch, color, dst, dstPitch, n, rows);
    return true;
  }
  const uint32_t texOr = fast.texAlpha ? 0 : 0xFF000000u, dstOr = fast.targetAlpha ? 0 : 0xFF000000u;
  if (color != 0xFFFFFFFFu) {
    ByBlend<true, false>(fast.blend, texels, texPitch, &color, dst, dstPitch, n, rows, texOr, dstOr);
  } else {
    ByBlend<false, false>(fast.blend, texels, texPitch, &color, dst, dstPitch, n, rows, texOr, dstOr);
  }
  return true;
}

}  // namespace SoftSpansAvx2
