#include "platform/gpu/soft/SoftSpansAvx2.h"

#include <immintrin.h>

#include <algorithm>
#include <vector>

#include "platform/gpu/soft/CSoftRasterizer.h"
#include "platform/gpu/soft/SoftKernels.h"

// Every function here carries its own target: nothing compiled for AVX2 may be shared with other files.
#define KV_AVX2 __attribute__((target("avx2")))

namespace {

// The vector traits of SoftPipelineKernels.h: 8 pixels, the last few of a span under a mask.
struct stVec {
  using Reg = __m256i;
  using Live = int32_t;  // a count
  static constexpr int kLanes = 8;
  Reg zero, full255, texOr, dstOr, color;
  bool skipClear;

  KV_AVX2 stVec(uint32_t c, uint32_t tOr, uint32_t dOr)
      : zero(_mm256_setzero_si256()),
        full255(_mm256_set1_epi16(255)),
        texOr(_mm256_set1_epi32(int32_t(tOr))),
        dstOr(_mm256_set1_epi32(int32_t(dOr))),
        color(_mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(c)), _mm256_setzero_si256())),
        skipClear(tOr == 0) {}
  static Live Full() { return kLanes; }
  static Live Tail(int32_t n) { return n; }
  KV_AVX2 static Reg Mask(Live n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  KV_AVX2 static Reg Load(const uint32_t* p, Live n) {
    if (n == kLanes) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), Mask(n));
  }
  KV_AVX2 static void Store(uint32_t* p, Reg v, Live n) {
    if (n == kLanes) return _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), Mask(n), v);
  }
  // unpack and pack work within 128-bit lanes, so the pixel order comes back as it went in.
  KV_AVX2 Reg Lo(Reg v) const { return _mm256_unpacklo_epi8(v, zero); }
  KV_AVX2 Reg Hi(Reg v) const { return _mm256_unpackhi_epi8(v, zero); }
  KV_AVX2 static Reg Pack(Reg lo, Reg hi) { return _mm256_packus_epi16(lo, hi); }
  KV_AVX2 static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
  KV_AVX2 static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
  KV_AVX2 static Reg Sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
  KV_AVX2 static Reg Set16(int16_t v) { return _mm256_set1_epi16(v); }
  KV_AVX2 static Reg Mullo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
  KV_AVX2 static Reg Sll8(Reg v) { return _mm256_slli_epi16(v, 8); }
  KV_AVX2 static Reg Srl8(Reg v) { return _mm256_srli_epi16(v, 8); }
  KV_AVX2 static Reg Mul255(Reg x, Reg y) {  // (t + (t >> 8)) >> 8 with t = x * y + 128 is (t * 257) >> 16
    const Reg t = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
  }
  KV_AVX2 static Reg AlphaOf(Reg v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
  // The dead lanes of a partial group read as 0: never opaque, and clear only where texels get no alpha.
  KV_AVX2 static bool AllClear(Reg t, Live) {
    return (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t, _mm256_setzero_si256()))) & kAlphaBytes) == kAlphaBytes;
  }
  KV_AVX2 static bool AllOpaque(Reg t, Live) {
    return (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t, _mm256_set1_epi8(-1)))) & kAlphaBytes) == kAlphaBytes;
  }
  static constexpr uint32_t kAlphaBytes = 0x88888888u;
};

#define KV_VECTOR_TARGET KV_AVX2
#include "platform/gpu/soft/SoftPipelineKernels.h"
#undef KV_VECTOR_TARGET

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

// The weight (low byte of f) << 7 of each pixel on both 16-bit halves of its 32-bit lane.
KV_AVX2 inline __m256i Weights(__m256i f) {
  const __m256i w = _mm256_and_si256(_mm256_slli_epi32(f, 7), _mm256_set1_epi32(0x7F80));
  return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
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

// Where the 8 lanes of a group lie. One row's run of pixels: x - ox from ex0 on, one row's plane values.
struct stRowLanes {
  int32_t ex0;
  __m256 ru, rv, rq;
  KV_AVX2 __m256i Ex(int32_t i) const {
    return _mm256_add_epi32(_mm256_set1_epi32(ex0 + i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  KV_AVX2 __m256 Row(__m256 value, int32_t) const { return value; }
};

// Spans back to back (SoftSampleAvx512::stSpan): each lane's x - ox and row (an index into the plane values
// of up to 8 rows).
struct stSpanLanes {
  const int32_t *ex, *row;
  __m256 ru, rv, rq;
  KV_AVX2 __m256i Ex(int32_t i) const { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ex + i)); }
  KV_AVX2 __m256 Row(__m256 table, int32_t i) const {
    return _mm256_permutevar8x32_ps(table, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i)));
  }
};

