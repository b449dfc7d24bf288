/*
 * Checks text drawn straight onto surfaces and text drawn from sprite sheets, both from one known
 * font. In the first half a CFont gets a target, Push starts drawing with it, the manager's draw
 * calls go to the font on top of the stack, and Pop ends drawing; the pixels are then read back
 * from memory surfaces. In the second half the same kind of font fills sheet textures, which a
 * recording device keeps for inspection along with the quads drawn. Both fixtures share the
 * process-wide face registry, so each clears it before and after a test.
 */
#include "engine/font/CFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/font/CFontMgr.h"
#include "engine/font/CFontSprite2D.h"
#include "engine/font/CFontSprite2DMgr.h"
#include "engine/font/CRecordingFontDevice.h"
#include "engine/font/VeskFont.h"
#include "platform/font/CFontFaceRegistry.h"
#include "tests/engine/font/FontTestData.h"

namespace {

// The engine's registry holds the sample data's Konatu.ttf (IPA Gothic) and nothing else.
class GdiFont : public ::testing::Test {
 protected:
  // With the system font list emptied, a face name can only resolve to the font loaded from
  // memory, so the exact widths expected below do not depend on the machine.
  void SetUp() override {
    auto& registry = fontplatform::CFontFaceRegistry::Instance();
    registry.Clear();
    registry.SetSystemFontFiles({});
    const std::vector<uint8_t> bytes = fonttest::ReadFile(fonttest::SamplePath("Konatu.ttf"));
    ASSERT_NE(registry.AddMemoryFont(bytes.data(), bytes.size(), nullptr), 0u);
    font_ = manager_.Create("IPAGothic", 26, false, false);
    ASSERT_NE(font_, nullptr);
  }
  // Some tests end with the font still pushed, so the stack is emptied before the reference is
  // given up. gtest also runs TearDown when SetUp stopped at a failed ASSERT, hence the null
  // check.
  void TearDown() override {
    while (manager_.GetTop() >= 0) manager_.Pop();
    if (font_) font_->Release();
    fontplatform::CFontFaceRegistry::Instance().Clear();
  }

  // The pixels of a surface that differ from 0, as (x, y).
  static std::set<std::pair<uint32_t, uint32_t>> Inked(const CMemoryFontSurface& s) {
    std::set<std::pair<uint32_t, uint32_t>> inked;
    for (uint32_t y = 0; y < s.GetHeight(); ++y)
      for (uint32_t x = 0; x < s.GetWidth(); ++x) {
        // The value is read at the format's own pixel width. Any set bit counts, so a grey pixel
        // with alpha 0 but a colour in its RGB bits is inked too.
        const uint32_t v = CMemoryFontSurface::BytesPerPixel(s.GetFormat()) == 4 ? s.Pixel32(x, y) : s.Pixel16(x, y);
        if (v) inked.insert({x, y});
      }
    return inked;
  }

