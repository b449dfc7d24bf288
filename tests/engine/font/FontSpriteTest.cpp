/*
 * Checks font loading, pen movement and glyph quads as plain numbers, with a recording device in
 * the place of a renderer. A font made by the manager is drawn into between Begin and End,
 * Rendering hands its batches to the device, and the tests read back the quads grouped by sheet,
 * not in text order. Expected positions follow from the font size, the spacing given to Begin and
 * the bearings of the small cell font. Later suites cover failed creation, shared sheet textures,
 * the static facade and the generated sample fonts. The file loader and the facades are
 * process-wide state, so what a test installs there has to be undone before the next one runs.
 */
#include "engine/font/CFontSprite2D.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/font/CFontSprite2DMgr.h"
#include "engine/font/CRecordingFontDevice.h"
#include "engine/font/FontFileSource.h"
#include "engine/font/VeskFontSprite.h"
#include "platform/gpu/image/ImageDecoder.h"
#include "tests/engine/font/FontTestData.h"

namespace {

using Quad = CRecordingFontDevice::stDrawnQuad;

// Font files from one folder of the generated data.
class FontFolder {
 public:
  // The lambda keeps its own copy of the folder name, because the loader is called long after the
  // constructor's argument is gone. There is one loader for the whole process, so two of these
  // objects must not be alive at once: the second would replace the first, and whichever ended
  // first would remove it.
  explicit FontFolder(const std::string& folder) {
    FontFileSource::SetLoader([folder](const char* name, std::vector<uint8_t>* data) {
      // Binary mode keeps the bytes as they are on Windows too, where text mode would change
      // line-end bytes inside the font data.
      std::ifstream in(folder + "/" + name, std::ios::binary);
      if (!in) return false;
      data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      return true;
    });
  }
  // Takes the loader away again, since SampleFonts sets none and must get its files through
  // VeskFile.
  ~FontFolder() { FontFileSource::SetLoader(nullptr); }
};

class CellFont : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = manager_.CreateFromFile("cells.lfd", ".tga", 1024, false, 14);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    // Google Test calls TearDown even when an ASSERT in SetUp has failed, so the font may still be
    // null here.
    if (font_) font_->Release();
  }

  // Draws one text in a frame and returns the quads as rendered (sheet 0's first).
  std::vector<Quad> Draw(const char* text, eFontAdvance advance, int spacing = 0, int x = 100, int y = 200) {
    // The spacing belongs to the frame, not to the draw call: Begin stores it and the later draws
    // and measures use it.
    font_->Begin(spacing);
    if (advance == eFontAdvance::Fixed)
      font_->DrawString(text, x, y, 100.0f, 0xFF123456);
    else
      font_->DrawStringP(text, x, y, 100.0f, 0xFF123456);
    font_->End();
    font_->Rendering();
    // Valid only after Rendering. The list holds the quads of this frame alone, so tests can call
    // Draw in a loop and count each result from zero.
    return device_.RenderedQuads();
  }

  std::vector<float> Xs(const std::vector<Quad>& quads) {
    std::vector<float> xs;
    for (const Quad& q : quads) xs.push_back(q.quad.destination.x);
    return xs;
  }

  // The order of these members matters. The loader must be in place before SetUp creates the font,
  // and the manager keeps the device's address and releases its remaining fonts when it ends, so
  // the device is declared before it and destroyed after it.
  FontFolder folder_{fonttest::FixturePath("")};
  CRecordingFontDevice device_;
  CFontSprite2DMgr manager_{nullptr, &device_};
  CFontSprite2D* font_ = nullptr;
};

