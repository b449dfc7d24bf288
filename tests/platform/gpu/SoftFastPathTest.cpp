// The fast paths must give exactly the pixels of the general path: random quads (straight, turned, in
// perspective; texel for pixel, also moved by a fraction of a pixel; with the second triangle's texture planes
// a few bits off the first's) and triangles of any shape, with random states, are drawn with the fast paths (at
// every instruction-set level the processor runs) and without, and compared bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/gpu/soft/CSoftImage.h"
#include "platform/gpu/soft/CSoftRasterizer.h"
#include "platform/gpu/soft/SoftSimd.h"
#include "platform/gpu/soft/SoftTriangle.h"
#include "platform/gpu/soft/SoftWorkers.h"
#include "tests/TestSeed.h"
#include "tests/platform/gpu/SoftTestUtil.h"

namespace {

struct stScene {
  uint32_t seed;
};

// Draws a random scene into a fresh 160 x 96 device and returns its pixels.
std::vector<uint32_t> DrawScene(uint32_t seed, bool alphaTarget) {
  std::mt19937 rng(seed);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  auto device = MakeSoftDevice(160, 96);
  std::shared_ptr<IGpuTexture> rt;
  if (alphaTarget) {
    device->CreateTexture(160, 96, 1, Gpu::UsageRenderTarget, Gpu::FmtA8R8G8B8, Gpu::PoolDefault, &rt);
    std::shared_ptr<IGpuSurface> s;
    rt->GetSurfaceLevel(0, &s);
    device->SetRenderTarget(0, s);
  }
  device->Clear(0, nullptr, Gpu::ClearTarget, rng(), 1, 0);
  static const uint32_t kPresets[][3] = {{Gpu::BlendOpAdd, Gpu::BlendOne, Gpu::BlendZero},
                                         {Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha},
                                         {Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendOne},
                                         {Gpu::BlendOpAdd, Gpu::BlendOne, Gpu::BlendOne},
                                         {Gpu::BlendOpRevSubtract, Gpu::BlendSrcAlpha, Gpu::BlendOne},
                                         {Gpu::BlendOpAdd, Gpu::BlendZero, Gpu::BlendSrcColor}};
  for (int q = 0; q < 12; ++q) {
    const int tw = 1 << (2 + pick(5)), th = pick(4) == 0 ? 3 + pick(40) : 1 << (2 + pick(5));
    std::vector<uint32_t> image = NoiseImage(tw, th, rng());
    if (pick(3) == 0) {  // a cut-out sprite: blocks of opaque and of clear texels
      for (int i = 0; i < tw * th; ++i) {
        const bool solid = (((i % tw) / 8) + ((i / tw) / 8)) % 2 == 0;
        image[size_t(i)] = solid ? image[size_t(i)] | 0xFF000000u : image[size_t(i)] & 0x00FFFFFFu;
      }
    }
    device->SetTexture(0, MakeTexture(*device, tw, th, image, pick(2) ? Gpu::FmtA8R8G8B8 : Gpu::FmtX8R8G8B8));
    const uint32_t* p = kPresets[pick(6)];
    device->SetRenderState(Gpu::RsAlphaBlendEnable, pick(5) != 0);
    device->SetRenderState(Gpu::RsBlendOp, p[0]);
    device->SetRenderState(Gpu::RsSrcBlend, p[1]);
    device->SetRenderState(Gpu::RsDestBlend, p[2]);
    device->SetRenderState(Gpu::RsAlphaTestEnable, pick(4) == 0);
    device->SetRenderState(Gpu::RsAlphaFunc, pick(2) ? Gpu::CmpGreater : Gpu::CmpLess);
    device->SetRenderState(Gpu::RsAlphaRef, pick(2) ? 0 : 128);
    const uint32_t filter = pick(3) ? Gpu::FilterLinear : Gpu::FilterPoint;
    device->SetSamplerState(0, Gpu::SampMagFilter, filter);
    device->SetSamplerState(0, Gpu::SampMinFilter, pick(4) ? filter : Gpu::FilterPoint);
    static const uint32_t kAddress[] = {Gpu::AddrWrap, Gpu::AddrClamp, Gpu::AddrMirror, Gpu::AddrBorder,
                                        Gpu::AddrMirrorOnce};
    device->SetSamplerState(0, Gpu::SampAddressU, kAddress[pick(5)]);
    device->SetSamplerState(0, Gpu::SampAddressV, kAddress[pick(5)]);

    // Position: whole pixels minus half, or anywhere; size: 1:1, scaled, mirrored.
    const bool snapped = pick(2);
    float x0 = snapped ? float(pick(150)) - 0.5f : uni(-20, 150), y0 = snapped ? float(pick(90)) - 0.5f : uni(-20, 90);
    const bool oneToOne = snapped && pick(3) == 0;  // texel for pixel, as sprites and tiles are drawn
    if (oneToOne && pick(2)) {  // scrolled by a fraction of a pixel (often a quarter or a half), down or across
      const float fraction = pick(2) ? float(1 + pick(7)) / 8.0f : uni(0.0f, 1.0f);
      (pick(3) ? y0 : x0) += fraction;
    }
    const float scale = oneToOne || pick(3) == 0 ? 1.0f : uni(0.3f, 3.0f);
    float w = tw * scale * (pick(5) == 0 ? -1 : 1), h = th * scale;
    const float u0 = oneToOne || pick(2) ? 0.0f : uni(-1, 1), v0 = oneToOne || pick(2) ? 0.0f : uni(-1, 1);
    const float u1 = u0 + (oneToOne || pick(3) ? 1.0f : uni(0.2f, 3.0f));
    const float v1 = v0 + (oneToOne || pick(3) ? 1.0f : uni(0.2f, 3.0f));
    uint32_t colors[4];
    colors[0] = pick(3) ? 0xFFFFFFFFu : rng();
    for (int k = 1; k < 4; ++k) colors[k] = pick(2) ? colors[0] : rng();
    stTestVertex v[4] = {{x0, y0, 0, 1, colors[0], u0, v0},
                         {x0 + w, y0, 0, 1, colors[1], u1, v0},
                         {x0 + w, y0 + h, 0, 1, colors[2], u1, v1},
                         {x0, y0 + h, 0, 1, colors[3], u0, v1}};
    if (pick(3) == 0) {  // turned: the texture no longer runs along the axes
      const float a = pick(2) ? uni(-0.5f, 0.5f) : uni(-3.2f, 3.2f);
      for (auto& c : v) {
        const float dx = c.x - x0, dy = c.y - y0;
        c.x = x0 + dx * std::cos(a) - dy * std::sin(a);
        c.y = y0 + dx * std::sin(a) + dy * std::cos(a);
      }
    }
    if (pick(5) == 0) {  // seen in perspective: the rhw differ
      for (auto& c : v) c.rhw = uni(0.25f, 2.0f);
    }
    if (pick(6) == 0) {  // a few triangles of any shape
      stTestVertex tris[9];
      for (auto& c : tris) {
        c = {uni(-20, 180), uni(-20, 110), 0, pick(3) ? 1.0f : uni(0.25f, 2.0f), pick(2) ? colors[0] : uint32_t(rng()),
             uni(-2, 3),    uni(-2, 3)};
      }
      device->DrawPrimitiveUP(Gpu::PrimTriangleList, 3, tris, sizeof(stTestVertex));
    } else if (pick(2)) {
      device->DrawPrimitiveUP(Gpu::PrimTriangleFan, 2, v, sizeof(stTestVertex));
    } else {  // as the sprite batch pushes them: (TL, TR, BR) and (BR, BL, TL)
      // Sometimes after a lone triangle (a quad the clipper cut), so the pair starts at an odd triangle.
      const bool lone = pick(3) == 0;
      stTestVertex list[9] = {v[3], v[0], v[1], v[0], v[1], v[2], v[2], v[3], v[0]};
      if (pick(3) == 0) {  // the second triangle's texture planes a few last bits off the first's
        for (int i = 6; i < 9; ++i) {
          float& c = pick(2) ? list[i].u : list[i].v;
          for (int k = pick(4); k > 0; --k) c = std::nextafter(c, pick(2) ? 10.0f : -10.0f);
        }
      }
      device->DrawPrimitiveUP(Gpu::PrimTriangleList, lone ? 3 : 2, list + (lone ? 0 : 3), sizeof(stTestVertex));
    }
  }
  if (!alphaTarget) return ReadBackBuffer(*device);
  std::shared_ptr<IGpuSurface> s, copy;
  rt->GetSurfaceLevel(0, &s);
  device->CreateOffscreenPlainSurface(160, 96, Gpu::FmtA8R8G8B8, Gpu::PoolSystemMem, &copy);
  device->GetRenderTargetData(s.get(), copy.get());
  return ReadSurface(*copy);
}

}  // namespace

