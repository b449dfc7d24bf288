/*
 * Builds a software device in a known state, turns pixel arrays into textures and surfaces back
 * into arrays, so that a test can draw and compare whole images exactly. MakeSoftDevice comes
 * first, because it sets the vertex format that stTestVertex and both draw helpers depend on.
 * Images are passed as tightly packed 32-bit words, row after row, with pixel (x, y) at y * width
 * + x.
 */
#pragma once
// Helpers of the rasterizer tests: a software device, textures from pixel arrays, quads, read-back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/IGpuDevice.h"
#include "platform/gpu/soft/CSoftGpuDevice.h"
#include "platform/gpu/soft/CSoftGpuSystem.h"

// The field order is the layout the vertex format prescribes, 28 bytes without gaps, and sizeof is
// passed as the stride. A field added or moved here needs kTestFvf changed with it.
struct stTestVertex {  // Gpu::FvfXyzRhw | FvfDiffuse | FvfTex1
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kTestFvf = Gpu::FvfXyzRhw | Gpu::FvfDiffuse | Gpu::FvfTex1;

// The system object is a local that ends with this call, so the device returned must live on
// without it.
inline std::shared_ptr<CSoftGpuDevice> MakeSoftDevice(uint32_t width = 64, uint32_t height = 64) {
  CSoftGpuSystem system;
  stGpuPresentParams pp;
  pp.backBufferWidth = width;
  pp.backBufferHeight = height;
  pp.backBufferFormat = Gpu::FmtX8R8G8B8;
  // ReadBackBuffer locks the back buffer directly, which needs it to be created lockable.
  pp.flags = Gpu::PresentFlagLockableBackBuffer;
  std::shared_ptr<IGpuDevice> device;
  EXPECT_EQ(system.CreateDevice(Gpu::DevHal, nullptr, Gpu::CreateMixedVertexProcessing, &pp, &device), Gpu::Ok);
  auto soft = std::dynamic_pointer_cast<CSoftGpuDevice>(device);
  // The engine's 2D defaults: no culling, linear filters, blending off until a test asks.
  soft->SetRenderState(Gpu::RsCullMode, Gpu::CullNone);
  soft->SetRenderState(Gpu::RsLighting, 0);
  soft->SetTextureStageState(0, Gpu::TssAlphaOp, Gpu::TopModulate);
  for (uint32_t s = 0; s < Gpu::kStageCount; ++s) {
    soft->SetSamplerState(s, Gpu::SampMagFilter, Gpu::FilterLinear);
    soft->SetSamplerState(s, Gpu::SampMinFilter, Gpu::FilterLinear);
  }
  soft->SetFVF(kTestFvf);
  return soft;
}

inline std::shared_ptr<IGpuTexture> MakeTexture(IGpuDevice& device, int width, int height,
                                                const std::vector<uint32_t>& pixels,
                                                uint32_t format = Gpu::FmtA8R8G8B8) {
  std::shared_ptr<IGpuTexture> t;
  EXPECT_EQ(device.CreateTexture(uint32_t(width), uint32_t(height), 1, 0, format, Gpu::PoolManaged, &t), Gpu::Ok);
  stGpuLockedRect lr;
  EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), Gpu::Ok);
  for (int y = 0; y < height; ++y) {
    // Rows are copied one at a time because the pitch is in bytes and may be larger than width *
    // 4.
    std::copy(pixels.begin() + y * width, pixels.begin() + (y + 1) * width,
              reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch));
  }
  EXPECT_EQ(t->UnlockRect(0), Gpu::Ok);
  return t;
}

inline std::vector<uint32_t> ReadSurface(IGpuSurface& surface) {
  stGpuSurfaceDesc d;
  surface.GetDesc(&d);
  std::vector<uint32_t> out(size_t(d.width) * d.height);
  stGpuLockedRect lr;
  EXPECT_EQ(surface.LockRect(&lr, nullptr, Gpu::LockReadOnly), Gpu::Ok);
  for (uint32_t y = 0; y < d.height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.bits) + y * lr.pitch);
    std::copy(row, row + d.width, out.begin() + y * d.width);
  }
  surface.UnlockRect();
  return out;
}

inline std::vector<uint32_t> ReadBackBuffer(IGpuDevice& device) {
  std::shared_ptr<IGpuSurface> bb;
  device.GetBackBuffer(&bb);
  return ReadSurface(*bb);
}

// A quad from (x0, y0) to (x1, y1) with texture coordinates (u0, v0) to (u1, v1), drawn as the fan
// TL, TR, BR, BL (the engine's quad drawer order).
inline GpuResult DrawQuad(IGpuDevice& device, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                          float v1, uint32_t color = 0xFFFFFFFFu, float rhw = 1.0f) {
  // With x0 < x1 and y0 < y1 the corners run clockwise on the screen, where y points down.
  // Swapping one pair mirrors the quad and reverses the winding, which matters once culling is on.
  stTestVertex q[4] = {{x0, y0, 0, rhw, color, u0, v0},
                       {x1, y0, 0, rhw, color, u1, v0},
                       {x1, y1, 0, rhw, color, u1, v1},
                       {x0, y1, 0, rhw, color, u0, v1}};
  return device.DrawPrimitiveUP(Gpu::PrimTriangleFan, 2, q, sizeof(stTestVertex));
}

inline GpuResult DrawTriangle(IGpuDevice& device, float x0, float y0, float x1, float y1, float x2, float y2,
                              uint32_t color = 0xFFFFFFFFu) {
  stTestVertex t[3] = {{x0, y0, 0, 1, color, 0, 0}, {x1, y1, 0, 1, color, 0, 0}, {x2, y2, 0, 1, color, 0, 0}};
  return device.DrawPrimitiveUP(Gpu::PrimTriangleList, 1, t, sizeof(stTestVertex));
}

// Deterministic pseudo-random words for test images.
inline std::vector<uint32_t> NoiseImage(int width, int height, uint32_t seed) {
  std::vector<uint32_t> p(size_t(width) * height);
  // The + 1 keeps seed 0 from starting at 0, a state the xorshift steps below would never leave.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& v : p) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = x;
  }
  return p;
}
