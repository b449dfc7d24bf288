// Analytic image tests of the software rasterizer: each expected pixel is computed here, independently of
// the rasterizer's own arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "tests/TestSeed.h"
#include "tests/platform/gpu/SoftTestUtil.h"

namespace {

// An A8R8G8B8 render target of the given size, made current; its texture is returned for later sampling.
std::shared_ptr<IGpuTexture> UseAlphaTarget(IGpuDevice& device, uint32_t w, uint32_t h,
                                            std::shared_ptr<IGpuSurface>* surface) {
  // The helper device's back buffer is X8 and holds no alpha, so tests that compare alpha draw
  // into this target and read it with ReadTarget. Making it current also resets the viewport to w
  // by h.
  std::shared_ptr<IGpuTexture> t;
  EXPECT_EQ(device.CreateTexture(w, h, 1, Gpu::UsageRenderTarget, Gpu::FmtA8R8G8B8, Gpu::PoolDefault, &t), Gpu::Ok);
  EXPECT_EQ(t->GetSurfaceLevel(0, surface), Gpu::Ok);
  EXPECT_EQ(device.SetRenderTarget(0, *surface), Gpu::Ok);
  return t;
}

// A default-pool render target is read through a system-memory surface, and GetRenderTargetData
// needs that surface to match the target in size and format. Both are therefore taken from the
// target's own description.
std::vector<uint32_t> ReadTarget(IGpuDevice& device, IGpuSurface& target) {
  stGpuSurfaceDesc d;
  target.GetDesc(&d);
  std::shared_ptr<IGpuSurface> copy;
  EXPECT_EQ(device.CreateOffscreenPlainSurface(d.width, d.height, d.format, Gpu::PoolSystemMem, &copy), Gpu::Ok);
  EXPECT_EQ(device.GetRenderTargetData(&target, copy.get()), Gpu::Ok);
  return ReadSurface(*copy);
}

// No separate alpha factors are set, so the alpha channel goes through the same operation and
// factors as the colours. The state stays on the device until it is set again.
void SetBlend(IGpuDevice& device, uint32_t op, uint32_t src, uint32_t dst) {
  device.SetRenderState(Gpu::RsAlphaBlendEnable, 1);
  device.SetRenderState(Gpu::RsBlendOp, op);
  device.SetRenderState(Gpu::RsSrcBlend, src);
  device.SetRenderState(Gpu::RsDestBlend, dst);
}

// k counts bytes from the low end of A8R8G8B8: 0 is blue, 1 green, 2 red and 3 alpha.
// Ch(0x80FF0080, 2) is 0xFF.
uint32_t Ch(uint32_t c, int k) { return (c >> (8 * k)) & 0xFF; }
// Multiplies two bytes as fractions of 255 and rounds to nearest, so a factor of 255 leaves the
// value as it is. Scale(128, 128) is 16384 / 255 = 64.25, which gives 64.
uint32_t Scale(uint32_t a, uint32_t b) { return uint32_t(std::lround(double(a) * b / 255.0)); }

}  // namespace