// One test per instruction-set level, so that a level this processor lacks shows as skipped, not passed.
class SoftFastPathLevel : public testing::TestWithParam<SoftSimd::eLevel> {
 protected:
  void TearDown() override {
    SoftSimd::SetCap(SoftSimd::Avx512);
    CSoftImage::SetEagerShownBlocks(false);
    CSoftRasterizer::SetFastPaths(true);
    SoftWorkers::SetThreads(0);
  }
};

TEST_P(SoftFastPathLevel, GivesThePixelsOfTheGeneralPath) {
  const SoftSimd::eLevel level = GetParam();
  if (level > SoftSimd::Processor()) {
    GTEST_SKIP() << "no " << SoftSimd::Name(level) << " comparison: this processor runs up to "
                 << SoftSimd::Name(SoftSimd::Processor());
  }
  const CTestSeed seed;
  for (uint32_t scene = 0; scene < 60; ++scene) {
    const uint32_t s = seed.Value() + scene;
    const bool alphaTarget = scene % 2;
    CSoftRasterizer::SetFastPaths(false);
    const std::vector<uint32_t> general = DrawScene(s, alphaTarget);
    CSoftRasterizer::SetFastPaths(true);
    SoftSimd::SetCap(level);
    const std::vector<uint32_t> fast = DrawScene(s, alphaTarget);
    SoftSimd::SetCap(SoftSimd::Avx512);
    for (size_t i = 0; i < general.size(); ++i) {
      ASSERT_EQ(fast[i], general[i]) << SoftSimd::Name(level) << ", scene " << scene << " pixel " << i % 160 << ","
                                     << i / 160;
    }
  }
}