TEST_F(CellFont, LoadsSheetsAndMakesOneBatchPerSheet) {
  EXPECT_EQ(font_->GetSheetCount(), 2u);
  EXPECT_EQ(font_->GetFontSizeValue(), 26);
  ASSERT_EQ(device_.GetTextures().size(), 2u);
  // Sheet file names are built from the font's file name without its extension, the sheet number
  // and the given source: "cells" + "_0" + ".tga".
  EXPECT_EQ(device_.GetTextures().front().name, "cells_0.tga");
  EXPECT_EQ(device_.GetTextures().back().name, "cells_1.tga");
  // The last argument of CreateFromFile reaches the device unchanged, as does the 1024 that each
  // batch below reports as its capacity.
  EXPECT_EQ(device_.GetTextures().front().formatCode, 14);
  ASSERT_EQ(device_.GetBatches().size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const auto* batch = CRecordingFontDevice::AsBatch(font_->GetSheetBatch(i));
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->capacity, 1024u);
    EXPECT_EQ(batch->texture, font_->GetSheetTexture(i));
  }
  EXPECT_STREQ(font_->GetName(), "cells.lfd");
}

// Size 26, spacing 2: the pitch is 28, a single-byte character advances 14. A line feed goes back to the
// start x, one font size down.
TEST_F(CellFont, TextLandsOnItsCells) {
  // The pitch is 26 + 2 = 28 and half of it is 14, so the pen goes 100, 114, then back to 100 on
  // the next line. Spacing widens the pitch but not the line step, which stays at 26; cells are 28
  // high, so two lines overlap by two pixel rows.
  const std::vector<Quad> quads = Draw("A\x82\xa0\nB", eFontAdvance::Fixed, 2);
  ASSERT_EQ(quads.size(), 3u);
  struct {
    uint32_t sheet;
    stFontRect source, destination;
  } const expected[] = {
      {0, {0, 0, 14, 28}, {101, 200, 14, 28}},   // A: start + left bearing 1
      {0, {14, 0, 15, 28}, {102, 226, 15, 28}},  // B: start + 2, y + 26
      {1, {0, 0, 26, 28}, {114, 200, 26, 28}},   // hiragana a: 100 + 14, sheet 1 drawn after sheet 0
  };
  for (size_t i = 0; i < 3; ++i) {
    const stGlyphQuad& q = quads[i].quad;
    EXPECT_EQ(q.sheet, expected[i].sheet) << i;
    EXPECT_EQ(q.source.x, expected[i].source.x) << i;
    EXPECT_EQ(q.source.y, expected[i].source.y) << i;
    EXPECT_EQ(q.source.width, expected[i].source.width) << i;
    EXPECT_EQ(q.source.height, expected[i].source.height) << i;
    EXPECT_EQ(q.destination.x, expected[i].destination.x) << i;
    EXPECT_EQ(q.destination.y, expected[i].destination.y) << i;
    EXPECT_EQ(q.destination.width, expected[i].destination.width) << i;
    EXPECT_EQ(q.destination.height, expected[i].destination.height) << i;
    EXPECT_EQ(q.colour, 0xFF123456u);
    EXPECT_EQ(q.depth, 100.0f);
  }
}

// The source cells of the quads hold the colours the fixture painted for those characters: the glyph
// records and the sheet images agree.
TEST_F(CellFont, SourceCellsShowTheirCharactersColours) {
  std::vector<gpuimage::stImage> sheets(2);
  for (int i = 0; i < 2; ++i) {
    const auto bytes = fonttest::ReadFile(fonttest::FixturePath("cells_" + std::to_string(i) + ".tga"));
    std::string error;
    ASSERT_TRUE(gpuimage::DecodeImage(bytes.data(), bytes.size(), &sheets[i], &error)) << error;
  }
  for (const fonttest::stCell& cell : fonttest::Cells()) {
    // Codes above 0xFF become two bytes, lead byte first: 0x82A0 gives "\x82\xa0". A single-byte
    // code such as 0x41 is followed by two zeros, so the text ends after one character.
    const char text[3] = {static_cast<char>(cell.code > 0xFF ? cell.code >> 8 : cell.code),
                          static_cast<char>(cell.code > 0xFF ? cell.code & 0xFF : 0), 0};
    const std::vector<Quad> quads = Draw(text, eFontAdvance::Fixed);
    ASSERT_EQ(quads.size(), 1u) << std::hex << cell.code;
    const stGlyphQuad& q = quads[0].quad;
    const gpuimage::stImage& sheet = sheets[q.sheet];
    // Looks at the four corner pixels, where a source rectangle that is shifted or too large shows
    // first. A covers columns 0 to 13 of its sheet and B starts at 14, so one column too many
    // would read B's colour.
    for (float dy : {0.0f, q.source.height - 1}) {
      for (float dx : {0.0f, q.source.width - 1}) {
        const uint32_t x = static_cast<uint32_t>(q.source.x + dx), y = static_cast<uint32_t>(q.source.y + dy);
        EXPECT_EQ(sheet.argb[y * sheet.info.width + x], cell.colour) << std::hex << cell.code;
      }
    }
  }
}

