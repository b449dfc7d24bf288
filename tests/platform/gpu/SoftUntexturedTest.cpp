// A stage without a texture samples opaque white on every path: what reaches the target is the vertex
// colour, blended, whether the fast paths draw it or the general path does.
#include <gtest/gtest.h>

#include "platform/gpu/soft/CSoftRasterizer.h"
#include "platform/gpu/soft/SoftSimd.h"
#include "tests/platform/gpu/SoftTestUtil.h"

namespace {

// A half-covered blended quad of one colour over a known background, and a gradient quad, no texture.
std::vector<uint32_t> DrawUntextured(uint32_t address) {
  auto device = MakeSoftDevice(64, 32);
  device->Clear(0, nullptr, Gpu::ClearTarget, 0xFF204060u, 1, 0);
  device->SetTexture(0, nullptr);
  device->SetSamplerState(0, Gpu::SampMagFilter, Gpu::FilterLinear);
  device->SetSamplerState(0, Gpu::SampMinFilter, Gpu::FilterLinear);
  device->SetSamplerState(0, Gpu::SampAddressU, address);
  device->SetSamplerState(0, Gpu::SampAddressV, address);
  device->SetRenderState(Gpu::RsAlphaBlendEnable, 1);
  device->SetRenderState(Gpu::RsBlendOp, Gpu::BlendOpAdd);
  device->SetRenderState(Gpu::RsSrcBlend, Gpu::BlendSrcAlpha);
  device->SetRenderState(Gpu::RsDestBlend, Gpu::BlendInvSrcAlpha);
  const uint32_t c = 0x80FF0000u;
  const stTestVertex flat[4] = {{-0.5f, -0.5f, 0, 1, c, 0, 0},
                                {31.5f, -0.5f, 0, 1, c, 5, 0},
                                {31.5f, 31.5f, 0, 1, c, 5, 5},
                                {-0.5f, 31.5f, 0, 1, c, 0, 5}};
  device->DrawPrimitiveUP(Gpu::PrimTriangleFan, 2, flat, sizeof(stTestVertex));
  const stTestVertex ramp[4] = {{31.5f, -0.5f, 0, 1, 0xFF0000FFu, -2, 0},
                                {63.5f, -0.5f, 0, 1, 0x40FFFFFFu, 3, 0},
                                {63.5f, 31.5f, 0, 1, 0xC000FF00u, 3, 1},
                                {31.5f, 31.5f, 0, 1, 0x10000000u, -2, 1}};
  device->DrawPrimitiveUP(Gpu::PrimTriangleFan, 2, ramp, sizeof(stTestVertex));
  return ReadBackBuffer(*device);
}

TEST(SoftUntextured, EveryPathDrawsTheVertexColour) {
  for (uint32_t address : {uint32_t(Gpu::AddrWrap), uint32_t(Gpu::AddrClamp), uint32_t(Gpu::AddrBorder)}) {
    CSoftRasterizer::SetFastPaths(false);
    const std::vector<uint32_t> general = DrawUntextured(address);
    CSoftRasterizer::SetFastPaths(true);
    // 0x80 of red over 0x204060: each channel src * 128/255 + dst * 127/255, rounded: 0x90, 0x20, 0x30.
    EXPECT_EQ(general[5 * 64 + 5] & 0x00FFFFFFu, 0x00902030u) << "address " << address;
    for (int level = SoftSimd::Sse2; level <= SoftSimd::Processor(); ++level) {
      SoftSimd::SetCap(SoftSimd::eLevel(level));
      const std::vector<uint32_t> fast = DrawUntextured(address);
      SoftSimd::SetCap(SoftSimd::Avx512);
      ASSERT_EQ(fast, general) << SoftSimd::Name(SoftSimd::eLevel(level)) << ", address " << address;
    }
  }
}

}  // namespace