TEST(SoftRasterizer, OneToOneQuadReproducesTheTextureExactly) {
  struct stCase {
    uint32_t filter, format;
  } cases[] = {{Gpu::FilterLinear, Gpu::FmtA8R8G8B8},
               {Gpu::FilterPoint, Gpu::FmtA8R8G8B8},
               {Gpu::FilterLinear, Gpu::FmtX8R8G8B8}};
  for (const stCase& c : cases) {
    auto device = MakeSoftDevice(128, 64);
    std::shared_ptr<IGpuSurface> target;
    auto rt = UseAlphaTarget(*device, 128, 64, &target);
    device->SetSamplerState(0, Gpu::SampMagFilter, c.filter);
    device->SetSamplerState(0, Gpu::SampMinFilter, c.filter);
    const std::vector<uint32_t> image = NoiseImage(64, 32, 7);
    auto tex = MakeTexture(*device, 64, 32, image, c.format);
    device->SetTexture(0, tex);
    // Pixel centres lie at whole coordinates, so edges at 9.5 and 73.5 cover pixels 10 to 73.
    // Pixel 10 is half a pixel inside the left edge and so samples at texel position 0.5, the
    // centre of texel 0. There the linear filter gives that texel the full weight, which is why
    // both filters must return the image bit for bit.
    ASSERT_EQ(DrawQuad(*device, 10 - 0.5f, 7 - 0.5f, 74 - 0.5f, 39 - 0.5f, 0, 0, 1, 1), Gpu::Ok);
    const std::vector<uint32_t> out = ReadTarget(*device, *target);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 128; ++x) {
        const bool inside = x >= 10 && x < 74 && y >= 7 && y < 39;
        // Nothing clears the target before the draw, so pixels outside the quad are expected to
        // hold the 0 of a new render target.
        uint32_t want = 0;
        // The noise also fills the top byte. In an X8 texture that byte is not alpha, so the
        // sampled alpha must be 255 whatever was stored.
        if (inside) want = image[(y - 7) * 64 + (x - 10)] | (c.format == Gpu::FmtX8R8G8B8 ? 0xFF000000u : 0);
        ASSERT_EQ(out[y * 128 + x], want) << "filter " << c.filter << " format " << c.format << " at " << x << "," << y;
      }
    }
  }
}

// Counts how often each pixel is drawn: additive blending of 1 in the blue channel.
class CoverageTest : public ::testing::Test {
 protected:
  // Besides gtest's call before a test, the tests call this for every case or round, which
  // replaces the device and so drops the counts, the viewport and other state left by the last
  // one. The clear to 0 is what lets the blue byte start as a count.
  void SetUp() override {
    device_ = MakeSoftDevice(32, 32);
    SetBlend(*device_, Gpu::BlendOpAdd, Gpu::BlendOne, Gpu::BlendOne);
    device_->Clear(0, nullptr, Gpu::ClearTarget, 0, 1, 0);
  }
  std::vector<uint32_t> Counts() {
    std::vector<uint32_t> px = ReadBackBuffer(*device_);
    // The X8 back buffer reads alpha as 255, so the blue byte alone is the count. A pixel drawn
    // twice with 0xFF000001 reads 2; the sum saturates at 255, far above what these tests draw.
    for (auto& p : px) p &= 0xFF;
    return px;
  }
  std::shared_ptr<CSoftGpuDevice> device_;
};

