// The game's physical layers over the engine: pads and keys from scripted devices, bitmap fonts of the
// sample data, the angle the draw layer hands the engine, and composition into a canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/file/VeskFile.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "engine/input/VeskInput.h"
#include "platform/input/scripted/CInputScript.h"
#include "platform/input/scripted/CScriptedInputProvider.h"
#include "src/talk/DrawPhysicalLayer.h"
#include "src/talk/FontPhysicalLayer.h"
#include "src/talk/InputPhysicalLayer.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace {

class InputPhysical : public ::testing::Test {
 protected:
  // The provider has to be in place before Initialize, and the reset clears what an earlier test
  // left in the shared input instance. A failed ASSERT here leaves only this function, not the
  // calling test.
  void Start(const char* script) {
    CInputScript parsed;
    std::string error;
    ASSERT_TRUE(CInputScript::Parse(script, &parsed, &error)) << error;
    VeskInput::ResetInstance();
    VeskInput::SetProvider(std::make_shared<CScriptedInputProvider>(parsed));
    ASSERT_TRUE(VeskInput::Initialize());
  }
  void TearDown() override { VeskInput::ResetInstance(); }
  // The engine advances to the next script frame first; the layer then polls it. In the other
  // order the layer would see the previous frame.
  void Frame() {
    VeskInput::Update();
    layer.Update();
  }
  InputPhysicalLayer layer;
};

TEST_F(InputPhysical, PadsKeysAndDirections) {
  // The hat is given in degrees clockwise from up, so 45 means up and right, 225 down and left. In
  // frame 1 the stick's positive y alone means down; in frame 2 stick and hat both say left. Frame
  // 3 releases everything.
  Start("pads: 1\n0: pad0=2 pad0.hat=45 key=44\n1: pad0.y=32767\n2: pad0.x=-32768 pad0.hat=225\n3:\n");
  VeskInput::Update();
  ASSERT_TRUE(layer.AddPad(0));
  EXPECT_EQ(layer.GetDefaultPad(), 0);
  // Only the layer updates here, so the checks below still read script frame 0.
  layer.Update();
  struct stExpect {
    bool up, down, right, left;
  };
  auto directions = [&](int pad) {
    // The fields follow the direction numbers: 0 up, 1 down, 2 right, 3 left.
    return stExpect{layer.IsDirection(0, pad), layer.IsDirection(1, pad), layer.IsDirection(2, pad),
                    layer.IsDirection(3, pad)};
  };
  auto same = [](stExpect a, stExpect b) {
    return a.up == b.up && a.down == b.down && a.right == b.right && a.left == b.left;
  };
  // Pad -1 stands for the default pad, which the first added pad became, so both calls read the
  // same device.
  EXPECT_TRUE(layer.IsButtonDown(2, -1));
  EXPECT_TRUE(layer.IsButtonDown(2, 0));
  EXPECT_FALSE(layer.IsButtonDown(3, -1));
  EXPECT_TRUE(layer.IsKeyDown(44));
  EXPECT_TRUE(same(directions(-1), {true, false, true, false}));
  EXPECT_FALSE(layer.IsDirection(4, -1));
  EXPECT_FALSE(layer.IsDirection(0, 1));  // not added
  Frame();
  EXPECT_TRUE(same(directions(-1), {false, true, false, false}));
  EXPECT_FALSE(layer.IsButtonDown(2, -1));
  Frame();
  EXPECT_TRUE(same(directions(0), {false, true, false, true}));
  Frame();
  EXPECT_TRUE(same(directions(0), {false, false, false, false}));

  layer.ClearPads();
  EXPECT_EQ(layer.GetDefaultPad(), -1);
  // With no default pad left, -1 leads to no device and the answer is false rather than an error.
  EXPECT_FALSE(layer.IsButtonDown(2, -1));
  EXPECT_FALSE(layer.AddPad(3));  // not attached, but the default now
  EXPECT_EQ(layer.GetDefaultPad(), 3);
  EXPECT_FALSE(layer.IsDirection(0, -1));
  EXPECT_FALSE(layer.PollPad(-1));
}

class FontPhysical : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    Start();
    ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSprite::Initialize());
    ASSERT_TRUE(VeskFontSprite::Initialize());
  }
  void TearDown() override {
    // The font layer goes first, while the engine systems its fonts came from still exist; those
    // are then finalized in the reverse of their setup order. This is why the fixture holds it by
    // pointer.
    font.reset();
    VeskFontSprite::Finalize();
    VeskSprite::Finalize();
    VeskTexture::Finalize();
    VeskFile::Finalize();
    Vesk3DTest::TearDown();
  }
  std::unique_ptr<FontPhysicalLayer> font = std::make_unique<FontPhysicalLayer>();
};

