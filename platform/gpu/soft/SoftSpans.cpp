#include "platform/gpu/soft/SoftSpans.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/gpu/soft/CSoftImage.h"
#include "platform/gpu/soft/SoftFilterWide.h"
#include "platform/gpu/soft/SoftGeneral.h"
#include "platform/gpu/soft/SoftKernels.h"
#include "platform/gpu/soft/SoftLerpSse2.h"
#include "platform/gpu/soft/SoftSampleAvx512.h"
#include "platform/gpu/soft/SoftSampleSse2.h"
#include "platform/gpu/soft/SoftSimd.h"
#include "platform/gpu/soft/SoftSpansAvx2.h"
#include "platform/gpu/soft/SoftSpansAvx512.h"

namespace {

using namespace Gpu;

bool IsLinear(uint32_t filter) {
  return filter == FilterLinear || filter == FilterAnisotropic || filter == FilterPyramidalQuad ||
         filter == FilterGaussianQuad;
}

bool IsTextureOrCurrent(uint32_t arg, bool texture) {
  return texture ? arg == TaTexture : (arg == TaCurrent || arg == TaDiffuse);
}

using SoftFilterWide::stColumn;

// Row of a texture run: texel rows and weight of the lower one.
struct stRowTexel {
  int32_t r0, r1;
  uint32_t fy;
};

// Buffers reused from draw to draw; they only grow.
struct stScratch {
  std::vector<stColumn> columns;
  SoftFilterWide::CRowFilter wide;
  std::vector<stRowTexel> rows;
  std::vector<uint32_t> rowCache[2];
  int32_t cachedRow[2];
  std::vector<uint32_t> texels, colors;
  std::vector<int32_t> spanX0, spanX1;  // a triangle's spans (CRowWalker::Spans)
};

// The spans of every row of a triangle, in the scratch buffers.
void TriangleSpans(const stSoftDrawState& state, const stSoftTriangle& tri, stScratch& sc) {
  const size_t count = size_t(tri.rowLast - tri.rowFirst + 1);
  if (sc.spanX0.size() < count) {
    sc.spanX0.resize(count);
    sc.spanX1.resize(count);
  }
  SoftTriangle::CRowWalker(state, tri, tri.rowFirst).Spans(int32_t(count), sc.spanX0.data(), sc.spanX1.data());
}

stScratch& Scratch() {
  static thread_local stScratch s;
  return s;
}

// One row of horizontally filtered texels over the triangle's columns. `step` (linear only): the columns
// are c0 + i and c0 + i + 1 with one weight, so two neighbouring runs of the row filter as two rows do.
// `wide`: the columns prepared for the level's row filter, or null.
void HorizontalRow(const stSoftKernels& k, const stSoftTexture& t, int32_t row, const stColumn* cols, int32_t n,
                   bool linear, bool step, const SoftFilterWide::CRowFilter* wide, uint32_t* out) {
  const uint32_t* src = t.texels + size_t(row) * uint32_t(t.width);
  if (linear && step) {  // the alpha of X8 texels is set later; filtering 255 with 255 gives 255 anyway
    k.lerpRows(src + cols[0].c0, src + cols[0].c0 + 1, cols[0].fx, n, out);
    return;
  }
  const uint32_t opaque = t.hasAlpha ? 0 : 0xFF000000u;
  if (wide) {
    wide->Row(src, opaque, out);
    return;
  }
  if (!linear) {
    for (int32_t i = 0; i < n; ++i) out[i] = src[cols[i].c0] | opaque;
    return;
  }
  int32_t i = 0;
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128), full = _mm_set1_epi16(256);
  const __m128i alpha = _mm_set1_epi32(int32_t(opaque));
  for (; i + 2 <= n; i += 2) {
    const __m128i a = _mm_or_si128(_mm_set_epi32(0, 0, int32_t(src[cols[i + 1].c0]), int32_t(src[cols[i].c0])), alpha);
    const __m128i b = _mm_or_si128(_mm_set_epi32(0, 0, int32_t(src[cols[i + 1].c1]), int32_t(src[cols[i].c1])), alpha);
    const __m128i f = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(cols[i].fx)), _mm_set1_epi16(int16_t(cols[i + 1].fx)));
    const __m128i a16 = _mm_unpacklo_epi8(a, zero), b16 = _mm_unpacklo_epi8(b, zero);
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(a16, _mm_sub_epi16(full, f)), _mm_mullo_epi16(b16, f));
    v = _mm_srli_epi16(_mm_add_epi16(v, round), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
  }
  for (; i < n; ++i) {
    const uint32_t a = src[cols[i].c0] | opaque, b = src[cols[i].c1] | opaque;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      v |= SoftPixel::Lerp256(SoftPixel::Channel(a, k), SoftPixel::Channel(b, k), cols[i].fx) << (8 * k);
    }
    out[i] = v;
  }
}

void Prefetch(const uint32_t* p, int32_t n) {
  const char* c = reinterpret_cast<const char*>(p);
  for (int32_t b = 0; b < n * 4; b += 64) _mm_prefetch(c + b, _MM_HINT_T0);
}

// Calls run(i, m) for each run [i, i + m) of the n texels from column c of a row (of two rows: `b` not null)
// that may hold a texel that is not clear; every texel outside the runs is clear in each row. `a` and `b` are
// the rows' words of CSoftImage::ShownBlocks; [c, c + n) lies inside the texture.
template <typename Run>
void ShownRuns(const uint64_t* a, const uint64_t* b, int32_t c, int32_t n, Run run) {
  if (n <= 0) return;
  constexpr uint32_t kBlock = CSoftImage::kShownBlock;
  const uint32_t last = (uint32_t(c) + uint32_t(n) - 1) / kBlock, lastWord = last / 64;
  auto word = [&](uint32_t w) { return a[w] | (b ? b[w] : 0); };
  // The first block at or after `from` whose bit is `set`, or one past the last word's blocks.
  auto next = [&](uint32_t from, bool set) {
    uint32_t w = from / 64;
    uint64_t bits = (set ? word(w) : ~word(w)) & (~uint64_t(0) << (from % 64));
    while (bits == 0 && ++w <= lastWord) bits = set ? word(w) : ~word(w);
    return bits == 0 ? (lastWord + 1) * 64 : w * 64 + uint32_t(__builtin_ctzll(bits));
  };
  for (uint32_t block = uint32_t(c) / kBlock; block <= last;) {
    const uint32_t first = next(block, true);
    if (first > last) return;
    const uint32_t stop = std::min(next(first, false), last + 1);
    const int32_t x0 = std::max(int32_t(first * kBlock), c), x1 = std::min(int32_t(stop * kBlock), c + n);
    run(x0 - c, x1 - x0);
    block = stop;
  }
}

