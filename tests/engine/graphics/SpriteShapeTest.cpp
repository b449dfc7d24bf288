// The sprite batch: texture references, texture coordinates and the vertices of each shape. Uploaded
// positions are the shape's minus 0.5 (the half-pixel shift; the test window is not scaled) and depths
// are scaled to 0..1.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/CSprite2D.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/math/CMatrix.h"
#include "engine/math/VeskMath.h"
#include "tests/engine/graphics/Prim2DTestUtil.h"

namespace {

constexpr float kK = CPrimitive2DBase::kDepthScale;

void ExpectAt(const stVertex2D& v, float x, float y, const char* what, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, x - 0.5f, tolerance) << what;
  EXPECT_NEAR(v.y, y - 0.5f, tolerance) << what;
}

}  // namespace

class SpriteShape : public C2DTest {
 protected:
  void SetUp() override {
    C2DTest::SetUp();
    texture_ = Texture(64, 64);
    sprite_ = Make<CSprite2D>(64u, 1u, false);
    sprite_->SetTexture(0, texture_);
    sprite_->Begin();
  }
  void TearDown() override {
    if (sprite_) sprite_->Release();
    VeskTexture::Release(texture_);
    C2DTest::TearDown();
  }
  std::vector<stVertex2D> Uploaded() {
    sprite_->End();
    return sprite_->Uploaded();
  }

  CTexture* texture_ = nullptr;
  CSpy<CSprite2D>* sprite_ = nullptr;
  const stRect2D source_[4] = {{0, 0, 32, 32}, {0, 0, 64, 64}, {0, 0, 64, 64}, {0, 0, 64, 64}};
};