// Upright layers drawn texel for pixel, scrolled by fractions of a pixel and cut by a clip line across them as the
// engine's 2D clip cuts them: each triangle of the quad alone (Sutherland-Hodgman, the attributes lerped to the
// crossings), the pieces drawn as a fan. Their texture planes then carry a last bit of a cross term, or none; the
// fast paths may draw them as upright ones only where that moves no texel position.
std::vector<uint32_t> DrawCutLayers(uint32_t seed) {
  std::mt19937 rng(seed);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  auto device = MakeSoftDevice(160, 96);
  device->Clear(0, nullptr, Gpu::ClearTarget, rng(), 1, 0);
  device->SetRenderState(Gpu::RsAlphaBlendEnable, 1);
  device->SetRenderState(Gpu::RsSrcBlend, Gpu::BlendSrcAlpha);
  device->SetRenderState(Gpu::RsDestBlend, Gpu::BlendInvSrcAlpha);
  for (int layer = 0; layer < 8; ++layer) {
    const int tw = 1 << (5 + pick(4)), th = 1 << (5 + pick(3));
    device->SetTexture(
        0, MakeTexture(*device, tw, th, NoiseImage(tw, th, rng()), pick(2) ? Gpu::FmtA8R8G8B8 : Gpu::FmtX8R8G8B8));
    const uint32_t filter = pick(4) ? Gpu::FilterLinear : Gpu::FilterPoint;
    device->SetSamplerState(0, Gpu::SampMagFilter, filter);
    device->SetSamplerState(0, Gpu::SampMinFilter, filter);
    const uint32_t address = pick(2) ? Gpu::AddrClamp : Gpu::AddrWrap;
    device->SetSamplerState(0, Gpu::SampAddressU, address);
    device->SetSamplerState(0, Gpu::SampAddressV, address);
    // The layer's top left corner: whole pixels less half, plus a scroll of a quarter, a half or any fraction.
    const float scroll = pick(3) == 0 ? uni(0.0f, 1.0f) : float(1 + pick(3)) / 4.0f;
    const float x0 = float(pick(40)) - 20.5f + (pick(4) == 0 ? scroll : 0.0f);
    const float y0 = float(pick(40)) - 20.5f + scroll;
    const float x1 = x0 + float(tw), y1 = y0 + float(th);
    const uint32_t color = pick(2) ? 0xFFFFFFFFu : rng() | 0xFF000000u;
    const stTestVertex tl{x0, y0, 0, 1, color, 0, 0}, tr{x1, y0, 0, 1, color, 1, 0}, br{x1, y1, 0, 1, color, 1, 1},
        bl{x0, y1, 0, 1, color, 0, 1};
    // The clip's left and top edges (pixel centres at whole numbers), somewhere across the layer.
    const float left = float(pick(30)), top = float(pick(30));
    for (const auto& tri : {std::vector<stTestVertex>{tl, tr, br}, std::vector<stTestVertex>{br, bl, tl}}) {
      std::vector<stTestVertex> poly = tri;
      for (int edge = 0; edge < 2; ++edge) {
        const float at = edge == 0 ? left : top;
        auto c = [edge](const stTestVertex& v) { return edge == 0 ? v.x : v.y; };
        std::vector<stTestVertex> out;
        for (size_t i = 0; i < poly.size(); ++i) {
          const stTestVertex& p = poly[i];
          const stTestVertex& q = poly[(i + 1) % poly.size()];
          if (c(p) >= at) out.push_back(p);
          if ((c(p) < at) != (c(q) < at)) {
            const float t = (at - c(p)) / (c(q) - c(p));
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, 0, 1, color, p.u + (q.u - p.u) * t,
                           p.v + (q.v - p.v) * t});
          }
        }
        poly = out;
      }
      if (poly.size() >= 3) {
        device->DrawPrimitiveUP(Gpu::PrimTriangleFan, uint32_t(poly.size() - 2), poly.data(), sizeof(stTestVertex));
      }
    }
  }
  return ReadBackBuffer(*device);
}