// Vertex colours of the pixels [x0, x1) of a row, as the general path rounds them (divided by q when the
// triangle is perspective).
void RowColors(const stSoftTriangle& tri, int32_t y, int32_t x0, int32_t x1, uint32_t* out) {
  const float ey = float(y - tri.oy);
  const bool persp = tri.perspective;
  __m128 a[4], r[4];
  for (int k = 0; k < 4; ++k) {
    a[k] = _mm_set1_ps(tri.colorPlane[k].a);
    r[k] = _mm_set1_ps(SoftPixel::RowValue(tri.colorPlane[k], ey));
  }
  const float rowQ = SoftPixel::RowValue(tri.q, ey);
  const __m128 qa = _mm_set1_ps(tri.q.a), qr = _mm_set1_ps(rowQ);
  const __m128i lo255 = _mm_setzero_si128(), hi255 = _mm_set1_epi16(255);
  int32_t x = x0;
  for (; x + 4 <= x1; x += 4) {
    const __m128 ex = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x - tri.ox), _mm_set_epi32(3, 2, 1, 0)));
    const __m128 q = _mm_add_ps(_mm_mul_ps(qa, ex), qr);
    __m128i c[4];
    for (int k = 0; k < 4; ++k) {
      __m128 v = _mm_add_ps(_mm_mul_ps(a[k], ex), r[k]);
      if (persp) v = _mm_div_ps(v, q);
      c[k] = _mm_cvtps_epi32(v);
    }
    const __m128i bg = _mm_unpacklo_epi32(c[0], c[1]), ra = _mm_unpacklo_epi32(c[2], c[3]);
    const __m128i bg2 = _mm_unpackhi_epi32(c[0], c[1]), ra2 = _mm_unpackhi_epi32(c[2], c[3]);
    __m128i p01 = _mm_packs_epi32(_mm_unpacklo_epi64(bg, ra), _mm_unpackhi_epi64(bg, ra));
    __m128i p23 = _mm_packs_epi32(_mm_unpacklo_epi64(bg2, ra2), _mm_unpackhi_epi64(bg2, ra2));
    p01 = _mm_min_epi16(_mm_max_epi16(p01, lo255), hi255);
    p23 = _mm_min_epi16(_mm_max_epi16(p23, lo255), hi255);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (x - x0)), _mm_packus_epi16(p01, p23));
  }
  for (; x < x1; ++x) {
    const float ex = float(x - tri.ox);
    const float q = SoftPixel::PlaneValue(tri.q, ex, rowQ);
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      float value = SoftPixel::PlaneValue(tri.colorPlane[k], ex, SoftPixel::RowValue(tri.colorPlane[k], ey));
      if (persp) value = value / q;
      v |= SoftPixel::ClampByte(SoftPixel::RoundToInt(value)) << (8 * k);
    }
    out[x - x0] = v;
  }
}

// The vector traits of SoftPipelineKernels.h: 4 pixels, the last few of a span lane by lane.
struct stVec {
  using Reg = __m128i;
  using Live = int32_t;  // a count
  static constexpr int kLanes = 4;
  Reg zero, full255, texOr, dstOr, color;
  bool skipClear, orTex, orDst;  // orTex, orDst: texOr, dstOr are not 0

  stVec(uint32_t c, uint32_t tOr, uint32_t dOr)
      : zero(_mm_setzero_si128()),
        full255(_mm_set1_epi16(255)),
        texOr(_mm_set1_epi32(int32_t(tOr))),
        dstOr(_mm_set1_epi32(int32_t(dOr))),
        color(_mm_unpacklo_epi8(_mm_set1_epi32(int32_t(c)), _mm_setzero_si128())),
        skipClear(tOr == 0),
        orTex(tOr != 0),
        orDst(dOr != 0) {}
  static Live Full() { return kLanes; }
  static Live Tail(int32_t n) { return n; }
  static Reg Load(const uint32_t* p, Live n) {
    if (n == kLanes) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (n == 1) return _mm_cvtsi32_si128(int32_t(p[0]));
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return n == 2 ? two : _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(int32_t(p[2])));
  }
  static void Store(uint32_t* p, Reg v, Live n) {
    if (n == kLanes) return _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    if (n == 1) {
      p[0] = uint32_t(_mm_cvtsi128_si32(v));
      return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    if (n == 3) p[2] = uint32_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v)));
  }
  Reg Lo(Reg v) const { return _mm_unpacklo_epi8(v, zero); }
  Reg Hi(Reg v) const { return _mm_unpackhi_epi8(v, zero); }
  static Reg Pack(Reg lo, Reg hi) { return _mm_packus_epi16(lo, hi); }
  static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
  static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
  static Reg Sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
  static Reg Set16(int16_t v) { return _mm_set1_epi16(v); }
  static Reg Mullo16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
  static Reg Sll8(Reg v) { return _mm_slli_epi16(v, 8); }
  static Reg Srl8(Reg v) { return _mm_srli_epi16(v, 8); }
  // x * y / 255 rounded, on 16-bit lanes holding 0..255: (t + (t >> 8)) >> 8 is (t * 257) >> 16 for any
  // 16-bit t, one multiply instead of three steps.
  static Reg Mul255(Reg x, Reg y) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
  }
  static Reg AlphaOf(Reg v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
  static bool AllClear(Reg t, Live) {
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(t, _mm_setzero_si128())) & kAlphaBytes) == kAlphaBytes;
  }
  static bool AllOpaque(Reg t, Live) {
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(t, _mm_set1_epi8(-1))) & kAlphaBytes) == kAlphaBytes;
  }
  static constexpr int kAlphaBytes = 0x8888;
};

#define KV_VECTOR_TARGET
#include "platform/gpu/soft/SoftPipelineKernels.h"
#undef KV_VECTOR_TARGET

namespace SoftPipeline {

// The alpha blend of modulated texels with four-pixel groups one behind the other: the texel half of the next
// group (its modulation and alpha) is worked out before this group's blend with the target, so that the two
// chains of multiplies overlap; the processor alone keeps too few groups in flight for that. Channels stay in
// their 32-bit lanes, B and R in one register and G and A in another (no unpacking, one spread of alpha for
// four pixels). The same arithmetic as Group: the sum of the two rounded products is at most 255, so it needs
// no saturation.
template <eSoftColor kColor>
struct stAlphaAhead {
  struct stAhead {
    __m128i br, ga;
    bool clear;
  };

  static inline __attribute__((always_inline)) void Run(const stVec& k, const uint32_t* texels, const uint32_t* colors,
                                                        uint32_t* dst, int32_t n) {
    // The target read as a texture: a group read ahead might not see the one before it drawn.
    if (texels < dst + n && dst < texels + n) {
      Groups<stVec, eSoftBlend::Alpha, kColor>(k, texels, colors, dst, n);
      return;
    }
    // A loop for each pair of X8 texture and target or not: no or with 0 and no test of clear groups where
    // there can be none, in a loop that has few registers to spare.
    if (k.orTex) {
      if (k.orDst) return Loop<true, true>(k, texels, colors, dst, n);
      return Loop<true, false>(k, texels, colors, dst, n);
    }
    if (k.orDst) return Loop<false, true>(k, texels, colors, dst, n);
    Loop<false, false>(k, texels, colors, dst, n);
  }