TEST_F(SpriteShape, SquareCornersAndTextureCoordinates) {
  ASSERT_TRUE(sprite_->DrawSquare(stRect2D{10, 20, 30, 40}, 32767, source_, 0x80FF0000u, 1));
  const std::vector<stVertex2D> v = Uploaded();
  ASSERT_EQ(v.size(), 6u);
  // (TL, TR, BR) and (BR, BL, TL).
  const float want[6][4] = {{10, 20, 0, 0},       {40, 20, 0.5f, 0}, {40, 60, 0.5f, 0.5f},
                            {40, 60, 0.5f, 0.5f}, {10, 60, 0, 0.5f}, {10, 20, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    ExpectAt(v[i], want[i][0], want[i][1], "corner");
    EXPECT_EQ(v[i].tex[0].u, want[i][2]) << i;
    EXPECT_EQ(v[i].tex[0].v, want[i][3]) << i;
    EXPECT_EQ(v[i].rhw, 1.0f);
    EXPECT_EQ(v[i].z, 32767 * kK);
    EXPECT_EQ(v[i].color, 0x80FF0000u);
  }
}

TEST_F(SpriteShape, TexelOffsetMovesTheSourceInwards) {
  VeskTexture::SetOffset(0.5f);
  sprite_->DrawSquare(stRect2D{0, 0, 8, 8}, 0, source_, 0xFFFFFFFFu, 1);
  VeskTexture::SetOffset(0);
  const std::vector<stVertex2D> v = Uploaded();
  EXPECT_EQ(v[0].tex[0].u, 0.5f / 64);
  EXPECT_EQ(v[1].tex[0].u, 31.5f / 64);
  EXPECT_EQ(v[2].tex[0].v, 31.5f / 64);
}

// A quarter turn (0x4000) is clockwise on screen; the offsets move the pivot away from the centre.
TEST_F(SpriteShape, RotatedSquare) {
  const stRect2D d{0, 0, 40, 20};
  sprite_->DrawSquareRotate(d, 32767, source_, 0xFFFFFFFFu, 0x4000, 1, 0, 0);
  sprite_->DrawSquareRotate(d, 32767, source_, 0xFFFFFFFFu, 0x4000, 1, 20, 10);
  sprite_->DrawSquareRotate(d, 32767, source_, 0xFFFFFFFFu, 0, 1, 0, 0);
  const std::vector<stVertex2D> v = Uploaded();
  ASSERT_EQ(v.size(), 18u);
  // About the centre (20, 10): TL goes to the top right of the turned rectangle, and so on.
  ExpectAt(v[0], 30, -10, "TL");
  ExpectAt(v[1], 30, 30, "TR");
  ExpectAt(v[2], 10, 30, "BR");
  ExpectAt(v[4], 10, -10, "BL");
  EXPECT_EQ(v[0].tex[0].u, 0.0f) << "texture corners stay with their vertices";
  EXPECT_EQ(v[1].tex[0].u, 0.5f);
  // About the bottom-right corner (40, 20), which stays put.
  ExpectAt(v[6 + 2], 40, 20, "pivot corner");
  ExpectAt(v[6 + 0], 60, -20, "TL about the corner");
  // Angle 0 is the plain square.
  ExpectAt(v[12 + 1], 40, 0, "unturned TR");
}

TEST_F(SpriteShape, SquareTurnedIn3DAndByAMatrix) {
  sprite_->DrawSquareRotate3D(stRect2D{0, 0, 40, 20}, 1000, source_, 0xFFFFFFFFu, 0, 0, 0, 1);
  sprite_->DrawSquareRotate3D(stRect2D{0, 0, 40, 20}, 1000, source_, 0xFFFFFFFFu, 0, 0, 0x4000, 1);
  CMatrix m(CMatrix::eIdentity);
  m.m[3][0] = 100;
  m.m[3][1] = 50;
  m.m[3][2] = 2000;
  sprite_->DrawSquareMatrix(m, source_, 0xFFFFFFFFu, 1);
  const std::vector<stVertex2D> v = Uploaded();
  ASSERT_EQ(v.size(), 18u);
  ExpectAt(v[0], 0, 0, "no turn");
  EXPECT_EQ(v[0].z, 1000 * kK);
  // The matrix turns the other way from the 2D turn: a quarter turn takes TL to the bottom left.
  ExpectAt(v[6], 10, 30, "TL turned by the matrix", 1e-3f);
  // The stage-0 source is 32 x 32: corners 16 either side of the translation.
  ExpectAt(v[12], 84, 34, "matrix TL");
  ExpectAt(v[12 + 2], 116, 66, "matrix BR");
  EXPECT_EQ(v[12].z, 2000 * kK);
}

TEST_F(SpriteShape, RingSegments) {
  // n = 4: the first segment runs from the top of the circle to its right.
  sprite_->DrawRing(100, 100, 32767, source_, 10, 20, 0xFF0000FFu, 0xFFFF0000u, 4, 1.0f, 1);
  std::vector<stVertex2D> v = Uploaded();
  ASSERT_EQ(v.size(), 24u);
  ExpectAt(v[0], 100, 80, "radius 2 at the top", 1e-3f);
  ExpectAt(v[1], 120, 100, "radius 2 at the right", 1e-3f);
  ExpectAt(v[2], 110, 100, "radius 1 at the right", 1e-3f);
  ExpectAt(v[4], 100, 90, "radius 1 at the top", 1e-3f);
  EXPECT_EQ(v[0].color, 0xFFFF0000u);
  EXPECT_EQ(v[2].color, 0xFF0000FFu);
  EXPECT_EQ(v[0].tex[0].u, 0.0f) << "radius 2 takes left u";
  EXPECT_EQ(v[2].tex[0].u, 0.5f) << "radius 1 takes right u";
  EXPECT_EQ(v[0].tex[0].v, 0.5f) << "segment start: bottom v";
  EXPECT_EQ(v[1].tex[0].v, 0.0f) << "segment end: top v";

  // n = 3: segments start at -16,384, 5,461 and 27,306 and the last ends at 49,152.
  sprite_->Begin();
  sprite_->DrawRing(0, 0, 32767, source_, 0, 100, 0xFFFFFFFFu, 0xFFFFFFFFu, 3, 1.0f, 1);
  v = Uploaded();
  ASSERT_EQ(v.size(), 18u);
  const int32_t starts[3] = {-16384, 5461, 27306}, ends[3] = {5461, 27306, 49152};
  for (int k = 0; k < 3; ++k) {
    ExpectAt(v[6 * k], VeskMath::Cos(starts[k]) * 100, VeskMath::Sin(starts[k]) * 100, "start");
    ExpectAt(v[6 * k + 1], VeskMath::Cos(ends[k]) * 100, VeskMath::Sin(ends[k]) * 100, "end");
  }

  // A start angle turns the whole ring; no segments, nothing.
  sprite_->Begin();
  sprite_->DrawRingRotate(100, 100, 32767, source_, 10, 20, 0, 0, 4, 0x4000, 1.0f, 1);
  sprite_->DrawRing(100, 100, 32767, source_, 10, 20, 0, 0, 0, 1.0f, 1);
  v = Uploaded();
  ASSERT_EQ(v.size(), 24u);
  ExpectAt(v[0], 120, 100, "first segment starts at the right", 1e-3f);
}

TEST_F(SpriteShape, RingVerticalFactorScalesTheSourceY) {
  const stRect2D src[1] = {{0, 8, 16, 16}};
  sprite_->DrawRing(0, 0, 32767, src, 10, 20, 0, 0, 1, 0.5f, 1);
  const std::vector<stVertex2D> v = Uploaded();
  EXPECT_EQ(v[1].tex[0].v, 4.0f / 64);   // top: 8 x 0.5
  EXPECT_EQ(v[0].tex[0].v, 12.0f / 64);  // bottom: 24 x 0.5
}

TEST_F(SpriteShape, BandsSpanTheirHeightInDepth) {
  sprite_->DrawBand(100, 100, 1000, source_, 20, 200, 0xFFFFFFFFu, 4, 1.0f, 1);
  sprite_->DrawBand3D(100, 100, 1000, source_, 20, 200, 0xFFFFFFFFu, 4, 0, 0, 0, 1.0f, 1);
  const std::vector<stVertex2D> v = Uploaded();
  ASSERT_EQ(v.size(), 48u);
  // A = (top of the circle, near edge), B = (top, far edge), C = (right, far edge).
  ExpectAt(v[0], 100, 80, "A", 1e-3f);
  EXPECT_FLOAT_EQ(v[0].z, 900 * kK);
  EXPECT_FLOAT_EQ(v[1].z, 1100 * kK);
  ExpectAt(v[2], 120, 100, "C", 1e-3f);
  EXPECT_EQ(v[0].tex[0].u, 0.5f);
  EXPECT_EQ(v[1].tex[0].u, 0.0f);
  // The turned band maps its corners the other way: A (a0, near) takes left u, bottom v.
  EXPECT_EQ(v[24].tex[0].u, 0.0f);
  EXPECT_EQ(v[24].tex[0].v, 0.5f);
  ExpectAt(v[25], 120, 100, "B of the turned band", 1e-3f);
  EXPECT_FLOAT_EQ(v[25].z, 900 * kK);
}

TEST_F(SpriteShape, TrianglesTurnAboutTheirCentroid) {
  const stVertex2D p = V(0, 0, 100, 0xFF0000FFu, 0, 0), q = V(30, 0, 200, 0xFF00FF00u, 32, 0),
                   r = V(0, 30, 300, 0xFFFF0000u, 0, 16);
  sprite_->DrawTriangle(p, q, r, 0);
  sprite_->DrawTriangle(p, q, r, 0x8000);
  sprite_->DrawTriangle3D(p, q, r, 0, 0, 0x8000);
  const std::vector<stVertex2D> v = Uploaded();
  ASSERT_EQ(v.size(), 9u);
  ExpectAt(v[1], 30, 0, "unturned");
  EXPECT_EQ(v[1].tex[0].u, 0.5f) << "pixels to texels, no offset";
  EXPECT_EQ(v[2].tex[0].v, 0.25f);
  EXPECT_EQ(v[2].color, 0xFFFF0000u);
  EXPECT_FLOAT_EQ(v[2].z, 300 * kK);
  // Half a turn about the centroid (10, 10).
  ExpectAt(v[3], 20, 20, "p turned", 1e-3f);
  ExpectAt(v[4], -10, 20, "q turned", 1e-3f);
  ExpectAt(v[7], -10, 20, "q turned by the 3D form", 1e-3f);
}

TEST_F(SpriteShape, Ribbon) {
  const float xs[3] = {0, 50, 100}, ys[3] = {100, 100, 100}, depths[3] = {32767, 32767, 32767}, hw[3] = {10, 10, 10};
  const int32_t angles[3] = {0, 0, 0};
  const uint32_t colors[3] = {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu};
  const stRect2D src{0, 0, 32, 32};
  sprite_->DrawRibbon(xs, ys, depths, hw, angles, colors, 1, src);
  EXPECT_TRUE(Uploaded().empty()) << "one point draws nothing";
  sprite_->Begin();
  sprite_->DrawRibbon(xs, ys, depths, hw, angles, colors, 3, src);
  const std::vector<stVertex2D> v = Uploaded();
  ASSERT_EQ(v.size(), 12u);
  // (L0, R0, L1), (L1, R1, R0): across angle 0 the sides lie above and below the point.
  ExpectAt(v[0], 0, 90, "L0");
  ExpectAt(v[1], 0, 110, "R0");
  ExpectAt(v[2], 50, 90, "L1");
  EXPECT_EQ(v[0].tex[0].u, 0.0f);
  EXPECT_EQ(v[1].tex[0].u, 0.5f);
  EXPECT_EQ(v[0].tex[0].v, 0.0f);
  EXPECT_EQ(v[2].tex[0].v, 0.25f) << "the middle point is halfway from top v to bottom v";
  EXPECT_EQ(v[10].tex[0].v, 0.5f) << "R2";
  EXPECT_EQ(v[2].color, 0xFF808080u);
}

// Segment by segment: a full batch drops the rest of the ring, one segment at a time.
TEST_F(SpriteShape, RingsOfferEverySegment) {
  auto* small = Make<CSprite2D>(6u, 1u, false);
  small->Begin();
  small->DrawRing(100, 100, 32767, source_, 10, 20, 0, 0, 4, 1.0f, 1);
  small->End();
  EXPECT_EQ(small->Uploaded().size(), 6u);
  EXPECT_EQ(small->GetOverflowCount(), 6u) << "three segments of two triangles";
  EXPECT_FALSE(small->DrawSquare(stRect2D{0, 0, 1, 1}, 0, source_, 0, 1));
  small->Release();
}

TEST_F(SpriteShape, StagesBeyondTheCountOrWithoutTextureGetZero) {
  CTexture* second = Texture(32, 32);
  sprite_->SetTexture(1, second);
  // Stage count 2 on a format-1 sprite: stage 1 is computed but not uploaded (28-byte vertices).
  sprite_->DrawSquare(stRect2D{0, 0, 8, 8}, 0, source_, 0, 2);
  sprite_->DrawSquare(stRect2D{0, 0, 8, 8}, 0, source_, 0, 0);
  sprite_->DrawSquare(stRect2D{0, 0, 8, 8}, 0, source_, 0, 9);  // clamped to the four stages
  sprite_->DrawSquare(stRect2D{0, 0, 8, 8}, 0, nullptr, 0, 1);  // no sources: no coordinates
  const std::vector<stVertex2D> v = Uploaded();
  ASSERT_EQ(v.size(), 24u);
  EXPECT_EQ(sprite_->GetVertexSize(), 28u);
  EXPECT_EQ(v[1].tex[0].u, 0.5f);
  EXPECT_EQ(v[1].tex[1].u, 0.0f);
  EXPECT_EQ(v[6 + 1].tex[0].u, 0.0f) << "stage count 0";
  EXPECT_EQ(v[12 + 1].tex[0].u, 0.5f);
  EXPECT_EQ(v[18 + 1].tex[0].u, 0.0f);

  CSprite2D::stTexBox boxes[4];
  sprite_->GetTexBoxes(source_, 4, 1.0f, boxes);
  EXPECT_EQ(boxes[1].right, 2.0f) << "64 pixels of a 32-pixel image";
  EXPECT_EQ(boxes[2].right, 0.0f) << "no texture on stage 2";
  VeskTexture::Release(second);
}

TEST_F(SpriteShape, TextureReferences) {
  CTexture* a = Texture(8, 8);
  CTexture* b = Texture(8, 8);
  auto* s = Make<CSprite2D>(6u, 1u, false);
  s->SetTexture(0, a);
  EXPECT_EQ(a->GetRefCount(), 2);
  s->SetTexture(0, a);  // the same again: no change, never a count of 0
  EXPECT_EQ(a->GetRefCount(), 2);
  s->SetTexture(0, b);
  EXPECT_EQ(a->GetRefCount(), 1) << "the first texture is back to its count before it was set";
  EXPECT_EQ(b->GetRefCount(), 2);
  s->SetTexture(4, a);  // no such stage
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(s->GetTexture(0), b);

  device_->ClearCalls();
  s->Rendering();
  EXPECT_EQ(device_->Count("SetTexture 0"), 1);
  EXPECT_EQ(device_->Count("SetTexture 3"), 1);
  s->Release();
  EXPECT_EQ(b->GetRefCount(), 1) << "released with the sprite";
  VeskTexture::Release(a);
  VeskTexture::Release(b);
}