TEST_P(SoftFastPathLevel, GivesThePixelsOfTheGeneralPathForLayersCutByTheClip) {
  const SoftSimd::eLevel level = GetParam();
  if (level > SoftSimd::Processor()) GTEST_SKIP() << "no " << SoftSimd::Name(level) << " on this processor";
  const CTestSeed seed;
  for (uint32_t scene = 0; scene < 40; ++scene) {
    CSoftRasterizer::SetFastPaths(false);
    const std::vector<uint32_t> general = DrawCutLayers(seed.Value() + scene);
    CSoftRasterizer::SetFastPaths(true);
    SoftSimd::SetCap(level);
    const std::vector<uint32_t> fast = DrawCutLayers(seed.Value() + scene);
    SoftSimd::SetCap(SoftSimd::Avx512);
    for (size_t i = 0; i < general.size(); ++i) {
      ASSERT_EQ(fast[i], general[i]) << SoftSimd::Name(level) << ", scene " << scene << " pixel " << i % 160 << ","
                                     << i / 160;
    }
  }
}

// Cut-out layers drawn texel for pixel pass over runs of clear texels unread (CSoftImage::ShownBlocks). A layer
// wider than one word of blocks, with clear rows, lone shown texels at the edges of blocks and texels of every
// alpha, drawn where the target's edges cut it in the middle of blocks: once across the first and the second word
// of a row's blocks, once from its first column. As a rectangle and as two lone triangles (a span per row).
struct stCutOutCase {
  const char* name;
  uint32_t src, dest;  // the blend, on
  bool alphaTarget;
  uint32_t color;   // of every vertex
  bool gradient;    // a colour per vertex instead
  float dx, dy;     // scroll by a fraction of a pixel
  bool triangles;
};
const stCutOutCase kCutOutCases[] = {
    {"alpha", Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha, false, 0xFFFFFFFFu, false, 0, 0, false},
    {"alpha onto alpha", Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha, true, 0xFFFFFFFFu, false, 0, 0, false},
    {"both alpha, a colour", Gpu::BlendBothSrcAlpha, Gpu::BlendZero, false, 0x80C04020u, false, 0, 0, false},
    {"add alpha", Gpu::BlendSrcAlpha, Gpu::BlendOne, true, 0xFFFFFFFFu, false, 0, 0, false},
    {"add, which skips nothing", Gpu::BlendOne, Gpu::BlendOne, false, 0xFFFFFFFFu, false, 0, 0, false},
    {"quarter down", Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha, false, 0xFFFFFFFFu, false, 0, 0.25f, false},
    {"half down, a colour", Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha, true, 0xC0FFFFFFu, false, 0, 0.5f, false},
    {"a gradient", Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha, false, 0, true, 0, 0, false},
    {"a gradient, quarter down", Gpu::BlendSrcAlpha, Gpu::BlendOne, true, 0, true, 0, 0.25f, false},
    {"half across", Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha, false, 0xFFFFFFFFu, false, 0.5f, 0, false},
    {"triangles", Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha, false, 0xFFFFFFFFu, false, 0, 0, true},
    {"triangles, half down", Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha, true, 0xFFFFFFFFu, false, 0, 0.5f, true},
};