  template <bool kOrTex, bool kOrDst>
  static inline __attribute__((always_inline)) void Loop(const stVec& k, const uint32_t* texels, const uint32_t* colors,
                                                         uint32_t* dst, int32_t n) {
    constexpr bool kPerPixel = kColor == eSoftColor::PerPixel, kSkipClear = !kOrTex;
    const __m128i low = _mm_set1_epi32(0x00FF00FF);
    const __m128i one = _mm_set1_epi32(int32_t(colors[0]));
    const __m128i colorBr = _mm_and_si128(one, low), colorGa = _mm_srli_epi16(one, 8);
    auto ahead = [&](int32_t i) {
      __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
      if (kOrTex) t = _mm_or_si128(t, k.texOr);
      __m128i cBr = colorBr, cGa = colorGa;
      if (kPerPixel) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + i));
        cBr = _mm_and_si128(c, low);
        cGa = _mm_srli_epi16(c, 8);
      }
      stAhead g;
      g.clear = kSkipClear && stVec::AllClear(t, 4);
      g.br = stVec::Mul255(_mm_and_si128(t, low), cBr);
      g.ga = stVec::Mul255(_mm_srli_epi16(t, 8), cGa);
      return g;
    };
    auto blend = [&](const stAhead& g, int32_t i) {
      if (g.clear) return;
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(g.ga, 0xF5), 0xF5);
      const __m128i inv = _mm_xor_si128(alpha, low);  // 255 - alpha in both halves
      const __m128i br = _mm_add_epi16(stVec::Mul255(g.br, alpha), stVec::Mul255(_mm_and_si128(d, low), inv));
      const __m128i ga = _mm_add_epi16(stVec::Mul255(g.ga, alpha), stVec::Mul255(_mm_srli_epi16(d, 8), inv));
      __m128i out = _mm_or_si128(br, _mm_slli_epi16(ga, 8));
      if (kOrDst) out = _mm_or_si128(out, k.dstOr);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    };
    int32_t i = 0;
    if (n >= 4) {
      stAhead cur = ahead(0);
      for (; i + 8 <= n; i += 4) {
        const stAhead next = ahead(i + 4);
        blend(cur, i);
        cur = next;
      }
      blend(cur, i);
      i += 4;
    }
    if (i < n) {
      Group<stVec, eSoftBlend::Alpha, kColor>(k, texels + i, colors + (kPerPixel ? i : 0), dst + i, k.Tail(n - i));
    }
  }
};

// Unmodulated texels keep the plain groups, and their stores of opaque groups.
template <>
struct stGroups<stVec, eSoftBlend::Alpha, eSoftColor::One> : stAlphaAhead<eSoftColor::One> {};
template <>
struct stGroups<stVec, eSoftBlend::Alpha, eSoftColor::PerPixel> : stAlphaAhead<eSoftColor::PerPixel> {};

}  // namespace SoftPipeline

const stSoftBlendKernels kBlendKernels[kSoftBlendCount] = {
    SoftPipeline::BlendKernels<stVec, eSoftBlend::Source>(), SoftPipeline::BlendKernels<stVec, eSoftBlend::Alpha>(),
    SoftPipeline::BlendKernels<stVec, eSoftBlend::AddAlpha>(), SoftPipeline::BlendKernels<stVec, eSoftBlend::Add>()};

// Texture addressing of one axis on four lanes: clamp and power-of-two wrap in SIMD, mirrors through the
// scalar definition. Border colours never come here.
struct stAxis {
  int32_t size;
  uint32_t mode;
  enum eKind { Clamp, Mask, Scalar } kind;

  stAxis(int32_t s, uint32_t m) : size(s), mode(m) {
    if (m == AddrClamp) {
      kind = Clamp;
    } else if (m == AddrMirror || m == AddrMirrorOnce || (s & (s - 1)) != 0) {
      kind = Scalar;
    } else {
      kind = Mask;  // every other mode wraps
    }
  }
  __m128i Apply(__m128i i) const {
    switch (kind) {
      case Clamp: {
        i = _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), i);
        const __m128i last = _mm_set1_epi32(size - 1), over = _mm_cmpgt_epi32(i, last);
        return _mm_or_si128(_mm_andnot_si128(over, i), _mm_and_si128(over, last));
      }
      case Mask:
        return _mm_and_si128(i, _mm_set1_epi32(size - 1));
      default: {
        alignas(16) int32_t l[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), i);
        for (int32_t& v : l) v = SoftPixel::Address(v, size, mode);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(l));
      }
    }
  }
};

inline __m128i Gather(const uint32_t* texels, int32_t width, __m128i rows, __m128i cols) {
  alignas(16) int32_t r[4], c[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(r), rows);
  _mm_store_si128(reinterpret_cast<__m128i*>(c), cols);
  const size_t w = uint32_t(width);
  return _mm_set_epi32(
      int32_t(texels[size_t(r[3]) * w + uint32_t(c[3])]), int32_t(texels[size_t(r[2]) * w + uint32_t(c[2])]),
      int32_t(texels[size_t(r[1]) * w + uint32_t(c[1])]), int32_t(texels[size_t(r[0]) * w + uint32_t(c[0])]));
}

// The texels at columns c and c + 1 of rows r of four pixels, one 64-bit load each.
inline void Pairs(const uint32_t* texels, int32_t width, __m128i rows, __m128i cols, __m128i* left, __m128i* right) {
  alignas(16) int32_t r[4], c[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(r), rows);
  _mm_store_si128(reinterpret_cast<__m128i*>(c), cols);
  const size_t w = uint32_t(width);
  auto pair = [&](int k) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + size_t(r[k]) * w + uint32_t(c[k])));
  };
  const __m128 p01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(0), pair(1)));
  const __m128 p23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(2), pair(3)));
  *left = _mm_castps_si128(_mm_shuffle_ps(p01, p23, 0x88));
  *right = _mm_castps_si128(_mm_shuffle_ps(p01, p23, 0xDD));
}

using SoftLerpSse2::Weights;
using SoftLerpSse2::Lerp;

// What a run of texel indices is like: `copy`, one texel after the other with no weight; `step`, the
// pairs (first + i, first + i + 1) with one weight; every index lies in [lo, hi].
struct stTexelRun {
  bool copy, step;
  int32_t lo, hi;
};

inline __m128i Min32(__m128i a, __m128i b) {  // SSE2 has no 32-bit min and max
  const __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, b), _mm_andnot_si128(gt, a));
}
inline __m128i Max32(__m128i a, __m128i b) {
  const __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}

