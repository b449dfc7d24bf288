// Bitmap-font text drawn for real: the colour-cell font through VeskFontSprite's default device (the
// texture and sprite facades) on the software rasterizer, read back from the back buffer.
//
// Tolerance 0 inside the cells: glyph quads are unscaled and on whole pixels (one sheet texel per screen
// pixel), the vertex colour is opaque white and each fixture cell is one solid colour, so every pixel
// inside a cell shows that colour exactly, filtered or not. The outermost pixels of a cell may take
// some of the neighbouring cell of the sheet under the filter, and neighbouring glyphs overlap there, so
// the checks keep 2 pixels away from each cell's edges. Outside every cell the clear colour must stay.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/font/CEngineFontDevice.h"
#include "engine/font/VeskFont.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/font/CFontFaceRegistry.h"
#include "tests/engine/font/FontTestData.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace {

// "Aあ\nB" and "あ" in Shift-JIS.
constexpr const char* kText = "A\x82\xa0\nB";
constexpr const char* kHiraganaA = "\x82\xa0";
constexpr uint32_t kClear = 0xFF202020u;
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kMagenta = 0xFFFF00FFu;

struct stCellBox {
  int left, top, width, height;
  uint32_t colour;
};

class FontDraw : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    Start();
    ASSERT_TRUE(VeskFile::Initialize(fonttest::FixturePath("").c_str()));
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSprite::Initialize());
    ASSERT_TRUE(VeskFontSprite::Initialize());  // the engine's own font device
    font_ = VeskFontSprite::CreateFromFile("cells.lfd", ".tga", 1, 1024, false, 14);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    VeskFontSprite::Release(font_);
    VeskFontSprite::Finalize();
    VeskSprite::Finalize();
    VeskTexture::Finalize();
    VeskFile::Finalize();
    Vesk3DTest::TearDown();
  }

  // One frame: clear, the font's draws, present-ready back buffer read back (opaque).
  template <class TDraw>
  std::vector<uint32_t> Frame(int spacing, TDraw&& draw) {
    EXPECT_TRUE(Vesk3D::BeginScene());
    EXPECT_TRUE(Vesk3D::Clear(Gpu::ClearTarget, kClear, 1.0f, 0, nullptr));
    Vesk3D::SetBlendingType(1);
    VeskFontSprite::Begin(font_, spacing);
    draw();
    VeskFontSprite::End(font_);
    VeskFontSprite::Rendering(font_);
    Vesk3D::EndScene();
    void* bits = nullptr;
    int pitch = 0;
    uint32_t format = 0;
    std::vector<uint32_t> frame;
    if (!Vesk3D::LockBackBuffer(&bits, &pitch, &format, &width_, &height_)) {
      ADD_FAILURE() << "no back buffer";
      return frame;
    }
    frame.resize(size_t(width_) * height_);
    for (int y = 0; y < height_; ++y)
      std::memcpy(&frame[size_t(y) * width_], static_cast<uint8_t*>(bits) + size_t(y) * pitch, size_t(width_) * 4);
    Vesk3D::UnlockBackBuffer();
    for (uint32_t& p : frame) p |= 0xFF000000u;  // the screen has no alpha
    return frame;
  }

  // Every pixel 2 in from a cell's edges has its colour; every pixel outside all cells (1 pixel of
  // margin) is the clear colour.
  void ExpectCells(const std::vector<uint32_t>& frame, const std::vector<stCellBox>& cells, const char* what) {
    ASSERT_EQ(frame.size(), size_t(width_) * height_);
    for (const stCellBox& c : cells) {
      int wrong = 0;
      for (int y = c.top + 2; y < c.top + c.height - 2; ++y)
        for (int x = c.left + 2; x < c.left + c.width - 2; ++x) wrong += frame[size_t(y) * width_ + x] != c.colour;
      EXPECT_EQ(wrong, 0) << what << ": cell at " << c.left << "," << c.top << std::hex << " colour " << c.colour;
    }
    int stray = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        bool inside = false;
        for (const stCellBox& c : cells)
          inside |= x >= c.left - 1 && x < c.left + c.width + 1 && y >= c.top - 1 && y < c.top + c.height + 1;
        stray += !inside && frame[size_t(y) * width_ + x] != kClear;
      }
    EXPECT_EQ(stray, 0) << what << ": pixels drawn outside the computed cells";
  }

  CFontSprite2D* font_ = nullptr;
  int width_ = 0, height_ = 0;
};