TEST_F(FontPhysical, FontsBySizeAndSpacing) {
  EXPECT_FALSE(font->SelectFont(26, 0));
  ASSERT_TRUE(font->RegisterFont("font.lfd", 26));
  ASSERT_TRUE(font->RegisterFont("font_rubi.lfd", 13));
  EXPECT_TRUE(font->RegisterFont("missing.lfd", 13));  // the size has its font already
  EXPECT_FALSE(font->RegisterFont("missing.lfd", 40));
  ASSERT_TRUE(font->SelectFont(26, 0));

  int w = 0, h = 0;
  font->MeasureChar("A", &w, &h);
  // Under id 0 a half-width character takes at least half the font size, 26 / 2 = 13, and a
  // full-width one at least 26.
  EXPECT_GE(w, 13);
  EXPECT_EQ(h, 26);
  font->MeasureChar(" ", &w, &h);
  EXPECT_EQ(w, 13);
  font->MeasureChar("あ", &w, &h);
  EXPECT_GE(w, 26);

  EXPECT_FALSE(font->SelectFont(26, 1));  // only id 0 is registered
  // The refused selection leaves the font chosen before in place.
  EXPECT_EQ(font->GetId(), 0);
  ASSERT_TRUE(font->SelectFont(26, 0x8000));  // packed spacing: the glyph's own width
  EXPECT_EQ(font->GetId(), 0x8000);
  font->MeasureChar(" ", &w, &h);
  EXPECT_EQ(w, 13);
  font->MeasureChar("i", &w, &h);
  // A narrow glyph now falls below the 13 pixel cell that id 0 gave it, while the space above
  // keeps its 13.
  EXPECT_LT(w, 13);
  ASSERT_TRUE(font->SelectFont(13, 0));
  EXPECT_EQ(font->GetSize(), 13);
}

TEST(FontPhysicalColour, ChannelsModulateByTheCurrentColour) {
  struct stCase {
    uint32_t current, color, expected;
  };
  // Each channel, alpha included, is the product of both values over 255. In the last row red is
  // 0x7F * 0xFF / 0xFF = 0x7F, and blue is 0x00 * 0xFF = 0, so the second colour's blue is lost.
  const stCase cases[] = {{0xFFFFFFFF, 0x80123456, 0x80123456},
                          {0x80808080, 0xFFFFFFFF, 0x80808080},
                          {0x00000000, 0xFFFFFFFF, 0x00000000},
                          {0xFF7F0000, 0xFFFF00FF, 0xFF7F0000}};
  for (const stCase& c : cases) EXPECT_EQ(FontPhysicalLayer::Modulate(c.current, c.color), c.expected);
}

TEST(DrawPhysicalAngle, RadiansToTheEngineSixteenBitAngle) {
  const double pi = 3.14159265358979323846;
  struct stCase {
    double radians;
    int32_t angle;
  };
  // Half a turn maps to 32767 and fractions are cut toward zero: pi / 2 gives 16383.5, hence
  // 16383, and -pi / 2 gives -16383. Whole turns drop out, so 3 * pi equals pi. Values that are
  // not finite become 0.
  const stCase cases[] = {{0, 0},          {pi / 2, 16383},   {pi, 32767}, {2 * pi, 0},
                          {3 * pi, 32767}, {-pi / 2, -16383}, {NAN, 0},    {INFINITY, 0}};
  for (const stCase& c : cases) EXPECT_EQ(DrawPhysicalLayer::EngineAngle(c.radians), c.angle) << c.radians;
}

class DrawPhysicalCompose : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    Start();
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSimple::Initialize());
  }
  void TearDown() override {
    VeskSimple::Finalize();
    VeskTexture::Finalize();
    Vesk3DTest::TearDown();
  }
  // Red grows with x and green with y, so every texel differs and a shifted or flipped copy is
  // noticed. Texel (2, 1) is 0xFF783C40. With x and y up to 3 the largest channel is 180, which
  // still fits its byte.
  static uint32_t Picture(int x, int y) { return 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 60) << 8 | 0x40u; }
  static CTexture* MakePicture() {
    CTexture* t = VeskTexture::Create(4, 4, 12);
    void* bits = nullptr;
    int pitch = 0;
    if (!VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr)) return nullptr;
    for (int y = 0; y < 4; ++y) {
      // The pitch counts bytes and may exceed the 16 bytes of four pixels, so the row is found
      // through a byte pointer before the cast.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(y) * pitch);
      for (int x = 0; x < 4; ++x) row[x] = Picture(x, y);
    }
    VeskTexture::Unlock(t, true);
    return t;
  }
  // The canvas holds the picture at (2, 1) and the clear colour elsewhere.
  static void ExpectComposed(CTexture* canvas) {
    void* bits = nullptr;
    int pitch = 0, w = 0, h = 0;
    ASSERT_TRUE(VeskTexture::Lock(canvas, &bits, &pitch, nullptr, &w, &h));
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 8);
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bits) + size_t(y) * pitch);
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
        // Outside the picture the expected pixel is white with alpha 0, so colour or alpha left by
        // a stray draw shows up.
        EXPECT_EQ(row[x], inside ? Picture(x - 2, y - 1) : 0x00FFFFFFu) << x << "," << y;
      }
    }
    VeskTexture::Unlock(canvas, false);
  }
};

