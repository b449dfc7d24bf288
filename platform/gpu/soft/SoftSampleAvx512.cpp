#include "platform/gpu/soft/SoftSampleAvx512.h"

#include <immintrin.h>

#include <vector>

#include "platform/gpu/soft/CSoftImage.h"

// Every function here carries its own target: nothing compiled for AVX-512 may be shared with other files.
#define KV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// GCC 12's AVX-512 intrinsics start from deliberately undefined registers, which -Wuninitialized reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

using SoftSampleAvx512::stSampler;
using SoftSampleAvx512::stSpan;

bool Simple(uint32_t mode, int32_t size) {  // clamp, or a wrap by masking
  if (mode == Gpu::AddrClamp) return true;
  return mode != Gpu::AddrMirror && mode != Gpu::AddrMirrorOnce && mode != Gpu::AddrBorder && (size & (size - 1)) == 0;
}

KV_AVX512 inline __m512i Address(__m512i i, bool clamp, int32_t size) {
  if (clamp) return _mm512_min_epi32(_mm512_max_epi32(i, _mm512_setzero_si512()), _mm512_set1_epi32(size - 1));
  return _mm512_and_si512(i, _mm512_set1_epi32(size - 1));
}

// Lerp256 on 16-bit lanes, w = f << 7: a * (256 - f) + b * f + 128 is a * 256 + (b - a) * f + 128, and
// mulhrs gives ((b - a) * f * 128 + 2^14) >> 15 = ((b - a) * f + 128) >> 8 exactly.
KV_AVX512 inline __m512i Lerp(__m512i a, __m512i b, __m512i w) {
  return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_sub_epi16(b, a), w));
}

// A 16-bit value in the low half of each 32-bit lane, copied to the high half.
KV_AVX512 inline __m512i Both16(__m512i w) { return _mm512_or_si512(w, _mm512_slli_epi32(w, 16)); }

// The lanes of spans back to back: each lane's x - ox, and its row (the index into the rows' plane values).
struct stLanes {
  const int32_t *ex, *row;
  KV_AVX512 __m512i Ex(int32_t i) const { return _mm512_loadu_si512(ex + i); }
  KV_AVX512 __m512 Row(__m512 table, int32_t i) const {
    return _mm512_permutexvar_ps(_mm512_loadu_si512(row + i), table);
  }
};