// The facades start on the engine's font device and Vesk3D's resource device when given none (the boot).
TEST_F(FontDraw, FacadesDefaultToTheEngineDevices) {
  ASSERT_NE(VeskFontSprite::GetManager(), nullptr);
  EXPECT_NE(dynamic_cast<CEngineFontDevice*>(VeskFontSprite::GetManager()->GetFontDevice()), nullptr);
  IResourceDevice* device = nullptr;
  ASSERT_TRUE(VeskFontSprite::GetManager()->GetDevice(&device));
  EXPECT_EQ(device, Vesk3D::GetResourceDevice());
  device->Release();
  ASSERT_TRUE(VeskFont::Initialize());
  ASSERT_TRUE(VeskFont::GetManager()->GetDevice(&device));
  EXPECT_EQ(device, Vesk3D::GetResourceDevice());
  device->Release();
  VeskFont::Finalize();
}

// "Aあ\nB" at (100, 200), size 26, spacing 2. Fixed: pitch 28, single-byte characters advance 14, each
// glyph at the pen + its left bearing; a line feed returns to x 100, 26 down. Proportional: each glyph
// at the pen + 1, the pen then moves by its cell width + 1.
TEST_F(FontDraw, TextLandsOnTheComputedCells) {
  struct {
    const char* what;
    bool proportional;
    std::vector<stCellBox> cells;
  } const cases[] = {
      {"fixed", false, {{101, 200, 14, 28, kRed}, {114, 200, 26, 28, kMagenta}, {102, 226, 15, 28, kGreen}}},
      {"proportional", true, {{101, 200, 14, 28, kRed}, {116, 200, 26, 28, kMagenta}, {101, 226, 15, 28, kGreen}}},
  };
  for (const auto& c : cases) {
    const std::vector<uint32_t> frame = Frame(2, [&] {
      if (c.proportional)
        VeskFontSprite::DrawStringP(font_, kText, 100, 200, 32767.0f, 0xFFFFFFFFu);
      else
        VeskFontSprite::DrawString(font_, kText, 100, 200, 32767.0f, 0xFFFFFFFFu);
    });
    ExpectCells(frame, c.cells, c.what);
  }
}

// Sheets are read and checked when the font loads and decoded when first drawn from: a frame that draws
// only from sheet 0 leaves sheet 1 encoded, though every sheet's batch is rendered each frame. The first
// draw from a sheet shows the same pixels as ever (the cell test above draws from both).
TEST_F(FontDraw, SheetsAreDecodedWhenFirstDrawnFrom) {
  auto* sheet0 = static_cast<CTexture*>(font_->GetSheetTexture(0));
  auto* sheet1 = static_cast<CTexture*>(font_->GetSheetTexture(1));
  ASSERT_NE(sheet0, nullptr);
  ASSERT_NE(sheet1, nullptr);
  EXPECT_TRUE(sheet0->IsPending());
  EXPECT_TRUE(sheet1->IsPending());
  std::vector<uint32_t> frame = Frame(0, [&] { VeskFontSprite::DrawString(font_, "A", 100, 200, 32767.0f, 0xFFFFFFFFu); });
  ExpectCells(frame, {{101, 200, 14, 28, kRed}}, "sheet 0");
  EXPECT_FALSE(sheet0->IsPending());
  EXPECT_TRUE(sheet1->IsPending()) << "nothing was drawn from sheet 1";
  frame = Frame(0, [&] { VeskFontSprite::DrawString(font_, kHiraganaA, 100, 200, 32767.0f, 0xFFFFFFFFu); });
  ExpectCells(frame, {{100, 200, 26, 28, kMagenta}}, "sheet 1");
  EXPECT_FALSE(sheet1->IsPending());
}

// A single glyph stretched over a given rectangle, and one turned a quarter (0x4000, clockwise): the
// 14 x 28 cell of 'A' about its centre (207, 314) lies 28 wide and 14 high.
TEST_F(FontDraw, SingleGlyphsStretchedAndTurned) {
  std::vector<uint32_t> frame = Frame(0, [&] {
    EXPECT_EQ(VeskFontSprite::DrawChar(font_, kHiraganaA, stFontRect{40, 40, 52, 56}, 32767.0f, 0xFFFFFFFFu), 2);
  });
  ExpectCells(frame, {{40, 40, 52, 56, kMagenta}}, "stretched");

  frame = Frame(0, [&] {
    EXPECT_EQ(font_->DrawCharRotate("A", stFontRect{200, 300, 14, 28}, 32767.0f, 0xFFFFFFFFu, 0x4000), 1);
  });
  ExpectCells(frame, {{193, 307, 28, 14, kRed}}, "turned");
}

