// The dialog drawn through the engine's render device (the software rasterizer): glyphs on whole pixels,
// the same picture as the recording renderer's own compositing, the atlas running full, the render
// states put back, and device loss and reset reaching the layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "engine/dialog/CDialogManager.h"
#include "engine/dialog/CGpuDialogRenderer.h"
#include "engine/dialog/CRecordingDialogRenderer.h"
#include "engine/dialog/VeskDialog.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/gpu/IGpuDevice.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Square glyphs of a chosen size, fully covered: easy to find in a picture.
class CBlockFont : public IDialogFont {
 public:
  explicit CBlockFont(int size) : size_(size) {}
  int GetLineHeight() const override { return size_; }
  int GetAscent() const override { return size_; }
  const stDialogGlyph& GetGlyph(char32_t code) override {
    auto it = glyphs_.find(code);
    if (it != glyphs_.end()) return it->second;
    stDialogGlyph g;
    g.index = static_cast<uint32_t>(code);
    g.advance = size_;
    g.top = size_;
    g.width = g.height = size_;
    g.mask.assign(static_cast<size_t>(size_) * size_, 255);
    return glyphs_.emplace(code, std::move(g)).first->second;
  }

 private:
  int size_;
  std::map<char32_t, stDialogGlyph> glyphs_;
};

class DialogDeviceRendererTest : public testing::Test {
 protected:
  void SetUp() override {
    VeskDialog::Reset();
    Vesk3D::SetHost(stVesk3DHost());
    ASSERT_TRUE(Vesk3D::Initialize());
    ASSERT_TRUE(Vesk3D::CreateDevice(nullptr, true));
    ASSERT_TRUE(VeskDialog::Initialize());
  }
  void TearDown() override {
    VeskDialog::Reset();
    Vesk3D::Finalize();
  }

  // Draws a dialog as the game's frame does, over black, and reads the back buffer (RGB).
  std::vector<uint32_t> DrawFrame(int dialog) {
    Vesk3D::Clear(Gpu::ClearTarget, kBlack, 1.0f, 0, nullptr);
    EXPECT_TRUE(Vesk3D::BeginScene());
    VeskDialog::Render(dialog);
    Vesk3D::EndScene();
    void* bits = nullptr;
    int pitch = 0, width = 0, height = 0;
    EXPECT_TRUE(Vesk3D::LockBackBuffer(&bits, &pitch, nullptr, &width, &height));
    width_ = width;
    height_ = height;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bits) + y * pitch);
      for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = row[x] | 0xFF000000u;
    }
    Vesk3D::UnlockBackBuffer();
    return pixels;
  }
  uint32_t At(const std::vector<uint32_t>& p, int x, int y) const { return p[static_cast<size_t>(y) * width_ + x]; }

  int width_ = 0;
  int height_ = 0;
  // Renderers a test sets outlive the layer's use of them (TearDown resets the layer first).
  CRecordingDialogRenderer recording_;
  CGpuDialogRenderer device_;
};

TEST_F(DialogDeviceRendererTest, GlyphsLandOnWholePixels) {
  CDialogManager& manager = VeskDialog::GetManager();
  manager.SetFontFactory([](const stVeskFontDesc& d) { return std::make_unique<CBlockFont>(d.height); });
  const int font = VeskDialog::CreateFont(stVeskFontDesc{10, 0, 400, 1, false, 1, 0, 5, 0, u"block"});
  const int d = VeskDialog::Create(100, 50, 400, 300, nullptr);
  ASSERT_TRUE(VeskDialog::AddStatic(d, 0, u"ab", 10, 20, font, 0xFFFF0000, -1, -1, 0));
  const std::vector<uint32_t> p = DrawFrame(d);
  // Two 10 x 10 blocks side by side from (110, 70).
  for (int y = 68; y < 82; ++y) {
    for (int x = 108; x < 132; ++x) {
      const bool inside = x >= 110 && x < 130 && y >= 70 && y < 80;
      EXPECT_EQ(At(p, x, y), inside ? 0xFFFF0000u : kBlack) << x << "," << y;
    }
  }
}