// Texel indices and weights (address mode applied) of a texture coordinate a * e + c for e in [e0, e0 + n),
// as Sample works them out, four at a time: the columns of a row, or the rows of a column. False when one
// is the border colour.
template <typename T>
bool Texels(float a, float c, int32_t e0, int32_t n, float size256, int32_t size, uint32_t mode, bool linear, T* out,
            stTexelRun* run) {
  stAxis axis(size, mode);
  if (mode == AddrBorder) axis.kind = stAxis::Scalar;  // its -1 is the answer here
  const __m128 av = _mm_set1_ps(a), cv = _mm_set1_ps(c), sv = _mm_set1_ps(size256), half = _mm_set1_ps(128.0f);
  const __m128i lanes = _mm_set_epi32(3, 2, 1, 0), one = _mm_set1_epi32(1), low8 = _mm_set1_epi32(255);
  const __m128i zero = _mm_setzero_si128();
  __m128i first = zero, firstW = zero, lo = zero, hi = zero;
  int copy = 15, step = linear ? 15 : 0;
  for (int32_t i = 0; i < n; i += 4) {
    const __m128i e = _mm_add_epi32(_mm_set1_epi32(e0 + i), lanes);
    const __m128 u = _mm_add_ps(_mm_mul_ps(av, _mm_cvtepi32_ps(e)), cv);
    const __m128i f = _mm_cvtps_epi32(_mm_sub_ps(_mm_mul_ps(u, sv), half));
    __m128i i0, i1, w;
    if (linear) {
      const __m128i cell = _mm_srai_epi32(f, 8);
      i0 = axis.Apply(cell);
      i1 = axis.Apply(_mm_add_epi32(cell, one));
      w = _mm_and_si128(f, low8);
    } else {
      i0 = i1 = axis.Apply(_mm_srai_epi32(_mm_add_epi32(f, _mm_set1_epi32(128)), 8));
      w = zero;
    }
    const int32_t live = n - i < 4 ? n - i : 4;
    const int liveBits = (1 << live) - 1;
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(i0, i1))) & liveBits) return false;
    alignas(16) int32_t l0[4], l1[4], lw[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l0), i0);
    _mm_store_si128(reinterpret_cast<__m128i*>(l1), i1);
    _mm_store_si128(reinterpret_cast<__m128i*>(lw), w);
    for (int32_t k = 0; k < live; ++k) out[i + k] = T{l0[k], l1[k], uint32_t(lw[k])};
    if (!run) continue;
    if (i == 0) {
      first = _mm_shuffle_epi32(i0, 0);
      firstW = _mm_shuffle_epi32(w, 0);
      lo = hi = first;
    }
    // Lanes past the end repeat the first column, which changes no bound.
    const __m128i dead = _mm_cmpgt_epi32(lanes, _mm_set1_epi32(live - 1));
    const __m128i b0 = _mm_or_si128(_mm_and_si128(dead, first), _mm_andnot_si128(dead, i0));
    const __m128i b1 = _mm_or_si128(_mm_and_si128(dead, first), _mm_andnot_si128(dead, i1));
    lo = Min32(lo, Min32(b0, b1));
    hi = Max32(hi, Max32(b0, b1));
    const __m128i inOrder = _mm_cmpeq_epi32(i0, _mm_add_epi32(first, _mm_add_epi32(_mm_set1_epi32(i), lanes)));
    copy &= _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(inOrder, _mm_cmpeq_epi32(w, zero)))) | ~liveBits;
    const __m128i pair = _mm_and_si128(_mm_cmpeq_epi32(i1, _mm_add_epi32(i0, one)), _mm_cmpeq_epi32(w, firstW));
    step &= _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(inOrder, pair))) | ~liveBits;
  }
  if (run) {
    alignas(16) int32_t l[4], h[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), hi);
    *run = stTexelRun{(copy & 15) == 15, (step & 15) == 15, std::min(std::min(l[0], l[1]), std::min(l[2], l[3])),
                      std::max(std::max(h[0], h[1]), std::max(h[2], h[3]))};
  }
  return true;
}

// Texel indices of a texture coordinate a * e + c for e in [e0, e0 + n), as Sample works them out (without
// the address mode); true when they are first, first + 1, ... with no filter weight, i.e. one texel per
// pixel. Four at a time with the same single-precision steps as the scalar code, each group compared with
// the fixed-point positions such a run has (so no index is worked out). False as well for a first outside
// [0, 2^22), which lies outside every texture.
bool TexelRun(float a, float c, int32_t e0, int32_t n, float size256, bool linear, int32_t* first) {
  const __m128 av = _mm_set1_ps(a), cv = _mm_set1_ps(c), sv = _mm_set1_ps(size256), half = _mm_set1_ps(128.0f);
  const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
  auto position = [&](int32_t i) {
    const __m128i e = _mm_add_epi32(_mm_set1_epi32(e0 + i), lanes);
    const __m128 u = _mm_add_ps(_mm_mul_ps(av, _mm_cvtepi32_ps(e)), cv);
    return _mm_cvtps_epi32(_mm_sub_ps(_mm_mul_ps(u, sv), half));
  };
  __m128i f = position(0);
  const int32_t f0 = _mm_cvtsi128_si32(f);
  const int32_t start = linear ? f0 >> 8 : int32_t(uint32_t(f0) + 128u) >> 8;
  if (start < 0 || start >= (1 << 22)) return false;
  // Pixel start + j sits at (start + j) * 256 exactly (weight 0) when linear; otherwise it rounds to that
  // texel from [-128, 127] around it. No bound wraps for such a start.
  __m128i expect = _mm_slli_epi32(_mm_add_epi32(_mm_set1_epi32(start), lanes), 8);
  if (!linear) expect = _mm_sub_epi32(expect, _mm_set1_epi32(128));
  const __m128i step = _mm_set1_epi32(4 * 256), zero = _mm_setzero_si128();
  for (int32_t i = 0; i < n; i += 4) {
    if (i > 0) f = position(i);
    __m128i off = _mm_sub_epi32(f, expect);
    if (!linear) off = _mm_srli_epi32(off, 8);  // 0 for [0, 255] only: below 0 wraps to a large number
    const int ok = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(off, zero)));
    const int live = n - i < 4 ? (1 << (n - i)) - 1 : 15;  // lanes past the end do not count
    if ((ok & live) != live) return false;
    expect = _mm_add_epi32(expect, step);
  }
  *first = start;
  return true;
}

