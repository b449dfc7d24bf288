// Draw objects with each kind of effect, stepped frame by frame through the draw function layer and drawn
// headless through the game's draw physical layer, against reference pictures in golden/.
//
// Tolerance 0: positions and colours come from the effects' integer truncations, the quads are drawn by
// the software rasterizer (integer arithmetic after a fixed float set-up), so every x86-64 build gives the
// same bytes. After an intended change, look at the new pictures and regenerate them:
//   KV_UPDATE_GOLDEN=1 build/default/tests/test_src_talk --gtest_filter='EffectGolden*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/GpuPng.h"
#include "src/talk/ADVAllocator.h"
#include "src/talk/DrawFunctionLayer.h"
#include "src/talk/DrawPhysicalLayer.h"
#include "src/talk/FontPhysicalLayer.h"
#include "tests/GoldenImage.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace {

constexpr int kW = 320, kH = 180;

// An arrow-like picture, so mirroring shows: a red block on the left, a yellow point on the right, and a
// translucent band along the bottom.
uint32_t Arrow(int x, int y) {
  if (y >= 20) return 0x8000FF00u;
  if (x < 12) return 0xFFE02020u;
  return (y >= x - 12 && y < 36 - x) ? 0xFFFFE040u : 0x00000000u;
}

CTexture* MakeArrow() {
  CTexture* t = VeskTexture::Create(24, 24, 12);
  EXPECT_NE(t, nullptr);
  void* bits = nullptr;
  int pitch = 0;
  EXPECT_TRUE(VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr));
  for (int y = 0; y < 24; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(y) * pitch);
    for (int x = 0; x < 24; ++x) row[x] = Arrow(x, y);
  }
  VeskTexture::Unlock(t, true);
  return t;
}

class EffectGolden : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    clientWidth_ = kW;
    clientHeight_ = kH;
    Start();
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSimple::Initialize());
    Vesk3D::SetScale2D(false, kW / 2, kH / 2, 1);
    Vesk3D::SetPerspective2D(false, kW / 2, kH / 2, 100);
  }
  void TearDown() override {
    VeskSimple::Finalize();
    VeskTexture::Finalize();
    Vesk3DTest::TearDown();
  }

  void DrawFrame(DrawFunctionLayer& layer) {
    ASSERT_TRUE(Vesk3D::BeginScene());
    ASSERT_TRUE(Vesk3D::Clear(Gpu::ClearTarget, 0xFF202040u, 1.0f, 0, nullptr));
    Vesk3D::SetBlendingType(1);
    layer.Draw();
    Vesk3D::EndScene();
  }

  std::vector<uint32_t> ReadBack() { return golden::ReadBackBuffer(); }

  void Check(const std::string& name) {
    golden::CompareBackBufferWithGolden(std::filesystem::path(KV_SOURCE_DIR) / "tests/src/talk/golden" / name);
  }
};

TEST_F(EffectGolden, EachEffectKindOverItsFrames) {
  CTexture* arrow = MakeArrow();
  auto draw = std::make_shared<DrawPhysicalLayer>();
  auto font = std::make_shared<FontPhysicalLayer>();
  DrawFunctionLayer layer(draw, font);
  const CADVRect source(0, 0, 24, 24);
  auto image = [&](float x, float y, bool mirror) {
    return MakeADV<ImageDrawObject>(arrow, source, CADVPoint(x, y), 0xFFFFFFFFu, mirror);
  };

  // Row by row: a move, a fade out, a colour change, a looped bounce, a persistent drift, and a mirrored
  // picture blinking through a persistent loop of alpha steps.
  auto moving = image(8, 8, false);
  DrawEffect move;
  move.move(0, 8, 96, 0, 0);
  moving->SetDrawEffect(move);

  auto fading = image(8, 36, false);
  DrawEffect fade;
  fade.alpha(2, 10, -255, 0);
  fading->SetDrawEffect(fade);

  auto tinted = image(8, 64, false);
  DrawEffect tint;
  tint.color(0, 10, -200, 0);
  tinted->SetDrawEffect(tint);

  auto bouncing = image(160, 8, false);
  DrawEffect bounce, step;
  step.move(0, 4, 0, 16, 0);
  bounce.loop(0, 5, step);
  bouncing->SetDrawEffect(bounce);

  auto drifting = image(160, 92, false);
  DrawEffect drift;
  drift.movePersistent(0, 4, 6, 1, 0);
  drifting->SetDrawEffect(drift);

  auto blinking = image(8, 120, true);
  DrawEffect blink, pulse;
  pulse.alpha(0, 0, -200, 0);
  pulse.alpha(3, 0, 200, 0);
  blink.loopPersistent(0, pulse);
  blinking->SetDrawEffect(blink);

  const std::vector<DrawObjectPtr> objects = {moving, fading, tinted, bouncing, drifting, blinking};
  for (size_t i = 0; i < objects.size(); ++i) layer.Add(int(i), objects[i]);

  struct stShot {
    int frame;
    const char* golden;
  };
  const stShot shots[] = {{1, "effects_frame01.png"}, {7, "effects_frame07.png"}, {20, "effects_frame20.png"}};
  int frame = 0;
  for (const stShot& s : shots) {
    for (; frame <= s.frame; ++frame) layer.Update(false);
    SCOPED_TRACE(s.golden);
    DrawFrame(layer);
    Check(s.golden);
  }
  EXPECT_EQ(moving->GetBase().x, 8 + 96);  // baked at its end
  EXPECT_EQ(fading->GetAlpha(), 0);
  layer.Clear();
  VeskTexture::Release(arrow);
}

TEST_F(EffectGolden, MirroredDrawsCoverTheSameRectangleFlipped) {
  CTexture* arrow = MakeArrow();
  DrawPhysicalLayer draw;
  const CADVRect source(0, 0, 24, 24), destination(40, 30, 48, 24);
  auto frame = [&](bool mirror, bool rotated) {
    EXPECT_TRUE(Vesk3D::BeginScene());
    EXPECT_TRUE(Vesk3D::Clear(Gpu::ClearTarget, 0xFF000000u, 1.0f, 0, nullptr));
    Vesk3D::SetBlendingType(1);
    if (rotated) {
      draw.DrawRotated(arrow, destination, source, 0xFFFFFFFFu, 0.0, mirror);
    } else {
      draw.Draw(arrow, destination, source, 0xFFFFFFFFu, mirror);
    }
    Vesk3D::EndScene();
    return ReadBack();
  };
  for (bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "rotated" : "plain");
    const std::vector<uint32_t> plain = frame(false, rotated), mirrored = frame(true, rotated);
    ASSERT_EQ(plain.size(), size_t(kW) * kH);
    ASSERT_EQ(mirrored.size(), plain.size());
    int differing = 0, covered = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= 40 && x < 88 && y >= 30 && y < 54;
        const uint32_t m = mirrored[size_t(y) * kW + size_t(x)];
        const uint32_t p = inside ? plain[size_t(y) * kW + size_t(40 + 87 - x)] : plain[size_t(y) * kW + size_t(x)];
        differing += (m | 0xFF000000u) != (p | 0xFF000000u);
        covered += inside && (m & 0x00FFFFFFu) != 0;
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(covered, 48 * 20 / 2);
  }
  VeskTexture::Release(arrow);
}

}  // namespace