  // Declared before manager_, which is given its address, so it is also destroyed after it.
  CMemoryFontSurface backBuffer_{64, 64, Gpu::FmtX8R8G8B8};
  CFontMgr manager_{nullptr, &backBuffer_};
  CFont* font_ = nullptr;
};

TEST_F(GdiFont, BeginDrawReadsMetricsAndDecidesOnGrey) {
  EXPECT_EQ(font_->GetSize(), 26u);
  EXPECT_EQ(font_->GetTextMetrics().height, 0);  // not read before BeginDraw
  struct {
    uint32_t format;
    bool grey;
  } const cases[] = {{Gpu::FmtA8R8G8B8, true},  {Gpu::FmtX8R8G8B8, true},  {Gpu::FmtA4R4G4B4, true},
                     {Gpu::FmtX4R4G4B4, true},  {Gpu::FmtR5G6B5, false},   {Gpu::FmtA1R5G5B5, false},
                     {Gpu::FmtX1R5G5B5, false}};
  for (const auto& c : cases) {
    CMemoryFontSurface target(8, 8, c.format);
    // The target is set before Push because Push begins the drawing, and that is when the metrics
    // are read and the target's format decides on grey.
    font_->SetTarget(&target);
    manager_.Push(font_, false);
    EXPECT_EQ(font_->IsGreyAllowed(), c.grey) << c.format;
    EXPECT_EQ(font_->GetTextMetrics().height, 26);
    EXPECT_TRUE(font_->IsDrawing());
    manager_.Pop();
    EXPECT_FALSE(font_->IsDrawing());
  }
  // The back buffer is X8R8G8B8, a format that allows grey when it belongs to a target, so this
  // shows that the missing target decides and not the format.
  font_->SetTarget(nullptr);
  manager_.Push(font_, false);
  EXPECT_FALSE(font_->IsGreyAllowed());  // the back buffer never takes grey glyphs
}

// One-bit glyphs in each format's pixel form: the known values of pure red and green.
TEST_F(GdiFont, OneBitWritersPerFormat) {
  // The colour's own alpha is ignored and the top bits are set, even in the X formats. For red in
  // A1R5G5B5 that is 0x8000 | 31 << 10 = 0xFC00; for green in X4R4G4B4 it is 0xF000 | 0x00F0 =
  // 0xF0F0.
  struct {
    uint32_t format;
    uint32_t colour;
    uint32_t pixel;
  } const cases[] = {
      {Gpu::FmtA8R8G8B8, 0x12FF0000, 0xFFFF0000}, {Gpu::FmtX8R8G8B8, 0x0000FF00, 0xFF00FF00},
      {Gpu::FmtR5G6B5, 0xFFFF0000, 0xF800},       {Gpu::FmtR5G6B5, 0xFF00FF00, 0x07E0},
      {Gpu::FmtA1R5G5B5, 0x00FF0000, 0xFC00},     {Gpu::FmtX1R5G5B5, 0xFF00FF00, 0x83E0},
      {Gpu::FmtA4R4G4B4, 0x00FF0000, 0xFF00},     {Gpu::FmtX4R4G4B4, 0xFF00FF00, 0xF0F0},
  };
  for (const auto& c : cases) {
    CMemoryFontSurface target(40, 40, c.format);
    font_->SetTarget(&target);
    manager_.Push(font_, true);
    manager_.DrawGlyph(4, 4, c.colour, 0x82A0);
    manager_.Pop();
    const auto inked = Inked(target);
    // Without a minimum of ink, the loop below would pass on an empty surface.
    EXPECT_GT(inked.size(), 40u) << c.format;
    for (const auto& [x, y] : inked) {
      const uint32_t v = CMemoryFontSurface::BytesPerPixel(c.format) == 4 ? target.Pixel32(x, y) : target.Pixel16(x, y);
      ASSERT_EQ(v, c.pixel) << c.format;
      EXPECT_GE(x, 4u);
      EXPECT_GE(y, 4u);  // inside the line that starts at y = 4
      EXPECT_LT(y, 4u + 26);
    }
    EXPECT_EQ(target.GetUploadCount(), 1);  // pushed with the update flag
  }
}

// Grey glyphs write every pixel of the box: alpha from the level, the colour's RGB everywhere.
TEST_F(GdiFont, GreyWritersKeepTheColourAndScaleTheAlpha) {
  CMemoryFontSurface target(40, 40, Gpu::FmtA8R8G8B8);
  font_->SetTarget(&target);
  manager_.Push(font_, false);
  manager_.DrawGlyphAA(4, 4, 0xFF00FF00, 0x82A0);
  std::set<uint32_t> alphas;
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 40; ++x) {
      const uint32_t p = target.Pixel32(x, y);
      // Zero means untouched. Box pixels of level 0 still hold 0x0000FF00, so they pass this test
      // and add alpha 0 to the set.
      if (p == 0) continue;
      EXPECT_EQ(p & 0xFFFFFF, 0x00FF00u);
      alphas.insert(p >> 24);
    }
  EXPECT_TRUE(alphas.count(255));
  // One-bit drawing would give at most two alphas, so more than eight prove real grey levels.
  EXPECT_GT(alphas.size(), 8u);
  for (uint32_t a : alphas) {  // every alpha is level * 255 / 64
    bool fromLevel = false;
    // Levels run from 0 to 64 and the division truncates: level 32 gives 32 * 255 / 64 = 127,
    // level 64 gives 255.
    for (uint32_t g = 0; g <= 64; ++g) fromLevel |= (g * 255 / 64 == a);
    EXPECT_TRUE(fromLevel) << a;
  }
  manager_.Pop();