// Stage 0's samples for pixels [x0, x0 + n) of row y, four at a time (out holds n rounded up to 4), with
// the general path's arithmetic: the planes in single precision, divided by q when perspective, then
// SoftGeneral::Sample's fixed point. The alpha of X8 texels is left for the pipeline to set.
int32_t SampleRow(const stSoftStage& st, const stSoftTriangle& tri, int set, bool linear, int32_t y, int32_t x0,
                  int32_t n, uint32_t* out) {
  const stSoftTexture& t = st.texture;
  const SoftPixel::stPlane& pu = tri.tex[set][0];
  const SoftPixel::stPlane& pv = tri.tex[set][1];
  const float ey = float(y - tri.oy);
  const __m128 au = _mm_set1_ps(pu.a), ru = _mm_set1_ps(SoftPixel::RowValue(pu, ey));
  const __m128 av = _mm_set1_ps(pv.a), rv = _mm_set1_ps(SoftPixel::RowValue(pv, ey));
  const __m128 aq = _mm_set1_ps(tri.q.a), rq = _mm_set1_ps(SoftPixel::RowValue(tri.q, ey));
  const __m128 su = _mm_set1_ps(float(t.width) * 256.0f), sv = _mm_set1_ps(float(t.height) * 256.0f);
  const __m128 half = _mm_set1_ps(128.0f);
  const stAxis axU(t.width, st.addressU), axV(t.height, st.addressV);
  const __m128i lanes = _mm_set_epi32(3, 2, 1, 0), one = _mm_set1_epi32(1);
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  for (int32_t i = 0; i < n; i += 4) {
    const __m128 ex = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x0 + i - tri.ox), lanes));
    __m128 u = _mm_add_ps(_mm_mul_ps(au, ex), ru);
    __m128 v = _mm_add_ps(_mm_mul_ps(av, ex), rv);
    if (tri.perspective) {
      const __m128 q = _mm_add_ps(_mm_mul_ps(aq, ex), rq);
      u = _mm_div_ps(u, q);
      v = _mm_div_ps(v, q);
    }
    const __m128i fu = _mm_cvtps_epi32(_mm_sub_ps(_mm_mul_ps(u, su), half));
    const __m128i fv = _mm_cvtps_epi32(_mm_sub_ps(_mm_mul_ps(v, sv), half));
    if (!linear) {
      const __m128i cols = axU.Apply(_mm_srai_epi32(_mm_add_epi32(fu, _mm_set1_epi32(128)), 8));
      const __m128i rows = axV.Apply(_mm_srai_epi32(_mm_add_epi32(fv, _mm_set1_epi32(128)), 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Gather(t.texels, t.width, rows, cols));
      continue;
    }
    const __m128i cx = _mm_srai_epi32(fu, 8), cy = _mm_srai_epi32(fv, 8);
    const __m128i c0 = axU.Apply(cx), c1 = axU.Apply(_mm_add_epi32(cx, one));
    const __m128i r0 = axV.Apply(cy), r1 = axV.Apply(_mm_add_epi32(cy, one));
    __m128i t00, t01, t10, t11;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(c1, _mm_add_epi32(c0, one))) == 0xFFFF) {
      // Each pixel's two columns are neighbours: one 64-bit load per row and pixel, then part the pairs.
      Pairs(t.texels, t.width, r0, c0, &t00, &t01);
      Pairs(t.texels, t.width, r1, c0, &t10, &t11);
    } else {
      t00 = Gather(t.texels, t.width, r0, c0);
      t01 = Gather(t.texels, t.width, r0, c1);
      t10 = Gather(t.texels, t.width, r1, c0);
      t11 = Gather(t.texels, t.width, r1, c1);
    }
    // B and R on the low bytes of each pixel's two 16-bit lanes, G and A (shifted down) on the others: each
    // weight then sits on both lanes of its pixel, with no shuffles to spread it.
    const __m128i wx = Weights(fu), wy = Weights(fv);
    const __m128i br = Lerp(Lerp(_mm_and_si128(t00, lowBytes), _mm_and_si128(t01, lowBytes), wx),
                            Lerp(_mm_and_si128(t10, lowBytes), _mm_and_si128(t11, lowBytes), wx), wy);
    const __m128i ga = Lerp(Lerp(_mm_srli_epi16(t00, 8), _mm_srli_epi16(t01, 8), wx),
                            Lerp(_mm_srli_epi16(t10, 8), _mm_srli_epi16(t11, 8), wx), wy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(br, _mm_slli_epi16(ga, 8)));
  }
  return n;
}

// Each level's kernels; the wider levels keep the narrower ones' where they have none of their own.
const stSoftKernels kKernels[] = {
    {SoftSimd::Sse2, kBlendKernels, &RowColors, &TexelRun, &SoftPipeline::LerpRows<stVec>, &SampleRow,
     &SoftSampleSse2::Prepare, &SoftSampleSse2::SampleSpans, 4},
    {SoftSimd::Avx2, SoftSpansAvx2::kBlendKernels, &RowColors, &TexelRun, &SoftSpansAvx2::LerpRows,
     &SoftSpansAvx2::SampleRow, &SoftSampleAvx512::Prepare, &SoftSpansAvx2::SampleSpans, 8},
    {SoftSimd::Avx512, SoftSpansAvx512::kBlendKernels, &SoftSpansAvx512::RowColors, &SoftSpansAvx512::TexelRun,
     &SoftSpansAvx512::LerpRows, &SoftSpansAvx2::SampleRow, &SoftSampleAvx512::Prepare, &SoftSampleAvx512::SampleSpans,
     16},
};

}  // namespace

namespace SoftKernels {

const stSoftKernels& For(SoftSimd::eLevel level) {
  // A level the processor lacks would stop the program at its first instruction: never hand it out.
  return kKernels[std::min(level, SoftSimd::Processor())];
}

}  // namespace SoftKernels