std::vector<uint32_t> DrawCutOuts(const stCutOutCase& c, uint32_t seed) {
  constexpr int kWidth = 1100, kHeight = 40;
  std::mt19937 rng(seed);
  std::vector<uint32_t> image = NoiseImage(kWidth, kHeight, rng());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool shown = y % 5 != 0 && ((x * 5 + y * 11) % 97 < 13 || x == 15 + 16 * (y % 7) || x == 1024);
      uint32_t& t = image[size_t(y) * kWidth + size_t(x)];
      if (!shown) t &= 0x00FFFFFFu;
      if (shown && x % 3 == 0) t |= 0xFF000000u;
    }
  }
  auto device = MakeSoftDevice(160, 96);
  std::shared_ptr<IGpuTexture> rt;
  if (c.alphaTarget) {
    device->CreateTexture(160, 96, 1, Gpu::UsageRenderTarget, Gpu::FmtA8R8G8B8, Gpu::PoolDefault, &rt);
    std::shared_ptr<IGpuSurface> surface;
    rt->GetSurfaceLevel(0, &surface);
    device->SetRenderTarget(0, surface);
  }
  device->Clear(0, nullptr, Gpu::ClearTarget, rng(), 1, 0);
  device->SetTexture(0, MakeTexture(*device, kWidth, kHeight, image));
  device->SetRenderState(Gpu::RsAlphaBlendEnable, 1);
  device->SetRenderState(Gpu::RsSrcBlend, c.src);
  device->SetRenderState(Gpu::RsDestBlend, c.dest);
  device->SetSamplerState(0, Gpu::SampAddressU, Gpu::AddrClamp);
  device->SetSamplerState(0, Gpu::SampAddressV, Gpu::AddrClamp);
  // Texture columns 900 to 1059 (the target's left edge at column 900, a block's fifth), then 0 to 141 (its right
  // edge at column 142).
  for (const float left : {-900.5f, 17.5f}) {
    const float x0 = left + c.dx, y0 = (left < 0 ? 2.5f : 50.5f) + c.dy;
    const float x1 = x0 + float(kWidth), y1 = y0 + float(kHeight);
    uint32_t colors[4];
    for (uint32_t& v : colors) v = c.gradient ? rng() : c.color;
    const stTestVertex tl{x0, y0, 0, 1, colors[0], 0, 0}, tr{x1, y0, 0, 1, colors[1], 1, 0},
        br{x1, y1, 0, 1, colors[2], 1, 1}, bl{x0, y1, 0, 1, colors[3], 0, 1};
    if (c.triangles) {
      const stTestVertex first[3] = {tl, tr, br}, second[3] = {br, bl, tl};
      device->DrawPrimitiveUP(Gpu::PrimTriangleList, 1, first, sizeof(stTestVertex));
      device->DrawPrimitiveUP(Gpu::PrimTriangleList, 1, second, sizeof(stTestVertex));
    } else {
      const stTestVertex list[6] = {tl, tr, br, br, bl, tl};
      device->DrawPrimitiveUP(Gpu::PrimTriangleList, 2, list, sizeof(stTestVertex));
    }
  }
  if (!c.alphaTarget) return ReadBackBuffer(*device);
  std::shared_ptr<IGpuSurface> surface, copy;
  rt->GetSurfaceLevel(0, &surface);
  device->CreateOffscreenPlainSurface(160, 96, Gpu::FmtA8R8G8B8, Gpu::PoolSystemMem, &copy);
  device->GetRenderTargetData(surface.get(), copy.get());
  return ReadSurface(*copy);
}

