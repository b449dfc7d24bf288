// Turned (rotated) quads, the way effects are drawn, must come out of the fast paths exactly as out of the
// general path: many angles and sizes, cells of a sheet and coordinates that run past its edges (wrapped or
// clamped), point and linear filters, one colour or four, X8 and A8 textures and targets, and each blend the
// engine uses; at every instruction-set level the processor runs, with and without the textures' texel pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/gpu/soft/CSoftImage.h"
#include "platform/gpu/soft/CSoftRasterizer.h"
#include "platform/gpu/soft/SoftSimd.h"
#include "tests/TestSeed.h"
#include "tests/platform/gpu/SoftTestUtil.h"

namespace {

constexpr int kW = 192, kH = 128;

// The engine's blending presets the fast paths take, and one they leave to the general path.
const uint32_t kBlends[][3] = {{Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha},
                               {Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendOne},
                               {Gpu::BlendOpAdd, Gpu::BlendOne, Gpu::BlendOne},
                               {Gpu::BlendOpAdd, Gpu::BlendOne, Gpu::BlendZero},
                               {Gpu::BlendOpRevSubtract, Gpu::BlendSrcAlpha, Gpu::BlendOne}};

std::vector<uint32_t> DrawTurned(uint32_t seed, bool alphaTarget) {
  std::mt19937 rng(seed);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  auto device = MakeSoftDevice(kW, kH);
  std::shared_ptr<IGpuTexture> rt;
  if (alphaTarget) {
    device->CreateTexture(kW, kH, 1, Gpu::UsageRenderTarget, Gpu::FmtA8R8G8B8, Gpu::PoolDefault, &rt);
    std::shared_ptr<IGpuSurface> s;
    rt->GetSurfaceLevel(0, &s);
    device->SetRenderTarget(0, s);
  }
  device->Clear(0, nullptr, Gpu::ClearTarget, rng(), 1, 0);
  device->SetRenderState(Gpu::RsAlphaBlendEnable, 1);
  for (int sheet = 0; sheet < 3; ++sheet) {
    // Sheets of power-of-two sides (wraps by masking) and of other sides (wraps the general way).
    const int tw = pick(4) ? 1 << (4 + pick(5)) : 24 + pick(80), th = pick(4) ? 1 << (4 + pick(5)) : 24 + pick(80);
    std::vector<uint32_t> image = NoiseImage(tw, th, rng());
    if (pick(3) == 0) {
      for (auto& p : image) p = pick(2) ? p | 0xFF000000u : p & 0x00FFFFFFu;
    }
    device->SetTexture(0, MakeTexture(*device, tw, th, image, pick(4) ? Gpu::FmtA8R8G8B8 : Gpu::FmtX8R8G8B8));
    static const uint32_t kAddress[] = {Gpu::AddrWrap, Gpu::AddrClamp, Gpu::AddrMirror};
    const uint32_t address = kAddress[pick(4) == 0 ? 1 + pick(2) : 0];
    device->SetSamplerState(0, Gpu::SampAddressU, address);
    device->SetSamplerState(0, Gpu::SampAddressV, pick(3) ? address : kAddress[pick(3)]);
    const uint32_t filter = pick(5) ? Gpu::FilterLinear : Gpu::FilterPoint;
    device->SetSamplerState(0, Gpu::SampMagFilter, filter);
    device->SetSamplerState(0, Gpu::SampMinFilter, filter);
    const uint32_t* blend = kBlends[pick(5)];
    device->SetRenderState(Gpu::RsBlendOp, blend[0]);
    device->SetRenderState(Gpu::RsSrcBlend, blend[1]);
    device->SetRenderState(Gpu::RsDestBlend, blend[2]);
    std::vector<stTestVertex> list;
    for (int q = 0; q < 24; ++q) {
      const float size = pick(4) == 0 ? uni(1, 8) : uni(8, 90), cx = uni(-20, kW + 20), cy = uni(-20, kH + 20);
      const float angle = pick(6) == 0 ? float(pick(8)) * 0.7853982f : uni(-3.2f, 3.2f);
      const float c = std::cos(angle), s = std::sin(angle);
      // A cell of the sheet, or coordinates that run past its edges.
      const float cell = pick(2) ? 0.25f : 0.5f;
      float u0 = float(pick(4)) * 0.25f, v0 = float(pick(4)) * 0.25f, du = cell, dv = cell;
      if (pick(3) == 0) {
        u0 = uni(-1.5f, 1.5f);
        v0 = uni(-1.5f, 1.5f);
        du = uni(-2, 2);
        dv = uni(-2, 2);
      }
      uint32_t colors[4];
      colors[0] = pick(3) ? 0xC0FFFFFFu | (uint32_t(pick(256)) << 24) : uint32_t(rng());
      for (int k = 1; k < 4; ++k) colors[k] = pick(3) ? colors[0] : uint32_t(rng());
      const float h = size / 2, w = pick(3) ? h : h * uni(0.2f, 2.0f);
      auto corner = [&](float dx, float dy, uint32_t color, float u, float v) {
        return stTestVertex{cx + dx * c - dy * s, cy + dx * s + dy * c, 0, 1, color, u, v};
      };
      const stTestVertex tl = corner(-w, -h, colors[0], u0, v0), tr = corner(w, -h, colors[1], u0 + du, v0),
                         br = corner(w, h, colors[2], u0 + du, v0 + dv), bl = corner(-w, h, colors[3], u0, v0 + dv);
      list.insert(list.end(), {tl, tr, br, br, bl, tl});
    }
    device->DrawPrimitiveUP(Gpu::PrimTriangleList, uint32_t(list.size() / 3), list.data(), sizeof(stTestVertex));
  }
  if (!alphaTarget) return ReadBackBuffer(*device);
  std::shared_ptr<IGpuSurface> s, copy;
  rt->GetSurfaceLevel(0, &s);
  device->CreateOffscreenPlainSurface(kW, kH, Gpu::FmtA8R8G8B8, Gpu::PoolSystemMem, &copy);
  device->GetRenderTargetData(s.get(), copy.get());
  return ReadSurface(*copy);
}

}  // namespace

