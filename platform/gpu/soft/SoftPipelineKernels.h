// The fast paths' colour stage, blend and store, written once for every vector width. Each instruction-set
// file includes this inside its anonymous namespace, with KV_VECTOR_TARGET set to its target attribute, and
// instantiates the kernels with its own vector traits: so every instantiation is compiled for one
// instruction set and none is shared between files (no include guard on purpose).
//
// A traits type V gives, for packed 32-bit ARGB pixels in a register of V::kLanes pixels:
//   Reg, Live              the register, and which lanes of a group exist (a mask or a count)
//   kLanes                 pixels per register
//   V(color, texOr, dstOr) the constants of a run: the span's colour, the alpha or-ed into texels (X8
//                          textures) and into stored pixels (X8 targets)
//   zero, full255, texOr, dstOr, color (on 16-bit lanes), skipClear (false for X8 textures)
//   Full(), Tail(n)        every lane; the first n
//   Load, Store            unaligned, of the live lanes only (others read as 0, left unwritten)
//   Lo, Hi, Pack           bytes to 16-bit lanes and back (saturating), in the halves unpack gives
//   Or, Add16, Sub16, Mul255, AlphaOf   AlphaOf copies each pixel's alpha to its four 16-bit lanes
//   Set16, Mullo16, Sll8, Srl8          a 16-bit value in every lane; wrapping product; shifts by 8
//   AllClear, AllOpaque    every live texel has alpha 0 / 255 (false is always safe: no shortcut)
// Needs <cstdint>, CSoftRasterizer.h (eSoftBlend) and SoftKernels.h, included before.