// ru0, rv0, rq0: the rows' plane values, by row.
template <bool kLinear, bool kPerspective, bool kPairs>
KV_AVX512 void Run(const stSampler& s, stLanes lanes, __m512 ru0, __m512 rv0, __m512 rq0, int32_t n, uint32_t* out) {
  const __m512 au = _mm512_set1_ps(s.u.a), av = _mm512_set1_ps(s.v.a), aq = _mm512_set1_ps(s.q.a);
  const __m512 su = _mm512_set1_ps(float(s.width) * 256.0f), sv = _mm512_set1_ps(float(s.height) * 256.0f);
  const __m512 half = _mm512_set1_ps(128.0f);
  const __m512i one = _mm512_set1_epi32(1), width = _mm512_set1_epi32(s.width), zero = _mm512_setzero_si512();
  const __m512i weight = _mm512_set1_epi32(0x7F80), lastPair = _mm512_set1_epi32(s.width - 2);
  const __m512i lowBytes = _mm512_set1_epi32(0x00FF00FF);
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_add_epi32(even, one);
  const void* base = s.texels;
  const __m128i shift = _mm_cvtsi32_si128(s.widthShift);
  const bool byShift = s.widthShift >= 0;
  auto rowStart = [&](__m512i r)
                      KV_AVX512 { return byShift ? _mm512_sll_epi32(r, shift) : _mm512_mullo_epi32(r, width); };
  for (int32_t i = 0; i < n; i += 16) {
    const __mmask16 live = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
    const __m512 ex = _mm512_cvtepi32_ps(lanes.Ex(i));
    __m512 u = _mm512_add_ps(_mm512_mul_ps(au, ex), lanes.Row(ru0, i));
    __m512 v = _mm512_add_ps(_mm512_mul_ps(av, ex), lanes.Row(rv0, i));
    if (kPerspective) {
      const __m512 q = _mm512_add_ps(_mm512_mul_ps(aq, ex), lanes.Row(rq0, i));
      u = _mm512_div_ps(u, q);
      v = _mm512_div_ps(v, q);
    }
    const __m512i fu = _mm512_cvtps_epi32(_mm512_sub_ps(_mm512_mul_ps(u, su), half));
    const __m512i fv = _mm512_cvtps_epi32(_mm512_sub_ps(_mm512_mul_ps(v, sv), half));
    if (!kLinear) {
      const __m512i round = _mm512_set1_epi32(128);
      const __m512i c = Address(_mm512_srai_epi32(_mm512_add_epi32(fu, round), 8), s.clampU, s.width);
      const __m512i r = Address(_mm512_srai_epi32(_mm512_add_epi32(fv, round), 8), s.clampV, s.height);
      const __m512i texel = _mm512_mask_i32gather_epi32(zero, live, _mm512_add_epi32(rowStart(r), c), base, 4);
      _mm512_mask_storeu_epi32(out + i, live, texel);
      continue;
    }
    const __m512i cx = _mm512_srai_epi32(fu, 8), cy = _mm512_srai_epi32(fv, 8);
    const __m512i c0 = Address(cx, s.clampU, s.width);
    __m512i t00, t01, t10, t11;
    if (kPairs) {
      // Pair (r, c0) and the one after it hold the four texels; z[k] takes pixels k, k + 4, k + 8 and k + 12,
      // so that unpacking within 128-bit lanes leaves every texel register in pixel order. Lanes past n
      // address real pairs too (every index went through the address mode).
      const __m512i r = Address(cy, s.clampV, s.height);
      const __m512i rowPairs = byShift ? _mm512_add_epi32(_mm512_sll_epi32(r, shift), r)
                                       : _mm512_mullo_epi32(r, _mm512_set1_epi32(s.width + 1));
      alignas(64) int32_t at[16];
      _mm512_store_si512(at, _mm512_add_epi32(rowPairs, c0));
      auto pair = [&](int k) KV_AVX512 { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.pairs + at[k])); };
      auto four = [&](int k) KV_AVX512 {
        const __m512i z = _mm512_inserti32x4(_mm512_castsi128_si512(pair(k)), pair(k + 4), 1);
        return _mm512_inserti32x4(_mm512_inserti32x4(z, pair(k + 8), 2), pair(k + 12), 3);
      };
      const __m512i z0 = four(0), z1 = four(1), z2 = four(2), z3 = four(3);
      // Each pixel's lane: t00, t10, t01, t11.
      const __m512i lo01 = _mm512_unpacklo_epi32(z0, z1), hi01 = _mm512_unpackhi_epi32(z0, z1);
      const __m512i lo23 = _mm512_unpacklo_epi32(z2, z3), hi23 = _mm512_unpackhi_epi32(z2, z3);
      t00 = _mm512_unpacklo_epi64(lo01, lo23);
      t10 = _mm512_unpackhi_epi64(lo01, lo23);
      t01 = _mm512_unpacklo_epi64(hi01, hi23);
      t11 = _mm512_unpackhi_epi64(hi01, hi23);
      // Clamped below column 0 or above row 0, both columns (rows) of the sample are the first.
      if (s.clampU) {
        const __mmask16 before = _mm512_cmplt_epi32_mask(cx, zero);
        t01 = _mm512_mask_blend_epi32(before, t01, t00);
        t11 = _mm512_mask_blend_epi32(before, t11, t10);
      }
      if (s.clampV) {
        const __mmask16 above = _mm512_cmplt_epi32_mask(cy, zero);
        t10 = _mm512_mask_blend_epi32(above, t10, t00);
        t11 = _mm512_mask_blend_epi32(above, t11, t01);
      }
    } else {
      const __m512i r0 = rowStart(Address(cy, s.clampV, s.height));
      const __m512i r1 = rowStart(Address(_mm512_add_epi32(cy, one), s.clampV, s.height));
      // Each pixel's texels at columns pc and pc + 1 of both rows, one 64-bit load each; pc is c0 but at the
      // last column, where it is the one before.
      const __m512i pc = _mm512_min_epi32(c0, lastPair);
      const __m512i i0 = _mm512_add_epi32(r0, pc), i1 = _mm512_add_epi32(r1, pc);
      const __mmask8 first8 = __mmask8(live), last8 = __mmask8(live >> 8);
      const __m512i p0 = _mm512_mask_i32gather_epi64(zero, first8, _mm512_castsi512_si256(i0), base, 4);
      const __m512i p2 = _mm512_mask_i32gather_epi64(zero, first8, _mm512_castsi512_si256(i1), base, 4);
      __m512i p1 = zero, p3 = zero;
      if (last8) {  // short spans often end in 8 or fewer pixels
        p1 = _mm512_mask_i32gather_epi64(zero, last8, _mm512_extracti64x4_epi64(i0, 1), base, 4);
        p3 = _mm512_mask_i32gather_epi64(zero, last8, _mm512_extracti64x4_epi64(i1, 1), base, 4);
      }
      t00 = _mm512_permutex2var_epi32(p0, even, p1);
      t01 = _mm512_permutex2var_epi32(p0, odd, p1);
      t10 = _mm512_permutex2var_epi32(p2, even, p3);
      t11 = _mm512_permutex2var_epi32(p2, odd, p3);
      // The second column is c0 + 1 unless the first is the last (or, clamped, cx lies outside the texture).
      if (_mm512_mask_cmpgt_epu32_mask(live, s.clampU ? cx : c0, lastPair) != 0) {
        // At an edge: the first texel is the pair's second where c0 is the last column; the second one is
        // either of the pair (clamped) or, wrapped to column 0 of a wider texture, loaded alone.
        const __m512i c1 = Address(_mm512_add_epi32(cx, one), s.clampU, s.width);
        const __mmask16 left = _mm512_cmpneq_epi32_mask(c0, pc), rightFirst = _mm512_cmpeq_epi32_mask(c1, pc);
        const __mmask16 rightSecond = _mm512_cmpeq_epi32_mask(c1, _mm512_add_epi32(pc, one));
        const __mmask16 alone = __mmask16(live & ~(rightFirst | rightSecond));
        const __m512i a0 = t00, a1 = t10;
        t00 = _mm512_mask_blend_epi32(left, a0, t01);
        t10 = _mm512_mask_blend_epi32(left, a1, t11);
        t01 = _mm512_mask_blend_epi32(rightFirst, t01, a0);
        t11 = _mm512_mask_blend_epi32(rightFirst, t11, a1);
        if (alone) {
          t01 = _mm512_mask_i32gather_epi32(t01, alone, _mm512_add_epi32(r0, c1), base, 4);
          t11 = _mm512_mask_i32gather_epi32(t11, alone, _mm512_add_epi32(r1, c1), base, 4);
        }
      }
    }
    // Channels B and R on the low bytes of each pixel's two 16-bit lanes, G and A (shifted down) on the
    // others: the weight of a pixel then sits on both of its lanes, with no byte shuffles to spread it.
    const __m512i wx = Both16(_mm512_and_si512(_mm512_slli_epi32(fu, 7), weight));
    const __m512i wy = Both16(_mm512_and_si512(_mm512_slli_epi32(fv, 7), weight));
    const __m512i br = Lerp(Lerp(_mm512_and_si512(t00, lowBytes), _mm512_and_si512(t01, lowBytes), wx),
                            Lerp(_mm512_and_si512(t10, lowBytes), _mm512_and_si512(t11, lowBytes), wx), wy);
    const __m512i ga = Lerp(Lerp(_mm512_srli_epi16(t00, 8), _mm512_srli_epi16(t01, 8), wx),
                            Lerp(_mm512_srli_epi16(t10, 8), _mm512_srli_epi16(t11, 8), wx), wy);
    _mm512_mask_storeu_epi32(out + i, live, _mm512_or_si512(br, _mm512_slli_epi16(ga, 8)));
  }
}

