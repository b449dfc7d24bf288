// Fonts from the game's TTF bytes: registration, finding a face by name, sizing, glyph masks, and a
// whole dialog drawn into a picture with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/dialog/CDialogFontStore.h"
#include "engine/dialog/CRecordingDialogRenderer.h"
#include "engine/dialog/VeskDialog.h"
#include "platform/font/CFontFaceRegistry.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The font file is read once for the whole program.
const std::vector<uint8_t>& FontBytes() {
  static const std::vector<uint8_t> bytes = ReadFile(kFontPath);
  return bytes;
}

stVeskFontDesc Desc(int height, std::u16string face) {
  stVeskFontDesc d;
  d.height = height;
  d.weight = 400;
  d.quality = 5;
  d.faceName = std::move(face);
  return d;
}

// The generated font whose every number is known (tools/gen_dialog.py).
std::vector<uint8_t> MiniFont() { return ReadFile(KV_GENERATED_DIR "/fixtures/dialog/mini.ttf"); }

// A store over a registry of its own, without the system's fonts.
struct stStore {
  stStore() { registry.SetSystemFontFiles({}); }
  fontplatform::CFontFaceRegistry registry;
  CDialogFontStore store{registry};
};

TEST(DialogMiniFontTest, CellHeightFromTheWindowsMetrics) {
  stStore s;
  ASSERT_EQ(s.store.AddMemoryFont(MiniFont()), 1);
  // A 24-pixel cell over 900 + 300 units is 20 pixels per em: ascent 18, 'A' 600 units = 12 pixels.
  std::unique_ptr<IDialogFont> font = s.store.CreateFont(Desc(24, u"kvmini"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetLineHeight(), 24);
  EXPECT_EQ(font->GetAscent(), 18);
  const stDialogGlyph& a = font->GetGlyph(U'A');
  EXPECT_EQ(a.index, 2u);
  EXPECT_EQ(a.advance, 12);
  EXPECT_EQ(a.left, 1);
  EXPECT_EQ(a.top, 14);
  EXPECT_EQ(a.width, 10);
  EXPECT_EQ(a.height, 14);
  EXPECT_EQ(std::count(a.mask.begin(), a.mask.end(), 255), 10 * 14);  // a square fills whole pixels
  EXPECT_EQ(font->GetGlyph(U'\u590F').advance, 20);
  EXPECT_EQ(font->GetGlyph(U' ').advance, 5);
  const stDialogGlyph& missing = font->GetGlyph(U'B');
  EXPECT_EQ(missing.index, 0u);
  EXPECT_EQ(missing.advance, 10);
  EXPECT_FALSE(missing.mask.empty());
  // A negative height is the em itself.
  std::unique_ptr<IDialogFont> em = s.store.CreateFont(Desc(-20, u"KvMini"));
  EXPECT_EQ(em->GetGlyph(U'A').advance, 12);
  EXPECT_EQ(em->GetLineHeight(), 24);
}

TEST(DialogMiniFontTest, GlyphsFarLargerThanTheirLinesAreLeftBlank) {
  stStore s;
  ASSERT_EQ(s.store.AddMemoryFont(MiniFont()), 1);
  // The 32-em square of a broken font: 640 pixels at 20 pixels per em, 16384 at the largest size made.
  for (int32_t height : {-20, -100000}) {
    std::unique_ptr<IDialogFont> font = s.store.CreateFont(Desc(height, u"KvMini"));
    const stDialogGlyph& block = font->GetGlyph(U'\u2588');
    EXPECT_TRUE(block.mask.empty());
    EXPECT_EQ(block.advance, height == -20 ? 20 : 512);
    EXPECT_FALSE(font->GetGlyph(U'A').mask.empty());
  }
}

TEST(DialogMiniFontTest, RefusesWhatIsNoFont) {
  stStore s;
  std::vector<uint8_t> truncated = MiniFont();
  truncated.resize(64);
  std::vector<uint8_t> noise(4096);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919u >> 3);
  for (const auto* bytes : {&truncated, &noise}) {
    std::string error;
    EXPECT_EQ(s.store.AddMemoryFont(*bytes, &error), 0);
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_EQ(s.store.AddMemoryFont({}, &error), 0);
  EXPECT_EQ(error, "the font data is empty");
  EXPECT_EQ(s.store.CreateFont(Desc(26, u"KvMini"), &error), nullptr);
  EXPECT_EQ(error, "there is no font");
}

class DialogFontStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    if (FontBytes().empty()) GTEST_SKIP() << kFontPath << " is missing (scripts/setup.sh installs it)";
  }
};

