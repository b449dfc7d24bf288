#include "platform/gpu/soft/SoftFilterWide.h"

#include <immintrin.h>

#include <algorithm>

// Every function here carries its own target: nothing compiled for AVX2 or AVX-512 may be shared with other files.
// The SSE2 ones take the baseline's.
#define KV_AVX2 __attribute__((target("avx2")))
#define KV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

namespace {

KV_AVX2 inline __m256i Lerp16(__m256i a, __m256i b, __m256i f) {  // as the 512-bit one below
  const __m256i v = _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), f));
  return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(128)), 8);
}

KV_AVX2 inline __m256i Load8(const int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

KV_AVX2 inline __m256i LaneMask8(int32_t count) {  // the first `count` 32-bit lanes
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Plain stores where they can: the next pass reads them at once, and masked ones are not forwarded.
KV_AVX2 inline void Store8(uint32_t* p, int32_t live, __m256i v) {
  if (live == 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  } else {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), LaneMask8(live), v);
  }
}

// Texels [base, base + 16) of the row, none past its end (`in` of each half lie inside).
KV_AVX2 inline __m256i Window8(const uint32_t* p, int32_t in) {
  const int* q = reinterpret_cast<const int*>(p);
  return in == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)) : _mm256_maskload_epi32(q, LaneMask8(in));
}

// The texels of 8 columns out of a 16-texel window: vpermd reads the low three bits of each index.
KV_AVX2 inline __m256i Pick8(__m256i lo, __m256i hi, __m256i index) {
  const __m256i upper = _mm256_cmpgt_epi32(index, _mm256_set1_epi32(7));
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, index), _mm256_permutevar8x32_epi32(hi, index), upper);
}

// Lerp256 on 16-bit lanes as a * 256 + (b - a) * f + 128: the true value lies in [0, 65408], so the
// wrapping 16-bit arithmetic gives it exactly, with one multiply instead of two.
KV_AVX512 inline __m512i Lerp16(__m512i a, __m512i b, __m512i f) {
  const __m512i v = _mm512_add_epi16(_mm512_slli_epi16(a, 8), _mm512_mullo_epi16(_mm512_sub_epi16(b, a), f));
  return _mm512_srli_epi16(_mm512_add_epi16(v, _mm512_set1_epi16(128)), 8);
}

// 16 packed pixels a, b -> Lerp256 per channel; wLo/wHi: the weights on the 16-bit lanes of the pixels that
// unpacklo/unpackhi give.
KV_AVX512 inline __m512i LerpPixels(__m512i a, __m512i b, __m512i wLo, __m512i wHi) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lo = Lerp16(_mm512_unpacklo_epi8(a, zero), _mm512_unpacklo_epi8(b, zero), wLo);
  const __m512i hi = Lerp16(_mm512_unpackhi_epi8(a, zero), _mm512_unpackhi_epi8(b, zero), wHi);
  return _mm512_packus_epi16(lo, hi);
}

KV_AVX512 inline void Store16(uint32_t* p, int32_t live, __m512i v) {  // as Store8
  if (live == 16) {
    _mm512_storeu_si512(p, v);
  } else {
    _mm512_mask_storeu_epi32(p, __mmask16((1u << live) - 1), v);
  }
}

KV_AVX512 inline __m512i Load(const int32_t* p) { return _mm512_load_si512(reinterpret_cast<const void*>(p)); }

// Lerp256 as above, on B and R (or G and A shifted down) in the low bytes of 16-bit lanes.
inline __m128i Lerp16(__m128i a, __m128i b, __m128i f) {
  const __m128i v = _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), f));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(128)), 8);
}

// 4 packed pixels a, b -> Lerp256 per channel, the weights on both halves of each 32-bit lane: no unpacking.
inline __m128i LerpPixels(__m128i a, __m128i b, __m128i w) {
  const __m128i low = _mm_set1_epi32(0x00FF00FF);
  const __m128i br = Lerp16(_mm_and_si128(a, low), _mm_and_si128(b, low), w);
  const __m128i ga = Lerp16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8), w);
  return _mm_or_si128(br, _mm_slli_epi16(ga, 8));
}

inline __m128i Load4(const uint32_t* p, int32_t live) {  // the live lanes only
  if (live == 4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  alignas(16) uint32_t l[4] = {};
  for (int32_t k = 0; k < live; ++k) l[k] = p[k];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(l));
}