// A centre exactly on a top or left edge counts as covered, one on a right or bottom edge does
// not. The first two triangles split a 4 by 4 square along x + y = 4: centre (2, 2) lies on that
// line and belongs to the second one. They cover 10 and 6 pixels, together the 16 of the square
// with none shared.
TEST_F(CoverageTest, FillRuleEdgeCases) {
  struct stCase {
    const char* name;
    std::function<void(IGpuDevice&)> draw;
    // States coverage by pixel centre, independently of how the shape was drawn. The quad from 2.5
    // to 6.5 holds the centres 3 to 6, hence x >= 3 && x < 7; the sliver from 1.1 to 1.9 holds no
    // whole number and so no pixel.
    std::function<bool(int, int)> covered;
  } cases[] = {
      {"top and left edges in, hypotenuse out", [](IGpuDevice& d) { DrawTriangle(d, 0, 0, 4, 0, 0, 4, 0xFF000001u); },
       [](int x, int y) { return x >= 0 && y >= 0 && x + y < 4; }},
      {"right and bottom edges out, hypotenuse in",
       [](IGpuDevice& d) { DrawTriangle(d, 4, 0, 4, 4, 0, 4, 0xFF000001u); },
       [](int x, int y) { return x < 4 && y < 4 && x + y >= 4; }},
      {"the same triangle wound the other way", [](IGpuDevice& d) { DrawTriangle(d, 0, 0, 0, 4, 4, 0, 0xFF000001u); },
       [](int x, int y) { return x >= 0 && y >= 0 && x + y < 4; }},
      {"quad shifted by half a pixel covers whole pixels",
       [](IGpuDevice& d) { DrawQuad(d, 2.5f, 3.5f, 6.5f, 5.5f, 0, 0, 1, 1, 0xFF000001u); },
       [](int x, int y) { return x >= 3 && x < 7 && y >= 4 && y < 6; }},
      {"quad on pixel centres keeps its top-left ones",
       [](IGpuDevice& d) { DrawQuad(d, 2, 3, 6, 5, 0, 0, 1, 1, 0xFF000001u); },
       [](int x, int y) { return x >= 2 && x < 6 && y >= 3 && y < 5; }},
      {"sliver between centres covers nothing",
       [](IGpuDevice& d) { DrawTriangle(d, 1.1f, 1.1f, 1.9f, 1.1f, 1.1f, 1.9f, 0xFF000001u); },
       [](int, int) { return false; }},
      {"vertex snapped to 1/256 pixel",
       [](IGpuDevice& d) { DrawQuad(d, 2.0f - 1.0f / 1024, 2, 4, 3, 0, 0, 1, 1, 0xFF000001u); },
       [](int x, int y) { return x >= 2 && x < 4 && y == 2; }},
      {"viewport clips",
       [](IGpuDevice& d) {
         // The vertices are already in target coordinates, so the viewport clips them and does not
         // move them. The quad reaches past the target on every side, and what is left is the
         // viewport itself: x 5 to 7, y 6 to 7.
         stGpuViewport vp{5, 6, 3, 2, 0, 1};
         d.SetViewport(vp);
         DrawQuad(d, -10, -10, 40, 40, 0, 0, 1, 1, 0xFF000001u);
       },
       [](int x, int y) { return x >= 5 && x < 8 && y >= 6 && y < 8; }},
  };
  for (const stCase& c : cases) {
    SetUp();
    c.draw(*device_);
    const std::vector<uint32_t> n = Counts();
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        ASSERT_EQ(n[y * 32 + x], c.covered(x, y) ? 1u : 0u) << c.name << " at " << x << "," << y;
      }
    }
  }
}

// Neighbouring triangles of the fan share the edge from the centre to a corner. A pixel on that
// edge must go to exactly one of them: a count of 2 would show as a bright seam under additive
// blending, a count of 0 as a crack.
TEST_F(CoverageTest, SharedEdgesOfRandomFansCoverEveryPixelOnce) {
  const CTestSeed seed;
  std::mt19937 rng(seed.Value());
  std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
  for (int round = 0; round < 40; ++round) {
    SetUp();
    // Gives 3 to 11 corners.
    const int n = 3 + int(rng() % 9);
    std::vector<float> px, py;
    for (int i = 0; i < n; ++i) {  // a convex polygon: points on an ellipse at increasing angles
      // The jitter is mapped to 0 to 0.4 of a step, so successive corners stay at least 0.6 of a
      // step apart and their angles keep increasing. Without that order the polygon could cross
      // itself and cover pixels twice. The ellipse spans x 4 to 28 and y 6 to 26, so the 32 by 32
      // target clips nothing.
      const float a = 6.2831853f * (i + 0.4f * (jitter(rng) + 1) / 2) / n;
      px.push_back(16 + 12 * std::cos(a));
      py.push_back(16 + 10 * std::sin(a));
    }
    // The fan's centre: a point inside the polygon (the mean of its corners), moved a little.
    float cx = 0, cy = 0;
    for (int i = 0; i < n; ++i) {
      cx += px[i] / float(n);
      cy += py[i] / float(n);
    }
    // The shift is at most 0.5 on each axis, about 0.71 pixels in all. It has to stay small: with
    // the centre outside the polygon the triangles would overlap, and counts of 2 would be
    // correct.
    cx += 0.5f * jitter(rng);
    cy += 0.5f * jitter(rng);
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      DrawTriangle(*device_, cx, cy, px[i], py[i], px[j], py[j], 0xFF000001u);
    }
    const std::vector<uint32_t> counts = Counts();
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // The upper bound holds for every pixel, also those on the outline, where whether a pixel
        // is covered is left open.
        ASSERT_LE(counts[y * 32 + x], 1u) << "round " << round << " at " << x << "," << y;
        // Inside every boundary edge by a margin: must be covered.
        bool inside = true;
        for (int i = 0; i < n && inside; ++i) {
          const int j = (i + 1) % n;
          const double ex = px[j] - px[i], ey = py[j] - py[i];
          // Divided by the edge length, this is the signed distance in pixels from the edge,
          // positive on the inner side because the corners run in increasing angle. Vertices snap
          // to 1/256 of a pixel, about 0.004, so beyond a margin of 0.01 the snapping cannot take
          // the pixel out of the polygon.
          const double cross = ex * (y - py[i]) - ey * (x - px[i]);
          inside = cross / std::sqrt(ex * ex + ey * ey) > 0.01;
        }
        if (inside) {
          ASSERT_EQ(counts[y * 32 + x], 1u) << "round " << round;
        }
      }
    }
  }
}