TEST_F(DialogDeviceRendererTest, SamePictureAsTheRecordingRenderer) {
  const std::vector<uint8_t> font = ReadFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
  if (font.empty()) GTEST_SKIP() << "the CJK font package is missing (scripts/setup.sh installs it)";
  ASSERT_EQ(VeskDialog::AddFontMemory(font), 1);
  const int f = VeskDialog::CreateFont(stVeskFontDesc{26, 0, 400, 1, false, 1, 0, 5, 0, u"小夏"});
  ASSERT_EQ(f, 1);
  const int d = VeskDialog::Create(0, 0, 1024, 576, nullptr);
  ASSERT_TRUE(VeskDialog::AddStatic(d, 0, u"ネットワーク Port", 30, 20, f, 0xFFFFFF00, -1, -1, 0));
  ASSERT_TRUE(VeskDialog::AddEditBox(d, 1, u"ルームの名前がとても長いとき", 30, 80, 230, 26, f, 0xFFFFFFFF, false));
  ASSERT_TRUE(VeskDialog::AddEditBox(d, 2, u"8000", 30, 130, 100, 26, f, 0xFF40FF40, false));
  VeskDialog::SetFocus(d, 1);
  VeskDialog::GetManager().GetDialog(d)->FindControl(2)->SetEnabled(false);
  static_cast<CDialogEditBox*>(VeskDialog::GetManager().GetDialog(d)->FindControl(1))->SetSelection(3, 8);

  const std::vector<uint32_t> device = DrawFrame(d);
  VeskDialog::SetRenderer(&recording_);
  VeskDialog::Render(d);
  const std::vector<uint32_t> expected = recording_.Rasterise(width_, height_, kBlack);
  if (const char* path = std::getenv("KV_DIALOG_PICTURE")) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << 300 << " " << 170 << "\n255\n";
    for (int y = 0; y < 170; ++y) {
      for (int x = 0; x < 300; ++x) {
        const uint32_t v = At(device, x, y);
        const char rgb[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
        out.write(rgb, 3);
      }
    }
  }
  // Both blend the same colours by the same coverage; the device rounds its products its own way, so
  // channels may differ by 2.
  int differing = 0;
  int lit = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    lit += (expected[i] & 0xFFFFFF) != 0 ? 1 : 0;
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((expected[i] >> shift) & 0xFF);
      const int b = static_cast<int>((device[i] >> shift) & 0xFF);
      if (std::abs(a - b) > 2) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 5000);
}

TEST_F(DialogDeviceRendererTest, FullAtlasStartsAgainWithoutLosingGlyphs) {
  CGpuDialogRenderer& renderer = device_;
  VeskDialog::SetRenderer(&renderer);
  VeskDialog::GetManager().SetFontFactory(
      [](const stVeskFontDesc& d) { return std::make_unique<CBlockFont>(d.height); });
  // Three 300-pixel glyphs fit in a row of the atlas and three rows fit: nine in all.
  const int font = VeskDialog::CreateFont(stVeskFontDesc{300, 0, 400, 1, false, 1, 0, 5, 0, u"block"});
  const int d = VeskDialog::Create(0, 0, 1024, 576, nullptr);
  const char16_t* rows[] = {u"abc", u"def", u"ghi", u"jkl"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(VeskDialog::AddStatic(d, i, rows[i], (i % 2) * 100, (i / 2) * 100, font,
                                      0xFF000000u | (0x40u << (8 * (i % 3))), 900, 300, 0));
  }
  const std::vector<uint32_t> p = DrawFrame(d);
  EXPECT_EQ(renderer.GetAtlasResets(), 1);
  EXPECT_EQ(renderer.GetCachedGlyphCount(), 3u);
  // The last run is drawn over the others; its first block covers (100, 100) to (400, 400).
  EXPECT_EQ(At(p, 150, 150), 0xFF000040u);
  EXPECT_EQ(At(p, 50, 50), 0xFF000040u);   // first run, drawn before the atlas started again
  EXPECT_EQ(At(p, 950, 50), 0xFF004000u);  // second run, third block
  EXPECT_EQ(At(p, 50, 150), 0xFF400000u);  // third run
  EXPECT_EQ(At(p, 1010, 50), kBlack);
}

TEST_F(DialogDeviceRendererTest, RenderStatesArePutBack) {
  Vesk3D::SetRenderState(Gpu::RsAlphaBlendEnable, 0);
  Vesk3D::SetRenderState(Gpu::RsSrcBlend, Gpu::BlendOne);
  Vesk3D::SetSamplerState(0, Gpu::SampMagFilter, Gpu::FilterLinear);
  VeskDialog::GetManager().SetFontFactory(
      [](const stVeskFontDesc& d) { return std::make_unique<CBlockFont>(d.height); });
  const int font = VeskDialog::CreateFont(stVeskFontDesc{10, 0, 400, 1, false, 1, 0, 5, 0, u"block"});
  const int d = VeskDialog::Create(0, 0, 1024, 576, nullptr);
  ASSERT_TRUE(VeskDialog::AddEditBox(d, 0, u"x", 0, 0, 100, 20, font, 0xFFFFFFFF, false));
  DrawFrame(d);
  EXPECT_EQ(Vesk3D::GetRenderState(Gpu::RsAlphaBlendEnable), 0u);
  EXPECT_EQ(Vesk3D::GetRenderState(Gpu::RsSrcBlend), static_cast<uint32_t>(Gpu::BlendOne));
  EXPECT_EQ(Vesk3D::GetSamplerState(0, Gpu::SampMagFilter), static_cast<uint32_t>(Gpu::FilterLinear));
}

TEST_F(DialogDeviceRendererTest, DeviceLossAndResetReachTheLayer) {
  VeskDialog::SetRenderer(&recording_);
  Vesk3D::ResetDevice(true);
  EXPECT_EQ(recording_.LostCount(), 1);
  EXPECT_EQ(recording_.ResetCount(), 1);
  VeskDialog::Finalize();
  Vesk3D::ResetDevice(true);  // no longer listening
  EXPECT_EQ(recording_.LostCount(), 1);
}

}  // namespace