inline void Store4(uint32_t* p, int32_t live, __m128i v) {
  if (live == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    return;
  }
  alignas(16) uint32_t l[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
  for (int32_t k = 0; k < live; ++k) p[k] = l[k];
}

inline __m128i Gather4(const uint32_t* row, const int32_t* index) {
  return _mm_set_epi32(int32_t(row[index[3]]), int32_t(row[index[2]]), int32_t(row[index[1]]), int32_t(row[index[0]]));
}

// CRowFilter::Row4's loop. The alpha of X8 texels is or-ed in once filtered: 255 filtered with 255 is 255, and
// the other channels do not see it.
template <bool kTop>
void Quads(const SoftFilterWide::stQuad* quads, int32_t count, bool linear, const uint32_t* src, __m128i alpha,
           const uint32_t* top, __m128i wy, uint32_t* out, uint32_t* lerped) {
  for (int32_t g = 0; g < count; ++g, out += 4, top += kTop ? 4 : 0, lerped += kTop ? 4 : 0) {
    const SoftFilterWide::stQuad& q = quads[g];
    __m128i v;
    if (q.pairs) {
      auto pair = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + q.left[k])); };
      const __m128 p01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(0), pair(1)));
      const __m128 p23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(2), pair(3)));
      v = LerpPixels(_mm_castps_si128(_mm_shuffle_ps(p01, p23, 0x88)), _mm_castps_si128(_mm_shuffle_ps(p01, p23, 0xDD)),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(q.weight)));
    } else {
      v = Gather4(src, q.left);
      if (linear) {
        v = LerpPixels(v, Gather4(src, q.right), _mm_load_si128(reinterpret_cast<const __m128i*>(q.weight)));
      }
    }
    v = _mm_or_si128(v, alpha);
    if (q.live == 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      if (kTop) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lerped), LerpPixels(t, v, wy));
      }
    } else {
      Store4(out, q.live, v);
      if (kTop) Store4(lerped, q.live, LerpPixels(Load4(top, q.live), v, wy));
    }
  }
}

}  // namespace

namespace SoftFilterWide {

bool CRowFilter::Prepare(int32_t lanes, const stColumn* cols, int32_t n, int32_t width, bool linear) {
  if ((lanes != 4 && lanes != 8 && lanes != 16) || n <= 0) return false;
  linear_ = linear;
  lanes_ = lanes;
  if (lanes == 4) {
    count_ = (n + 3) / 4;
    if (quads_.size() < size_t(count_)) quads_.resize(size_t(count_));
    for (int32_t g = 0; g < count_; ++g) {
      stQuad& q = quads_[size_t(g)];
      const int32_t first = g * 4;
      q.live = std::min(4, n - first);
      q.pairs = linear;
      for (int32_t k = 0; k < 4; ++k) {
        const bool on = k < q.live;
        const stColumn& c = cols[first + (on ? k : 0)];  // dead lanes read a live column's texels
        q.left[k] = c.c0;
        q.right[k] = c.c1;
        q.weight[k] = on ? int32_t(c.fx * 0x10001u) : 0;
        q.pairs = q.pairs && c.c1 == c.c0 + 1;
      }
    }
    return true;
  }
  count_ = (n + lanes_ - 1) / lanes_;
  if (groups_.size() < size_t(count_)) groups_.resize(size_t(count_));
  for (int32_t g = 0; g < count_; ++g) {
    stGroup& gr = groups_[size_t(g)];
    const int32_t first = g * lanes_, live = std::min(lanes_, n - first);
    int32_t lo = cols[first].c0, hi = lo;
    for (int32_t k = 0; k < live; ++k) {
      const stColumn& c = cols[first + k];
      lo = std::min({lo, c.c0, c.c1});
      hi = std::max({hi, c.c0, c.c1});
    }
    // Wrapping inside the group spreads its texels over the row: those take the gathers.
    gr.window = hi - lo < 2 * lanes_;
    gr.base = gr.window ? lo : 0;
    for (int32_t k = 0; k < lanes_; ++k) {
      const bool on = k < live;
      const stColumn& c = cols[first + (on ? k : 0)];
      gr.left[k] = c.c0 - gr.base;
      gr.right[k] = c.c1 - gr.base;
      // unpacklo takes pixels 0-1 of every 4, unpackhi 2-3; each has two 32-bit lanes of weight.
      const int32_t lane = (k / 4) * 4 + (k % 4) % 2 * 2, w = on ? int32_t(c.fx * 0x10001u) : 0;
      int32_t* half = k % 4 < 2 ? gr.weightLo : gr.weightHi;
      half[lane] = half[lane + 1] = w;
    }
    gr.live = live;
    gr.inLo = std::clamp(width - gr.base, 0, lanes_);
    gr.inHi = std::clamp(width - gr.base - lanes_, 0, lanes_);
  }
  return true;
}

void CRowFilter::Row(const uint32_t* src, uint32_t opaque, uint32_t* out) const {
  RowLerp(src, opaque, nullptr, 0, out, nullptr);
}

void CRowFilter::RowLerp(const uint32_t* src, uint32_t opaque, const uint32_t* top, uint32_t fy, uint32_t* out,
                         uint32_t* lerped) const {
  if (lanes_ == 16) {
    Row16(src, opaque, top, fy, out, lerped);
  } else if (lanes_ == 4) {
    Row4(src, opaque, top, fy, out, lerped);
  } else {
    Row8(src, opaque, top, fy, out, lerped);
  }
}

KV_AVX2 void CRowFilter::Row8(const uint32_t* src, uint32_t opaque, const uint32_t* top, uint32_t fy, uint32_t* out,
                              uint32_t* lerped) const {
  const __m256i alpha = _mm256_set1_epi32(int32_t(opaque)), zero = _mm256_setzero_si256();
  const __m256i wy = _mm256_set1_epi16(int16_t(fy));
  const int* row = reinterpret_cast<const int*>(src);
  for (int32_t g = 0; g < count_; ++g) {
    const stGroup& gr = groups_[size_t(g)];
    __m256i a, b;
    if (gr.window) {
      const __m256i lo = _mm256_or_si256(Window8(src + gr.base, gr.inLo), alpha);
      const __m256i hi = _mm256_or_si256(Window8(src + gr.base + 8, gr.inHi), alpha);
      a = Pick8(lo, hi, Load8(gr.left));
      b = linear_ ? Pick8(lo, hi, Load8(gr.right)) : a;
    } else {
      a = _mm256_or_si256(_mm256_i32gather_epi32(row, Load8(gr.left), 4), alpha);
      b = linear_ ? _mm256_or_si256(_mm256_i32gather_epi32(row, Load8(gr.right), 4), alpha) : a;
    }
    __m256i v = a;
    if (linear_) {
      const __m256i vLo = Lerp16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), Load8(gr.weightLo));
      const __m256i vHi = Lerp16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), Load8(gr.weightHi));
      v = _mm256_packus_epi16(vLo, vHi);
    }
    Store8(out + g * 8, gr.live, v);
    if (!top) continue;
    const __m256i t = gr.live == 8
                          ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + g * 8))
                          : _mm256_maskload_epi32(reinterpret_cast<const int*>(top + g * 8), LaneMask8(gr.live));
    const __m256i lLo = Lerp16(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(v, zero), wy);
    const __m256i lHi = Lerp16(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(v, zero), wy);
    Store8(lerped + g * 8, gr.live, _mm256_packus_epi16(lLo, lHi));
  }
}

