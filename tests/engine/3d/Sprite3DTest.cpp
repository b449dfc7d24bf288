/*
 * Checks the 3D sprites and the font sprites by reading back the vertices they store, then by one
 * rendered picture. The fixture starts the file, texture, sprite and font sprite services on top
 * of the scene, and stops them in the reverse order. A draw call appends vertices to the sprite's
 * store, Begin empties it, and Stored copies it out for exact comparison. The last test fills a
 * sprite and a font, renders both in one scene and hands the picture to Check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/3d/CFontSprite3D.h"
#include "engine/3d/CSprite3D.h"
#include "engine/file/VeskFile.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/VeskTexture.h"
#include "tests/engine/3d/Scene3DTestUtil.h"

namespace {

// A kind-1 sprite vertex as stored: position, colour, one coordinate pair.
struct stStored {
  // Stored copies raw bytes into this type, so fields, order and size must match the sprite's own:
  // 12 bytes of position, 4 of colour and 8 of coordinates make 24 a vertex.
  float x, y, z;
  uint32_t color;
  float u, v;
};

std::vector<stStored> Stored(const CSprite3D* s) {
  // Sized by the vertices in use, not by the store. With none the copy is skipped, as data() of an
  // empty vector may be null.
  std::vector<stStored> out(size_t(s->GetVertexCount()));
  if (!out.empty()) std::memcpy(out.data(), s->GetStore().data(), out.size() * sizeof(stStored));
  return out;
}

class Sprite3D : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    StartScene();
    // File names in the tests, such as cells.lfd, are given without a folder and are looked up
    // under this one. A failed ASSERT leaves SetUp and skips the test body, but TearDown still
    // runs and finalises all the services.
    ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/fixtures/font/").c_str()));
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSprite3D::Initialize());
    ASSERT_TRUE(VeskFontSprite3D::Initialize());
    // With no offset the expected coordinates are plain quotients such as 16 / 64 = 0.25.
    VeskTexture::SetOffset(0.0f);
  }
  void TearDown() override {
    VeskFontSprite3D::Finalize();
    VeskSprite3D::Finalize();
    VeskTexture::Finalize();
    VeskFile::Finalize();
    Scene3DTest::TearDown();
  }
  // A 64 x 64 texture: four coloured quadrants with a white border line.
  static CTexture* Quadrants() {
    CTexture* t = VeskTexture::Create(64, 64, 12);
    void* bits = nullptr;
    int pitch = 0;
    EXPECT_TRUE(VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr));
    for (int y = 0; y < 64; ++y) {
      // The pitch is in bytes and may exceed 64 * 4, so the row is found on a byte pointer before
      // the cast to pixels.
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(y) * pitch);
      for (int x = 0; x < 64; ++x) {
        static const uint32_t kColors[4] = {0xFFE04040u, 0xFF40E040u, 0xFF4040E0u, 0xFFE0E040u};
        // The border wins over the quadrants. Inside it, x = 40, y = 10 gives index 0 * 2 + 1 = 1,
        // the second colour.
        row[x] = (x == 0 || y == 0 || x == 63 || y == 63) ? 0xFFFFFFFFu : kColors[(y / 32) * 2 + x / 32];
      }
    }
    VeskTexture::Unlock(t, true);
    return t;
  }
};

// A count of 1 is the test's own reference and the sprite's hold adds one, so a goes 1, 2, 1 and b
// goes 1, 2, 2, then 1 once the sprite is released. The two releases at the end give back the
// test's references.
TEST_F(Sprite3D, TexturesAreHeldAndReplacedWithoutLeaks) {
  CTexture* a = Quadrants();
  CTexture* b = Quadrants();
  CSprite3D* s = VeskSprite3D::Create(12, 1);
  ASSERT_NE(s, nullptr);
  s->SetTexture(4, a);
  EXPECT_EQ(a->GetRefCount(), 1) << "stage 4 is ignored";
  s->SetTexture(0, a);
  EXPECT_EQ(a->GetRefCount(), 2);
  s->SetTexture(0, b);
  EXPECT_EQ(a->GetRefCount(), 1) << "the replaced texture is given back";
  EXPECT_EQ(b->GetRefCount(), 2);
  s->SetTexture(0, b);
  EXPECT_EQ(b->GetRefCount(), 2) << "the same texture again";
  s->Release();
  EXPECT_EQ(b->GetRefCount(), 1);
  VeskTexture::Release(a);
  VeskTexture::Release(b);
}

TEST_F(Sprite3D, QuadCoordinatesRingsCylindersAndStrips) {
  CTexture* t = Quadrants();
  CSprite3D* s = VeskSprite3D::Create(300, 1);
  ASSERT_NE(s, nullptr);
  s->SetTexture(0, t);
  // Left, top, width and height in texels: on the 64 x 64 texture u runs from 16 / 64 = 0.25 to 48
  // / 64 = 0.75, and v from 8 / 64 = 0.125 to 56 / 64 = 0.875.
  const stSpriteRect3D rect = {16, 8, 32, 48};
  ASSERT_TRUE(s->Draw(nullptr, 0, 0, 0, 2, 4, &rect, 0xFFFFFFFFu, 0));
  for (const stStored& v : Stored(s)) EXPECT_EQ(v.u + v.v, 0.0f) << "stage count 0: no coordinates";
  // Without Begin the next quad would follow the first one and the store would hold 12 vertices,
  // not 6.
  s->Begin();
  // The position is the quad's centre: half of 2 x 4 around (1, 2) puts the first corner at (2, 4)
  // and the third at x = 0.
  ASSERT_TRUE(s->Draw(nullptr, 1, 2, 3, 2, 4, &rect, 0xFFFFFFFFu, 1));
  std::vector<stStored> q = Stored(s);
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[0].x, 2.0f);  // (+hw, +hh) with (uL, vT)
  EXPECT_EQ(q[0].y, 4.0f);
  EXPECT_EQ(q[0].z, 3.0f);
  EXPECT_EQ(q[0].u, 0.25f);
  EXPECT_EQ(q[0].v, 0.125f);
  EXPECT_EQ(q[2].x, 0.0f);  // (-hw, -hh) with (uR, vB)
  EXPECT_EQ(q[2].u, 0.75f);
  EXPECT_EQ(q[2].v, 0.875f);

  s->Begin();
  // Inner radius and colour come before the outer ones, so vertex 0 is blue at radius 2 and vertex
  // 2 is red. Four segments make each a quarter turn.
  s->DrawRing(nullptr, 0, 0, 0, &rect, 1, 2, 0xFFFF0000u, 0xFF0000FFu, 4, 1.0f, 1);
  q = Stored(s);
  ASSERT_EQ(q.size(), 4u * 6u) << "four pushes of two triangles";
  EXPECT_NEAR(q[0].y, -2.0f, 1e-6) << "the first segment starts along -y at the outer radius";
  EXPECT_NEAR(q[1].x, 2.0f, 1e-6) << "and ends at angle 0";
  EXPECT_EQ(q[0].color, 0xFF0000FFu);
  EXPECT_EQ(q[2].color, 0xFFFF0000u);
  s->Begin();
  // Zero segments must add nothing: the 24 vertices counted below are the cylinder's 4 * 6 alone.
  s->DrawRing(nullptr, 0, 0, 0, &rect, 1, 2, 0, 0, 0, 1.0f, 1);
  // The height of 6 is centred, giving z from -3 to 3. The v scale of 0.5 turns the top of 8 into
  // 4, and 4 / 64 = 0.0625.
  s->DrawCylinder(nullptr, 0, 0, 0, &rect, 1, 6, 0xFFFFFFFFu, 4, 0.5f, 1);
  q = Stored(s);
  ASSERT_EQ(q.size(), 24u);
  EXPECT_NEAR(q[0].z, -3.0f, 1e-6);
  EXPECT_NEAR(q[1].z, 3.0f, 1e-6);
  EXPECT_EQ(q[0].v, 0.0625f) << "v scaled before the conversion";

  const float xs[3] = {0, 1, 2}, ys[3] = {0, 0, 0}, zs[3] = {0, 0, 0}, widths[3] = {1, 1, 1};
  const int angles[3] = {0, 0, 0};
  const uint32_t colors[3] = {1, 2, 3};
  s->Begin();
  s->DrawStripXY(xs, ys, zs, widths, angles, colors, 1, &rect);
  EXPECT_EQ(s->GetVertexCount(), 0) << "one point draws nothing";
  // Three points give two segments of 6 vertices. v is spread evenly over the points: 0.125, then
  // 0.125 + 0.75 / 2 = 0.5, then 0.875.
  s->DrawStripXY(xs, ys, zs, widths, angles, colors, 3, &rect);
  q = Stored(s);
  ASSERT_EQ(q.size(), 12u);
  EXPECT_EQ(q[0].v, 0.125f);
  EXPECT_EQ(q[2].v, 0.5f);
  EXPECT_EQ(q[8].v, 0.875f);
  EXPECT_EQ(q[0].y, -1.0f) << "left side: the point minus the turned width (-sin a w, cos a w)";
  EXPECT_EQ(q[1].y, 1.0f);
  s->Begin();
  // In this plane the width runs along z instead of y.
  s->DrawStripXZ(xs, ys, zs, widths, angles, colors, 2, nullptr);
  q = Stored(s);
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[0].z, -1.0f);
  EXPECT_EQ(q[0].u, 0.0f) << "no rectangle: no coordinates";
  s->Release();
  VeskTexture::Release(t);
}

TEST_F(Sprite3D, TextLayout) {
  // Lengths are in bytes of the longest line: a tab counts 4, so "\tc" gives 5 and beats "ab". A
  // carriage return counts 1, the line feed nothing.
  EXPECT_EQ(CFontSprite3D::GetMaxLineLength("ab\n\tc"), 5);
  EXPECT_EQ(CFontSprite3D::GetMaxLineLength("\x82\xa0\r\n"), 3);
  EXPECT_EQ(CFontSprite3D::GetMaxLineLength(""), 0);
  CFontSprite3D* font = VeskFontSprite3D::GetManager()->CreateFromFile("cells.lfd", ".tga", 256, 14);
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->GetSheetCount(), 2u);
  CStyle facing;  // turned to face the scene's camera: the text runs along +x
  facing.RotateYaw(0x8000);
  facing.UpdateMatrix();
  auto centresX = [&](uint32_t sheet) {
    std::vector<float> xs;
    const std::vector<stStored> q = Stored(font->GetSprite(sheet));
    // Vertices 0 and 2 are opposite corners, so their midpoint is the glyph's centre. The bound i
    // + 5 admits whole quads only and holds for an empty store.
    for (size_t i = 0; i + 5 < q.size(); i += 6) xs.push_back((q[i].x + q[i + 2].x) * 0.5f);
    return xs;
  };
  // "AB" at font size: n = 2, the pen starts at -13; 'A' (bearing 1, width 14) at -13 + 1 + 7, then half
  // a size on for a one-byte code; 'B' (bearing 2, width 15) at 0 + 2 + 7.
  font->Begin();
  font->DrawString("AB", &facing, 26.0f, 0xFFFFFFFFu);
  EXPECT_EQ(centresX(0), (std::vector<float>{-5.0f, 9.0f}));
  // A two-byte character advances by the whole size; 'Z' has no glyph and still advances.
  font->Begin();
  font->DrawString("\x82\xa0Z" "A", &facing, 26.0f, 0xFFFFFFFFu);
  EXPECT_EQ(centresX(1), (std::vector<float>{-26.0f + 13.0f}));  // n = 4: pen at -26, width 26
  // The two-byte character brings the pen from -26 to 0. The step over 'Z' is a whole 26 although
  // it is one byte, so 'A' is centred at 26 + 1 + 7 = 34.
  EXPECT_EQ(centresX(0), (std::vector<float>{-26.0f + 26.0f + 26.0f + 1.0f + 7.0f}));
  // Proportional: each glyph advances by its width plus 1.
  font->Begin();
  font->DrawStringP("AB", &facing, 26.0f, 0xFFFFFFFFu);
  // Bearings are left out here, and the half width of 'B' is 7 for a width of 15.
  EXPECT_EQ(centresX(0), (std::vector<float>{-13.0f + 7.0f, -13.0f + 15.0f + 7.0f}));
  font->Release();
  EXPECT_EQ(VeskFontSprite3D::GetManager()->CreateFromFile("missing.lfd", ".tga", 256, 14), nullptr);
}

// A textured quad, a ring, a cylinder and a strip, and two lines of text, each sprite turned and moved.
TEST_F(Sprite3D, GoldenScene) {
  CTexture* t = Quadrants();
  CSprite3D* s = VeskSprite3D::Create(600, 1);
  ASSERT_NE(s, nullptr);
  s->SetTexture(0, t);
  Vesk3D::SetFilterEnable(false);
  const stSpriteRect3D whole = {0, 0, 64, 64};
  CStyle turned;
  turned.RotateYaw(0x0C00);
  turned.UpdateMatrix();
  // All four shapes share one store and one Rendering call: 6 + 12 * 6 + 10 * 6 + 3 * 6 = 156
  // vertices.
  s->Begin();
  s->Draw(&turned, -4.5f, 2.0f, 0.0f, 3.0f, 3.0f, &whole, 0xFFFFFFFFu, 1);
  s->DrawRing(&turned, 0.0f, 2.2f, 0.0f, &whole, 0.8f, 1.8f, 0xFFFFFFFFu, 0xFF8080FFu, 12, 1.0f, 1);
  CStyle tilted;
  tilted.RotateYaw(0x2000);
  tilted.UpdateMatrix();
  s->DrawCylinder(&tilted, 4.5f, 2.0f, 0.0f, &whole, 1.0f, 3.0f, 0xFFFFFFFFu, 10, 1.0f, 1);
  const float xs[4] = {-6, -4, -2, 0}, ys[4] = {-1.5f, -1.0f, -1.8f, -1.2f}, zs[4] = {0, 1, 2, 3};
  const float widths[4] = {0.3f, 0.5f, 0.7f, 0.4f};
  const int angles[4] = {0, 0x0800, 0x1000, 0x0400};
  const uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFF8080u, 0xFF80FF80u, 0xFF8080FFu};
  s->DrawStripXY(xs, ys, zs, widths, angles, colors, 4, &whole);
  s->End();

  CFontSprite3D* font = VeskFontSprite3D::GetManager()->CreateFromFile("cells.lfd", ".tga", 256, 14);
  ASSERT_NE(font, nullptr);
  CStyle text;
  // 0x0600 short of facing the camera, so the text is seen at a slant.
  text.RotateYaw(0x8000 - 0x0600);
  text.SetPosition(2.0f, -2.5f, 0.0f);
  font->Begin();
  // The literal is split because 'A' is a hexadecimal digit and would otherwise be read as part of
  // the \xa0 escape.
  font->DrawString("AB\n\x82\xa0" "A", &text, 1.0f, 0xFFFFFFFFu);
  font->End();

  Vesk3D::BeginScene();
  Vesk3D::SetBlendingType(1);
  s->Rendering();
  font->Rendering();
  Vesk3D::EndScene();
  Check("sprites.png");
  font->Release();
  s->Release();
  VeskTexture::Release(t);
}

}  // namespace