TEST_F(DialogFontStoreTest, FacesAreFoundByFamilyNameElseTheFirstStandsIn) {
  stStore s;
  ASSERT_EQ(s.store.AddMemoryFont(FontBytes()), 1);
  ASSERT_EQ(s.store.AddMemoryFont(MiniFont()), 1);
  for (const char16_t* face : {u"KvMini", u"KVMINI", u"ミニ夏"}) {
    EXPECT_EQ(s.store.CreateFont(Desc(24, face))->GetGlyph(U'\u590F').index, 3u);
  }
  for (const char16_t* face : {u"IPAゴシック", u"小夏"}) {
    EXPECT_NE(s.store.CreateFont(Desc(24, face))->GetGlyph(U'\u590F').index, 3u);
  }
}

TEST_F(DialogFontStoreTest, SizesLikeTheSystemAndDrawsGreyGlyphs) {
  stStore s;
  ASSERT_EQ(s.store.AddMemoryFont(FontBytes()), 1);
  // The game asks for its own face; the only registered font stands in for it.
  for (const char16_t* face : {u"小夏", u"ipagothic", u"IPAゴシック"}) {
    std::unique_ptr<IDialogFont> font = s.store.CreateFont(Desc(26, face));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetLineHeight(), 26);
    EXPECT_GT(font->GetAscent(), 13);
    EXPECT_LT(font->GetAscent(), 26);
  }
  std::unique_ptr<IDialogFont> font = s.store.CreateFont(Desc(26, u"小夏"));
  const stDialogGlyph& a = font->GetGlyph(U'A');
  EXPECT_NE(a.index, 0u);
  EXPECT_GT(a.advance, 8);
  EXPECT_LT(a.advance, 26);
  ASSERT_EQ(a.mask.size(), static_cast<size_t>(a.width) * a.height);
  EXPECT_GT(a.height, 10);
  EXPECT_TRUE(std::any_of(a.mask.begin(), a.mask.end(), [](uint8_t v) { return v > 0 && v < 255; }));
  EXPECT_EQ(*std::max_element(a.mask.begin(), a.mask.end()), 255);
  EXPECT_EQ(&font->GetGlyph(U'A'), &a);  // kept

  const stDialogGlyph& kanji = font->GetGlyph(U'夏');
  EXPECT_GE(kanji.advance, 24);
  EXPECT_TRUE(font->GetGlyph(U' ').mask.empty());
  EXPECT_GT(font->GetGlyph(U' ').advance, 0);
  EXPECT_EQ(font->GetGlyph(U'\n').advance, 0);

  // A negative height is the size of the characters themselves; absurd sizes are bounded.
  std::unique_ptr<IDialogFont> em = s.store.CreateFont(Desc(-26, u"小夏"));
  EXPECT_GT(em->GetLineHeight(), 26);
  std::unique_ptr<IDialogFont> huge = s.store.CreateFont(Desc(1 << 30, u"小夏"));
  ASSERT_NE(huge, nullptr);
  EXPECT_LE(huge->GetLineHeight(), 512);
}

// Writes a picture for a person to look at when KV_DIALOG_PICTURE names a file (binary PPM).
void MaybeWritePicture(const std::vector<uint32_t>& argb, int width, int height) {
  const char* path = std::getenv("KV_DIALOG_PICTURE");
  if (path == nullptr) return;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (uint32_t p : argb) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
}

