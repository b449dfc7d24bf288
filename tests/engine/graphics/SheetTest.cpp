// Sheets: cutting an image into 256 x 256 cells, sharing, placing, drawing.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/graphics/TextureTestUtil.h"

using namespace Gpu;

class SheetTest : public TextureTest {};

namespace {

// The pixel of the ramp fixture at (x, y).
uint32_t Ramp(int x, int y) {
  return 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t(100 * (x / 256) + 40 * (y / 256));
}

}  // namespace

TEST_F(SheetTest, CutsTheImageIntoCells) {
  StartTextures();
  CSheetMgr* m = VeskSheet::GetManager();
  CSheet* sheet = m->CreateFromFile("img/texture/ramp600x300.png", 12, 0);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetWidth(), 600u);
  EXPECT_EQ(sheet->GetHeight(), 300u);
  ASSERT_EQ(sheet->GetColumnCount(), 3);
  ASSERT_EQ(sheet->GetRowCount(), 2);
  EXPECT_EQ(sheet->GetCell(2, 1)->width, 88);
  EXPECT_EQ(sheet->GetCell(2, 1)->height, 44);
  EXPECT_EQ(sheet->GetCell(1, 0)->width, 256);
  EXPECT_EQ(sheet->GetCell(3, 0), nullptr);
  // Cell textures hold their part of the image one to one; the rest of the texture stays empty.
  CTexture* last = sheet->GetCell(2, 1)->texture;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetWidth(), 256u);
  const std::vector<uint32_t> px = Pixels(last);
  EXPECT_EQ(px[0], Ramp(512, 256));
  EXPECT_EQ(px[43 * 256 + 87], Ramp(599, 299));
  EXPECT_EQ(px[43 * 256 + 88], 0u);
  EXPECT_EQ(px[44 * 256], 0u);
  EXPECT_EQ(VeskTexture::GetManager()->GetCount(), 6u);

  // Shared by path; the second request gets the same sheet.
  EXPECT_EQ(m->CreateFromFile("IMG/TEXTURE/ramp600x300.png", 12, 0), sheet);
  EXPECT_EQ(sheet->GetRefCount(), 2);
  std::string path;
  ASSERT_TRUE(VeskFile::GetFilePath(&path, "img/texture/ramp600x300.png"));
  EXPECT_EQ(std::string(sheet->GetName()), path);
  sheet->Release();
  sheet->Release();
  EXPECT_EQ(VeskTexture::GetManager()->GetCount(), 0u);  // its textures went with it
}

TEST_F(SheetTest, FromMemoryAndLagAndBadInput) {
  StartTextures();
  CSheetMgr* m = VeskSheet::GetManager();
  const std::vector<uint8_t> png = ReadFileBytes(TextureFixture("program/data/img/texture/key.png"));
  CSheet* a = m->CreateFromMemory(png.data(), uint32_t(png.size()), 12, 0xFFFF00FFu);
  CSheet* b = m->CreateFromMemory(png.data(), uint32_t(png.size()), 12, 0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);                                      // never shared
  EXPECT_EQ(Pixels(a->GetCell(0, 0)->texture)[0], 0u);  // colour key
  EXPECT_EQ(Pixels(b->GetCell(0, 0)->texture)[0], 0xFFFF00FFu);
  EXPECT_EQ(png.size(), ReadFileBytes(TextureFixture("program/data/img/texture/key.png")).size());

  CSheet* lag = m->CreateFromLAG("img/texture/tiles.lag", "tile", 12);
  ASSERT_NE(lag, nullptr);
  EXPECT_EQ(lag->GetWidth(), 4u);
  EXPECT_EQ(m->CreateFromLAG("img/texture/tiles.lag", "TILE", 12), lag);

  EXPECT_EQ(m->CreateFromFile("img/texture/broken.png", 12, 0), nullptr);
  EXPECT_EQ(m->CreateFromFile("img/texture/missing.png", 12, 0), nullptr);
  EXPECT_EQ(m->CreateFromLAG("img/texture/tiles.lag", "none", 12), nullptr);
  EXPECT_EQ(m->CreateFromMemory(png.data(), 20, 12, 0), nullptr);
  for (CSheet* s : {a, b, lag, lag}) s->Release();
  EXPECT_EQ(m->GetCount(), 0u);
}

