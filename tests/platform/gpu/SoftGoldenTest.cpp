// Whole scenes against reference images kept in golden/. The rasterizer is integer arithmetic after a fixed
// float set-up, so the same scene gives the same bytes on every x86-64 machine: tolerance 0. Set
// KV_UPDATE_GOLDEN=1 to write the images anew after an intended change, and look at them before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gpu/GpuPng.h"
#include "tests/platform/gpu/SoftTestUtil.h"

namespace {

// Renders a scene on a software device and compares the frame it leaves with a stored PNG. The
// test clears to a flat colour, draws two rows of sprites with one blend preset per column, then
// two larger alpha-blended quads below. CheckGolden comes last, since it reads back whatever has
// been drawn by then. Render states persist on the device from draw to draw, so the order of the
// calls is part of the image.
void CheckGolden(IGpuDevice& device, const std::string& name) {
  const std::string path = std::string(KV_SOURCE_DIR) + "/tests/platform/gpu/golden/" + name;
  const std::vector<uint32_t> frame = ReadBackBuffer(device);
  stGpuViewport vp;
  device.GetViewport(&vp);
  // An update run doesn't stop after writing: it goes on to read the file and compare, so it also
  // shows that the PNG gives back the same pixels.
  if (std::getenv("KV_UPDATE_GOLDEN")) {
    ASSERT_TRUE(GpuPng::Write(path, frame.data(), int(vp.width), int(vp.height), 0, true));
  }
  std::vector<uint32_t> want;
  int w = 0, h = 0;
  ASSERT_TRUE(GpuPng::Read(path, &want, &w, &h)) << path;
  // Both sizes must match before the loop, which indexes the frame by the reference's pixel count.
  ASSERT_EQ(w, int(vp.width));
  ASSERT_EQ(h, int(vp.height));
  int differing = 0;
  for (size_t i = 0; i < want.size(); ++i) differing += want[i] != frame[i];
  EXPECT_EQ(differing, 0) << name << ": pixels differ from the reference (tolerance 0: integer rasterizer)";
}

// Squares of 4 texels in two colours, with alpha rising along the diagonal. For 32 by 32 the
// divisor is 62: alpha is 0 at (0, 0), 127 at (16, 15) and 255 at (31, 31). w + h must be above 2.
std::vector<uint32_t> Checker(int w, int h) {
  std::vector<uint32_t> p(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t a = uint32_t(255 * (x + y) / (w + h - 2));
      p[size_t(y) * w + x] = (((x / 4 + y / 4) & 1) ? 0x00FF8020u : 0x002080FFu) | a << 24;
    }
  }
  return p;
}

}  // namespace

// Sprites of every blending preset over a gradient, some rotated, some mirrored, one upscaled.
TEST(SoftGolden, SpritesOfEveryPreset) {
  auto device = MakeSoftDevice(256, 144);
  device->Clear(0, nullptr, Gpu::ClearTarget, 0xFF203040u, 1, 0);
  device->SetRenderState(Gpu::RsAlphaBlendEnable, 1);
  auto tex = MakeTexture(*device, 32, 32, Checker(32, 32));
  device->SetTexture(0, tex);
  // Each row is operation, source factor, destination factor. The last row, for instance, gives
  // source * (1 - destination).
  const uint32_t presets[8][3] = {{Gpu::BlendOpAdd, Gpu::BlendOne, Gpu::BlendZero},
                                  {Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha},
                                  {Gpu::BlendOpAdd, Gpu::BlendSrcAlpha, Gpu::BlendOne},
                                  {Gpu::BlendOpAdd, Gpu::BlendOne, Gpu::BlendOne},
                                  {Gpu::BlendOpRevSubtract, Gpu::BlendSrcAlpha, Gpu::BlendOne},
                                  {Gpu::BlendOpRevSubtract, Gpu::BlendOne, Gpu::BlendOne},
                                  {Gpu::BlendOpAdd, Gpu::BlendZero, Gpu::BlendSrcColor},
                                  {Gpu::BlendOpAdd, Gpu::BlendInvDestColor, Gpu::BlendZero}};
  for (int p = 0; p < 8; ++p) {
    device->SetRenderState(Gpu::RsBlendOp, presets[p][0]);
    device->SetRenderState(Gpu::RsSrcBlend, presets[p][1]);
    device->SetRenderState(Gpu::RsDestBlend, presets[p][2]);
    // Sprites are 28 pixels wide and 31 apart, so the last spans 221 to 249 and fits the 256-pixel
    // target.
    const float x = 4.0f + 31.0f * p, y = 4;
    const uint32_t colors[4] = {0xFFFFFFFFu, 0xC0FF8080u, 0x8080FF80u, 0xFF8080FFu};
    stTestVertex q[4] = {{x - 0.5f, y - 0.5f, 0, 1, colors[0], 0, 0},
                         {x + 27.5f, y - 0.5f, 0, 1, colors[1], 1, 0},
                         {x + 27.5f, y + 27.5f, 0, 1, colors[2], 1, 1},
                         {x - 0.5f, y + 27.5f, 0, 1, colors[3], 0, 1}};
    device->DrawPrimitiveUP(Gpu::PrimTriangleFan, 2, q, sizeof(stTestVertex));
    // Turned by 0.3 p radians (cosine and sine written out, so no maths library enters the image).
    static const float kTurn[8][2] = {{1.000000f, 0.000000f},  {0.955336f, 0.295520f}, {0.825336f, 0.564642f},
                                      {0.621610f, 0.783327f},  {0.362358f, 0.932039f}, {0.070737f, 0.997495f},
                                      {-0.227202f, 0.973848f}, {-0.504846f, 0.863209f}};
    // The half diagonal is about 18.4, so at any angle a sprite stays between y 37 and 75, clear
    // of the rows above and below.
    const float c = 20.0f + 31.0f * p, cy = 56, r = 13, co = kTurn[p][0], si = kTurn[p][1];
    const float corner[4][2] = {{-r, -r}, {r, -r}, {r, r}, {-r, r}};
    stTestVertex t[4];
    for (int k = 0; k < 4; ++k) {
      const float dx = corner[k][0], dy = corner[k][1];
      // For p = 1, corner 0 (-13, -13) lands near (42.4, 39.7). Corners 1 and 2 take u = 1,
      // corners 2 and 3 take v = 1.
      t[k] = stTestVertex{c + co * dx - si * dy,   cy + si * dx + co * dy, 0, 1, 0xFFFFFFFFu,
                          float(k == 1 || k == 2), float(k >= 2)};
    }
    device->DrawPrimitiveUP(Gpu::PrimTriangleFan, 2, t, sizeof(stTestVertex));
  }
  // The loop leaves its last preset set, so plain alpha blending has to be restored for the two
  // quads.
  device->SetRenderState(Gpu::RsBlendOp, Gpu::BlendOpAdd);
  device->SetRenderState(Gpu::RsSrcBlend, Gpu::BlendSrcAlpha);
  device->SetRenderState(Gpu::RsDestBlend, Gpu::BlendInvSrcAlpha);
  DrawQuad(*device, 90 - 0.5f, 76 - 0.5f, 26 - 0.5f, 140 - 0.5f, 0, 0, 1, 1);          // mirrored
  // Half the texture, 16 texels each way, covers 128 by 64 pixels: 8x across and 4x down.
  DrawQuad(*device, 100 - 0.5f, 76 - 0.5f, 228 - 0.5f, 140 - 0.5f, 0, 0, 0.5f, 0.5f);  // 4x upscale
  CheckGolden(*device, "sprites.png");
}