  CMemoryFontSurface target4444(40, 40, Gpu::FmtA4R4G4B4);
  font_->SetTarget(&target4444);
  manager_.Push(font_, false);
  manager_.DrawGlyphAA(4, 4, 0xFFFF8000, 0x82A0);
  std::set<uint16_t> values;
  for (const auto& [x, y] : Inked(target4444)) values.insert(target4444.Pixel16(x, y));
  EXPECT_TRUE(values.count(0xFF80));
  // Colour 0xFF8000 keeps the top four bits of each channel, F, 8 and 0, so the low 12 bits stay
  // 0x0F80 and only the alpha nibble varies.
  for (uint16_t v : values) EXPECT_EQ(v & 0x0FFF, 0x0F80);
}

TEST_F(GdiFont, GreyOnOtherFormatsFallsBackToOneBit) {
  CMemoryFontSurface target(40, 40, Gpu::FmtR5G6B5);
  font_->SetTarget(&target);
  manager_.Push(font_, false);
  // R5G6B5 has no alpha to hold a level, so the AA call must leave nothing but pure red, 0xF800,
  // with no shades in between.
  manager_.DrawGlyphAA(4, 4, 0xFFFF0000, 0x82A0);
  const auto inked = Inked(target);
  EXPECT_FALSE(inked.empty());
  for (const auto& [x, y] : inked) EXPECT_EQ(target.Pixel16(x, y), 0xF800);
}

// Glyphs across the surface's edges are cut; nothing is written outside it.
TEST_F(GdiFont, GlyphsAreClippedToTheSurface) {
  // An unclipped drawing serves as the reference: at (10, 5) the 26-pixel glyph fits within 40 x
  // 40. Moved by (-20, -13), a pixel at (25, 20) lands on (5, 7), and those left of x = 20 or
  // above y = 13 must vanish.
  CMemoryFontSurface whole(40, 40, Gpu::FmtA8R8G8B8);
  CMemoryFontSurface target(40, 40, Gpu::FmtA8R8G8B8);
  font_->SetTarget(&whole);
  manager_.Push(font_, false);
  manager_.DrawGlyph(10, 5, 0xFFFFFFFF, 0x8ABF);
  manager_.Pop();
  font_->SetTarget(&target);
  manager_.Push(font_, false);
  manager_.DrawGlyph(-10, -8, 0xFFFFFFFF, 0x8ABF);  // the same glyph 20 left and 13 up
  manager_.DrawGlyph(100, 100, 0xFFFFFFFF, 0x8ABF);  // wholly outside
  manager_.DrawGlyph(-100, 0, 0xFFFFFFFF, 0x8ABF);
  std::set<std::pair<uint32_t, uint32_t>> expected;
  for (const auto& [x, y] : Inked(whole))
    if (x >= 20 && y >= 13) expected.insert({x - 20, y - 13});
  // Part of the glyph must survive the cut, or the comparison below would match two empty sets.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(Inked(target), expected);

  // Cutting the left and top edges must also move the start in the glyph's bitmap. The rectangle
  // begins at (-3, -4), so three columns and four rows are skipped (sx = 3, sy = 4), while right 5
  // and bottom 6 are cut to the 4 x 4 surface.
  stFontPixelRect r{-3, -4, 5, 6};
  int sx = 0, sy = 0;
  EXPECT_TRUE(font_->ClipRects(&r, &sx, &sy, 4, 4));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(r.bottom, 4);
  EXPECT_EQ(sx, 3);
  EXPECT_EQ(sy, 4);
  // Its left edge 5 lies beyond the width 4, so nothing remains and the result is false.
  stFontPixelRect outside{5, 0, 9, 3};
  EXPECT_FALSE(font_->ClipRects(&outside, &sx, &sy, 4, 4));
}