KV_AVX512 void CRowFilter::Row16(const uint32_t* src, uint32_t opaque, const uint32_t* top, uint32_t fy, uint32_t* out,
                                 uint32_t* lerped) const {
  const __m512i alpha = _mm512_set1_epi32(int32_t(opaque)), wy = _mm512_set1_epi16(int16_t(fy));
  for (int32_t g = 0; g < count_; ++g) {
    const stGroup& gr = groups_[size_t(g)];
    __m512i a, b;
    if (gr.window) {
      // Masked loads: lanes past the row's end are never read (nor faulted on).
      const __m512i lo = _mm512_maskz_loadu_epi32(__mmask16((1u << gr.inLo) - 1), src + gr.base);
      const __m512i hi = _mm512_maskz_loadu_epi32(__mmask16((1u << gr.inHi) - 1), src + gr.base + 16);
      a = _mm512_permutex2var_epi32(lo, Load(gr.left), hi);
      b = linear_ ? _mm512_permutex2var_epi32(lo, Load(gr.right), hi) : a;
    } else {
      const __m512i zero = _mm512_setzero_si512();
      a = _mm512_mask_i32gather_epi32(zero, 0xFFFF, Load(gr.left), src, 4);
      b = linear_ ? _mm512_mask_i32gather_epi32(zero, 0xFFFF, Load(gr.right), src, 4) : a;
    }
    a = _mm512_or_si512(a, alpha);
    const __m512i v = linear_ ? LerpPixels(a, _mm512_or_si512(b, alpha), Load(gr.weightLo), Load(gr.weightHi)) : a;
    Store16(out + g * 16, gr.live, v);
    if (top) {
      const __m512i t = _mm512_maskz_loadu_epi32(__mmask16((1u << gr.live) - 1), top + g * 16);
      Store16(lerped + g * 16, gr.live, LerpPixels(t, v, wy, wy));
    }
  }
}

void CRowFilter::Row4(const uint32_t* src, uint32_t opaque, const uint32_t* top, uint32_t fy, uint32_t* out,
                      uint32_t* lerped) const {
  const __m128i alpha = _mm_set1_epi32(int32_t(opaque)), wy = _mm_set1_epi16(int16_t(fy));
  if (top) {
    Quads<true>(quads_.data(), count_, linear_, src, alpha, top, wy, out, lerped);
  } else {
    Quads<false>(quads_.data(), count_, linear_, src, alpha, top, wy, out, lerped);
  }
}

}  // namespace SoftFilterWide