TEST(SoftRasterizer, BlendPresetArithmetic) {
  struct stPreset {
    uint32_t op, src, dst;
    // Gives the expected byte of one channel from the source byte, the destination byte and the
    // source alpha. Products are rounded one by one, then added or subtracted and clamped to 0 to
    // 255. For source 0x80FF0080 over white with the second preset, red is 128 + 127 = 255 and
    // blue is 64 + 127 = 191.
    std::function<uint32_t(uint32_t s, uint32_t d, uint32_t sa)> channel;
  } presets[] = {
      {Gpu::BlendOpAdd, Gpu::BlendOne, Gpu::BlendZero, [](uint32_t s, uint32_t, uint32_t) { return s; }},
      {Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha,
       [](uint32_t s, uint32_t d, uint32_t a) { return std::min(255u, Scale(s, a) + Scale(d, 255 - a)); }},
      {Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendOne,
       [](uint32_t s, uint32_t d, uint32_t a) { return std::min(255u, Scale(s, a) + d); }},
      {Gpu::BlendOpAdd, Gpu::BlendOne, Gpu::BlendOne,
       [](uint32_t s, uint32_t d, uint32_t) { return std::min(255u, s + d); }},
      {Gpu::BlendOpRevSubtract, Gpu::BlendSrcAlpha, Gpu::BlendOne,
       [](uint32_t s, uint32_t d, uint32_t a) { return uint32_t(std::max(0, int(d) - int(Scale(s, a)))); }},
      {Gpu::BlendOpRevSubtract, Gpu::BlendOne, Gpu::BlendOne,
       [](uint32_t s, uint32_t d, uint32_t) { return uint32_t(std::max(0, int(d) - int(s))); }},
      {Gpu::BlendOpAdd, Gpu::BlendZero, Gpu::BlendSrcColor,
       [](uint32_t s, uint32_t d, uint32_t) { return Scale(d, s); }},
      {Gpu::BlendOpAdd, Gpu::BlendInvDestColor, Gpu::BlendZero,
       [](uint32_t s, uint32_t d, uint32_t) { return Scale(s, 255 - d); }},
  };
  std::vector<uint32_t> src = NoiseImage(16, 16, 3), dst = NoiseImage(16, 16, 4);
  const uint32_t extremes[] = {0x00000000u, 0xFFFFFFFFu, 0x80FF0080u, 0x01010101u, 0xFE7F80FFu};
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      // The first 25 pixels pair each extreme source with each extreme destination, so the clamps
      // at 0 and 255 are reached; the other 231 keep their noise.
      src[i * 5 + j] = extremes[i];
      dst[i * 5 + j] = extremes[j];
    }
  }
  // The bound is the number of presets in the table and must grow with it, or an added preset
  // would go untested.
  for (int p = 0; p < 8; ++p) {
    auto device = MakeSoftDevice(16, 16);
    std::shared_ptr<IGpuSurface> target;
    auto rt = UseAlphaTarget(*device, 16, 16, &target);
    for (int i = 0; i < 256; ++i) {
      // A clear of a one-pixel rectangle writes the destination word as it is, alpha included.
      // Going through a quad would involve the texture stage as well.
      const stGpuRect r{i % 16, i / 16, i % 16 + 1, i / 16 + 1};
      device->Clear(1, &r, Gpu::ClearTarget, dst[i], 1, 0);
    }
    SetBlend(*device, presets[p].op, presets[p].src, presets[p].dst);
    for (int i = 0; i < 256; ++i) {
      // Half a pixel either way from the centre makes a quad that covers this one pixel, so every
      // source colour meets its own destination once.
      const float x = float(i % 16) - 0.5f, y = float(i / 16) - 0.5f;
      DrawQuad(*device, x, y, x + 1, y + 1, 0, 0, 1, 1, src[i]);
    }
    const std::vector<uint32_t> out = ReadTarget(*device, *target);
    for (int i = 0; i < 256; ++i) {
      for (int k = 0; k < 4; ++k) {
        const uint32_t want = presets[p].channel(Ch(src[i], k), Ch(dst[i], k), src[i] >> 24);
        ASSERT_EQ(Ch(out[i], k), want) << "preset " << p << " src " << std::hex << src[i] << " dst " << dst[i]
                                       << " channel " << k;
      }
    }
  }
}