// A headless frame without a renderer: the rendered quads copied from their sheet images onto a
// 1024 x 576 screen (unscaled quads: one source pixel per screen pixel, so exact colours are expected).
TEST_F(CellFont, HeadlessFrameShowsEachCharacterOnItsCell) {
  std::vector<gpuimage::stImage> sheets(2);
  for (int i = 0; i < 2; ++i) {
    const auto bytes = fonttest::ReadFile(fonttest::FixturePath("cells_" + std::to_string(i) + ".tga"));
    std::string error;
    ASSERT_TRUE(gpuimage::DecodeImage(bytes.data(), bytes.size(), &sheets[i], &error)) << error;
  }
  std::vector<uint32_t> screen(1024 * 576, 0xFF000000);
  for (const Quad& drawn : Draw("A\x82\xa0\nB", eFontAdvance::Fixed, 2)) {
    const stGlyphQuad& q = drawn.quad;
    for (int y = 0; y < static_cast<int>(q.destination.height); ++y)
      for (int x = 0; x < static_cast<int>(q.destination.width); ++x) {
        const gpuimage::stImage& sheet = sheets[q.sheet];
        const uint32_t src = sheet.argb[(static_cast<uint32_t>(q.source.y) + y) * sheet.info.width +
                                        static_cast<uint32_t>(q.source.x) + x];
        // A plain overwrite in rendering order, with no blending: where cells overlap, the later
        // quad wins. Hiragana a therefore takes column 114 from A, and B takes rows 226 and 227
        // from A where their columns meet.
        screen[(static_cast<int>(q.destination.y) + y) * 1024 + static_cast<int>(q.destination.x) + x] = src;
      }
  }
  struct {
    int left, top, right, bottom;
    uint32_t colour;
  } const cells[] = {{101, 200, 115, 228, 0xFFFF0000},   // A
                     {114, 200, 140, 228, 0xFFFF00FF},   // hiragana a (drawn after A: sheet 1)
                     {102, 226, 117, 254, 0xFF00FF00}};  // B on the next line
  for (const auto& c : cells) {
    // The sample points avoid every overlap. For B this is column 115, which hiragana a also
    // covers, but row 229 lies below that cell's last row, 227.
    EXPECT_EQ(screen[(c.top + 3) * 1024 + c.right - 2], c.colour);  // A and hiragana a share column 114
    EXPECT_EQ(screen[(c.bottom - 3) * 1024 + c.right - 2], c.colour);  // cells are 2 taller than a line
    EXPECT_EQ(screen[(c.top + 3) * 1024 + c.left + 1], c.colour);
    // Compares with the cell's own colour and not with the background, because the pixel left of
    // hiragana a (column 113) belongs to A.
    EXPECT_EQ(screen[(c.top + 3) * 1024 + c.left - 1] == c.colour, false);  // nothing left of the cell
  }
  EXPECT_EQ(screen[199 * 1024 + 105], 0xFF000000u);  // above the first line
  EXPECT_EQ(screen[254 * 1024 + 105], 0xFF000000u);  // below the second
}

struct stPenCase {
  const char* what;
  const char* text;
  eFontAdvance advance;
  int spacing;
  bool halfWidth;
  std::vector<float> xs;  // destination x of each drawn glyph, in draw order within a sheet
  stFontPoint end;        // the measured pen after the text
};