KV_AVX512 void ByKind(const stSampler& s, stLanes lanes, __m512 ru, __m512 rv, __m512 rq, int32_t n, uint32_t* out) {
  if (s.linear && s.pairs) {
    s.perspective ? Run<true, true, true>(s, lanes, ru, rv, rq, n, out)
                  : Run<true, false, true>(s, lanes, ru, rv, rq, n, out);
  } else if (s.linear) {
    s.perspective ? Run<true, true, false>(s, lanes, ru, rv, rq, n, out)
                  : Run<true, false, false>(s, lanes, ru, rv, rq, n, out);
  } else {
    s.perspective ? Run<false, true, false>(s, lanes, ru, rv, rq, n, out)
                  : Run<false, false, false>(s, lanes, ru, rv, rq, n, out);
  }
}

// ex and row hold the lanes of every pixel, rounded up to 16.
static_assert(SoftSampleAvx512::kMaxSpans <= 16, "the rows' plane values fill one register");
KV_AVX512 void Spans(const stSampler& s, const stSpan* spans, int count, int32_t* ex, int32_t* row, uint32_t* out) {
  alignas(64) float ru[16] = {}, rv[16] = {}, rq[16] = {};
  const __m512i step = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  int32_t total = 0;
  for (int j = 0; j < count; ++j) {
    const stSpan& sp = spans[j];
    const float ey = float(sp.y - s.oy);
    ru[j] = SoftPixel::RowValue(s.u, ey);
    rv[j] = SoftPixel::RowValue(s.v, ey);
    rq[j] = SoftPixel::RowValue(s.q, ey);
    for (int32_t k = 0; k < sp.n; k += 16) {  // the next span writes over what lies past this one's end
      _mm512_storeu_si512(ex + total + k, _mm512_add_epi32(_mm512_set1_epi32(sp.x0 - s.ox + k), step));
      _mm512_storeu_si512(row + total + k, _mm512_set1_epi32(j));
    }
    total += sp.n;
  }
  ByKind(s, stLanes{ex, row}, _mm512_load_ps(ru), _mm512_load_ps(rv), _mm512_load_ps(rq), total, out);
}

}  // namespace