TEST_P(SoftFastPathLevel, GivesThePixelsOfTheGeneralPathPassingOverClearTexels) {
  const SoftSimd::eLevel level = GetParam();
  if (level > SoftSimd::Processor()) GTEST_SKIP() << "no " << SoftSimd::Name(level) << " on this processor";
  const CTestSeed seed;
  CSoftImage::SetEagerShownBlocks(true);
  for (const stCutOutCase& c : kCutOutCases) {
    CSoftRasterizer::SetFastPaths(false);
    const std::vector<uint32_t> general = DrawCutOuts(c, seed.Value());
    CSoftRasterizer::SetFastPaths(true);
    SoftSimd::SetCap(level);
    const std::vector<uint32_t> fast = DrawCutOuts(c, seed.Value());
    SoftSimd::SetCap(SoftSimd::Avx512);
    size_t drawn = 0;  // pixels the layers changed: the case draws something
    const std::vector<uint32_t> empty = [&] {
      stCutOutCase none = c;
      none.src = Gpu::BlendZero;
      none.dest = Gpu::BlendOne;
      return DrawCutOuts(none, seed.Value());
    }();
    for (size_t i = 0; i < general.size(); ++i) {
      ASSERT_EQ(fast[i], general[i]) << SoftSimd::Name(level) << ", " << c.name << ", pixel " << i % 160 << ","
                                     << i / 160;
      drawn += general[i] != empty[i];
    }
    EXPECT_GT(drawn, 1000u) << c.name;
  }
  CSoftImage::SetEagerShownBlocks(false);
}

// A render target sampled while it is drawn into: each pixel reads what the pixels drawn before it left there, as
// the general path draws them one by one in order, also with helpers (which would otherwise read rows another
// thread is drawing).
struct stSelfCase {
  const char* name;
  float dx, dy;  // where the copy lands
  bool linear, turned, blend;
};
const stSelfCase kSelfCases[] = {
    {"one right", 1, 0, false, false, false},
    {"one left", -1, 0, false, false, true},
    {"one down", 0, 1, false, false, false},
    {"one up", 0, -1, true, false, false},
    {"half right", 0.5f, 0, true, false, true},
    {"half down", 0, 0.5f, true, false, false},
    {"in place", 0, 0, true, false, true},
    {"turned, filtered", 0.3f, 0.2f, true, true, false},
    {"turned, one per texel", 2, 1, false, true, true},
};

std::vector<uint32_t> DrawOntoItself(const stSelfCase& c, uint32_t seed) {
  constexpr int kSide = 160;
  auto device = MakeSoftDevice(kSide, kSide);
  std::shared_ptr<IGpuTexture> rt;
  device->CreateTexture(kSide, kSide, 1, Gpu::UsageRenderTarget, Gpu::FmtA8R8G8B8, Gpu::PoolDefault, &rt);
  std::shared_ptr<IGpuSurface> surface;
  rt->GetSurfaceLevel(0, &surface);
  device->SetRenderTarget(0, surface);
  device->SetTexture(0, MakeTexture(*device, kSide, kSide, NoiseImage(kSide, kSide, seed)));
  DrawQuad(*device, -0.5f, -0.5f, kSide - 0.5f, kSide - 0.5f, 0, 0, 1, 1);
  device->SetTexture(0, rt);
  const uint32_t filter = c.linear ? Gpu::FilterLinear : Gpu::FilterPoint;
  device->SetSamplerState(0, Gpu::SampMagFilter, filter);
  device->SetSamplerState(0, Gpu::SampMinFilter, filter);
  device->SetSamplerState(0, Gpu::SampAddressU, Gpu::AddrClamp);
  device->SetSamplerState(0, Gpu::SampAddressV, Gpu::AddrClamp);
  device->SetRenderState(Gpu::RsAlphaBlendEnable, c.blend);
  device->SetRenderState(Gpu::RsSrcBlend, Gpu::BlendSrcAlpha);
  device->SetRenderState(Gpu::RsDestBlend, Gpu::BlendInvSrcAlpha);
  const float x0 = c.dx - 0.5f, y0 = c.dy - 0.5f, x1 = x0 + kSide, y1 = y0 + kSide;
  const float turn = c.turned ? 0.01f : 0.0f;
  stTestVertex list[6] = {{x0, y0, 0, 1, 0xFFFFFFFFu, 0, 0},
                          {x1, y0 + turn * kSide, 0, 1, 0xFFFFFFFFu, 1, 0},
                          {x1, y1, 0, 1, 0xFFFFFFFFu, 1, 1},
                          {x1, y1, 0, 1, 0xFFFFFFFFu, 1, 1},
                          {x0, y1 - turn * kSide, 0, 1, 0xFFFFFFFFu, 0, 1},
                          {x0, y0, 0, 1, 0xFFFFFFFFu, 0, 0}};
  device->DrawPrimitiveUP(Gpu::PrimTriangleList, 2, list, sizeof(stTestVertex));
  std::shared_ptr<IGpuSurface> copy;
  device->CreateOffscreenPlainSurface(kSide, kSide, Gpu::FmtA8R8G8B8, Gpu::PoolSystemMem, &copy);
  device->GetRenderTargetData(surface.get(), copy.get());
  return ReadSurface(*copy);
}

