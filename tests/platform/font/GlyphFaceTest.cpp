#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/font/CFontFaceRegistry.h"
#include "platform/font/CGlyphFace.h"
#include "platform/font/Cp932Char.h"

namespace {

// The sample data's in-memory font, a copy of the Debian IPA Gothic font.
std::vector<uint8_t> KonatuBytes() {
  std::ifstream in(std::string(KV_GENERATED_DIR) + "/sample/data/Konatu.ttf", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GlyphFace : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> bytes = KonatuBytes();
    uint32_t faces = 0;
    handle_ = registry_.AddMemoryFont(bytes.data(), bytes.size(), &faces);
    ASSERT_NE(handle_, 0u);
    ASSERT_EQ(faces, 1u);
    registry_.SetSystemFontFiles({});
    ASSERT_TRUE(registry_.Find("IPAGothic", &face_));
  }

  fontplatform::CFontFaceRegistry registry_;
  uintptr_t handle_ = 0;
  fontplatform::stFontFace face_;
};

TEST_F(GlyphFace, RegistryFindsFacesByEitherNameAndFallsBack) {
  fontplatform::stFontFace face;
  EXPECT_TRUE(registry_.Find("ipagothic", &face));    // ASCII letters in any case
  EXPECT_TRUE(registry_.Find("IPAゴシック", &face));  // the Japanese family name, Shift-JIS
  EXPECT_EQ(face.file, face_.file);
  EXPECT_TRUE(registry_.Find("小夏", &face));  // unknown: the first added font
  EXPECT_EQ(face.file, face_.file);
  EXPECT_TRUE(registry_.RemoveMemoryFont(handle_));
  EXPECT_FALSE(registry_.RemoveMemoryFont(handle_));
  EXPECT_FALSE(registry_.Find("IPAGothic", &face));  // nothing added, no system fonts
  const uint8_t junk[64] = {1, 2, 3};
  uint32_t faces = 7;
  EXPECT_EQ(registry_.AddMemoryFont(junk, sizeof(junk), &faces), 0u);
  EXPECT_EQ(faces, 0u);
}

// System files are named in order; an unreadable one is passed over. A face's bytes are the whole file,
// shared by every face of it, whether it was chosen by name or as the last fallback.
TEST(FontFaceRegistry, SystemFilesByNameAndAsTheLastFallback) {
  const std::string konatu = std::string(KV_GENERATED_DIR) + "/sample/data/Konatu.ttf";
  const std::vector<uint8_t> bytes = KonatuBytes();
  ASSERT_FALSE(bytes.empty());
  const struct {
    const char* name;
    bool registered;  // the same font added in memory too
    bool fromSystem;
  } cases[] = {
      {"IPAGothic", false, true}, {"IPAゴシック", false, true},
      {"小夏", false, true},       // unknown, nothing added: the first system face
      {"小夏", true, false},       // unknown: the added font comes before the system's
      {"ipagothic", true, false},  // an added face of the name wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.registered ? " registered" : ""));
    fontplatform::CFontFaceRegistry registry;
    registry.SetSystemFontFiles({"/nonexistent/font.ttf", konatu});
    uintptr_t handle = 0;
    if (c.registered) {
      handle = registry.AddMemoryFont(bytes.data(), bytes.size(), nullptr);
      ASSERT_NE(handle, 0u);
    }
    fontplatform::stFontFace face, system;
    ASSERT_TRUE(registry.Find(c.name, &face));
    ASSERT_TRUE(face.file);
    EXPECT_EQ(*face.file, bytes);
    EXPECT_EQ(face.index, 0);
    if (handle) registry.RemoveMemoryFont(handle);
    ASSERT_TRUE(registry.Find("IPAGothic", &system));  // now from the system file
    EXPECT_EQ(face.file == system.file, c.fromSystem);
    fontplatform::CGlyphFace glyphs;
    EXPECT_TRUE(glyphs.Create(face, 26, 400, false));
  }
  fontplatform::CFontFaceRegistry none;
  none.SetSystemFontFiles({"/nonexistent/font.ttf"});
  fontplatform::stFontFace face;
  EXPECT_FALSE(none.Find("IPAGothic", &face));
}

// A positive height is the cell height: IPA Gothic's Windows ascent and descent (1802 + 401 of 2048
// units) make 26 pixels an em of 24.
TEST_F(GlyphFace, TextMetricsOfACellHeight) {
  fontplatform::CGlyphFace font;
  ASSERT_TRUE(font.Create(face_, 26, 400, false));
  const fontplatform::stTextMetrics& tm = font.GetTextMetrics();
  EXPECT_EQ(font.GetEmSize(), 24);
  EXPECT_EQ(tm.height, 26);
  EXPECT_EQ(tm.ascent, 21);
  EXPECT_EQ(tm.descent, 5);
  EXPECT_EQ(tm.internalLeading, 2);
  EXPECT_EQ(tm.aveCharWidth, 12);
  EXPECT_EQ(tm.weight, 400);

  fontplatform::CGlyphFace em;
  ASSERT_TRUE(em.Create(face_, -24, 700, true));
  EXPECT_EQ(em.GetEmSize(), 24);
  EXPECT_TRUE(em.GetTextMetrics().italic);
  EXPECT_FALSE(fontplatform::CGlyphFace().Create(face_, 0, 400, false));
}

TEST_F(GlyphFace, AbcWidthsAddUpToTheAdvance) {
  fontplatform::CGlyphFace font;
  ASSERT_TRUE(font.Create(face_, 26, 400, false));
  struct {
    char32_t ch;
    int advance;
  } const cases[] = {{U'A', 12}, {U'i', 12}, {U'\u3042', 24}, {U'\u6F22', 24}, {U'\uFF71', 12}};
  for (const auto& c : cases) {
    fontplatform::stAbcWidths abc;
    ASSERT_TRUE(font.GetCharAbcWidths(c.ch, &abc));
    EXPECT_EQ(abc.a + static_cast<int>(abc.b) + abc.c, c.advance) << static_cast<uint32_t>(c.ch);
    EXPECT_GT(abc.b, 0u);
  }
  fontplatform::stAbcWidths i, w;
  font.GetCharAbcWidths(U'i', &i);
  font.GetCharAbcWidths(U'W', &w);
  EXPECT_GT(i.a, 2);  // a narrow letter sits in the middle of its half-width cell
  EXPECT_GT(w.b, i.b);
  fontplatform::stAbcWidths blank;
  ASSERT_TRUE(font.GetCharAbcWidths(U'\u3000', &blank));
  EXPECT_EQ(blank.b, 0u);
  EXPECT_EQ(blank.c, 24);
}

// GetGlyphOutline of hiragana a: the size query, rows padded to 4 bytes, one-bit bits in the top bit
// first and nothing in the padding, grey levels 0 to 64 with both ends and steps between.
TEST_F(GlyphFace, GlyphBitmapsOneBitAndGrey) {
  fontplatform::CGlyphFace font;
  ASSERT_TRUE(font.Create(face_, 26, 400, false));

  fontplatform::stGlyphMetrics grey;
  const uint32_t greySize = font.GetGlyphOutline(U'\u3042', fontplatform::eGlyphFormat::Gray8, &grey, nullptr, 0);
  const uint32_t greyPitch = (grey.blackBoxX + 3) / 4 * 4;
  ASSERT_EQ(greySize, greyPitch * grey.blackBoxY);
  EXPECT_GE(grey.blackBoxX, 18u);
  EXPECT_LE(grey.blackBoxX, 24u);
  EXPECT_GE(grey.blackBoxY, 18u);
  EXPECT_LE(grey.blackBoxY, 24u);
  EXPECT_GT(grey.originY, 15);  // the box's top above the baseline, below the ascent
  EXPECT_LE(grey.originY, 21);
  EXPECT_EQ(grey.cellIncX, 24);
  std::vector<uint8_t> levels(greySize, 0xEE);
  ASSERT_EQ(font.GetGlyphOutline(U'\u3042', fontplatform::eGlyphFormat::Gray8, &grey, levels.data(), greySize),
            greySize);
  std::vector<int> histogram(256, 0);
  for (uint32_t y = 0; y < grey.blackBoxY; ++y)
    for (uint32_t x = 0; x < greyPitch; ++x) {
      const uint8_t v = levels[y * greyPitch + x];
      ++histogram[v];
      if (x >= grey.blackBoxX) {
        EXPECT_EQ(v, 0) << "padding";
      }
    }
  EXPECT_EQ(std::count_if(histogram.begin() + 65, histogram.end(), [](int n) { return n > 0; }), 0);
  EXPECT_GT(histogram[64], 0);
  EXPECT_GT(histogram[0], 0);
  EXPECT_GT(std::count_if(histogram.begin() + 1, histogram.begin() + 64, [](int n) { return n > 0; }), 8);

  fontplatform::stGlyphMetrics mono;
  const uint32_t monoSize = font.GetGlyphOutline(U'\u3042', fontplatform::eGlyphFormat::Bitmap, &mono, nullptr, 0);
  const uint32_t monoPitch = (mono.blackBoxX + 31) / 32 * 4;
  ASSERT_EQ(monoSize, monoPitch * mono.blackBoxY);
  EXPECT_NEAR(static_cast<int>(mono.blackBoxX), static_cast<int>(grey.blackBoxX), 2);
  EXPECT_NEAR(static_cast<int>(mono.blackBoxY), static_cast<int>(grey.blackBoxY), 2);
  std::vector<uint8_t> bits(monoSize);
  ASSERT_EQ(font.GetGlyphOutline(U'\u3042', fontplatform::eGlyphFormat::Bitmap, &mono, bits.data(), monoSize),
            monoSize);
  int set = 0;
  for (uint32_t y = 0; y < mono.blackBoxY; ++y)
    for (uint32_t x = 0; x < monoPitch * 8; ++x) {
      const bool on = (bits[y * monoPitch + x / 8] >> (7 - x % 8)) & 1;
      if (x >= mono.blackBoxX) {
        EXPECT_FALSE(on) << "padding";
      }
      set += on;
    }
  // About as much ink as the grey glyph's coverage says.
  int coverage = 0;
  for (uint8_t v : levels) coverage += v;
  EXPECT_NEAR(set, coverage / 64.0, coverage / 64.0 * 0.35);

  // A buffer too small gets nothing written; a blank glyph has a 1 x 1 box and no bytes.
  std::vector<uint8_t> small(4, 0xAB);
  EXPECT_EQ(font.GetGlyphOutline(U'\u3042', fontplatform::eGlyphFormat::Gray8, &grey, small.data(), 4), greySize);
  EXPECT_EQ(small[0], 0xAB);
  fontplatform::stGlyphMetrics blank;
  EXPECT_EQ(font.GetGlyphOutline(U'\u3000', fontplatform::eGlyphFormat::Gray8, &blank, nullptr, 0), 0u);
  EXPECT_EQ(blank.blackBoxX, 1u);
  EXPECT_EQ(blank.blackBoxY, 1u);
  EXPECT_EQ(blank.cellIncX, 24);
  EXPECT_EQ(font.GetGlyphOutline(U'A', static_cast<fontplatform::eGlyphFormat>(2), &blank, nullptr, 0),
            fontplatform::kGdiError);
}

TEST_F(GlyphFace, SynthesisedBoldIsWider) {
  fontplatform::CGlyphFace normal, bold;
  ASSERT_TRUE(normal.Create(face_, 26, 400, false));
  ASSERT_TRUE(bold.Create(face_, 26, 1000, false));
  fontplatform::stAbcWidths n, b;
  normal.GetCharAbcWidths(U'I', &n);
  bold.GetCharAbcWidths(U'I', &b);
  EXPECT_GT(b.b, n.b);
}

TEST(Cp932Char, CodesToUnicode) {
  struct {
    uint16_t code;
    char32_t unicode;
  } const cases[] = {
      {0x41, U'A'},        {0xB1, U'\uFF71'}, {0x8140, U'\u3000'}, {0x82A0, U'\u3042'}, {0x8ABF, U'\u6F22'},
      {0xFC4B, U'\u9ED1'}, {0x81, 0},         {0xFD40, 0},         {0x8100, 0},         {0xA0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(fontplatform::Cp932ToUnicode(c.code)), static_cast<uint32_t>(c.unicode))
        << std::hex << c.code;
}

}  // namespace