namespace SoftPipeline {

// The kernels below are the only calls a span makes: everything under them is forced inline, so that the
// constants stay in registers from group to group (a call per row or span would reload them).
#define KV_VECTOR_INLINE inline __attribute__((always_inline))

// The blend rule on 16-bit lanes: s = texel (times the colour), then the blend with the destination. The
// sums saturate in Pack. Bit-exact with SoftGeneral::Blend for these blend states.
template <class V, eSoftBlend kBlend, bool kModulate>
KV_VECTOR_TARGET KV_VECTOR_INLINE typename V::Reg Shade(const V& k, typename V::Reg tex, typename V::Reg color,
                                                        typename V::Reg dst) {
  using Reg = typename V::Reg;
  const Reg s = kModulate ? k.Mul255(tex, color) : tex;
  switch (kBlend) {
    case eSoftBlend::Alpha: {
      const Reg a = k.AlphaOf(s);
      return k.Add16(k.Mul255(s, a), k.Mul255(dst, k.Sub16(k.full255, a)));
    }
    case eSoftBlend::AddAlpha:
      return k.Add16(k.Mul255(s, k.AlphaOf(s)), dst);
    case eSoftBlend::Add:
      return k.Add16(s, dst);
    default:
      return s;
  }
}

// One register of pixels. Cut-out sprites are mostly clear or opaque texels: an opaque unmodulated group
// under the alpha blend is the texels themselves (the destination weighs 0), and a clear group (alpha 0,
// and still 0 once modulated) leaves the target as it was under the alpha blends. That holds for an X8 target
// too: the device keeps 0xFF in its top byte (CSoftImage), which is what the blend would store. An X8 texture
// has no clear texels, so its groups skip the test (skipClear).
template <class V, eSoftBlend kBlend, eSoftColor kColor>
KV_VECTOR_TARGET KV_VECTOR_INLINE void GroupOf(const V& k, typename V::Reg texels, const uint32_t* colors,
                                               uint32_t* dst, typename V::Live live) {
  using Reg = typename V::Reg;
  constexpr bool kModulate = kColor != eSoftColor::White;
  const Reg t = k.Or(texels, k.texOr);
  if (!kModulate && kBlend == eSoftBlend::Alpha && k.AllOpaque(t, live)) {
    k.Store(dst, k.Or(t, k.dstOr), live);
    return;
  }
  if ((kBlend == eSoftBlend::Alpha || kBlend == eSoftBlend::AddAlpha) && k.skipClear && k.AllClear(t, live)) return;
  const Reg d = kBlend != eSoftBlend::Source ? k.Load(dst, live) : k.zero;
  Reg clo = k.color, chi = k.color;
  if (kColor == eSoftColor::PerPixel) {
    const Reg c = k.Load(colors, live);
    clo = k.Lo(c);
    chi = k.Hi(c);
  }
  const Reg lo = Shade<V, kBlend, kModulate>(k, k.Lo(t), clo, k.Lo(d));
  const Reg hi = Shade<V, kBlend, kModulate>(k, k.Hi(t), chi, k.Hi(d));
  k.Store(dst, k.Or(k.Pack(lo, hi), k.dstOr), live);
}

template <class V, eSoftBlend kBlend, eSoftColor kColor>
KV_VECTOR_TARGET KV_VECTOR_INLINE void Group(const V& k, const uint32_t* texels, const uint32_t* colors, uint32_t* dst,
                                             typename V::Live live) {
  GroupOf<V, kBlend, kColor>(k, k.Load(texels, live), colors, dst, live);
}

// n pixels: whole registers, then the last few as a partial one, so that the span ends where it ends.
template <class V, eSoftBlend kBlend, eSoftColor kColor>
KV_VECTOR_TARGET KV_VECTOR_INLINE void Groups(const V& k, const uint32_t* texels, const uint32_t* colors, uint32_t* dst,
                                              int32_t n) {
  constexpr bool kPerPixel = kColor == eSoftColor::PerPixel;
  int32_t i = 0;
  for (; i + V::kLanes <= n; i += V::kLanes) {
    Group<V, kBlend, kColor>(k, texels + i, colors + (kPerPixel ? i : 0), dst + i, k.Full());
  }
  if (i < n) Group<V, kBlend, kColor>(k, texels + i, colors + (kPerPixel ? i : 0), dst + i, k.Tail(n - i));
}

// The loop of a run; a level may specialise it for a blend with one of its own (before the kernels below are
// instantiated).
template <class V, eSoftBlend kBlend, eSoftColor kColor>
struct stGroups {
  KV_VECTOR_TARGET KV_VECTOR_INLINE static void Run(const V& k, const uint32_t* texels, const uint32_t* colors,
                                                    uint32_t* dst, int32_t n) {
    Groups<V, kBlend, kColor>(k, texels, colors, dst, n);
  }
};

template <class V, eSoftBlend kBlend, eSoftColor kColor>
KV_VECTOR_TARGET KV_VECTOR_INLINE void Run(const V& constants, const uint32_t* texels, const uint32_t* colors,
                                           uint32_t* dst, int32_t n) {
  const V k = constants;  // a copy of our own: the stores could alias the caller's, forcing reloads
  stGroups<V, kBlend, kColor>::Run(k, texels, colors, dst, n);
}

inline uint32_t TexOr(const stSoftFast& fast) { return fast.texAlpha ? 0 : 0xFF000000u; }
inline uint32_t DstOr(const stSoftFast& fast) { return fast.targetAlpha ? 0 : 0xFF000000u; }

// The kernels of stSoftBlendKernels (see there for their contracts).
template <class V, eSoftBlend kBlend, eSoftColor kColor>
KV_VECTOR_TARGET void Span(const stSoftFast& fast, const uint32_t* texels, const uint32_t* colors, uint32_t* dst,
                           int32_t n) {
  const V k(colors[0], TexOr(fast), DstOr(fast));
  Run<V, kBlend, kColor>(k, texels, colors, dst, n);
}

template <class V, eSoftBlend kBlend, eSoftColor kColor>
KV_VECTOR_TARGET void Rect(const stSoftFast& fast, const uint32_t* texels, size_t texPitch, uint32_t color,
                           uint32_t* dst, size_t dstPitch, int32_t n, int32_t rows) {
  const V k(color, TexOr(fast), DstOr(fast));
  // The target's rows lie far apart: ask ahead of need, where a row is too short for the processor's own
  // prefetch to find it.
  const bool prefetch = kBlend != eSoftBlend::Source && n < 256;
  for (int32_t r = 0; r < rows; ++r, texels += texPitch, dst += dstPitch) {
    if (prefetch && r + 2 < rows) {
      const char* ahead = reinterpret_cast<const char*>(dst + 2 * dstPitch);
      for (int32_t b = 0; b < n * 4 + 63; b += 64) __builtin_prefetch(ahead + b);
    }
    Run<V, kBlend, kColor>(k, texels, &color, dst, n);
  }
}

template <class V, eSoftBlend kBlend, eSoftColor kColor>
KV_VECTOR_TARGET void Spans(const stSoftFast& fast, const uint32_t* texels, uint32_t color, uint32_t* const* dst,
                            const int32_t* n, int count) {
  const V k(color, TexOr(fast), DstOr(fast));
  for (int s = 0; s < count; ++s) {
    Run<V, kBlend, kColor>(k, texels, &color, dst[s], n[s]);
    texels += n[s];
  }
}

// Lerp256 of 16-bit lanes with weight w of y, as x * 256 + (y - x) * w + 128: the true value lies in
// [0, 65408], so the wrapping 16-bit arithmetic gives it exactly, with one multiply instead of two.
template <class V>
KV_VECTOR_TARGET KV_VECTOR_INLINE typename V::Reg Lerp16(const V& k, typename V::Reg x, typename V::Reg y,
                                                         typename V::Reg w) {
  return k.Srl8(k.Add16(k.Add16(k.Sll8(x), k.Mullo16(k.Sub16(y, x), w)), k.Set16(128)));
}

template <class V>
KV_VECTOR_TARGET KV_VECTOR_INLINE void LerpGroup(const V& k, const uint32_t* a, const uint32_t* b, typename V::Reg w,
                                                 uint32_t* out, typename V::Live live) {
  const typename V::Reg x = k.Load(a, live), y = k.Load(b, live);
  k.Store(out, k.Pack(Lerp16(k, k.Lo(x), k.Lo(y), w), Lerp16(k, k.Hi(x), k.Hi(y), w)), live);
}

// Lerp256 of two rows of n packed texels with weight f of b (stSoftKernels::lerpRows).
template <class V>
KV_VECTOR_TARGET KV_VECTOR_INLINE void LerpRows(const uint32_t* a, const uint32_t* b, uint32_t f, int32_t n,
                                                uint32_t* out) {
  const V k(0, 0, 0);
  const typename V::Reg w = k.Set16(int16_t(f));
  int32_t i = 0;
  for (; i + V::kLanes <= n; i += V::kLanes) LerpGroup(k, a + i, b + i, w, out + i, k.Full());
  if (i < n) LerpGroup(k, a + i, b + i, w, out + i, k.Tail(n - i));
}

// The texels of two rows lerped (as LerpRows) and blended group by group: the lerped row never goes to memory,
// and the target's loads overlap the texture's.
template <class V, eSoftBlend kBlend, eSoftColor kColor>
KV_VECTOR_TARGET KV_VECTOR_INLINE void LerpGroupOnto(const V& k, const uint32_t* a, const uint32_t* b,
                                                     typename V::Reg w, const uint32_t* color, uint32_t* dst,
                                                     typename V::Live live) {
  const typename V::Reg x = k.Load(a, live), y = k.Load(b, live);
  GroupOf<V, kBlend, kColor>(k, k.Pack(Lerp16(k, k.Lo(x), k.Lo(y), w), Lerp16(k, k.Hi(x), k.Hi(y), w)), color, dst,
                             live);
}

template <class V, eSoftBlend kBlend, eSoftColor kColor>
KV_VECTOR_TARGET void LerpSpan(const stSoftFast& fast, const uint32_t* a, const uint32_t* b, uint32_t f,
                               uint32_t color, uint32_t* dst, int32_t n) {
  const V k(color, TexOr(fast), DstOr(fast));
  const typename V::Reg w = k.Set16(int16_t(f));
  int32_t i = 0;
  for (; i + V::kLanes <= n; i += V::kLanes) {
    LerpGroupOnto<V, kBlend, kColor>(k, a + i, b + i, w, &color, dst + i, k.Full());
  }
  if (i < n) LerpGroupOnto<V, kBlend, kColor>(k, a + i, b + i, w, &color, dst + i, k.Tail(n - i));
}

template <class V, eSoftBlend kBlend>
constexpr stSoftBlendKernels BlendKernels() {
  return {
      {&Span<V, kBlend, eSoftColor::White>, &Span<V, kBlend, eSoftColor::One>, &Span<V, kBlend, eSoftColor::PerPixel>},
      {&Rect<V, kBlend, eSoftColor::White>, &Rect<V, kBlend, eSoftColor::One>},
      {&Spans<V, kBlend, eSoftColor::White>, &Spans<V, kBlend, eSoftColor::One>},
      {&LerpSpan<V, kBlend, eSoftColor::White>, &LerpSpan<V, kBlend, eSoftColor::One>}};
}

#undef KV_VECTOR_INLINE

}  // namespace SoftPipeline