TEST_F(CellFont, PenMovesByTheTable) {
  // Fixed advance: each glyph lands at the pen plus its left bearing, and the pen moves by the
  // pitch, or half of it for single-byte characters. "AA\bB" at spacing 0 has pitch 26: A at 100 +
  // 1, A at 113 + 1, pen 126, back to 100, B at 100 + 2, end 113. A single-byte character without
  // a glyph still takes a whole pitch, as "C" shows.
  const auto F = eFontAdvance::Fixed;
  // Proportional advance: spacing and bearings are ignored, each glyph lands at the pen + 1 and
  // the pen moves by the cell width + 1. "A\bB" puts A at 101 and the pen at 115, goes back one
  // size to 89, draws B at 90 and ends at 89 + 15 + 1 = 105.
  const auto P = eFontAdvance::Proportional;
  // Some texts are written as two adjoining literals because a hex escape takes in every hex digit
  // that follows: "\x40A" would be one escape, not 0x40 and then A.
  const stPenCase cases[] = {
      {"half-width after A", "A\x82\xa0", F, 2, true, {101, 114}, {142, 200}},
      {"tab: four pitches", "\tA", F, 2, true, {213}, {226, 200}},
      {"backspace: one pitch back", "AA\bB", F, 0, true, {101, 114, 102}, {113, 200}},
      {"space: half a pitch", "A B", F, 2, true, {101, 130}, {142, 200}},
      {"lead byte 0xFD: no index, one pitch", "\xfd\x40" "A", F, 2, true, {129}, {142, 200}},
      {"no glyph: one pitch", "C\x82\xa0", F, 2, true, {128}, {156, 200}},
      {"wide cell at fixed pitch", "WA", F, 0, true, {100, 114}, {126, 200}},
      {"half-width katakana is single-byte", "\xb1\xb1", F, 0, true, {100, 113}, {126, 200}},
      {"lone lead byte at the end", "A\x82", F, 0, true, {101}, {139, 200}},
      {"proportional: cell width + 1", "A\x82\xa0", P, 5, true, {101, 116}, {142, 200}},
      {"proportional: a wide cell moves forward", "WA", P, 0, true, {101, 302}, {316, 200}},
      {"proportional: space is half the size", " A", P, 0, true, {114}, {128, 200}},
      {"proportional: tab is four sizes", "\tA", P, 0, true, {205}, {219, 200}},
      {"proportional: backspace one size", "A\bB", P, 0, true, {101, 90}, {105, 200}},
      {"proportional: no glyph is half the size", "\xfd\x40" "A", P, 0, true, {114}, {128, 200}},
      {"proportional: negative bearing ignored", "\x8a\xbf", P, 0, true, {101}, {129, 200}},
      {"fixed: negative bearing", "\x8a\xbf", F, 0, true, {99}, {126, 200}},
      // Half-width cannot be turned back on: this one goes last.
      {"whole pitch without half-width", "A\x82\xa0", F, 2, false, {101, 128}, {156, 200}},
  };
  for (const stPenCase& c : cases) {
    if (!c.halfWidth) font_->ClearHalfWidth();
    const std::vector<Quad> quads = Draw(c.text, c.advance, c.spacing);
    std::vector<float> xs = Xs(quads);
    EXPECT_EQ(xs, c.xs) << c.what;
    stFontPoint end;
    // Measuring uses the spacing of the latest Begin, so it is set again here. No End is needed,
    // since nothing is drawn and the next Draw starts its own frame.
    font_->Begin(c.spacing);
    if (c.advance == F)
      font_->MeasureString(&end, c.text, 100, 200);
    else
      font_->MeasureStringP(&end, c.text, 100, 200);
    // The end is the bare pen position, without the bearing or the + 1 that drawn glyphs get. In
    // the first case hiragana a is drawn at 114 and the end is 114 + 28 = 142.
    EXPECT_EQ(end, c.end) << c.what << ": " << end.x << ", " << end.y;
  }
}