TEST(SoftRasterizer, X8TexturesAndTargetsHaveOpaqueAlpha) {
  auto device = MakeSoftDevice(16, 16);
  std::vector<uint32_t> image = NoiseImage(16, 16, 9);
  for (auto& p : image) p &= 0x00FFFFFFu;  // alpha bytes 0: must be ignored
  auto tex = MakeTexture(*device, 16, 16, image, Gpu::FmtX8R8G8B8);
  device->SetTexture(0, tex);
  // This blend makes the sampled alpha visible. With 255 the texture replaces the target; if the
  // stored alpha bytes of 0 were used, the cleared 0x12345678 would show instead.
  SetBlend(*device, Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha);
  std::shared_ptr<IGpuSurface> target;
  auto rt = UseAlphaTarget(*device, 16, 16, &target);
  device->Clear(0, nullptr, Gpu::ClearTarget, 0x12345678u, 1, 0);
  DrawQuad(*device, -0.5f, -0.5f, 15.5f, 15.5f, 0, 0, 1, 1);
  std::vector<uint32_t> out = ReadTarget(*device, *target);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], image[i] | 0xFF000000u) << i;

  // The back buffer is X8: cleared alpha reads 255, and DESTALPHA blends with 255.
  std::shared_ptr<IGpuSurface> bb;
  device->GetBackBuffer(&bb);
  device->SetRenderTarget(0, bb);
  device->Clear(0, nullptr, Gpu::ClearTarget, 0x00102030u, 1, 0);
  device->SetTexture(0, nullptr);
  SetBlend(*device, Gpu::BlendOpAdd, Gpu::BlendDestAlpha, Gpu::BlendZero);
  // The quad covers x 0 to 7, so out[0] is drawn and out[15] keeps the clear colour. The clear
  // asks for alpha 0, but the factor must be 255 / 255 and leave C0B0A0 unchanged; a factor of 0
  // would give black.
  DrawQuad(*device, -0.5f, -0.5f, 7.5f, 15.5f, 0, 0, 1, 1, 0x00C0B0A0u);
  out = ReadBackBuffer(*device);
  EXPECT_EQ(out[0], 0xFFC0B0A0u);
  EXPECT_EQ(out[15], 0xFF102030u);
}