// n samples of the lanes, 8 at a time; the last group's extra lanes address real texels (every index goes
// through the address mode) and land in out's padding.
template <class L>
KV_AVX2 void Sample(const SoftSampleAvx512::stSampler& s, const L& lanes, int32_t n, uint32_t* out) {
  const __m256 au = _mm256_set1_ps(s.u.a), av = _mm256_set1_ps(s.v.a), aq = _mm256_set1_ps(s.q.a);
  const __m256 su = _mm256_set1_ps(float(s.width) * 256.0f), sv = _mm256_set1_ps(float(s.height) * 256.0f);
  const __m256 half = _mm256_set1_ps(128.0f);
  const bool clampU = s.clampU, clampV = s.clampV;
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i width = _mm256_set1_epi32(s.width);
  const int* base = reinterpret_cast<const int*>(s.texels);
  for (int32_t i = 0; i < n; i += 8) {
    const __m256 ex = _mm256_cvtepi32_ps(lanes.Ex(i));
    __m256 u = _mm256_add_ps(_mm256_mul_ps(au, ex), lanes.Row(lanes.ru, i));
    __m256 v = _mm256_add_ps(_mm256_mul_ps(av, ex), lanes.Row(lanes.rv, i));
    if (s.perspective) {
      const __m256 q = _mm256_add_ps(_mm256_mul_ps(aq, ex), lanes.Row(lanes.rq, i));
      u = _mm256_div_ps(u, q);
      v = _mm256_div_ps(v, q);
    }
    const __m256i fu = _mm256_cvtps_epi32(_mm256_sub_ps(_mm256_mul_ps(u, su), half));
    const __m256i fv = _mm256_cvtps_epi32(_mm256_sub_ps(_mm256_mul_ps(v, sv), half));
    if (!s.linear) {
      const __m256i c = Address(_mm256_srai_epi32(_mm256_add_epi32(fu, _mm256_set1_epi32(128)), 8), clampU, s.width);
      const __m256i r = Address(_mm256_srai_epi32(_mm256_add_epi32(fv, _mm256_set1_epi32(128)), 8), clampV, s.height);
      const __m256i texel = _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(r, width), c), 4);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), texel);
      continue;
    }
    const __m256i cx = _mm256_srai_epi32(fu, 8), cy = _mm256_srai_epi32(fv, 8);
    const __m256i c0 = Address(cx, clampU, s.width);
    __m256i t00, t01, t10, t11;
    if (s.pairs) {
      // Pair (r, c0) and the one after it hold the four texels (CSoftImage::TexelPairs); y[k] takes pixels k
      // and k + 4, so that unpacking within 128-bit lanes leaves every texel register in pixel order.
      const __m256i r = Address(cy, clampV, s.height);
      alignas(32) int32_t at[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                         _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(s.width + 1)), c0));
      auto pair = [&](int k) KV_AVX2 { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.pairs + at[k])); };
      auto two = [&](int k)
                     KV_AVX2 { return _mm256_inserti128_si256(_mm256_castsi128_si256(pair(k)), pair(k + 4), 1); };
      const __m256i y0 = two(0), y1 = two(1), y2 = two(2), y3 = two(3);
      // Each pixel's lane: t00, t10, t01, t11.
      const __m256i lo01 = _mm256_unpacklo_epi32(y0, y1), hi01 = _mm256_unpackhi_epi32(y0, y1);
      const __m256i lo23 = _mm256_unpacklo_epi32(y2, y3), hi23 = _mm256_unpackhi_epi32(y2, y3);
      t00 = _mm256_unpacklo_epi64(lo01, lo23);
      t10 = _mm256_unpackhi_epi64(lo01, lo23);
      t01 = _mm256_unpacklo_epi64(hi01, hi23);
      t11 = _mm256_unpackhi_epi64(hi01, hi23);
      // Clamped below column 0 or above row 0, both columns (rows) of the sample are the first.
      if (clampU) {
        const __m256i before = _mm256_cmpgt_epi32(_mm256_setzero_si256(), cx);
        t01 = _mm256_blendv_epi8(t01, t00, before);
        t11 = _mm256_blendv_epi8(t11, t10, before);
      }
      if (clampV) {
        const __m256i above = _mm256_cmpgt_epi32(_mm256_setzero_si256(), cy);
        t10 = _mm256_blendv_epi8(t10, t00, above);
        t11 = _mm256_blendv_epi8(t11, t01, above);
      }
    } else {
      const __m256i c1 = Address(_mm256_add_epi32(cx, one), clampU, s.width);
      const __m256i r0 = _mm256_mullo_epi32(Address(cy, clampV, s.height), width);
      const __m256i r1 = _mm256_mullo_epi32(Address(_mm256_add_epi32(cy, one), clampV, s.height), width);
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
    }
    // B and R on the low bytes of each pixel's two 16-bit lanes, G and A (shifted down) on the others: each
    // weight then sits on both lanes of its pixel, with no byte shuffles to spread it.
    const __m256i wx = Weights(fu), wy = Weights(fv), lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i br = Lerp16(Lerp16(_mm256_and_si256(t00, lowBytes), _mm256_and_si256(t01, lowBytes), wx),
                              Lerp16(_mm256_and_si256(t10, lowBytes), _mm256_and_si256(t11, lowBytes), wx), wy);
    const __m256i ga = Lerp16(Lerp16(_mm256_srli_epi16(t00, 8), _mm256_srli_epi16(t01, 8), wx),
                              Lerp16(_mm256_srli_epi16(t10, 8), _mm256_srli_epi16(t11, 8), wx), wy);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(br, _mm256_slli_epi16(ga, 8)));
  }
}