TEST_P(SoftFastPathLevel, GivesThePixelsOfTheGeneralPathForATargetDrawnOntoItself) {
  const SoftSimd::eLevel level = GetParam();
  if (level > SoftSimd::Processor()) GTEST_SKIP() << "no " << SoftSimd::Name(level) << " on this processor";
  const CTestSeed seed;
  for (const stSelfCase& c : kSelfCases) {
    SoftWorkers::SetThreads(1);
    CSoftRasterizer::SetFastPaths(false);
    const std::vector<uint32_t> general = DrawOntoItself(c, seed.Value());
    CSoftRasterizer::SetFastPaths(true);
    SoftSimd::SetCap(level);
    for (int threads : {1, SoftWorkers::kMaxHelpers + 1}) {
      SoftWorkers::SetThreads(threads);
      const std::vector<uint32_t> fast = DrawOntoItself(c, seed.Value());
      for (size_t i = 0; i < general.size(); ++i) {
        ASSERT_EQ(fast[i], general[i]) << SoftSimd::Name(level) << ", " << c.name << ", " << threads
                                       << " threads, pixel " << i % 160 << "," << i / 160;
      }
    }
    SoftSimd::SetCap(SoftSimd::Avx512);
  }
}

INSTANTIATE_TEST_SUITE_P(SoftFastPaths, SoftFastPathLevel,
                         testing::Values(SoftSimd::Sse2, SoftSimd::Avx2, SoftSimd::Avx512),
                         [](const testing::TestParamInfo<SoftSimd::eLevel>& info) {
                           return info.param == SoftSimd::Sse2   ? std::string("Sse2")
                                  : info.param == SoftSimd::Avx2 ? std::string("Avx2")
                                                                 : std::string("Avx512");
                         });

TEST(SoftFastPaths, RowWalkerGivesRowSpanSpansRowByRowAndInRuns) {
  const CTestSeed seed;
  std::mt19937 rng(seed.Value());
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  stSoftDrawState state{};
  state.clip = stGpuRect{3, 2, 150, 90};
  for (int n = 0; n < 2000; ++n) {
    const float range = n % 3 == 0 ? 4.0f : 200.0f;  // small ones meet the fill rule's edge cases often
    stSoftVertex v[3] = {};
    for (auto& c : v) {
      c.x = n % 2 ? std::round(uni(-20, range) * 2) / 2 : uni(-20, range);
      c.y = n % 2 ? std::round(uni(-20, range) * 2) / 2 : uni(-20, range);
      c.rhw = 1;
    }
    stSoftTriangle tri;
    if (!SoftTriangle::Setup(state, v[0], v[1], v[2], &tri)) continue;
    SoftTriangle::CRowWalker rows(state, tri, tri.rowFirst), batch(state, tri, tri.rowFirst);
    // All rows at once, in runs of a few rows, as the fast paths take them.
    const int32_t count = tri.rowLast - tri.rowFirst + 1;
    std::vector<int32_t> c0(static_cast<size_t>(count)), c1(static_cast<size_t>(count));
    for (int32_t at = 0, run = 1 + n % 100; at < count; at += run) {
      batch.Spans(std::min(run, count - at), c0.data() + at, c1.data() + at);
    }
    for (int32_t y = tri.rowFirst; y <= tri.rowLast; ++y) {
      int32_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
      const bool a = SoftTriangle::RowSpan(state, tri, y, &a0, &a1), b = rows.Next(&b0, &b1);
      const size_t i = size_t(y - tri.rowFirst);
      ASSERT_EQ(a, b) << "triangle " << n << " row " << y;
      ASSERT_EQ(a, c0[i] < c1[i]) << "triangle " << n << " row " << y;
      if (a) {
        ASSERT_EQ(a0, b0) << "triangle " << n << " row " << y;
        ASSERT_EQ(a1, b1) << "triangle " << n << " row " << y;
        ASSERT_EQ(a0, c0[i]) << "triangle " << n << " row " << y;
        ASSERT_EQ(a1, c1[i]) << "triangle " << n << " row " << y;
      }
    }
  }
}