// Measuring walks the same pen as drawing: a glyph drawn after any text lands where the measure of that
// text ends (plus its bearing), across line breaks, spaces, odd sizes and wide cells.
TEST_F(CellFont, MeasureEndsWhereTheNextGlyphIsDrawn) {
  const char* const texts[] = {"A\nB", "A\n\nB", "  ", "A  \x82\xa0 ", "W W", "\t\b", "\xfd\x40\xfd\x40 ", "A\r"};
  for (int spacing : {0, 2, 5}) {
    for (eFontAdvance advance : {eFontAdvance::Fixed, eFontAdvance::Proportional}) {
      for (const char* text : texts) {
        stFontPoint end;
        font_->Begin(spacing);
        if (advance == eFontAdvance::Fixed)
          font_->MeasureString(&end, text, 37, 11);
        else
          font_->MeasureStringP(&end, text, 37, 11);
        // Appends a probe glyph to the measured text. For "A\nB" from (37, 11), fixed with spacing
        // 2, the measure ends at (51, 37) and the probe must be drawn exactly there.
        const std::vector<Quad> quads = Draw((std::string(text) + "\x82\xa0").c_str(), advance, spacing, 37, 11);
        // Calling back() on an empty vector is undefined, so the test has to stop here if nothing
        // was drawn.
        ASSERT_FALSE(quads.empty());
        const stGlyphQuad& last = quads.back().quad;  // hiragana a is the only glyph on sheet 1
        // Hiragana a has left bearing 0, so at fixed advance it sits right on the pen;
        // proportional drawing adds its usual 1.
        EXPECT_EQ(last.destination.x, end.x + (advance == eFontAdvance::Fixed ? 0 : 1)) << text << spacing;
        EXPECT_EQ(last.destination.y, end.y) << text << spacing;
      }
    }
  }
}

// With an odd size the half steps are fractions: they add up before truncation, for draws and measures.
TEST(FontPen, HalfStepsOfAnOddSizeAddUp) {
  CRecordingFontDevice device;
  // Made without a manager, so the test owns the one reference and gives it up with Release at the
  // end. LayoutQuads fills a list of the caller's, so no frame is needed.
  CFontSprite2D* font = new CFontSprite2D(nullptr, &device);
  const auto bytes = WriteLfd(fonttest::MakeFont(25, {{0x41, {0, 0, 10, 0, 0, 0, 10, 27}}}));
  ASSERT_TRUE(font->ParseLFD(bytes.data(), bytes.size(), nullptr, 0));
  std::vector<stGlyphQuad> quads;
  stFontStyle style;
  style.advance = eFontAdvance::Proportional;
  EXPECT_EQ(FontLayout::LayoutQuads(*font, " A", 0, 0, style, 0, 0, &quads).x, 23);  // 12.5 + 11, truncated
  // The space makes no quad, so the first one is A: 12.5 + 1 = 13.5, cut to 13.
  EXPECT_EQ(quads[0].destination.x, 13);
  stFontPoint end;
  font->MeasureStringP(&end, " ", 0, 0);
  EXPECT_EQ(end.x, 12);
  // This is the case that tells the two ways apart: 12.5 + 12.5 gives 25, while cutting each step
  // first would give 24.
  font->MeasureStringP(&end, "  ", 0, 0);
  EXPECT_EQ(end.x, 25);
  font->Release();
}