TEST(SoftRasterizer, MirroredQuadNeedsCullingOff) {
  std::vector<uint32_t> image(16);
  // Blue goes up to 15 * 16 = 240, so no texel equals the clear colour's 255 and a culled quad
  // cannot be mistaken for a drawn one.
  for (int i = 0; i < 16; ++i) image[i] = 0xFF000000u | uint32_t(i * 16);
  for (uint32_t cull : {Gpu::CullNone, Gpu::CullCcw}) {
    auto device = MakeSoftDevice(16, 4);
    device->SetRenderState(Gpu::RsCullMode, cull);
    device->SetTexture(0, MakeTexture(*device, 16, 1, image));
    device->Clear(0, nullptr, Gpu::ClearTarget, 0xFF0000FFu, 1, 0);
    // Swapping left and right turns the clockwise fan counter-clockwise, which CullCcw removes,
    // leaving the clear colour. With culling off, u is 0 at the right edge, so pixel 0 shows texel
    // 15.
    DrawQuad(*device, 15.5f, -0.5f, -0.5f, 0.5f, 0, 0, 1, 1);  // negative width
    const std::vector<uint32_t> out = ReadBackBuffer(*device);
    for (int x = 0; x < 16; ++x) {
      const uint32_t want = cull == Gpu::CullNone ? image[15 - x] : 0xFF0000FFu;
      ASSERT_EQ(out[x], want) << "cull " << cull << " x " << x;
    }
  }
}

TEST(SoftRasterizer, RenderTargetSwitchSetsTheViewportAndKeepsTheImage) {
  auto device = MakeSoftDevice(64, 64);
  std::shared_ptr<IGpuTexture> rt;
  ASSERT_EQ(device->CreateTexture(32, 16, 1, Gpu::UsageRenderTarget, Gpu::FmtX8R8G8B8, Gpu::PoolDefault, &rt), Gpu::Ok);
  std::shared_ptr<IGpuSurface> rtSurface, bb;
  rt->GetSurfaceLevel(0, &rtSurface);
  device->GetBackBuffer(&bb);
  device->Clear(0, nullptr, Gpu::ClearTarget, 0xFF000000u, 1, 0);

  // Setting a target replaces the viewport with one of the target's full size. The test checks
  // this both going to the smaller target and coming back, since a kept 32 by 16 viewport would
  // clip the later draw.
  ASSERT_EQ(device->SetRenderTarget(0, rtSurface), Gpu::Ok);
  stGpuViewport vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.width, 32u);
  EXPECT_EQ(vp.height, 16u);
  device->Clear(0, nullptr, Gpu::ClearTarget, 0xFF00FF00u, 1, 0);
  DrawQuad(*device, 3.5f, 1.5f, 7.5f, 3.5f, 0, 0, 1, 1, 0xFFFF0000u);  // pixels 4..7, 2..3

  ASSERT_EQ(device->SetRenderTarget(0, bb), Gpu::Ok);
  device->GetViewport(&vp);
  EXPECT_EQ(vp.width, 64u);
  // The texture is bound for sampling after the back buffer has become the target again, because a
  // texture must not be read while it is being drawn into.
  device->SetTexture(0, rt);
  device->SetSamplerState(0, Gpu::SampMagFilter, Gpu::FilterPoint);
  DrawQuad(*device, 9.5f, 9.5f, 41.5f, 25.5f, 0, 0, 1, 1);
  const std::vector<uint32_t> out = ReadBackBuffer(*device);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint32_t want = 0xFF000000u;
      if (x >= 10 && x < 42 && y >= 10 && y < 26) {
        // The 32 by 16 image is drawn at its own size with its first texel on pixel (10, 10), so
        // subtracting 10 gives the texel. The red block drawn at 4 to 7, 2 to 3 must turn up at 14
        // to 17, 12 to 13.
        const int tx = x - 10, ty = y - 10;
        want = (tx >= 4 && tx < 8 && ty >= 2 && ty < 4) ? 0xFFFF0000u : 0xFF00FF00u;
      }
      ASSERT_EQ(out[y * 64 + x], want) << x << "," << y;
    }
  }
}