namespace SoftSpans {

stSoftFast Classify(const stSoftDrawState& state) {
  stSoftFast f;
  const stSoftStage& s0 = state.stages[0];
  const bool modulate = s0.colorOp == TopModulate && IsTextureOrCurrent(s0.colorArg1, true) &&
                        IsTextureOrCurrent(s0.colorArg2, false) && s0.alphaOp == TopModulate &&
                        IsTextureOrCurrent(s0.alphaArg1, true) && IsTextureOrCurrent(s0.alphaArg2, false) &&
                        (s0.resultArg & TaSelectMask) == TaCurrent;
  if (!modulate || !s0.texture.texels || state.stages[1].colorOp != TopDisable) return f;
  // A target sampling itself: each pixel must see what the pixels drawn before it left, which reading a group (or a
  // row) of texels ahead of drawing it does not.
  if (s0.texture.texels == state.target.pixels) return f;
  if (state.zEnable && state.depth.depth) return f;
  if ((state.colorWriteMask & 0xF) != 0xF) return f;
  eSoftBlend blend;
  if (!state.blendEnable) {
    blend = eSoftBlend::Source;
  } else if (state.blendOp != BlendOpAdd) {
    return f;
  } else if (state.srcBlend == BlendOne && state.destBlend == BlendZero) {
    blend = eSoftBlend::Source;
  } else if (state.srcBlend == BlendBothSrcAlpha ||
             (state.srcBlend == BlendSrcAlpha && state.destBlend == BlendInvSrcAlpha)) {
    blend = eSoftBlend::Alpha;
  } else if (state.srcBlend == BlendSrcAlpha && state.destBlend == BlendOne) {
    blend = eSoftBlend::AddAlpha;
  } else if (state.srcBlend == BlendOne && state.destBlend == BlendOne) {
    blend = eSoftBlend::Add;
  } else {
    return f;
  }
  if (state.alphaTest) {
    // A pixel of alpha 0 leaves the target as it was under the alpha blends, so testing alpha > 0 changes
    // nothing there; every other test needs the general path.
    const bool alphaBlend = blend == eSoftBlend::Alpha || blend == eSoftBlend::AddAlpha;
    const bool harmless =
        state.alphaFunc == CmpAlways || (alphaBlend && state.alphaFunc == CmpGreater && (state.alphaRef & 0xFF) == 0);
    if (!harmless) return f;
  }
  f.on = true;
  f.texSet = int(s0.texCoordIndex & 7);
  f.blend = blend;
  f.kernels = &SoftKernels::For(SoftSimd::Level());
  f.texAlpha = s0.texture.hasAlpha;
  f.targetAlpha = state.target.hasAlpha;
  return f;
}

namespace {

// How the triangle's vertex colour enters its spans.
eSoftColor ColorOf(const stSoftTriangle& tri) {
  if (!tri.constantColor) return eSoftColor::PerPixel;
  return tri.color == 0xFFFFFFFFu ? eSoftColor::White : eSoftColor::One;
}

// Draws rows [rowFirst, rowLast] of a triangle (or of a rectangle made of two triangles with the same
// planes) whose pixels lie in columns [colFirst, colLast]; span(y, &x0, &x1) gives each row's pixels.
// `whole`: every row's span is [colFirst, colLast] (a rectangle).
template <typename SpanFn>
bool Draw(const stSoftDrawState& state, const stSoftTriangle& tri, int32_t rowFirst, int32_t rowLast, int32_t colFirst,
          int32_t colLast, bool whole, SpanFn span) {
  const stSoftFast& fast = state.fast;
  const stSoftKernels& k = *fast.kernels;
  const stSoftBlendKernels& blend = k.blend[int(fast.blend)];
  const eSoftColor color = ColorOf(tri);
  if (tri.perspective) return false;
  const SoftPixel::stPlane& pu = tri.tex[fast.texSet][0];
  const SoftPixel::stPlane& pv = tri.tex[fast.texSet][1];
  if (pu.b != 0.0f || pv.a != 0.0f) return false;  // the texture does not run along the axes
  const stSoftStage& st = state.stages[0];
  const stSoftTexture& tex = st.texture;
  const bool linear = IsLinear(tri.minify[0] ? st.minFilter : st.magFilter);
  stScratch& sc = Scratch();

  // Columns: the texture position depends on x alone, so every row shares them.
  const int32_t cx0 = colFirst, n = colLast - colFirst + 1;
  if (n <= 0) return true;
  if (sc.columns.size() < size_t(n)) sc.columns.resize(size_t(n));
  const float rowU = SoftPixel::RowValue(pu, float(rowFirst - tri.oy));
  const float size256 = float(tex.width) * 256.0f;
  const float size256v = float(tex.height) * 256.0f;
  // A clear texel leaves the target as it was under the alpha blends (SoftPipelineKernels' Group): texel-for-pixel
  // rows pass over runs of them unread.
  const bool passClear = (fast.blend == eSoftBlend::Alpha || fast.blend == eSoftBlend::AddAlpha) && tex.hasAlpha &&
                         tex.image != nullptr;
  const int64_t area = int64_t(rowLast - rowFirst + 1) * n;
  const uint64_t* shown = nullptr;
  uint32_t shownWords = 0;
  bool asked = !passClear;
  auto askShown = [&] {  // once a draw
    if (asked) return;
    asked = true;
    shown = tex.image->ShownBlocks(area);
    shownWords = tex.image->ShownWords();
  };
  // `rows` rows of n texels from (col, row) of the texture onto the target from (colFirst, rowFirst). A narrow one
  // (a sprite) is drawn in one call: there the groups' own test of clear texels costs less than a call per row.
  auto texelRect = [&](int32_t col, int32_t row, int32_t rows) {
    constexpr int32_t kRunsFrom = 8 * CSoftImage::kShownBlock;
    const size_t texPitch = uint32_t(tex.width), dstPitch = uint32_t(state.target.pitch);
    const uint32_t* src = tex.texels + size_t(row) * texPitch + col;
    uint32_t* dst = state.target.pixels + size_t(rowFirst) * dstPitch + colFirst;
    if (n >= kRunsFrom) askShown();
    if (!shown) {
      blend.rect[int(color)](fast, src, texPitch, tri.color, dst, dstPitch, n, rows);
      return;
    }
    for (int32_t r = 0; r < rows; ++r, src += texPitch, dst += dstPitch) {
      ShownRuns(shown + size_t(row + r) * shownWords, nullptr, col, n, [&](int32_t i, int32_t m) {
        blend.span[int(color)](fast, src + i, &tri.color, dst + i, m);
      });
    }
  };
  if (whole && tri.constantColor) {
    // Texel for pixel (a sprite at its own size) needs no tables: check the two runs of texel indices,
    // inside the texture so that no address mode applies (a weight of 0 ignores the neighbour texel).
    const int32_t rows = rowLast - rowFirst + 1;
    int32_t col, row;
    if (k.texelRun(pu.a, rowU, cx0 - tri.ox, n, size256, linear, &col) && col >= 0 && col <= tex.width - n &&
        k.texelRun(pv.b, pv.c, rowFirst - tri.oy, rows, size256v, linear, &row) && row >= 0 &&
        row <= tex.height - rows) {
      texelRect(col, row, rows);
      return true;
    }
  }
  stTexelRun cols;
  if (!Texels(pu.a, rowU, cx0 - tri.ox, n, size256, tex.width, st.addressU, linear, sc.columns.data(), &cols)) {
    return false;
  }
  const bool copy = cols.copy, step = cols.step;
  // Texel-for-pixel columns (point-filtered sprites) seldom filter a row at all: not worth preparing.
  const bool filter = !copy && !(linear && step);
  const SoftFilterWide::CRowFilter* wide =
      filter && sc.wide.Prepare(k.filterLanes, sc.columns.data(), n, tex.width, linear) ? &sc.wide : nullptr;
  // Rows: check them all before drawing anything.
  if (sc.rows.size() < size_t(rowLast - rowFirst + 1)) sc.rows.resize(size_t(rowLast - rowFirst + 1));
  if (!Texels(pv.b, pv.c, rowFirst - tri.oy, rowLast - rowFirst + 1, size256v, tex.height, st.addressV, linear,
              sc.rows.data(), nullptr)) {
    return false;
  }

  sc.cachedRow[0] = sc.cachedRow[1] = -1;
  for (auto& r : sc.rowCache) {
    if (r.size() < size_t(n)) r.resize(size_t(n));
  }
  if (sc.texels.size() < size_t(n)) sc.texels.resize(size_t(n));
  if (sc.colors.size() < size_t(n)) sc.colors.resize(size_t(n));
  // Two rows of horizontally filtered texels; `keep` is the row the caller holds already.
  auto cachedRow = [&](int32_t r, int32_t keep) -> const uint32_t* {
    for (int k = 0; k < 2; ++k) {
      if (sc.cachedRow[k] == r) return sc.rowCache[k].data();
    }
    const int slot = sc.cachedRow[0] == keep ? 1 : 0;
    HorizontalRow(k, tex, r, sc.columns.data(), n, linear, step, wide, sc.rowCache[slot].data());
    sc.cachedRow[slot] = r;
    return sc.rowCache[slot].data();
  };
  const bool perPixelColor = !tri.constantColor;
  if (whole && copy && !perPixelColor) {  // texel for pixel: one run over the texture's own rows
    bool rowsStep = true;
    for (int32_t y = rowFirst; y <= rowLast && rowsStep; ++y) {
      const stRowTexel& rt = sc.rows[size_t(y - rowFirst)];
      rowsStep = rt.fy == 0 && rt.r0 == sc.rows[0].r0 + (y - rowFirst);
    }
    if (rowsStep) {
      texelRect(sc.columns[0].c0, sc.rows[0].r0, rowLast - rowFirst + 1);
      return true;
    }
  }
  const int32_t texLo = cols.lo, texHi = cols.hi;
  const size_t texPitch = uint32_t(tex.width);
  for (int32_t y = rowFirst; y <= rowLast; ++y) {
    if (!copy && y < rowLast) {
      // Filtered rows of big layers stream from memory: ask for the next one's texels while this row draws
      // (the target's rows, and texels used as they are, are asked for below).
      const stRowTexel& next = sc.rows[size_t(y + 1 - rowFirst)];
      Prefetch(tex.texels + size_t(next.r0) * texPitch + texLo, texHi - texLo + 1);
      if (next.fy != 0) Prefetch(tex.texels + size_t(next.r1) * texPitch + texLo, texHi - texLo + 1);
    }
    int32_t x0, x1;
    if (!span(y, &x0, &x1)) continue;
    const stRowTexel& rt = sc.rows[size_t(y - rowFirst)];
    const int32_t off = x0 - cx0, len = x1 - x0;
    uint32_t* dst = state.target.pixels + size_t(y) * uint32_t(state.target.pitch) + x0;
    const uint32_t* texels = nullptr;
    const uint32_t* source = nullptr;  // texels used as they are: asked for two rows ahead below
    const uint32_t* lower = nullptr;   // with `source`, lerped with it as it is blended
    if (copy && rt.fy == 0) {
      texels = source = tex.texels + size_t(rt.r0) * texPitch + sc.columns[size_t(off)].c0;
    } else if (copy) {
      // Texel for pixel between two texture rows (a layer moved by a fraction of a pixel up or down): a column's
      // weight of 0 leaves its texel as it is, so the sample is the two rows' texels lerped, with no table. In one
      // colour it is lerped as it is blended.
      source = tex.texels + size_t(rt.r0) * texPitch + sc.columns[size_t(off)].c0;
      const uint32_t* second = tex.texels + size_t(rt.r1) * texPitch + sc.columns[size_t(off)].c0;
      if (!perPixelColor) {
        lower = second;
      } else {
        k.lerpRows(source, second, rt.fy, len, sc.texels.data());
        texels = sc.texels.data();
      }
    } else if (rt.fy == 0 && linear && step) {
      // One weight for every column, each row used once: filter the span's own texels, not the whole row
      // (a triangle's span is often a part of it).
      const uint32_t* src = tex.texels + size_t(rt.r0) * texPitch + sc.columns[size_t(off)].c0;
      k.lerpRows(src, src + 1, sc.columns[0].fx, len, sc.texels.data());
      texels = sc.texels.data();
    } else if (rt.fy == 0) {
      texels = cachedRow(rt.r0, -1) + off;
    } else if (wide && sc.cachedRow[0] != rt.r1 && sc.cachedRow[1] != rt.r1) {
      // The new lower row is lerped with the upper one as it is filtered: one pass instead of two.
      const uint32_t* top = cachedRow(rt.r0, -1);
      const int slot = sc.cachedRow[0] == rt.r0 ? 1 : 0;
      wide->RowLerp(tex.texels + size_t(rt.r1) * texPitch, tex.hasAlpha ? 0 : 0xFF000000u, top, rt.fy,
                    sc.rowCache[slot].data(), sc.texels.data());
      sc.cachedRow[slot] = rt.r1;
      texels = sc.texels.data() + off;
    } else {
      const uint32_t* top = cachedRow(rt.r0, -1);
      const uint32_t* bottom = cachedRow(rt.r1, rt.r0);
      k.lerpRows(top + off, bottom + off, rt.fy, len, sc.texels.data());
      texels = sc.texels.data();
    }
    const uint32_t* colors = &tri.color;
    if (perPixelColor) {
      k.rowColors(tri, y, x0, x1, sc.colors.data());
      colors = sc.colors.data();
    }
    if (copy) askShown();
    // The runs of a texel-for-pixel row that may show (all of it without the table).
    auto runs = [&](const stRowTexel& r, auto run) {
      if (copy && shown) {
        ShownRuns(shown + size_t(r.r0) * shownWords, r.fy != 0 ? shown + size_t(r.r1) * shownWords : nullptr,
                  sc.columns[size_t(off)].c0, len, run);
      } else {
        run(0, len);
      }
    };
    if (y + 2 <= rowLast) {
      const char* da = reinterpret_cast<const char*>(dst + 2 * size_t(uint32_t(state.target.pitch)));
      const char* ta = source ? reinterpret_cast<const char*>(source + 2 * texPitch) : nullptr;
      runs(sc.rows[size_t(y + 2 - rowFirst)], [&](int32_t i, int32_t m) {
        for (int32_t b = i * 4; b < (i + m) * 4 + 63; b += 64) {
          _mm_prefetch(da + b, _MM_HINT_T0);
          if (ta) _mm_prefetch(ta + b, _MM_HINT_T0);
        }
      });
    }
    if (len <= 0) continue;
    auto draw = [&](int32_t i, int32_t m) {
      if (lower) {
        blend.lerpSpan[int(color)](fast, source + i, lower + i, rt.fy, tri.color, dst + i, m);
      } else {
        blend.span[int(color)](fast, texels + i, colors + (perPixelColor ? i : 0), dst + i, m);
      }
    };
    runs(rt, draw);
  }
  return true;
}

// DrawAny with the level's span sampler: the spans of up to kMaxSpans rows are sampled together, back to back,
// so that short spans share whole groups of 16 pixels; then each span's colours and pipeline.
void DrawAnyWide(const stSoftDrawState& state, const stSoftTriangle& tri, const SoftSampleAvx512::stSampler& wide) {
  const stSoftFast& fast = state.fast;
  const stSoftKernels& k = *fast.kernels;
  const stSoftBlendKernels& blend = k.blend[int(fast.blend)];
  const eSoftColor color = ColorOf(tri);
  stScratch& sc = Scratch();
  const int32_t budget = std::max(tri.colLast - tri.colFirst + 1, 512);  // pixels sampled at once
  if (sc.texels.size() < size_t(budget) + 16) sc.texels.resize(size_t(budget) + 16);
  const bool perPixelColor = !tri.constantColor;
  SoftSampleAvx512::stSpan spans[SoftSampleAvx512::kMaxSpans];
  int count = 0;
  int32_t total = 0;
  auto flush = [&] {
    k.sampleSpans(wide, spans, count, sc.texels.data());
    if (!perPixelColor) {  // one pipeline set-up for them all
      uint32_t* dst[SoftSampleAvx512::kMaxSpans];
      int32_t n[SoftSampleAvx512::kMaxSpans];
      for (int j = 0; j < count; ++j) {
        dst[j] = state.target.pixels + size_t(spans[j].y) * uint32_t(state.target.pitch) + spans[j].x0;
        n[j] = spans[j].n;
      }
      blend.spans[int(color)](fast, sc.texels.data(), tri.color, dst, n, count);
      count = 0;
      total = 0;
      return;
    }
    const uint32_t* texels = sc.texels.data();
    for (int j = 0; j < count; ++j) {
      const SoftSampleAvx512::stSpan& sp = spans[j];
      k.rowColors(tri, sp.y, sp.x0, sp.x0 + sp.n, sc.colors.data());
      uint32_t* dst = state.target.pixels + size_t(sp.y) * uint32_t(state.target.pitch) + sp.x0;
      if (sp.n > 0) blend.span[int(color)](fast, texels, sc.colors.data(), dst, sp.n);
      texels += sp.n;
    }
    count = 0;
    total = 0;
  };
  TriangleSpans(state, tri, sc);
  for (int32_t y = tri.rowFirst; y <= tri.rowLast; ++y) {
    const int32_t x0 = sc.spanX0[size_t(y - tri.rowFirst)], x1 = sc.spanX1[size_t(y - tri.rowFirst)];
    if (x0 >= x1) continue;
    if (count == SoftSampleAvx512::kMaxSpans || total + (x1 - x0) > budget) flush();
    spans[count++] = {y, x0, x1 - x0};
    total += x1 - x0;
  }
  if (count > 0) flush();
}

// A triangle whose texture runs along the axes but for a last bit of a cross term (a quad that the 2D clip cut
// into other triangles gets such planes), when that term moves no pixel's texel position: then `along` is the
// triangle with planes that have none, which give every pixel the general path's texel positions, and it may be
// drawn as an upright one. The texel position of a pixel (SoftPixel::TexelFixed of the plane's value) is monotonic
// in the column and in the row, so comparing it at the first and the last row of each column (for u) and at the
// first and the last column of each row (for v) covers every pixel between (positions too large to convert are
// left to the general path). A turned triangle fails at its first column; the checks cost a few operations per row
// and column, against a sampler that costs some per pixel.
bool NearlyAlongAxes(const stSoftDrawState& state, const stSoftTriangle& tri, stSoftTriangle* along) {
  using SoftPixel::PlaneValue;
  using SoftPixel::RowValue;
  using SoftPixel::TexelFixed;
  // What the conversion gives for positions it cannot hold, too large on either side: not monotonic there.
  constexpr int32_t kOutOfRange = INT32_MIN;
  const int set = state.fast.texSet;
  SoftPixel::stPlane pu = tri.tex[set][0], pv = tri.tex[set][1];
  for (float f : {pu.a, pu.b, pu.c, pv.a, pv.b, pv.c}) {
    if (!std::isfinite(f)) return false;
  }
  const stSoftTexture& t = state.stages[0].texture;
  const float su = float(t.width) * 256.0f, sv = float(t.height) * 256.0f;
  const float eyFirst = float(tri.rowFirst - tri.oy), eyLast = float(tri.rowLast - tri.oy);
  const float exFirst = float(tri.colFirst - tri.ox), exLast = float(tri.colLast - tri.ox);
  if (pu.b != 0.0f) {
    // The columns' positions at the first row, which the upright drawing uses for every row.
    const float top = RowValue(pu, eyFirst), bottom = RowValue(pu, eyLast);
    auto same = [&](int32_t x) {
      const float ex = float(x - tri.ox);
      const int32_t f = TexelFixed(PlaneValue(pu, ex, top), su);
      return f != kOutOfRange && f == TexelFixed(PlaneValue(pu, ex, bottom), su);
    };
    if (!same(tri.colFirst) || !same(tri.colLast)) return false;
    for (int32_t x = tri.colFirst + 1; x < tri.colLast; ++x) {
      if (!same(x)) return false;
    }
    pu.b = 0.0f;
    pu.c = top;  // 0 * ey + top is top
  }
  if (pv.a != 0.0f) {
    // Each row's position without the cross term, which the upright drawing uses for every column.
    for (int32_t y = tri.rowFirst; y <= tri.rowLast; ++y) {
      const float row = RowValue(pv, float(y - tri.oy));
      const int32_t f = TexelFixed(row, sv);
      if (f == kOutOfRange || TexelFixed(PlaneValue(pv, exFirst, row), sv) != f ||
          TexelFixed(PlaneValue(pv, exLast, row), sv) != f) {
        return false;
      }
    }
    pv.a = 0.0f;
  }
  *along = tri;
  along->tex[set][0] = pu;
  along->tex[set][1] = pv;
  return true;
}

// Any triangle, span by span: the samples of each span, its colours, then the pipeline.
bool DrawAny(const stSoftDrawState& state, const stSoftTriangle& tri) {
  const stSoftFast& fast = state.fast;
  const stSoftKernels& k = *fast.kernels;
  const stSoftBlendKernels& blend = k.blend[int(fast.blend)];
  const eSoftColor color = ColorOf(tri);
  const stSoftStage& st = state.stages[0];
  if (st.addressU == AddrBorder || st.addressV == AddrBorder) return false;
  const bool linear = IsLinear(tri.minify[0] ? st.minFilter : st.magFilter);
  stScratch& sc = Scratch();
  const size_t width = size_t(tri.colLast - tri.colFirst + 1) + 8;
  if (sc.texels.size() < width) sc.texels.resize(width);
  if (sc.colors.size() < width) sc.colors.resize(width);
  const bool perPixelColor = !tri.constantColor;
  SoftSampleAvx512::stSampler wide;
  if (k.prepareSampler && k.prepareSampler(st, tri, fast.texSet, linear, &wide)) {
    DrawAnyWide(state, tri, wide);
    return true;
  }
  TriangleSpans(state, tri, sc);
  for (int32_t y = tri.rowFirst; y <= tri.rowLast; ++y) {
    const int32_t x0 = sc.spanX0[size_t(y - tri.rowFirst)], x1 = sc.spanX1[size_t(y - tri.rowFirst)];
    if (x0 >= x1) continue;
    const int32_t len = x1 - x0;
    const int32_t sampled = k.sampleRow(st, tri, fast.texSet, linear, y, x0, len, sc.texels.data());
    if (sampled < len) {
      SampleRow(st, tri, fast.texSet, linear, y, x0 + sampled, len - sampled, sc.texels.data() + sampled);
    }
    const uint32_t* colors = &tri.color;
    if (perPixelColor) {
      k.rowColors(tri, y, x0, x1, sc.colors.data());
      colors = sc.colors.data();
    }
    uint32_t* dst = state.target.pixels + size_t(y) * uint32_t(state.target.pitch) + x0;
    const uint32_t* texels = sc.texels.data();
    if (len > 0) blend.span[int(color)](fast, texels, colors, dst, len);
  }
  return true;
}

}  // namespace

bool DrawTriangle(const stSoftDrawState& state, const stSoftTriangle& tri) {
  const SoftPixel::stPlane& pu = tri.tex[state.fast.texSet][0];
  const SoftPixel::stPlane& pv = tri.tex[state.fast.texSet][1];
  stSoftTriangle along;
  const stSoftTriangle* axes = nullptr;
  if (!tri.perspective && pu.b == 0.0f && pv.a == 0.0f) {
    axes = &tri;
  } else if (!tri.perspective && NearlyAlongAxes(state, tri, &along)) {
    axes = &along;
  }
  if (axes) {
    SoftTriangle::CRowWalker rows(state, *axes, axes->rowFirst);
    if (Draw(state, *axes, axes->rowFirst, axes->rowLast, axes->colFirst, axes->colLast, false,
             [&](int32_t, int32_t* x0, int32_t* x1) { return rows.Next(x0, x1); })) {
      return true;
    }
  }
  return DrawAny(state, tri);
}

bool DrawRect(const stSoftDrawState& state, const stSoftTriangle& tri, const stGpuRect& pixels) {
  if (pixels.left >= pixels.right || pixels.top >= pixels.bottom) return true;
  return Draw(state, tri, pixels.top, pixels.bottom - 1, pixels.left, pixels.right - 1, true,
              [&](int32_t, int32_t* x0, int32_t* x1) {
                *x0 = pixels.left;
                *x1 = pixels.right;
                return true;
              });
}

}  // namespace SoftSpans