KV_AVX2 void SampleRun(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, int32_t y, int32_t x0,
                       int32_t n, uint32_t* out) {
  const stSoftTexture& t = st.texture;
  SoftSampleAvx512::stSampler s;
  s.texels = t.texels;
  s.width = t.width;
  s.height = t.height;
  s.clampU = st.addressU == Gpu::AddrClamp;
  s.clampV = st.addressV == Gpu::AddrClamp;
  s.linear = linear;
  s.perspective = tri.perspective;
  s.u = tri.tex[set][0];
  s.v = tri.tex[set][1];
  s.q = tri.q;
  const float ey = float(y - tri.oy);
  const stRowLanes lanes{x0 - tri.ox, _mm256_set1_ps(SoftPixel::RowValue(s.u, ey)),
                         _mm256_set1_ps(SoftPixel::RowValue(s.v, ey)), _mm256_set1_ps(SoftPixel::RowValue(s.q, ey))};
  Sample(s, lanes, n, out);
}

// Up to 8 spans: ex and row hold the lanes of every pixel, rounded up to 8.
KV_AVX2 void EightSpans(const SoftSampleAvx512::stSampler& s, const SoftSampleAvx512::stSpan* spans, int count,
                        int32_t* ex, int32_t* row, uint32_t* out) {
  alignas(32) float ru[8] = {}, rv[8] = {}, rq[8] = {};
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int32_t total = 0;
  for (int j = 0; j < count; ++j) {
    const SoftSampleAvx512::stSpan& sp = spans[j];
    const float ey = float(sp.y - s.oy);
    ru[j] = SoftPixel::RowValue(s.u, ey);
    rv[j] = SoftPixel::RowValue(s.v, ey);
    rq[j] = SoftPixel::RowValue(s.q, ey);
    for (int32_t k = 0; k < sp.n; k += 8) {  // the next span writes over what lies past this one's end
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(ex + total + k),
                          _mm256_add_epi32(_mm256_set1_epi32(sp.x0 - s.ox + k), step));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + total + k), _mm256_set1_epi32(j));
    }
    total += sp.n;
  }
  const stSpanLanes lanes{ex, row, _mm256_load_ps(ru), _mm256_load_ps(rv), _mm256_load_ps(rq)};
  Sample(s, lanes, total, out);
}

bool Simple(uint32_t mode, int32_t size) {  // clamp, or a wrap by masking
  if (mode == Gpu::AddrClamp) return true;
  return mode != Gpu::AddrMirror && mode != Gpu::AddrMirrorOnce && mode != Gpu::AddrBorder && (size & (size - 1)) == 0;
}

}  // namespace

namespace SoftSpansAvx2 {

int32_t SampleRow(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, int32_t y, int32_t x0,
                  int32_t n, uint32_t* out) {
  if (n <= 0) return 0;
  const stSoftTexture& t = st.texture;
  if (!Simple(st.addressU, t.width) || !Simple(st.addressV, t.height)) return 0;
  if (uint64_t(uint32_t(t.width)) * uint32_t(t.height) > uint64_t(INT32_MAX)) return 0;  // 32-bit gather indices
  SampleRun(st, tri, set, linear, y, x0, n, out);
  return n;
}

void SampleSpans(const SoftSampleAvx512::stSampler& s, const SoftSampleAvx512::stSpan* spans, int count,
                 uint32_t* out) {
  static thread_local std::vector<int32_t> lanes;
  for (int at = 0; at < count; at += 8) {  // the rows' plane values of 8 spans fill one register
    const int part = std::min(8, count - at);
    size_t total = 0;
    for (int j = at; j < at + part; ++j) total += size_t(spans[j].n);
    if (lanes.size() < 2 * (total + 8)) lanes.resize(2 * (total + 8));
    if (total > 0) EightSpans(s, spans + at, part, lanes.data(), lanes.data() + total + 8, out);
    out += total;
  }
}

KV_AVX2 void LerpRows(const uint32_t* a, const uint32_t* b, uint32_t f, int32_t n, uint32_t* out) {
  SoftPipeline::LerpRows<stVec>(a, b, f, n, out);
}

const stSoftBlendKernels kBlendKernels[kSoftBlendCount] = {
    SoftPipeline::BlendKernels<stVec, eSoftBlend::Source>(), SoftPipeline::BlendKernels<stVec, eSoftBlend::Alpha>(),
    SoftPipeline::BlendKernels<stVec, eSoftBlend::AddAlpha>(), SoftPipeline::BlendKernels<stVec, eSoftBlend::Add>()};

}  // namespace SoftSpansAvx2