TEST_F(CellFont, SingleCharacterOperations) {
  font_->Begin(0);
  // The single-character calls return the number of bytes the character took, 2 or 1, or 0 when
  // the font has no glyph for it.
  EXPECT_EQ(font_->DrawChar("\x82\xa0", stFontRect{5, 6, 50, 60}, 3.0f, 0xFFFFFFFF), 2);
  EXPECT_EQ(font_->DrawChar("A", stFontRect{1, 2, 3, 4}, 3.0f, 0xFFFFFFFF), 1);
  EXPECT_EQ(font_->DrawChar("C", stFontRect{1, 2, 3, 4}, 3.0f, 0xFFFFFFFF), 0);
  EXPECT_EQ(font_->DrawCharRotate("A", stFontRect{1, 2, 3, 4}, 3.0f, 0xFFFFFFFF, 0x4000), 1);
  EXPECT_EQ(font_->DrawCharRotate3D("\x8a\xbf", stFontRect{1, 2, 3, 4}, 3.0f, 0xFFFFFFFF, 1, 2, 3), 2);
  font_->End();
  font_->Rendering();
  const std::vector<Quad> quads = device_.RenderedQuads();
  // Five calls but four quads, as "C" has no glyph. Sheet 0 comes first, so both A quads are at 0
  // and 1, and hiragana a, though drawn first, is at 2, followed by the two-byte character turned
  // in 3D.
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[0].quad.destination.width, 3);  // stretched over the given rectangle
  EXPECT_EQ(quads[1].kind, 1);
  EXPECT_EQ(quads[1].rotation, 0x4000);
  EXPECT_EQ(quads[2].quad.destination.width, 50);
  EXPECT_EQ(quads[3].kind, 2);
  EXPECT_EQ(quads[3].angles[2], 3);

  int w = 0, h = 0;
  EXPECT_EQ(font_->GetCharSize("A", &w, &h), 1);
  EXPECT_EQ(w, 14);
  EXPECT_EQ(h, 28);
  EXPECT_EQ(font_->GetCharSize("\x82\xa0", &w, &h), 2);
  EXPECT_EQ(w, 26);
  // For a character without a glyph both sizes are overwritten with -1, so a caller has to check
  // the result before using them.
  EXPECT_EQ(font_->GetCharSize("C", &w, &h), 0);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);

  int left = 0, cell = 0, right = 0;
  EXPECT_TRUE(font_->GetCharInfo("B", &left, &cell, &right));
  EXPECT_EQ(left, 2);
  EXPECT_EQ(cell, 15);
  EXPECT_EQ(right, -1);
  // Outputs that are not wanted may be null.
  EXPECT_TRUE(font_->GetCharInfo("W", nullptr, &cell, nullptr));
  EXPECT_EQ(cell, 200);
  EXPECT_FALSE(font_->GetCharInfo("\xfc\x4f", &left, &cell, &right));
}

// A full batch refuses the glyph; the pen still moves, so later glyphs keep their places.
TEST_F(CellFont, FullBatchDropsGlyphsButNotThePen) {
  font_->ResizeSprites(12);  // two quads
  // At pitch 26 the pen goes 100, 113, 126, 139. B finds sheet 0's batch full and is dropped, but
  // its half pitch still counts, so hiragana a lands at 139 and not at 126. It is drawn at all
  // because sheet 1 has a batch of its own.
  const std::vector<Quad> quads = Draw("AAB\x82\xa0", eFontAdvance::Fixed);
  EXPECT_EQ(Xs(quads), (std::vector<float>{101, 114, 139}));
  EXPECT_EQ(CRecordingFontDevice::AsBatch(font_->GetSheetBatch(0))->refused, 1);
}

TEST_F(CellFont, DrawsNothingOutsideAFrame) {
  // No Begin has run, so the batch turns the glyph away and counts it as refused.
  font_->DrawString("A", 0, 0, 0, 0);
  EXPECT_EQ(CRecordingFontDevice::AsBatch(font_->GetSheetBatch(0))->refused, 1);
}

TEST(FontSpriteCreation, FailuresGiveNoneAndReleaseEverything) {
  FontFolder folder(fonttest::FixturePath(""));
  CRecordingFontDevice device;
  CFontSprite2DMgr manager(nullptr, &device);
  EXPECT_EQ(manager.CreateFromFile("missing.lfd", ".tga", 1024, false, 14), nullptr);
  EXPECT_EQ(manager.CreateFromFile("cells_0.tga", ".tga", 1024, false, 14), nullptr);  // not an LFD file
  // Here the file itself loads and the failure comes later, at the batches, so whatever was
  // already made for the font has to be given back.
  device.SetBatchFailure(true);
  EXPECT_EQ(manager.CreateFromFile("cells.lfd", ".tga", 1024, false, 14), nullptr);
  // The device keeps a texture's record after its last release, which is why the reference counts
  // can still be read here.
  for (const auto& t : device.GetTextures()) EXPECT_EQ(t.references, 0) << t.name;
  EXPECT_EQ(manager.GetCount(), 0u);
}