class SoftTurnedQuadLevel : public testing::TestWithParam<SoftSimd::eLevel> {
 protected:
  void TearDown() override {
    SoftSimd::SetCap(SoftSimd::Avx512);
    CSoftRasterizer::SetFastPaths(true);
    CSoftImage::SetEagerTexelPairs(false);
  }
};

TEST_P(SoftTurnedQuadLevel, GiveThePixelsOfTheGeneralPath) {
  const SoftSimd::eLevel level = GetParam();
  if (level > SoftSimd::Processor()) {
    GTEST_SKIP() << "no " << SoftSimd::Name(level) << " comparison: this processor runs up to "
                 << SoftSimd::Name(SoftSimd::Processor());
  }
  const CTestSeed seed;
  for (uint32_t scene = 0; scene < 40; ++scene) {
    const uint32_t s = seed.Value() + scene;
    const bool alphaTarget = scene % 2;
    CSoftRasterizer::SetFastPaths(false);
    const std::vector<uint32_t> general = DrawTurned(s, alphaTarget);
    CSoftRasterizer::SetFastPaths(true);
    SoftSimd::SetCap(level);
    CSoftImage::SetEagerTexelPairs(scene % 4 < 2);  // most scenes are too small to make them by the rule
    const std::vector<uint32_t> fast = DrawTurned(s, alphaTarget);
    SoftSimd::SetCap(SoftSimd::Avx512);
    for (size_t i = 0; i < general.size(); ++i) {
      ASSERT_EQ(fast[i], general[i]) << SoftSimd::Name(level) << ", scene " << scene << " pixel " << i % kW << ","
                                     << i / kW;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SoftTurnedQuads, SoftTurnedQuadLevel,
                         testing::Values(SoftSimd::Sse2, SoftSimd::Avx2, SoftSimd::Avx512),
                         [](const testing::TestParamInfo<SoftSimd::eLevel>& info) {
                           return info.param == SoftSimd::Sse2   ? std::string("Sse2")
                                  : info.param == SoftSimd::Avx2 ? std::string("Avx2")
                                                                 : std::string("Avx512");
                         });

// Texture coordinates of every size a turned quad can carry, for the span samplers' fixed point and
// addressing: a cell, the whole texture, far past its edges, spans so long or values so large that they
// leave the integers, infinities and NaN. Each is drawn at several angles with wrapped and clamped
// addressing and compared with the general path.
TEST_P(SoftTurnedQuadLevel, GiveThePixelsOfTheGeneralPathForAnyCoordinates) {
  const SoftSimd::eLevel level = GetParam();
  if (level > SoftSimd::Processor()) {
    GTEST_SKIP() << "no " << SoftSimd::Name(level) << " comparison: this processor runs up to "
                 << SoftSimd::Name(SoftSimd::Processor());
  }
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float u0, v0, du, dv;
  } kCoordinates[] = {{0.25f, 0.5f, 0.25f, 0.25f}, {0, 0, 1, 1},           {-0.01f, 0.99f, 0.02f, 0.02f},
                      {1e6f, -1e6f, 0.25f, 0.25f}, {0, 0, 1e30f, 1e30f},   {-1e30f, 1e30f, 2e30f, -2e30f},
                      {0, 0, inf, 0.25f},          {nan, 0.5f, 0.25f, nan}};
  const std::vector<uint32_t> image = NoiseImage(64, 32, 7);
  auto draw = [&](uint32_t address) {
    auto device = MakeSoftDevice(kW, kH);
    device->Clear(0, nullptr, Gpu::ClearTarget, 0xFF203040u, 1, 0);
    device->SetTexture(0, MakeTexture(*device, 64, 32, image));
    device->SetSamplerState(0, Gpu::SampAddressU, address);
    device->SetSamplerState(0, Gpu::SampAddressV, address);
    device->SetRenderState(Gpu::RsAlphaBlendEnable, 1);
    device->SetRenderState(Gpu::RsSrcBlend, Gpu::BlendSrcAlpha);
    device->SetRenderState(Gpu::RsDestBlend, Gpu::BlendOne);
    std::vector<stTestVertex> list;
    int at = 0;
    for (const auto& t : kCoordinates) {
      for (float angle : {0.3f, 0.7853982f, 2.0f}) {
        const float cx = float(24 + (at % 6) * 30), cy = float(20 + (at / 6) * 24), h = 14;
        const float c = std::cos(angle), s = std::sin(angle);
        auto corner = [&](float dx, float dy, float u, float v) {
          return stTestVertex{cx + dx * c - dy * s, cy + dx * s + dy * c, 0, 1, 0xC0FFFFFFu, u, v};
        };
        const stTestVertex tl = corner(-h, -h, t.u0, t.v0), tr = corner(h, -h, t.u0 + t.du, t.v0),
                           br = corner(h, h, t.u0 + t.du, t.v0 + t.dv), bl = corner(-h, h, t.u0, t.v0 + t.dv);
        list.insert(list.end(), {tl, tr, br, br, bl, tl});
        ++at;
      }
    }
    device->DrawPrimitiveUP(Gpu::PrimTriangleList, uint32_t(list.size() / 3), list.data(), sizeof(stTestVertex));
    return ReadBackBuffer(*device);
  };
  for (uint32_t address : {Gpu::AddrWrap, Gpu::AddrClamp}) {
    CSoftRasterizer::SetFastPaths(false);
    const std::vector<uint32_t> general = draw(address);
    for (bool pairs : {false, true}) {
      CSoftRasterizer::SetFastPaths(true);
      SoftSimd::SetCap(level);
      CSoftImage::SetEagerTexelPairs(pairs);
      const std::vector<uint32_t> fast = draw(address);
      SoftSimd::SetCap(SoftSimd::Avx512);
      for (size_t i = 0; i < general.size(); ++i) {
        ASSERT_EQ(fast[i], general[i]) << SoftSimd::Name(level) << ", address mode " << address << ", pairs " << pairs
                                       << " pixel " << i % kW << "," << i / kW;
      }
    }
  }
}

// The texel pairs are the texture's as it is now: a texture written after a turned draw made its pairs (through
// a lock, or a copy into it) and drawn turned again gives the general path's pixels of the new texels.
TEST_P(SoftTurnedQuadLevel, ATextureChangedAfterItsPairsWereMadeIsSampledAsItIsNow) {
  const SoftSimd::eLevel level = GetParam();
  if (level > SoftSimd::Processor()) {
    GTEST_SKIP() << "no " << SoftSimd::Name(level) << " comparison: this processor runs up to "
                 << SoftSimd::Name(SoftSimd::Processor());
  }
  auto draw = [&](bool fast) {
    CSoftRasterizer::SetFastPaths(fast);
    SoftSimd::SetCap(fast ? level : SoftSimd::Avx512);
    CSoftImage::SetEagerTexelPairs(fast);
    auto device = MakeSoftDevice(kW, kH);
    std::shared_ptr<IGpuTexture> sheet = MakeTexture(*device, 32, 32, NoiseImage(32, 32, 3));
    std::shared_ptr<IGpuTexture> other = MakeTexture(*device, 32, 32, NoiseImage(32, 32, 4));
    device->SetTexture(0, sheet);
    std::vector<uint32_t> frames;
    auto quad = [&](float cx) {
      device->Clear(0, nullptr, Gpu::ClearTarget, 0xFF000000u, 1, 0);
      const float c = std::cos(0.5f), s = std::sin(0.5f), h = 30;
      auto corner = [&](float dx, float dy, float u, float v) {
        return stTestVertex{cx + dx * c - dy * s, 64 + dx * s + dy * c, 0, 1, 0xFFFFFFFFu, u, v};
      };
      const stTestVertex list[] = {corner(-h, -h, 0, 0), corner(h, -h, 1, 0), corner(h, h, 1, 1),
                                   corner(h, h, 1, 1),   corner(-h, h, 0, 1), corner(-h, -h, 0, 0)};
      device->DrawPrimitiveUP(Gpu::PrimTriangleList, 2, list, sizeof(stTestVertex));
      const std::vector<uint32_t> frame = ReadBackBuffer(*device);
      frames.insert(frames.end(), frame.begin(), frame.end());
    };
    quad(60);
    stGpuLockedRect locked;
    EXPECT_EQ(sheet->LockRect(0, &locked, nullptr, 0), Gpu::Ok);
    for (int y = 0; y < 32; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
      for (int x = 0; x < 32; ++x) row[x] = row[x] ^ 0x00FF00FFu;
    }
    sheet->UnlockRect(0);
    quad(90);
    std::shared_ptr<IGpuSurface> from, to;
    other->GetSurfaceLevel(0, &from);
    sheet->GetSurfaceLevel(0, &to);
    EXPECT_EQ(device->UpdateSurface(from.get(), nullptr, to.get(), 0, 0), Gpu::Ok);
    quad(120);
    return frames;
  };
  const std::vector<uint32_t> general = draw(false), fast = draw(true);
  ASSERT_EQ(fast.size(), general.size());
  for (size_t i = 0; i < general.size(); ++i) {
    ASSERT_EQ(fast[i], general[i]) << SoftSimd::Name(level) << ", frame " << i / (kW * kH) << " pixel " << i % kW << ","
                                   << i / kW % kH;
  }
}

// Texel pairs double a texture's memory: the images' pairs together stay within the budget, an image without
// them is still sampled (by gathers), and a released image's pairs make room for another's.
TEST(SoftTexelPairs, StayWithinTheirBudget) {
  constexpr uint32_t kSide = 1024;  // pairs of (1024 + 1) x 1024 x 8 bytes, about 8 MiB
  constexpr size_t kBytes = (kSide + 1) * size_t(kSide) * 8;
  constexpr size_t kFit = CSoftImage::kTexelPairBudget / kBytes;
  static_assert(kFit >= 1, "the budget holds the pairs of one large sheet");
  auto image = [] {
    return std::make_unique<CSoftImage>(uint32_t(kSide), uint32_t(kSide), Gpu::FmtA8R8G8B8, 0, Gpu::PoolManaged, true);
  };
  const int64_t enough = int64_t(kSide) * kSide;
  std::vector<std::unique_ptr<CSoftImage>> images;
  for (size_t i = 0; i < kFit; ++i) {
    images.push_back(image());
    EXPECT_NE(images.back()->TexelPairs(false, false, enough), nullptr) << "image " << i;
  }
  std::unique_ptr<CSoftImage> late = image();
  EXPECT_EQ(late->TexelPairs(false, false, enough), nullptr);
  images.front().reset();
  EXPECT_NE(late->TexelPairs(false, false, 0), nullptr);
  // Demand below the texel count makes none; render targets get none.
  std::unique_ptr<CSoftImage> fresh = image();
  EXPECT_EQ(fresh->TexelPairs(false, false, enough - 1), nullptr);
  CSoftImage target(64, 64, Gpu::FmtA8R8G8B8, Gpu::UsageRenderTarget, Gpu::PoolDefault, false);
  EXPECT_EQ(target.TexelPairs(false, false, enough), nullptr);
}