class DialogPictureTest : public DialogFontStoreTest {
 protected:
  void SetUp() override {
    DialogFontStoreTest::SetUp();
    if (IsSkipped()) return;
    VeskDialog::Reset();
    ASSERT_EQ(VeskDialog::AddFontMemory(FontBytes()), 1);
    ASSERT_TRUE(VeskDialog::Initialize());
    VeskDialog::SetRenderer(&renderer_);
    font_ = VeskDialog::CreateFont(Desc(26, u"小夏"));
    ASSERT_EQ(font_, 1);
  }
  void TearDown() override { VeskDialog::Reset(); }

  std::vector<uint32_t> Picture(int dialog) {
    renderer_.Clear();
    VeskDialog::Render(dialog);
    return renderer_.Rasterise(kWidth, kHeight, kBackground);
  }
  static int Count(const std::vector<uint32_t>& picture, int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += picture[static_cast<size_t>(y) * kWidth + x] == colour ? 1 : 0;
    }
    return n;
  }

  static constexpr int kWidth = 320;
  static constexpr int kHeight = 120;
  static constexpr uint32_t kBackground = 0xFF000000;
  CRecordingDialogRenderer renderer_;
  int font_ = 0;
};

TEST_F(DialogPictureTest, TextLandsInsideItsBoxes) {
  const int d = VeskDialog::Create(0, 0, kWidth, kHeight, nullptr);
  ASSERT_TRUE(VeskDialog::AddStatic(d, 0, u"なかよし Yes", 10, 6, font_, 0xFFFFFF00, -1, -1, 0));
  ASSERT_TRUE(VeskDialog::AddEditBox(d, 1, u"ぷれいやー名前の長いテキスト", 10, 60, 200, 26, font_, 0xFFFFFFFF, false));
  VeskDialog::SetFocus(d, 1);
  const std::vector<uint32_t> picture = Picture(d);
  MaybeWritePicture(picture, kWidth, kHeight);

  stVeskTextSize size;
  ASSERT_TRUE(VeskDialog::CalcTextRect(font_, u"なかよし Yes", &size, -1, 0));
  const int right = 10 + static_cast<int>(size.width);
  // Yellow glyph pixels inside the measured box only.
  EXPECT_GT(Count(picture, 10, 6, right, 6 + 27, 0xFFFFFF00), 60);
  EXPECT_EQ(Count(picture, right + 1, 0, kWidth, 40, 0xFFFFFF00), 0);
  // The edit box's text stays inside its text area: nothing white to the right of the box.
  EXPECT_GT(Count(picture, 14, 60, 206, 86, 0xFFFFFFFF), 30);
  EXPECT_EQ(Count(picture, 210, 40, kWidth, kHeight, 0xFFFFFFFF), 0);
  EXPECT_EQ(Count(picture, 0, 87, kWidth, kHeight, 0xFFFFFFFF), 0);
}

TEST_F(DialogPictureTest, PasswordPicturesDoNotDependOnTheText) {
  auto pictureOf = [&](const char16_t* password) {
    const int d = VeskDialog::Create(0, 0, kWidth, kHeight, nullptr);
    EXPECT_TRUE(VeskDialog::AddEditBox(d, 2, password, 10, 40, 223, 26, font_, 0xFFFFFFFF, false));
    VeskDialog::SetPasswordMode(d, 2, true);
    VeskDialog::SetFocus(d, 2);
    std::vector<uint32_t> picture = Picture(d);
    VeskDialog::Release(d);
    return picture;
  };
  const std::vector<uint32_t> a = pictureOf(u"iiiiii");
  const std::vector<uint32_t> b = pictureOf(u"WWWWWW");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, pictureOf(u"WWWWW"));  // the length shows, as in any password box
}

}  // namespace
