// A stage-like frame drawn headless through the sprite facade and the quad drawer, against a reference
// image in golden/. World layer: sprites into an off-screen target with the game's 2D settings (depth
// perspective on, clipping on, scale off), alpha-blended and additive (presets 1 and 2), plain, turned
// and deeper or nearer than the neutral depth; the target composited onto the screen with the quad
// drawer; then an overlay clipped to a smaller rectangle, with quads across its edges and a depth-ordered
// sprite.
//
// Tolerance 0: the batch transforms and clips in single-precision float without contraction and reads
// sine and cosine from the engine's table (no maths library), and the software rasterizer is integer
// arithmetic after a fixed float set-up, so every x86-64 build draws the same bytes. Set
// KV_UPDATE_GOLDEN=1 to write the image anew after an intended change, and look at it before committing.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/GoldenImage.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/GpuPng.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace {

constexpr int kW = 320, kH = 180;

std::vector<uint32_t> Pattern(int w, int h, uint32_t (*pixel)(int x, int y, int w, int h)) {
  std::vector<uint32_t> p(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = pixel(x, y, w, h);
  }
  return p;
}

// A checker whose alpha runs from transparent (top left) to opaque (bottom right).
uint32_t Checker(int x, int y, int w, int h) {
  const uint32_t a = uint32_t(255 * (x + y) / (w + h - 2));
  return (((x / 4 + y / 4) & 1) ? 0x00FF8020u : 0x002080FFu) | a << 24;
}
// A soft round glow for the additive effects.
uint32_t Glow(int x, int y, int w, int h) {
  const int dx = 2 * x + 1 - w, dy = 2 * y + 1 - h, r2 = dx * dx + dy * dy, max = w * w;
  const uint32_t a = r2 >= max ? 0 : uint32_t(255 - 255 * r2 / max);
  return a << 24 | 0x00FFC060u;
}
// Opaque diagonal stripes for the background.
uint32_t Stripes(int x, int y, int, int) { return ((x + y) / 4 & 1) ? 0xFF304878u : 0xFF5070A0u; }

CTexture* MakeTexture(int w, int h, uint32_t (*pixel)(int, int, int, int)) {
  CTexture* t = VeskTexture::Create(uint32_t(w), uint32_t(h), 12);
  EXPECT_NE(t, nullptr);
  void* bits = nullptr;
  int pitch = 0;
  EXPECT_TRUE(VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr));
  const std::vector<uint32_t> p = Pattern(w, h, pixel);
  for (int y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch, &p[size_t(y) * w], w * 4);
  VeskTexture::Unlock(t, true);
  return t;
}

}  // namespace

class SpriteGolden : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    clientWidth_ = kW;
    clientHeight_ = kH;
    Start();
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSprite::Initialize());
    ASSERT_TRUE(VeskSimple::Initialize());
  }
  void TearDown() override {
    VeskSimple::Finalize();
    VeskSprite::Finalize();
    VeskTexture::Finalize();
    Vesk3DTest::TearDown();
  }
  void Check(const std::string& name) {
    golden::CompareBackBufferWithGolden(std::filesystem::path(KV_SOURCE_DIR) / "tests/engine/graphics/golden" / name);
  }
};