TEST(FontSpriteCreation, MissingSheetImagesLeaveSheetsWithoutTexture) {
  FontFolder folder(fonttest::FixturePath(""));
  CRecordingFontDevice device;
  // A sheet image that cannot be had is not an error, unlike a failed batch: the font is still
  // created and just that sheet's texture is null.
  device.SetTextureFilter([](const std::string& name) { return name != "cells_1.tga"; });
  CFontSprite2DMgr manager(nullptr, &device);
  CFontSprite2D* font = manager.CreateFromFile("cells.lfd", ".tga", 1024, false, 14);
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font->GetSheetTexture(0), nullptr);
  EXPECT_EQ(font->GetSheetTexture(1), nullptr);
  ASSERT_NE(font->GetSheetBatch(1), nullptr);  // drawn without a texture
  font->Release();
}

TEST(FontSpriteCreation, LagSourceNamesTheArchive) {
  FontFolder folder(fonttest::FixturePath(""));
  CRecordingFontDevice device;
  CFontSprite2DMgr manager(nullptr, &device);
  CFontSprite2D* font = manager.CreateFromFile("cells.lfd", "fonts.lag", 1024, false, 14);
  ASSERT_NE(font, nullptr);
  // With an archive as the source, the sheet is named inside brackets and has no extension, in
  // place of a file name per sheet.
  EXPECT_EQ(device.GetTextures().front().name, "fonts.lag[cells_0]");
  // Two fonts from one file share their sheet textures.
  CFontSprite2D* second = manager.CreateFromFile("cells.lfd", "fonts.lag", 1024, false, 14);
  // The textures are shared but each font holds its own reference, so releasing one font leaves
  // the other's sheets in place.
  EXPECT_EQ(second->GetSheetTexture(0), font->GetSheetTexture(0));
  EXPECT_EQ(device.GetTextures().front().references, 2);
  second->Release();
  // The manager's end releases what is still listed.
}

TEST(VeskFontSpriteFacade, NoneDoesNothingAndTheManagerReleasesFonts) {
  // 7 and 8 are marks to show that GetCharSize with a null font leaves its outputs alone.
  // GetFontSize differs: it writes -1.
  int size = 0, w = 7, h = 8;
  VeskFontSprite::GetFontSize(nullptr, &size);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(VeskFontSprite::GetCharSize(nullptr, "A", &w, &h), 0);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(VeskFontSprite::DrawChar(nullptr, "A", stFontRect{}, 0, 0), 0);
  EXPECT_FALSE(VeskFontSprite::GetCharInfo(nullptr, "A", nullptr, nullptr, nullptr));
  VeskFontSprite::Begin(nullptr, 0);
  VeskFontSprite::DrawString(nullptr, "A", 0, 0, 0, 0);
  VeskFontSprite::Release(nullptr);
  EXPECT_EQ(VeskFontSprite::CreateFromFile("cells.lfd", ".tga", 1, 1024, false, 14), nullptr);  // no manager

  FontFolder folder(fonttest::FixturePath(""));
  CRecordingFontDevice device;
  ASSERT_TRUE(VeskFontSprite::Initialize(&device));
  // A second Initialize is refused while the first manager is still there; Finalize has to come
  // between them.
  EXPECT_FALSE(VeskFontSprite::Initialize(&device));
  CFontSprite2D* font = VeskFontSprite::CreateFromFile("cells.lfd", ".tga", 1, 1024, false, 14);
  ASSERT_NE(font, nullptr);
  VeskFontSprite::GetFontSize(font, &size);
  EXPECT_EQ(size, 26);
  VeskFontSprite::Begin(font, 2);
  VeskFontSprite::DrawStringP(font, "AB", 0, 0, 0, 0xFFFFFFFF);
  VeskFontSprite::End(font);
  VeskFontSprite::Rendering(font);
  EXPECT_EQ(device.RenderedQuads().size(), 2u);
  // Must run before the local device goes out of scope, as the facade's manager still points to
  // it.
  VeskFontSprite::Finalize();  // releases the font
  EXPECT_EQ(device.GetBatches().size(), 0u);
  // A released batch leaves the device's list, while a released texture stays listed with no
  // references, so the two are checked in different ways.
  EXPECT_EQ(device.GetTextures().front().references, 0);
}