namespace SoftSampleAvx512 {

bool Prepare(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, stSampler* s) {
  const stSoftTexture& t = st.texture;
  if (!Simple(st.addressU, t.width) || !Simple(st.addressV, t.height)) return false;
  if (t.width < 2) return false;  // the texel pairs need two columns
  if (uint64_t(uint32_t(t.width)) * uint32_t(t.height) > uint64_t(INT32_MAX)) return false;  // 32-bit gather indices
  s->texels = t.texels;
  s->width = t.width;
  s->height = t.height;
  s->widthShift = (t.width & (t.width - 1)) == 0 ? __builtin_ctz(uint32_t(t.width)) : -1;
  s->clampU = st.addressU == Gpu::AddrClamp;
  s->clampV = st.addressV == Gpu::AddrClamp;
  s->linear = linear;
  s->perspective = tri.perspective;
  s->u = tri.tex[set][0];
  s->v = tri.tex[set][1];
  s->q = tri.q;
  s->ox = tri.ox;
  s->oy = tri.oy;
  s->pairs = nullptr;
  if (linear && t.image) {
    const int64_t box = int64_t(tri.colLast - tri.colFirst + 1) * (tri.rowLast - tri.rowFirst + 1);
    s->pairs = t.image->TexelPairs(s->clampU, s->clampV, box / 2);
  }
  return true;
}

void SampleSpans(const stSampler& s, const stSpan* spans, int count, uint32_t* out) {
  static thread_local std::vector<int32_t> lanes;
  size_t total = 0;
  for (int j = 0; j < count; ++j) total += size_t(spans[j].n);
  if (lanes.size() < 2 * (total + 16)) lanes.resize(2 * (total + 16));
  if (total > 0) Spans(s, spans, count, lanes.data(), lanes.data() + total + 16, out);
}

}  // namespace SoftSampleAvx512