// Text widths: fixed advance is H per double-byte and H / 2 per single-byte character whatever the
// glyph; proportional advance is each glyph's B; GetTextWidth adds A + B + C (the advance).
TEST_F(GdiFont, TextWidths) {
  CMemoryFontSurface target(128, 64, Gpu::FmtA8R8G8B8);
  font_->SetTarget(&target);
  manager_.Push(font_, false);
  EXPECT_EQ(manager_.DrawText(0, 0, 0xFFFFFFFF, "A\x82\xa0"), 13 + 26);
  // The result is the width of the last line only, as the newline starts the pen again: the 39
  // before it is dropped and one A gives 13.
  EXPECT_EQ(manager_.DrawText(0, 0, 0xFFFFFFFF, "A\x82\xa0\nA"), 13);
  EXPECT_EQ(manager_.DrawTextAA(0, 0, 0xFFFFFFFF, "\x81\x40 "), 26 + 13);
  fontplatform::stAbcWidths a, hira;
  const uint32_t bA = font_->GetCharWidths('A', &a);
  const uint32_t bHira = font_->GetCharWidths(0x82A0, &hira);
  EXPECT_EQ(manager_.DrawTextP(0, 0, 0xFFFFFFFF, "A\x82\xa0"), static_cast<int>(bA + bHira));
  // A backspace moves the pen back by the full height, 26, whatever the character before it was,
  // so two A's give 2 * bA - 26.
  EXPECT_EQ(manager_.DrawTextPAA(0, 0, 0xFFFFFFFF, "A\bA"), static_cast<int>(2 * bA) - 26);
  // The format is expanded first, then the advances are summed: 12 for A, 24 for the hiragana and
  // 12 for the digit 7. These are the font's own advances, not the 13 and 26 of fixed spacing.
  EXPECT_EQ(font_->GetTextWidth("%s%d", "A\x82\xa0", 7), 12 + 24 + 12);
  // Here too the newline restarts the count, so the result is 12 for the last A and not 36 for the
  // first line.
  EXPECT_EQ(font_->GetTextWidth("%s", "AAA\nA"), 12);
  fontplatform::stAbcWidths blank;
  EXPECT_EQ(font_->GetCharWidths(0x8140, &blank), 1u);  // a blank glyph's black box is 1 wide
  EXPECT_FALSE(Inked(target).empty());
}

TEST_F(GdiFont, WithoutTargetTheBackBufferIsDrawn) {
  manager_.Push(font_, true);
  manager_.DrawText(2, 2, 0xFF0000FF, "\x8a\xbf");
  for (const auto& [x, y] : Inked(backBuffer_)) EXPECT_EQ(backBuffer_.Pixel32(x, y), 0xFF0000FFu);
  EXPECT_FALSE(Inked(backBuffer_).empty());
  EXPECT_EQ(backBuffer_.GetUploadCount(), 0);  // only a target texture is uploaded
}

TEST_F(GdiFont, StackHoldsSixteenFonts) {
  EXPECT_EQ(manager_.DrawText(0, 0, 0, "A"), 0);  // empty stack
  manager_.Pop();                                   // ignored
  manager_.Push(nullptr, false);
  EXPECT_EQ(manager_.GetTop(), -1);
  // The seventeenth Push finds the stack full and is dropped, so the top index stays 15 and
  // sixteen Pops empty it again. The same font may be on the stack many times.
  for (int i = 0; i < 17; ++i) manager_.Push(font_, false);
  EXPECT_EQ(manager_.GetTop(), 15);
  for (int i = 0; i < 16; ++i) manager_.Pop();
  EXPECT_EQ(manager_.GetTop(), -1);
  EXPECT_FALSE(font_->IsDrawing());
}