// The generated sample fonts load through the engine's file system, from the loose folder and from the
// packed archive; every character the tool drew maps to the glyph it drew, and every sheet image exists
// at the size the file states.
class SampleFonts : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str()));
    // Each run names a source that does not exist for the other way of loading, so a file found in
    // the wrong place cannot make the test pass.
    if (GetParam())
      VeskFile::SetPackFile(0, "no-such-folder", "data.bin");
    else
      VeskFile::SetPackFile(1, "data", "no-such.bin");
  }
  void TearDown() override { VeskFile::Finalize(); }
};

TEST_P(SampleFonts, LoadWithTheirSheets) {
  CRecordingFontDevice device;
  CFontSprite2DMgr manager(nullptr, &device);
  const std::map<std::string, int> sizes = {
      {"font", 26}, {"font_rubi", 13}, {"font_message", 24}, {"font_network", 20}};
  for (const auto& [stem, size] : sizes) {
    CFontSprite2D* font = manager.CreateFromFile((stem + ".lfd").c_str(), ".tga", 1024, false, 14);
    ASSERT_NE(font, nullptr) << stem;
    EXPECT_EQ(font->GetFontSizeValue(), size);
    const auto codes = fonttest::ReadFile(fonttest::FixturePath(stem + ".codes"));
    // The .codes file holds four bytes per glyph: the character code, then the glyph index, both
    // low byte first. Bytes 41 00 03 00 mean that code 0x41 uses glyph 3. Equal counts make sure
    // that no glyph goes unchecked.
    ASSERT_EQ(codes.size() / 4, font->GetGlyphCount()) << stem;
    for (size_t i = 0; i + 4 <= codes.size(); i += 4) {
      const uint16_t code = static_cast<uint16_t>(codes[i] | codes[i + 1] << 8);
      const uint16_t glyph = static_cast<uint16_t>(codes[i + 2] | codes[i + 3] << 8);
      // Compares addresses, not contents, so another glyph with the same measurements does not
      // pass.
      ASSERT_EQ(font->FindGlyph(code), &font->GetGlyphs()[glyph]) << stem << " " << std::hex << code;
    }
    for (uint32_t s = 0; s < font->GetSheetCount(); ++s) {
      const auto* texture = CRecordingFontDevice::AsTexture(font->GetSheetTexture(s));
      // The names carry the "font/" folder here, though the font was asked for without it; with
      // FontFolder's loader they are bare.
      EXPECT_EQ(texture->name, "font/" + stem + "_" + std::to_string(s) + ".tga");
      std::vector<uint8_t> bytes;
      // The recording device only notes the name, so the test loads the image itself to prove that
      // it exists.
      ASSERT_TRUE(VeskFile::FileLoad(texture->name.c_str(), &bytes)) << texture->name;
      gpuimage::stImageInfo info;
      std::string error;
      ASSERT_TRUE(gpuimage::ReadImageInfo(bytes.data(), bytes.size(), &info, &error)) << texture->name << error;
      EXPECT_EQ(info.width, font->GetSheetWidth());
      EXPECT_EQ(info.height, font->GetSheetHeight());
    }
    // The game's text: kana, kanji, ASCII, the ideographic space.
    int w = 0, h = 0;
    // Only the first character counts: the text has eight, the result is 2 bytes. These literals
    // have to be compiled as Shift-JIS, because the font looks characters up by those bytes.
    EXPECT_EQ(font->GetCharSize("なうろーでぃんぐ", &w, &h), 2) << stem;
    // Cells are two pixels taller than the font size: 28 for size 26.
    EXPECT_EQ(h, size + 2);
    EXPECT_EQ(font->GetCharSize("　", &w, &h), 2) << stem;
    EXPECT_EQ(font->GetCharSize("A", &w, &h), 1) << stem;
    EXPECT_EQ(font->GetCharSize("漢", &w, &h), 2) << stem;
    font->Release();
  }
}

// The name function makes the runs show up as Loose and Packed in the test names, where the
// default would be 0 and 1.
INSTANTIATE_TEST_SUITE_P(LooseAndPacked, SampleFonts, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Packed" : "Loose"; });

}  // namespace
