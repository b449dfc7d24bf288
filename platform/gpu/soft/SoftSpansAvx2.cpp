#include "platform/gpu/soft/SoftSpansAvx2.h"

#include <immintrin.h>

#include <atomic>

// Every function here carries its own target: nothing compiled for AVX2 may be shared with other files.
#define KV_AVX2 __attribute__((target("avx2")))

namespace {

std::atomic<bool> g_enabled{true};

bool Detect() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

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
KV_AVX2 int32_t Run(const uint32_t* texels, const uint32_t* colors, uint32_t* dst, int32_t n, uint32_t texOr,
                    uint32_t dstOr) {
  const __m256i zero = _mm256_setzero_si256(), texOrV = _mm256_set1_epi32(int32_t(texOr)),
                dstOrV = _mm256_set1_epi32(int32_t(dstOr));
  const __m256i oneColor = _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(colors[0])), zero);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i t = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i)), texOrV);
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

template <bool kModulate, bool kPerPixel>
KV_AVX2 int32_t ByBlend(int blend, const uint32_t* t, const uint32_t* c, uint32_t* d, int32_t n, uint32_t a,
                        uint32_t b) {
  switch (blend) {
    case 1:
      return Run<kModulate, 1, kPerPixel>(t, c, d, n, a, b);
    case 2:
      return Run<kModulate, 2, kPerPixel>(t, c, d, n, a, b);
    case 3:
      return Run<kModulate, 3, kPerPixel>(t, c, d, n, a, b);
    default:
      return Run<kModulate, 0, kPerPixel>(t, c, d, n, a, b);
  }
}

}  // namespace

namespace SoftSpansAvx2 {

bool Available() { return Detect(); }
void SetEnabled(bool on) { g_enabled = on; }

int32_t Pipeline(const stSoftFast& fast, const uint32_t* texels, const uint32_t* colors, bool perPixelColor,
                 uint32_t* dst, int32_t n) {
  if (!g_enabled || !Detect() || n < 8) return 0;
  const bool modulate = perPixelColor || colors[0] != 0xFFFFFFFFu;
  const uint32_t texOr = fast.texAlpha ? 0 : 0xFF000000u, dstOr = fast.targetAlpha ? 0 : 0xFF000000u;
  if (perPixelColor) return ByBlend<true, true>(fast.blend, texels, colors, dst, n, texOr, dstOr);
  if (modulate) return ByBlend<true, false>(fast.blend, texels, colors, dst, n, texOr, dstOr);
  return ByBlend<false, false>(fast.blend, texels, colors, dst, n, texOr, dstOr);
}

}  // namespace SoftSpansAvx2