TEST_F(SpriteGolden, StageFrame) {
  CTexture* checker = MakeTexture(32, 32, Checker);
  CTexture* glow = MakeTexture(64, 64, Glow);
  CTexture* stripes = MakeTexture(16, 16, Stripes);
  CTexture* world = VeskTexture::CreateRenderTarget(512, 256, 7);
  ASSERT_NE(world, nullptr);
  // Three "image slots": background, tiles, effects; and an overlay sprite with depth ordering.
  CSprite2D* bg = VeskSprite::Create(64, 1, false);
  CSprite2D* tiles = VeskSprite::Create(256, 1, false);
  CSprite2D* fx = VeskSprite::Create(128, 1, false);
  CSprite2D* ui = VeskSprite::Create(128, 1, true);
  VeskSprite::SetTexture(bg, 0, stripes);
  VeskSprite::SetTexture(tiles, 0, checker);
  VeskSprite::SetTexture(fx, 0, glow);
  VeskSprite::SetTexture(ui, 0, stripes);
  Vesk3D::SetPerspective2D(true, kW / 2, kH / 2, 100);
  Vesk3D::SetScale2D(false, kW / 2, kH / 2, 1);
  ASSERT_TRUE(Vesk3D::BeginScene());

  // World layer, into the off-screen target.
  ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(world));
  ASSERT_TRUE(Vesk3D::Clear(Gpu::ClearTarget, 0xFFFFFFFFu, 1.0f, 0, nullptr));
  stGpuRect worldClip{0, 0, 512, 256};
  Vesk3D::SetClipRect2D(true, &worldClip);
  for (CSprite2D* s : {bg, tiles, fx}) VeskSprite::Begin(s);
  const stRect2D wholeStripes[1] = {{0, 0, 88, 49.5f}};  // wraps the 16 x 16 image
  VeskSprite::DrawSquare(bg, stRect2D{0, 0, 352, 198}, 32767, wholeStripes, 0xFFFFFFFFu, 1);
  const stRect2D tile[1] = {{0, 0, 32, 32}};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Rows at the neutral depth, one deeper (smaller, drawn towards the centre), one nearer.
      const float depth = j == 0 ? 32767 : j == 1 ? 32767 + 200 : 32767 - 150;
      VeskSprite::DrawSquare(tiles, stRect2D{8.0f + 40 * i, 14.0f + 52 * j, 32, 32}, depth, tile,
                             0xFFFFFFFFu - uint32_t(i) * 0x00101800u, 1);
    }
  }
  const stRect2D spark[1] = {{0, 0, 64, 64}};
  for (int k = 0; k < 10; ++k) {
    const uint32_t tint = k % 3 == 0 ? 0xC0FF4020u : k % 3 == 1 ? 0xA040C0FFu : 0xFFFFFFFFu;
    VeskSprite::DrawSquareRotate(fx, stRect2D{20.0f + 30 * k, 60.0f + 7 * (k % 4), 40, 24}, 32767, spark, tint,
                                 k * 0x1300, 1, k % 2 ? 6.0f : 0.0f, 0);
  }
  for (CSprite2D* s : {bg, tiles, fx}) VeskSprite::End(s);
  Vesk3D::SetBlendingType(1);
  VeskSprite::Rendering(bg);
  VeskSprite::Rendering(tiles);
  Vesk3D::SetBlendingType(2);
  VeskSprite::Rendering(fx);
  Vesk3D::SetBlendingType(1);

  // The world target onto the screen, slightly zoomed out (a larger source than the screen).
  ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(nullptr));
  ASSERT_TRUE(Vesk3D::Clear(Gpu::ClearTarget, 0xFF000000u, 1.0f, 0, nullptr));
  ASSERT_TRUE(VeskSimple::Draw(world, stRect2D{0, 0, kW, kH}, stRect2D{0, 0, 352, 198}, 0xFFFFFFFFu));

  // Overlay, clipped to a smaller rectangle: quads across the left edge, the bottom-right corner, a turned
  // one across the top edge, and three overlapping quads whose depths order them (deepest first).
  stGpuRect overlayClip{16, 8, 304, 172};
  Vesk3D::SetClipRect2D(true, &overlayClip);
  VeskSprite::Begin(ui);
  const stRect2D panel[1] = {{0, 0, 16, 16}};
  VeskSprite::DrawSquare(ui, stRect2D{4, 120, 40, 40}, 32767, panel, 0xFFFFFFFFu, 1);
  VeskSprite::DrawSquare(ui, stRect2D{280, 150, 48, 40}, 32767, panel, 0xFFFFE0A0u, 1);
  VeskSprite::DrawSquareRotate(ui, stRect2D{150, -6, 40, 30}, 32767, panel, 0xFFA0FFA0u, 0x1800, 1, 0, 0);
  VeskSprite::DrawSquare(ui, stRect2D{200, 100, 36, 36}, 32767 - 60, panel, 0xFFFF4040u, 1);  // nearest: on top
  VeskSprite::DrawSquare(ui, stRect2D{222, 84, 36, 36}, 32767 + 60, panel, 0xFF40FF40u, 1);   // deepest: below
  VeskSprite::DrawSquare(ui, stRect2D{224, 116, 36, 36}, 32767, panel, 0xFF4040FFu, 1);
  VeskSprite::End(ui);
  VeskSprite::Rendering(ui);
  Vesk3D::EndScene();

  Check("sprite_stage_frame.png");
  EXPECT_EQ(ui->GetRequestedVertexCount() % 3, 0u);
  EXPECT_GT(ui->GetRequestedVertexCount(), 36u) << "the turned quad across the edge became more triangles";

  for (CSprite2D* s : {bg, tiles, fx, ui}) VeskSprite::Release(s);
  for (CTexture* t : {checker, glow, stripes, world}) VeskTexture::Release(t);
}