TEST_F(SheetTest, PlacesTurnsAndScalesCorners) {
  StartTextures();
  CSheet* sheet = VeskSheet::GetManager()->CreateFromFile("img/texture/ramp600x300.png", 12, 0);
  ASSERT_NE(sheet, nullptr);
  sheet->Draw(100, 50, 0xFF123456u);
  const stSheetCell* c = sheet->GetCell(1, 0);
  EXPECT_EQ(c->corners[0].x, 356.0f);
  EXPECT_EQ(c->corners[0].y, 50.0f);
  EXPECT_EQ(c->corners[2].x, 612.0f);
  EXPECT_EQ(c->corners[2].y, 306.0f);
  EXPECT_EQ(c->corners[1].colour, 0xFF123456u);

  // A quarter turn about the top-left corner takes (256, 0) to (0, 256).
  sheet->DrawRotate(0, 0, 0x4000, 0xFFFFFFFFu, 0, 0);
  EXPECT_NEAR(sheet->GetCell(0, 0)->corners[1].x, 0.0f, 1e-3f);
  EXPECT_NEAR(sheet->GetCell(0, 0)->corners[1].y, 256.0f, 1e-3f);
  sheet->DrawRotateScale(10, 20, 0, 2.0f, 0xFFFFFFFFu, 5, 5);
  EXPECT_EQ(sheet->GetCell(0, 0)->corners[2].x, 15.0f + 2.0f * 251.0f);

  // Scaling keeps the image's centre (moved by the pivot offsets) in place, wherever the sheet stands.
  sheet->DrawScale(10, 20, 2.0f, 0xFFFFFFFFu, 0, 0);
  EXPECT_EQ(sheet->GetCell(0, 0)->corners[0].x, 310.0f - 600.0f);
  EXPECT_EQ(sheet->GetCell(0, 0)->corners[0].y, 170.0f - 300.0f);
  EXPECT_EQ(sheet->GetCell(2, 1)->corners[2].x, 310.0f + 600.0f);
  EXPECT_EQ(sheet->GetCell(2, 1)->corners[2].y, 170.0f + 300.0f);
  sheet->Release();
}

// Drawn one to one through the quad drawer with point sampling, the sheet reproduces the image across its
// cell borders.
TEST_F(SheetTest, DrawsTheImage) {
  StartTextures();
  CSheet* sheet = VeskSheet::GetManager()->CreateFromFile("img/texture/ramp600x300.png", 12, 0);
  ASSERT_NE(sheet, nullptr);
  Vesk3D::SetFilterEnable(false);
  Vesk3D::SetRenderState(RsAlphaBlendEnable, 0);
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, 0, 1.0f, 0, nullptr));
  sheet->Draw(100, 50, 0xFFFFFFFFu);
  int w = 0;
  const std::vector<uint32_t> bb = BackBuffer(&w);
  ASSERT_FALSE(bb.empty());
  for (int y = 0; y < 300; y += 13) {
    for (int x = 0; x < 600; x += 7) ASSERT_EQ(bb[size_t(50 + y) * w + 100 + x], Ramp(x, y)) << x << "," << y;
  }
  for (int x : {255, 256, 511, 512, 599}) EXPECT_EQ(bb[size_t(50 + 255) * w + 100 + x], Ramp(x, 255)) << x;
  EXPECT_EQ(bb[size_t(49) * w + 100], 0xFF000000u);
  EXPECT_EQ(bb[size_t(50) * w + 700], 0xFF000000u);
  sheet->Release();
}
