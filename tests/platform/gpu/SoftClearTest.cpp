// A clear of the whole target refills only what was written since the last one with the same value. After
// frames of random writes by every way the device has (quads and triangles straight, turned and cut by the
// edges; partial clears; a smaller viewport; colour fills; locks; copies; untransformed draws), each clear
// of the whole target must leave every pixel holding its value.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/TestSeed.h"
#include "tests/platform/gpu/SoftTestUtil.h"

namespace {

constexpr int kW = 96, kH = 64;

// The target's pixels, read by the device's own copy (a lock of the target would be a write as far as the
// device knows, and so would hide a clear that skipped too much).
std::vector<uint32_t> ReadTarget(CSoftGpuDevice& device, IGpuSurface& target, uint32_t format) {
  std::shared_ptr<IGpuSurface> copy;
  EXPECT_EQ(device.CreateOffscreenPlainSurface(kW, kH, format, Gpu::PoolSystemMem, &copy), Gpu::Ok);
  EXPECT_EQ(device.GetRenderTargetData(&target, copy.get()), Gpu::Ok);
  return ReadSurface(*copy);
}

struct stFrame {
  std::mt19937& rng;
  CSoftGpuDevice& device;
  IGpuSurface& target;

  float Uni(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
  int Pick(int n) { return int(rng() % uint32_t(n)); }

  void Quad() {
    static const uint32_t kBlends[][3] = {{Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendOne},
                                          {Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha},
                                          {Gpu::BlendOpAdd, Gpu::BlendOne, Gpu::BlendZero},
                                          {Gpu::BlendOpRevSubtract, Gpu::BlendSrcAlpha, Gpu::BlendOne}};
    const uint32_t* b = kBlends[Pick(4)];
    device.SetRenderState(Gpu::RsAlphaBlendEnable, 1);
    device.SetRenderState(Gpu::RsBlendOp, b[0]);
    device.SetRenderState(Gpu::RsSrcBlend, b[1]);
    device.SetRenderState(Gpu::RsDestBlend, b[2]);
    const float x0 = Uni(-30, kW), y0 = Uni(-30, kH), w = Uni(1, 60), h = Uni(1, 60);
    stTestVertex v[4] = {{x0, y0, 0, 1, uint32_t(rng()), 0, 0},
                         {x0 + w, y0, 0, 1, uint32_t(rng()), 1, 0},
                         {x0 + w, y0 + h, 0, 1, uint32_t(rng()), 1, 1},
                         {x0, y0 + h, 0, 1, uint32_t(rng()), 0, 1}};
    if (Pick(2)) {
      const float a = Uni(-3.2f, 3.2f);
      for (auto& c : v) {
        const float dx = c.x - x0, dy = c.y - y0;
        c.x = x0 + dx * std::cos(a) - dy * std::sin(a);
        c.y = y0 + dx * std::sin(a) + dy * std::cos(a);
      }
    }
    device.DrawPrimitiveUP(Gpu::PrimTriangleFan, 2, v, sizeof(stTestVertex));
  }

  void Write() {
    switch (Pick(8)) {
      case 0:
      case 1:
        Quad();
        break;
      case 2:
        DrawTriangle(device, Uni(-40, kW + 40), Uni(-40, kH + 40), Uni(-40, kW + 40), Uni(-40, kH + 40),
                     Uni(-40, kW + 40), Uni(-40, kH + 40), uint32_t(rng()));
        break;
      case 3: {  // a clear of some rectangles, some partly outside
        stGpuRect r[2];
        for (auto& x : r) {
          x.left = Pick(kW + 20) - 10;
          x.top = Pick(kH + 20) - 10;
          x.right = x.left + 1 + Pick(40);
          x.bottom = x.top + 1 + Pick(40);
        }
        device.Clear(1 + uint32_t(Pick(2)), r, Gpu::ClearTarget, uint32_t(rng()), 1, 0);
        break;
      }
      case 4: {  // a clear of a smaller viewport
        stGpuViewport vp{uint32_t(Pick(kW / 2)), uint32_t(Pick(kH / 2)), uint32_t(1 + Pick(kW / 2)),
                         uint32_t(1 + Pick(kH / 2)), 0.0f, 1.0f};
        device.SetViewport(vp);
        if (Pick(2)) {
          Quad();
        } else {
          device.Clear(0, nullptr, Gpu::ClearTarget, uint32_t(rng()), 1, 0);
        }
        device.SetViewport(stGpuViewport{0, 0, kW, kH, 0.0f, 1.0f});
        break;
      }
      case 5: {
        const stGpuRect r{Pick(kW / 2), Pick(kH / 2), kW / 2 + 1 + Pick(kW / 2), kH / 2 + 1 + Pick(kH / 2)};
        device.ColorFill(&target, &r, uint32_t(rng()));
        break;
      }
      case 6: {  // a lock, when the target has one, or a copy onto it
        stGpuLockedRect lr;
        if (target.LockRect(&lr, nullptr, 0) == Gpu::Ok) {
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + Pick(kH) * lr.pitch)[Pick(kW)] = rng();
          target.UnlockRect();
          break;
        }
        stGpuSurfaceDesc d;
        target.GetDesc(&d);
        std::shared_ptr<IGpuSurface> src;
        device.CreateOffscreenPlainSurface(16, 16, d.format, Gpu::PoolDefault, &src);
        device.ColorFill(src.get(), nullptr, uint32_t(rng()));
        const stGpuRect dst{Pick(kW - 20), Pick(kH - 20), kW - 8, kH - 8};
        device.StretchRect(src.get(), nullptr, &target, &dst, Gpu::FilterPoint);
        break;
      }
      default: {  // untransformed, through the 3D path
        struct stXyz {
          float x, y, z;
          uint32_t color;
        } t[3];
        for (auto& c : t) c = {Uni(-1.5f, 1.5f), Uni(-1.5f, 1.5f), 0.5f, uint32_t(rng())};
        device.SetFVF(Gpu::FvfXyz | Gpu::FvfDiffuse);
        device.DrawPrimitiveUP(Gpu::PrimTriangleList, 1, t, sizeof(stXyz));
        device.SetFVF(kTestFvf);
        break;
      }
    }
  }
};

void CheckClears(bool alphaTarget) {
  const CTestSeed seed;
  std::mt19937 rng(seed.Value());
  auto device = MakeSoftDevice(kW, kH);
  std::shared_ptr<IGpuTexture> rt;
  std::shared_ptr<IGpuSurface> target;
  if (alphaTarget) {
    ASSERT_EQ(device->CreateTexture(kW, kH, 1, Gpu::UsageRenderTarget, Gpu::FmtA8R8G8B8, Gpu::PoolDefault, &rt),
              Gpu::Ok);
    rt->GetSurfaceLevel(0, &target);
    device->SetRenderTarget(0, target);
  } else {
    device->GetBackBuffer(&target);
  }
  device->SetTexture(0, MakeTexture(*device, 8, 8, NoiseImage(8, 8, rng())));
  const uint32_t format = alphaTarget ? Gpu::FmtA8R8G8B8 : Gpu::FmtX8R8G8B8;
  stFrame frame{rng, *device, *target};
  uint32_t value = 0xFFFFFFFFu;
  for (int f = 0; f < 300; ++f) {
    const int writes = frame.Pick(4) == 0 ? 0 : 1 + frame.Pick(6);
    for (int w = 0; w < writes; ++w) frame.Write();
    if (frame.Pick(4) == 0) value = rng();  // mostly the same value, as a frame's clear is
    device->Clear(0, nullptr, Gpu::ClearTarget, value, 1, 0);
    const uint32_t want = alphaTarget ? value : value | 0xFF000000u;
    const std::vector<uint32_t> pixels = ReadTarget(*device, *target, format);
    for (size_t i = 0; i < pixels.size(); ++i) {
      ASSERT_EQ(pixels[i], want) << "frame " << f << " pixel " << i % kW << "," << i / kW;
    }
  }
}

}  // namespace

TEST(SoftClear, WholeClearLeavesEveryPixelItsValueAfterAnyWrites) {
  CheckClears(false);
  CheckClears(true);
}