TEST_F(GdiFont, UnknownFaceFallsBackAndNoFontDrawsNothing) {
  // The registry does not hold this face, so ink on the surface shows that another face, the only
  // one loaded, stands in for it.
  CFont* other = manager_.Create("小夏", 20, true, true);
  ASSERT_NE(other, nullptr);
  CMemoryFontSurface target(40, 40, Gpu::FmtA8R8G8B8);
  other->SetTarget(&target);
  manager_.Push(other, false);
  manager_.DrawGlyph(0, 0, 0xFFFFFFFF, 0x82A0);
  EXPECT_FALSE(Inked(target).empty());
  manager_.Pop();
  other->Release();

  // With no face left to fall back on, drawing must leave the surface blank instead of failing.
  // Clearing again in TearDown does no harm.
  fontplatform::CFontFaceRegistry::Instance().Clear();
  CFont* none = manager_.Create("IPAGothic", 20, false, false);
  ASSERT_NE(none, nullptr);  // creation does not test the face
  CMemoryFontSurface empty(40, 40, Gpu::FmtA8R8G8B8);
  none->SetTarget(&empty);
  manager_.Push(none, false);
  manager_.DrawText(0, 0, 0xFFFFFFFF, "A\x82\xa0");
  EXPECT_TRUE(Inked(empty).empty());
  manager_.Pop();
  none->Release();
}

// The manager is global state, so this test needs it absent at the start and leaves it absent at
// the end. A second Initialize returns false and the existing manager stays.
TEST(VeskFontFacade, MakesAndDeletesTheManager) {
  EXPECT_EQ(VeskFont::GetManager(), nullptr);
  ASSERT_TRUE(VeskFont::Initialize());
  EXPECT_FALSE(VeskFont::Initialize());
  ASSERT_NE(VeskFont::GetManager(), nullptr);
  EXPECT_EQ(VeskFont::GetManager()->GetTop(), -1);
  VeskFont::Finalize();
  EXPECT_EQ(VeskFont::GetManager(), nullptr);
}

}  // namespace

namespace {

// The GDI path: sheets drawn at run time from a GDI-style font, then laid out like a loaded font.
class GdiSheets : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& registry = fontplatform::CFontFaceRegistry::Instance();
    registry.Clear();
    registry.SetSystemFontFiles({});
    const std::vector<uint8_t> bytes = fonttest::ReadFile(fonttest::SamplePath("Konatu.ttf"));
    ASSERT_NE(registry.AddMemoryFont(bytes.data(), bytes.size(), nullptr), 0u);
    gdi_ = fonts_.Create("IPAGothic", 26, false, false);
    ASSERT_NE(gdi_, nullptr);
  }
  void TearDown() override {
    if (gdi_) gdi_->Release();
    fontplatform::CFontFaceRegistry::Instance().Clear();
  }

  // This manager has no back buffer, since the font only draws into sheets here. device_ stands
  // before sprites_, which receives its address, so the device outlives the sprite manager.
  CFontMgr fonts_{nullptr};
  CFont* gdi_ = nullptr;
  CRecordingFontDevice device_;
  CFontSprite2DMgr sprites_{nullptr, &device_};
};