TEST(SoftRasterizer, ClearsStayInsideTheViewport) {
  auto device = MakeSoftDevice(16, 16);
  device->Clear(0, nullptr, Gpu::ClearTarget, 0xFF111111u, 1, 0);
  stGpuViewport vp{2, 3, 8, 4, 0, 1};
  ASSERT_EQ(device->SetViewport(vp), Gpu::Ok);
  device->Clear(0, nullptr, Gpu::ClearTarget, 0x00222222u, 1, 0);  // alpha 0: stored as 0xFF (X8)
  // The rectangle is in target coordinates and is cut by the viewport: columns 0 to 3 over the
  // full height leave columns 2 and 3 of rows 3 to 6.
  const stGpuRect r{0, 0, 4, 16};
  device->Clear(1, &r, Gpu::ClearTarget, 0xFF333333u, 1, 0);
  const std::vector<uint32_t> out = ReadBackBuffer(*device);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inVp = x >= 2 && x < 10 && y >= 3 && y < 7;
      const uint32_t want = !inVp ? 0xFF111111u : x < 4 ? 0xFF333333u : 0xFF222222u;
      ASSERT_EQ(out[y * 16 + x], want) << x << "," << y;
    }
  }
  // 10 + 8 = 18 passes the 16-pixel edge, and such a viewport is refused, not cut to fit.
  stGpuViewport outside{10, 10, 8, 8, 0, 1};
  EXPECT_EQ(device->SetViewport(outside), Gpu::ErrInvalidCall);
}

TEST(SoftRasterizer, WrapAndClampAddressing) {
  const std::vector<uint32_t> image = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
  struct stCase {
    uint32_t address;
    std::function<uint32_t(int x)> want;
  } cases[] = {
      {Gpu::AddrWrap,
       [&](int x) {  // half a texel to the right: every pixel mixes two texels equally
         const uint32_t a = image[x % 4], b = image[(x + 1) % 4];
         uint32_t out = 0;
         // Both texels have the weight 128 of 256, and the added 128 rounds to nearest: 0 and 255
         // give (32640 + 128) >> 8 = 128. Under wrapping, pixel 3 mixes texel 3 with texel 0;
         // under clamping, texel 3 with itself, so pixels 3 to 7 are pure red.
         for (int k = 0; k < 4; ++k) out |= ((Ch(a, k) * 128 + Ch(b, k) * 128 + 128) >> 8) << (8 * k);
         return out;
       }},
      {Gpu::AddrClamp,
       [&](int x) {
         const uint32_t a = image[std::min(x, 3)], b = image[std::min(x + 1, 3)];
         uint32_t out = 0;
         for (int k = 0; k < 4; ++k) out |= ((Ch(a, k) * 128 + Ch(b, k) * 128 + 128) >> 8) << (8 * k);
         return out;
       }},
  };
  for (const stCase& c : cases) {
    auto device = MakeSoftDevice(8, 1);
    device->SetTexture(0, MakeTexture(*device, 4, 1, image));
    device->SetSamplerState(0, Gpu::SampAddressU, c.address);
    // The offset of 0.5 / 4 puts pixel x at texel position x + 1, the border between texels x and
    // x + 1. The range spans two texture widths, so the second four pixels lie past the edge and
    // depend on the address mode.
    DrawQuad(*device, -0.5f, -0.5f, 7.5f, 0.5f, 0.5f / 4, 0, 2 + 0.5f / 4, 1);
    const std::vector<uint32_t> out = ReadBackBuffer(*device);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out[x], c.want(x)) << "address " << c.address << " x " << x;
  }
}

