// Every colour-stage kernel of every instruction-set level against the general path's blend, pixel by
// pixel: each blend, each way the colour enters, X8 textures and targets, spans of every length around the
// vector widths (the tails), and texel groups that are all clear or all opaque (the shortcuts). Likewise
// the row filter against the general path's Lerp256, and the two together.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/gpu/soft/SoftGeneral.h"
#include "platform/gpu/soft/SoftKernels.h"
#include "platform/gpu/soft/SoftPixel.h"
#include "platform/gpu/soft/SoftSimd.h"
#include "tests/TestSeed.h"

namespace {

struct stBlendCase {
  eSoftBlend blend;
  bool enable;
  uint32_t src, dest;
};
const stBlendCase kBlends[] = {
    {eSoftBlend::Source, false, Gpu::BlendOne, Gpu::BlendZero},
    {eSoftBlend::Source, true, Gpu::BlendOne, Gpu::BlendZero},
    {eSoftBlend::Alpha, true, Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha},
    {eSoftBlend::Alpha, true, Gpu::BlendBothSrcAlpha, Gpu::BlendZero},
    {eSoftBlend::AddAlpha, true, Gpu::BlendSrcAlpha, Gpu::BlendOne},
    {eSoftBlend::Add, true, Gpu::BlendOne, Gpu::BlendOne},
};

// What the general path draws for one pixel with this blend: the texel modulated by the colour, blended.
uint32_t Expected(const stSoftDrawState& state, bool texAlpha, uint32_t texel, uint32_t color, uint32_t dst) {
  const uint32_t t = texAlpha ? texel : texel | 0xFF000000u;
  uint32_t s = 0;
  for (int k = 0; k < 4; ++k) s |= SoftPixel::Mul255(SoftPixel::Channel(t, k), SoftPixel::Channel(color, k)) << (8 * k);
  return SoftGeneral::Blend(state, s, dst);
}

// Texels in groups of 8 that are all clear, all opaque, or mixed.
std::vector<uint32_t> Texels(std::mt19937& rng, size_t n) {
  std::vector<uint32_t> t(n);
  for (size_t i = 0; i < n; i += 8) {
    const uint32_t kind = rng() % 3;
    for (size_t j = i; j < n && j < i + 8; ++j) {
      const uint32_t v = rng();
      t[j] = kind == 0 ? v & 0x00FFFFFFu : kind == 1 ? v | 0xFF000000u : v;
    }
  }
  return t;
}

class SoftKernelsLevel : public testing::TestWithParam<SoftSimd::eLevel> {};

TEST_P(SoftKernelsLevel, GiveTheGeneralPathsBlend) {
  const SoftSimd::eLevel level = GetParam();
  if (level > SoftSimd::Processor()) {
    GTEST_SKIP() << "no " << SoftSimd::Name(level) << " comparison: this processor runs up to "
                 << SoftSimd::Name(SoftSimd::Processor());
  }
  const stSoftKernels& kernels = SoftKernels::For(level);
  ASSERT_EQ(kernels.level, level);
  const CTestSeed seed;
  std::mt19937 rng(seed.Value());
  constexpr int32_t kMaxN = 70, kRows = 3;
  for (const stBlendCase& b : kBlends) {
    for (int flags = 0; flags < 4; ++flags) {
      stSoftDrawState state{};
      state.blendEnable = b.enable;
      state.blendOp = Gpu::BlendOpAdd;
      state.srcBlend = b.src;
      state.destBlend = b.dest;
      state.colorWriteMask = 0xF;
      state.target.hasAlpha = flags & 1;
      stSoftFast fast;
      fast.on = true;
      fast.blend = b.blend;
      fast.texAlpha = flags & 2;
      fast.targetAlpha = state.target.hasAlpha;
      fast.kernels = &kernels;
      const stSoftBlendKernels& k = kernels.blend[int(b.blend)];
      for (int c = 0; c < kSoftColorCount; ++c) {
        const eSoftColor color = eSoftColor(c);
        for (int32_t n = 1; n <= kMaxN; ++n) {
          const std::vector<uint32_t> texels = Texels(rng, size_t(n) * kRows);
          std::vector<uint32_t> colors(size_t(n) * kRows, color == eSoftColor::White ? 0xFFFFFFFFu : rng());
          if (color == eSoftColor::PerPixel) {
            for (uint32_t& v : colors) v = rng();
          }
          // One past the end, to catch overruns. An X8 target holds 0xFF in its top byte, as the device keeps it.
          std::vector<uint32_t> target(size_t(n) * kRows + 1);
          for (uint32_t& v : target) v = state.target.hasAlpha ? rng() : rng() | 0xFF000000u;
          const std::string what = std::string(SoftSimd::Name(level)) + " blend " + std::to_string(int(b.blend)) +
                                   " colour " + std::to_string(c) + " flags " + std::to_string(flags) + " n " +
                                   std::to_string(n);
          auto check = [&](const std::vector<uint32_t>& got, int32_t pixels, const char* kernel) {
            for (int32_t i = 0; i < pixels; ++i) {
              ASSERT_EQ(got[size_t(i)],
                        Expected(state, fast.texAlpha, texels[size_t(i)], colors[size_t(i)], target[size_t(i)]))
                  << kernel << ", " << what << ", pixel " << i;
            }
            ASSERT_EQ(got.back(), target.back()) << kernel << ", " << what << ": wrote past the end";
          };
          std::vector<uint32_t> out = target;
          k.span[c](fast, texels.data(), colors.data(), out.data(), n);
          check(out, n, "span");
          if (HasFatalFailure()) return;
          if (color == eSoftColor::PerPixel) continue;
          out = target;  // rows n apart: texels and target laid out as the kRows spans above
          k.rect[c](fast, texels.data(), size_t(n), colors[0], out.data(), size_t(n), n, kRows);
          check(out, n * kRows, "rect");
          if (HasFatalFailure()) return;
          out = target;  // spans of n, n - 1 and 1 pixels, back to back
          uint32_t* dst[3] = {out.data(), out.data() + n, out.data() + 2 * n - 1};
          const int32_t lengths[3] = {n, n - 1, 1};
          k.spans[c](fast, texels.data(), colors[0], dst, lengths, 3);
          check(out, 2 * n, "spans");
          if (HasFatalFailure()) return;
          // Two rows lerped as they are blended: the texels are those rows' Lerp256 (the other row of a clear
          // group often clear too, so the clear shortcut meets lerped groups).
          std::vector<uint32_t> second = Texels(rng, size_t(n));
          for (size_t i = 0; i < second.size(); ++i) {
            if (rng() % 2) second[i] = (texels[i] & 0xFF000000u) | (second[i] & 0x00FFFFFFu);
          }
          const uint32_t f = rng() % 256;
          out = target;
          k.lerpSpan[c](fast, texels.data(), second.data(), f, colors[0], out.data(), n);
          for (int32_t i = 0; i < n; ++i) {
            uint32_t lerped = 0;
            for (int ch = 0; ch < 4; ++ch) {
              lerped |= SoftPixel::Lerp256(SoftPixel::Channel(texels[size_t(i)], ch),
                                           SoftPixel::Channel(second[size_t(i)], ch), f)
                        << (8 * ch);
            }
            ASSERT_EQ(out[size_t(i)], Expected(state, fast.texAlpha, lerped, colors[0], target[size_t(i)]))
                << "lerpSpan, " << what << " f " << f << ", pixel " << i;
          }
          ASSERT_EQ(out[size_t(n)], target[size_t(n)]) << "lerpSpan, " << what << ": wrote past the end";
        }
      }
    }
  }
}

TEST_P(SoftKernelsLevel, LerpRowsAsTheGeneralPathFilters) {
  const SoftSimd::eLevel level = GetParam();
  if (level > SoftSimd::Processor()) {
    GTEST_SKIP() << "no " << SoftSimd::Name(level) << " comparison: this processor runs up to "
                 << SoftSimd::Name(SoftSimd::Processor());
  }
  const CTestSeed seed;
  std::mt19937 rng(seed.Value());
  for (uint32_t f : {0u, 1u, 128u, 255u, uint32_t(rng() % 256)}) {
    for (int32_t n = 1; n <= 70; ++n) {
      std::vector<uint32_t> a(size_t(n) + 1), b(size_t(n) + 1), out(size_t(n) + 1, 0x5A5A5A5Au);
      for (size_t i = 0; i < a.size(); ++i) {
        a[i] = rng();
        b[i] = rng();
      }
      SoftKernels::For(level).lerpRows(a.data(), b.data(), f, n, out.data());
      for (int32_t i = 0; i < n; ++i) {
        uint32_t want = 0;
        for (int k = 0; k < 4; ++k) {
          want |= SoftPixel::Lerp256(SoftPixel::Channel(a[size_t(i)], k), SoftPixel::Channel(b[size_t(i)], k), f)
                  << (8 * k);
        }
        ASSERT_EQ(out[size_t(i)], want) << "f " << f << " n " << n << " pixel " << i;
      }
      ASSERT_EQ(out.back(), 0x5A5A5A5Au) << "f " << f << " n " << n << ": wrote past the end";
    }
  }
}

// The texel-for-pixel check against the general path's fixed point, lane by lane: runs that start exactly on
// a texel, half a texel off (the rounding bound of point filtering), a step off, or drift away over the span
// (a scale a little off 1), at every length around the vector widths.
TEST_P(SoftKernelsLevel, TexelRunIsOneTexelPerPixelAsTheGeneralPathSamples) {
  const SoftSimd::eLevel level = GetParam();
  if (level > SoftSimd::Processor()) {
    GTEST_SKIP() << "no " << SoftSimd::Name(level) << " comparison: this processor runs up to "
                 << SoftSimd::Name(SoftSimd::Processor());
  }
  constexpr int32_t kSize = 64;
  const float size256 = float(kSize) * 256.0f, step = 1.0f / float(kSize);
  // Offsets in 256ths of a texel from a texel's own position.
  const float kOffsets[] = {0.0f, 1.0f, -1.0f, 127.0f, 127.5f, 128.0f, -128.0f, -128.5f, -129.0f, 256.0f};
  const float kScales[] = {step, std::nextafter(step, 1.0f), std::nextafter(step, 0.0f), step * 1.01f, step * 0.99f};
  int trueCases = 0;
  for (bool linear : {true, false}) {
    for (float a : kScales) {
      for (float offset : kOffsets) {
        for (int32_t start : {-3, 0, 5, kSize - 20}) {
          for (int32_t e0 : {0, 7}) {
            // Pixel e0 at texel `start` plus offset: u * size256 - 128 = start * 256 + offset.
            const float c = (float(start) * 256.0f + offset + 128.0f) / size256 - a * float(e0);
            for (int32_t n = 1; n <= 20; ++n) {
              bool want = true;
              int32_t first = 0;
              for (int32_t i = 0; i < n && want; ++i) {
                const int32_t f = SoftPixel::TexelFixed(a * float(e0 + i) + c, size256);
                const int32_t index = linear ? f >> 8 : SoftPixel::AddWrap(f, 128) >> 8;
                if (i == 0) first = index;
                want = index == first + i && (!linear || (f & 255) == 0);
              }
              int32_t got = -1;
              const bool run = SoftKernels::For(level).texelRun(a, c, e0, n, size256, linear, &got);
              const std::string what = std::string(linear ? "linear" : "point") + " a " + std::to_string(a) +
                                       " offset " + std::to_string(offset) + " start " + std::to_string(start) +
                                       " e0 " + std::to_string(e0) + " n " + std::to_string(n);
              // A run may be refused where it would start outside every texture.
              if (first >= 0) {
                ASSERT_EQ(run, want) << what;
              }
              if (run) {
                ASSERT_TRUE(want) << what;
                ASSERT_EQ(got, first) << what;
                ++trueCases;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(trueCases, 100);  // the table has runs to find
}

INSTANTIATE_TEST_SUITE_P(SoftKernels, SoftKernelsLevel,
                         testing::Values(SoftSimd::Sse2, SoftSimd::Avx2, SoftSimd::Avx512),
                         [](const testing::TestParamInfo<SoftSimd::eLevel>& info) {
                           return info.param == SoftSimd::Sse2   ? std::string("Sse2")
                                  : info.param == SoftSimd::Avx2 ? std::string("Avx2")
                                                                 : std::string("Avx512");
                         });

}  // namespace