// The GDI path on the engine device: a GDI font draws its glyphs into engine textures (locked through
// the device's surfaces, then uploaded), and the text drawn from them shows ink inside the glyph's cell
// only (the rest of a sheet is transparent).
TEST_F(FontDraw, GdiBuiltSheetsDrawInk) {
  auto& registry = fontplatform::CFontFaceRegistry::Instance();
  registry.Clear();
  registry.SetSystemFontFiles({});
  const std::vector<uint8_t> bytes = fonttest::ReadFile(fonttest::SamplePath("Konatu.ttf"));
  ASSERT_NE(registry.AddMemoryFont(bytes.data(), bytes.size(), nullptr), 0u);
  CFontMgr fonts(Vesk3D::GetResourceDevice());
  CFont* gdi = fonts.Create("IPAGothic", 26, false, false);
  ASSERT_NE(gdi, nullptr);
  CFontSprite2D* built = VeskFontSprite::GetManager()->Create("AB", 64, gdi, false, false);
  ASSERT_NE(built, nullptr);
  const stLfdGlyph* a = built->FindGlyph('A');
  ASSERT_NE(a, nullptr);
  std::swap(font_, built);
  const std::vector<uint32_t> frame =
      Frame(0, [&] { VeskFontSprite::DrawStringP(font_, "A", 300, 300, 32767.0f, 0xFFFFFFFFu); });
  std::swap(font_, built);
  const int left = 301, top = 300, right = left + a->Width(), bottom = top + a->Height();
  int ink = 0, stray = 0;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      if (frame[size_t(y) * width_ + x] == kClear) continue;
      (x >= left && x < right && y >= top && y < bottom ? ink : stray)++;
    }
  EXPECT_GT(ink, 40);
  EXPECT_EQ(stray, 0);
  VeskFontSprite::Release(built);
  gdi->Release();
  registry.Clear();
}

// The device's texture surfaces: a GDI-path sheet is an engine texture whose pixels a font locks whole.
TEST_F(FontDraw, TextureSurfacesLockTheEngineTexture) {
  CEngineFontDevice device;
  uint32_t maxW = 0, maxH = 0;
  device.GetMaxTextureSize(&maxW, &maxH);
  EXPECT_GE(maxW, 1024u);
  EXPECT_GE(maxH, 1024u);
  FontTexture sheet = device.CreateTexture(100, 60, 14);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(device.CreateTexture(0, 60, 14), nullptr);
  IFontSurface* surface = device.GetTextureSurface(sheet);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(device.GetTextureSurface(sheet), surface);
  EXPECT_EQ(surface->GetFormat(), uint32_t(Gpu::FmtA8R8G8B8));
  stFontSurfaceLock lock;
  ASSERT_TRUE(surface->Lock(&lock));
  EXPECT_EQ(lock.width, 128u);  // a power of two
  EXPECT_EQ(lock.height, 64u);
  EXPECT_EQ(lock.format, uint32_t(Gpu::FmtA8R8G8B8));
  EXPECT_FALSE(surface->Lock(&lock)) << "one lock at a time";
  static_cast<uint32_t*>(lock.bits)[0] = 0xFFFFFFFFu;
  surface->Unlock(true);
  device.UpdateTexture(sheet);
  ASSERT_TRUE(surface->Lock(&lock));
  EXPECT_EQ(static_cast<uint32_t*>(lock.bits)[0], 0xFFFFFFFFu);
  surface->Unlock(false);
  device.ReleaseTexture(sheet);

  // None everywhere does nothing.
  EXPECT_EQ(device.GetTextureSurface(nullptr), nullptr);
  EXPECT_EQ(device.CreateTextureFromFile(nullptr, 14), nullptr);
  EXPECT_EQ(device.CreateTextureFromFile("no-such-sheet.tga", 14), nullptr);
  EXPECT_FALSE(device.DrawSquare(nullptr, stGlyphQuad{}));
  EXPECT_FALSE(device.DrawSquareRotate3D(nullptr, stGlyphQuad{}, 1, 2, 3));
  device.ReleaseTexture(nullptr);
  device.ReleaseBatch(nullptr);
}

}  // namespace