// Tolerance 0: point sampling of an unscaled picture onto whole pixels.
TEST_F(DrawPhysicalCompose, DrawsLandInTheCanvasAndTheTargetComesBack) {
  DrawPhysicalLayer draw;
  CTexture* picture = MakePicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(draw.CreateRenderTarget(0, 5), nullptr);
  // The requested 6 by 5 comes back as 8 by 8, as the width check below and ExpectComposed
  // confirm.
  CTexture* canvas = draw.CreateRenderTarget(6, 5);
  CTexture* previous = draw.CreateRenderTarget(16, 16);
  ASSERT_NE(canvas, nullptr);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(VeskTexture::GetWidth(canvas), 8u);
  // A window twice the screen's size: canvas pixels stay canvas pixels.
  stVesk3DHost host = Vesk3D::GetHost();
  // If composition applied this scale, the picture would start at (4, 2) and cover 8 by 8 pixels
  // instead of starting at (2, 1) with 4 by 4.
  host.scaleX = [](float x) { return 2 * x; };
  host.scaleY = [](float y) { return 2 * y; };
  Vesk3D::SetHost(host);

  struct stCase {
    CTexture* before;  // the target before the composition (null: the back buffer)
    bool filter;
  };
  // The two rounds differ in both target and filter, so a composition that restored fixed values
  // instead of the previous ones would fail one of them.
  for (const stCase& c : {stCase{nullptr, true}, stCase{previous, false}}) {
    SCOPED_TRACE(c.filter);
    ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(c.before));
    Vesk3D::SetFilterEnable(c.filter);
    ASSERT_TRUE(Vesk3D::BeginScene());
    // Both start as true, the opposite of what is expected, so the test also fails if the callback
    // never runs.
    bool filterInside = true, nested = true;
    IDeviceSurface* targetInside = nullptr;
    const bool composed = draw.Compose(canvas, [&] {
      filterInside = Vesk3D::GetFilterEnable();
      targetInside = Vesk3D::GetRenderTargetTexture();
      // A composition inside another is refused, even onto the same canvas, and the outer one must
      // still finish correctly afterwards.
      nested = draw.Compose(canvas, [] {});
      // No texture draws nothing (not a white quad): an icon without a picture only takes its place.
      draw.Draw(nullptr, CADVRect(0, 0, 8, 8), CADVRect(0, 0, 8, 8), 0xFFFFFFFFu, false);
      draw.DrawRotated(nullptr, CADVRect(0, 0, 8, 8), CADVRect(0, 0, 8, 8), 0xFFFFFFFFu, 1.0, false);
      draw.Draw(picture, CADVRect(2, 1, 4, 4), CADVRect(0, 0, 4, 4), 0xFFFFFFFFu, false);
    });
    Vesk3D::EndScene();
    ASSERT_TRUE(composed);
    EXPECT_FALSE(filterInside);
    EXPECT_FALSE(nested);
    EXPECT_EQ(targetInside, static_cast<IDeviceSurface*>(canvas));
    EXPECT_EQ(Vesk3D::GetFilterEnable(), c.filter);
    // Null is a valid earlier target here, so the back buffer has to come back as null.
    EXPECT_EQ(Vesk3D::GetRenderTargetTexture(), static_cast<IDeviceSurface*>(c.before));
    ExpectComposed(canvas);
  }
  EXPECT_FALSE(draw.Compose(nullptr, [] {}));
  EXPECT_FALSE(draw.IsComposedKept(previous));  // never composed
  EXPECT_TRUE(draw.IsComposedKept(canvas));
  Vesk3D::ResetDevice(true);  // render targets come back empty
  EXPECT_FALSE(draw.IsComposedKept(canvas));
  draw.ReleaseTexture(canvas);
  draw.ReleaseTexture(previous);
  draw.ReleaseTexture(picture);
}

}  // namespace