TEST(SoftRasterizer, PerspectiveCorrectInterpolation) {
  auto device = MakeSoftDevice(256, 1);
  std::vector<uint32_t> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = 0xFF000000u | uint32_t(i);
  device->SetTexture(0, MakeTexture(*device, 256, 1, ramp));
  device->SetSamplerState(0, Gpu::SampMagFilter, Gpu::FilterPoint);
  device->SetSamplerState(0, Gpu::SampMinFilter, Gpu::FilterPoint);
  const float q0 = 1.0f, q1 = 0.25f;
  stTestVertex quad[4] = {{-0.5f, -0.5f, 0, q0, 0xFFFFFFFFu, 0, 0},
                          {255.5f, -0.5f, 0, q1, 0xFFFFFFFFu, 1, 0},
                          {255.5f, 0.5f, 0, q1, 0xFFFFFFFFu, 1, 1},
                          {-0.5f, 0.5f, 0, q0, 0xFFFFFFFFu, 0, 1}};
  ASSERT_EQ(device->DrawPrimitiveUP(Gpu::PrimTriangleFan, 2, quad, sizeof(stTestVertex)), Gpu::Ok);
  const std::vector<uint32_t> out = ReadBackBuffer(*device);
  for (int x = 0; x < 256; ++x) {
    const double t = (x + 0.5) / 256.0;
    // u * rhw and rhw are linear across the screen and u itself is not, so both are interpolated
    // and then divided. At x = 128, t is about 0.502 and u about 0.1255 / 0.6235 = 0.201, which is
    // texel 51 where plain interpolation would give 128.
    const double u = t * q1 / ((1 - t) * q0 + t * q1);
    const double texel = std::floor(u * 256.0);
    // One texel of slack where u lands on a texel boundary within float precision.
    EXPECT_NEAR(double(out[x] & 0xFF), texel, 1.0) << x;
  }
  EXPECT_LT(out[128] & 0xFF, 64u);  // far from the linear answer (128)
}

TEST(SoftRasterizer, VertexColoursInterpolateLinearly) {
  auto device = MakeSoftDevice(256, 2);
  // Alpha falls from left to right while red and blue rise, so a mix-up of channels or direction
  // shows. With rhw 1 at all corners the perspective division changes nothing.
  stTestVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFF000000u, 0, 0},
                          {255.5f, -0.5f, 0, 1, 0x00FF00FFu, 0, 0},
                          {255.5f, 1.5f, 0, 1, 0x00FF00FFu, 0, 0},
                          {-0.5f, 1.5f, 0, 1, 0xFF000000u, 0, 0}};
  std::shared_ptr<IGpuSurface> target;
  auto rt = UseAlphaTarget(*device, 256, 2, &target);
  ASSERT_EQ(device->DrawPrimitiveUP(Gpu::PrimTriangleFan, 2, quad, sizeof(stTestVertex)), Gpu::Ok);
  const std::vector<uint32_t> out = ReadTarget(*device, *target);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 256; ++x) {
      // 255 * (2x + 1) / 512 is never exactly halfway between two integers, as the numerator is
      // odd. Rounding is thus unambiguous, and the falling alpha is exactly 255 - up.
      const uint32_t up = uint32_t(std::lround(255.0 * (x + 0.5) / 256.0));
      const uint32_t want = (255 - up) << 24 | up << 16 | up;
      ASSERT_EQ(out[y * 256 + x], want) << x;
    }
  }
}

TEST(SoftRasterizer, BadVerticesDropTheTriangle) {
  const float nan = std::nanf("");
  struct stCase {
    const char* name;
    float x, rhw;
  } cases[] = {{"rhw 0", 10, 0.0f},
               {"negative rhw", 10, -1.0f},
               {"NaN rhw", 10, nan},
               {"NaN position", nan, 1.0f},
               {"far away", 1.0e9f, 1.0f}};
  for (const stCase& c : cases) {
    auto device = MakeSoftDevice(16, 16);
    device->Clear(0, nullptr, Gpu::ClearTarget, 0xFF000000u, 1, 0);
    // The bad x goes to the second vertex and the bad rhw to the third, so one bad vertex is
    // enough to drop the triangle. With good values it would paint white over the corner up to 10
    // pixels out.
    stTestVertex t[3] = {
        {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {c.x, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {0, 10, 0, c.rhw, 0xFFFFFFFFu, 0, 0}};
    // The draw still reports Ok: a dropped triangle is no error of the call.
    ASSERT_EQ(device->DrawPrimitiveUP(Gpu::PrimTriangleList, 1, t, sizeof(stTestVertex)), Gpu::Ok);
    for (uint32_t p : ReadBackBuffer(*device)) ASSERT_EQ(p, 0xFF000000u) << c.name;
  }
}