TEST_F(GdiSheets, DrawsEachCharacterOnceIntoItsCell) {
  // The literal is split before the second A because a hex escape takes in every hex digit that
  // follows, and A is one. The five characters hold four different ones.
  CFontSprite2D* font = sprites_.Create("A\x82\xa0\x8a\xbf" "A\x81\x40", 1024, gdi_, false, true);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetSheetCount(), 1u);
  EXPECT_EQ(font->GetSheetWidth(), 128u);  // 8 bytes of 28 x 28 cells
  EXPECT_EQ(font->GetFontSizeValue(), 26);
  ASSERT_EQ(font->GetGlyphCount(), 4u);  // the second A is already there
  const auto* sheet = CRecordingFontDevice::AsTexture(font->GetSheetTexture(0));
  ASSERT_NE(sheet->pixels, nullptr);
  EXPECT_EQ(sheet->updates, 1);

  int x = 0;
  // Each cell must start where the previous one ended, so the row has neither gaps nor overlaps;
  // the height is 26 + 2 = 28.
  for (const stLfdGlyph& g : font->GetGlyphs()) {  // one row, left to right, cells of the line height + 2
    EXPECT_EQ(g.left, x);
    EXPECT_EQ(g.top, 0);
    EXPECT_EQ(g.Height(), 28);
    x = g.right;
  }
  // Every inked pixel lies in a glyph's cell, one pixel in from its edges; each visible glyph has ink.
  std::vector<int> ink(font->GetGlyphs().size(), 0);
  const CMemoryFontSurface& pixels = *sheet->pixels;
  for (uint32_t py = 0; py < pixels.GetHeight(); ++py)
    for (uint32_t px = 0; px < pixels.GetWidth(); ++px) {
      const uint32_t p = pixels.Pixel32(px, py);
      // Only alpha marks ink. The sheet's RGB must be white wherever alpha is set, so the colour
      // can come from the draw call.
      if (p >> 24 == 0) continue;
      EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
      bool inside = false;
      for (size_t i = 0; i < font->GetGlyphs().size(); ++i) {
        const stLfdGlyph& g = font->GetGlyphs()[i];
        // Edges are exclusive and a border of one pixel stays empty: in a cell from top 0 to
        // bottom 28, ink may lie in rows 1 to 26.
        if (px > g.left && px < g.right - 1u && py > g.top && py < g.bottom - 1u) inside = true, ++ink[i];
      }
      EXPECT_TRUE(inside) << px << ", " << py;
    }
  EXPECT_GT(ink[0], 20);  // A
  EXPECT_GT(ink[1], 40);  // hiragana a
  EXPECT_GT(ink[2], 60);  // the kanji
  EXPECT_EQ(ink[3], 0);   // the ideographic space

  // Drawn like any font: the proportional pen moves by each cell width + 1.
  font->Begin(0);
  font->DrawStringP("A\x82\xa0", 0, 0, 0, 0xFFFFFFFF);
  font->End();
  font->Rendering();
  const auto quads = device_.RenderedQuads();
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[1].quad.destination.x, font->GetGlyphs()[0].cellWidth + 1 + 1);

  // Rebuild draws with the font given at creation and replaces the glyph set instead of adding to
  // it, so the earlier hiragana can no longer be found.
  ASSERT_TRUE(font->Rebuild("\x82\xa2", 1024));
  EXPECT_EQ(font->GetGlyphCount(), 1u);
  EXPECT_NE(font->FindGlyph(0x82A2), nullptr);
  EXPECT_EQ(font->FindGlyph(0x82A0), nullptr);
  font->Release();
}

TEST_F(GdiSheets, GivesUpWhenThirtyTwoSheetsAreNotEnough) {
  // A 28-pixel cell fits only once into 32 x 32, so the 40 kanji below need 40 sheets, more than
  // the limit of 32.
  device_.SetMaxTextureSize(32, 32);  // one cell a sheet
  std::string text;
  // Lead byte 88 with trail bytes 9F to C6 gives 40 different double-byte characters.
  for (int i = 0; i < 40; ++i) text += std::string{'\x88', static_cast<char>(0x9F + i)};
  EXPECT_EQ(sprites_.Create(text.c_str(), 1024, gdi_, false, false), nullptr);
  // A failed Create must give back the textures it had already made.
  for (const auto& t : device_.GetTextures()) EXPECT_EQ(t.references, 0);
  // substr counts bytes, so 20 bytes are ten kanji and need ten sheets.
  CFontSprite2D* fits = sprites_.Create(text.substr(0, 20).c_str(), 1024, gdi_, false, false);
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(fits->GetSheetCount(), 10u);  // one row of 32 pixels holds one kanji cell
  fits->Release();
}

TEST(GdiSheetsWithoutFont, RebuildNeedsAFont) {
  CRecordingFontDevice device;
  CFontSprite2D font(nullptr, &device);
  // The qualified name calls the base class's Rebuild, here with the text alone. No GDI font was
  // ever given, so both calls must refuse instead of using a null font.
  EXPECT_FALSE(font.CBaseFontSheet::Rebuild("A"));
  EXPECT_FALSE(font.CreateSheets("A", nullptr, false));
}

}  // namespace
