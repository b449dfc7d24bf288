// The triangle batch: transform, clipping, capacity, depth buckets, upload and draw, device loss, the
// managers' settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/graphics/CLine2D.h"
#include "engine/graphics/CPoint2D.h"
#include "engine/graphics/CPrimitive2D.h"
#include "engine/graphics/VeskPrimitive.h"
#include "engine/graphics/VeskSprite.h"
#include "tests/GoldenImage.h"
#include "tests/TestSeed.h"
#include "tests/engine/core/TempDir.h"
#include "tests/engine/graphics/Prim2DTestUtil.h"

namespace {

constexpr float kK = CPrimitive2DBase::kDepthScale;

st2DTransform Plain() { return st2DTransform(); }
st2DTransform Perspective(float x = 512, float y = 288, float focus = 100) {
  st2DTransform t;
  t.perspective = true;
  t.perspectiveX = x;
  t.perspectiveY = y;
  t.focus = focus;
  return t;
}

}  // namespace

TEST(Prim2DTransform, Table) {
  st2DTransform scaled;
  scaled.scale = true;
  scaled.scaleX = 512;
  scaled.scaleY = 288;
  scaled.scaleFactor = 2;
  st2DTransform window;
  window.windowX = 2;
  window.windowY = 0.5f;
  st2DTransform all = Perspective();
  all.scale = true;
  all.scaleX = 512;
  all.scaleY = 288;
  all.scaleFactor = 2;
  all.windowX = all.windowY = 0.5f;
  const struct {
    const char* name;
    st2DTransform t;
    float x, y, z, rhw;
    float wantX, wantY, wantZ, wantRhw;  // wantRhw < 0: 1 / z
  } rows[] = {
      // Without perspective the depth is scaled to 0..1 and rhw stays as given; then the half-pixel shift.
      {"plain", Plain(), 100, 50, 32767, 0.25f, 99.5f, 49.5f, 32767 * kK, 0.25f},
      {"plain depth 65535", Plain(), 0, 0, 65535, 1, -0.5f, -0.5f, 65535 * kK, 1},
      // The neutral depth keeps its place exactly.
      {"neutral depth", Perspective(), 700.25f, 100, 32767, 1, 699.75f, 99.5f, 32767 * kK, -1},
      // 655.35 deeper at focus 100 halves the distance from the centre.
      {"half size", Perspective(), 712, 488, 32767 + 655.35f, 1, 611.5f, 387.5f, 1.019986f, -1},
      {"scale about a centre", scaled, 612, 188, 32767, 1, 711.5f, 87.5f, 32767 * kK, 1},
      {"window factors", window, 100, 50, 0, 1, 199.5f, 24.5f, 0, 1},
      {"all three", all, 712, 488, 32767 + 655.35f, 1, 355.5f, 243.5f, 1.019986f, -1},
  };
  for (const auto& r : rows) {
    stVertex2D v = V(r.x, r.y, r.z, 0x80402010u, 0.25f, 0.75f, r.rhw);
    ASSERT_TRUE(CPrimitive2DBase::TransformVertex(r.t, &v)) << r.name;
    EXPECT_NEAR(v.x, r.wantX, 2e-3) << r.name;
    EXPECT_NEAR(v.y, r.wantY, 2e-3) << r.name;
    EXPECT_FLOAT_EQ(v.z, r.wantZ) << r.name;
    EXPECT_FLOAT_EQ(v.rhw, r.wantRhw < 0 ? 1.0f / v.z : r.wantRhw) << r.name;
    EXPECT_EQ(v.color, 0x80402010u) << r.name;
    EXPECT_EQ(v.tex[0].u, 0.25f) << r.name;
    EXPECT_EQ(v.tex[0].v, 0.75f) << r.name;
  }
}

// At focus 100 the projection's denominator reaches 0 at depth 32,111.65: nearer vertices would be
// mirrored through the centre. They are dropped, with their primitive.
TEST(Prim2DTransform, AtOrBehindTheEyeIsDropped) {
  const struct {
    float depth;
    bool kept;
  } rows[] = {{32112, true}, {32111.65f, true}, {32111, false}, {0, false}, {-5, false}, {NAN, false}};
  for (const auto& r : rows) {
    stVertex2D v = V(600, 300, r.depth);
    EXPECT_EQ(CPrimitive2DBase::TransformVertex(Perspective(), &v), r.kept) << r.depth;
  }
  // A small focus lets depth 0 through the denominator, but it would end at z 0 (infinite rhw): dropped.
  stVertex2D v = V(600, 300, 0);
  EXPECT_FALSE(CPrimitive2DBase::TransformVertex(Perspective(512, 288, 1), &v));
}

TEST(Prim2DTransform, InterpolateTruncatesColourChannels) {
  const stVertex2D a = V(0, 0, 0, 0x00FF0010u, 0, 1, 1);
  stVertex2D b = V(10, 20, 1, 0xFF00FF11u, 1, 0, 3);
  b.tex[3].u = 8;
  stVertex2D out;
  CPrimitive2DBase::Interpolate(a, b, 0.5f, &out);
  EXPECT_EQ(out.x, 5);
  EXPECT_EQ(out.y, 10);
  EXPECT_EQ(out.z, 0.5f);
  EXPECT_EQ(out.rhw, 2);
  EXPECT_EQ(out.tex[0].u, 0.5f);
  EXPECT_EQ(out.tex[0].v, 0.5f);
  EXPECT_EQ(out.tex[3].u, 4);
  // 127.5 -> 127 for both directions; 16.5 -> 16.
  EXPECT_EQ(out.color, 0x7F7F7F10u);
}

class Prim2DBatch : public C2DTest {};

TEST_F(Prim2DBatch, ClipTable) {
  auto* b = Make<CPrimitive2D>(64u, 1u, false);
  const stGpuRect rect{0, 0, 100, 100};
  b->SetClipRect(&rect);
  const struct {
    const char* name;
    stVertex2D t[3];
    uint32_t want;
  } rows[] = {
      {"inside", {V(10, 10), V(90, 10), V(50, 90)}, 3},
      {"a vertex on each edge", {V(0, 50), V(100, 0), V(50, 100)}, 3},
      {"all left", {V(-1, 10), V(-5, 50), V(-0.01f, 90)}, 0},
      {"all right", {V(101, 10), V(150, 50), V(100.5f, 90)}, 0},
      {"all above", {V(10, -1), V(50, -9), V(90, -0.5f)}, 0},
      {"all below", {V(10, 101), V(50, 109), V(90, 100.5f)}, 0},
      {"one corner cut", {V(-10, 0), V(10, 0), V(10, 20)}, 6},
      {"seven corners", {V(-30, 50), V(50, -30), V(130, 130)}, 15},
      {"rectangle inside a big triangle", {V(-100, -100), V(400, -100), V(-100, 400)}, 6},
  };
  for (const auto& r : rows) {
    stVertex2D out[CPrimitive2D::kMaxClippedVertices];
    EXPECT_EQ(b->ClipTriangle(r.t, out), r.want) << r.name;
  }
  b->SetClipRect(nullptr);
  stVertex2D out[CPrimitive2D::kMaxClippedVertices];
  EXPECT_EQ(b->ClipTriangle(rows[2].t, out), 3u) << "clipping off";
  b->Release();
}

// The crossing of a clipped edge carries interpolated texture coordinates and colours; the fan starts at
// the first corner left over.
TEST_F(Prim2DBatch, ClippedQuadKeepsTextureAndColour) {
  auto* b = Make<CPrimitive2D>(64u, 1u, false);
  const stGpuRect rect{0, 0, 100, 100};
  b->SetClipRect(&rect);
  const stVertex2D t[3] = {V(-10, 0, 0, 0xFF000000u, 0, 0), V(10, 0, 0, 0xFFFFFFFFu, 1, 0),
                           V(10, 20, 0, 0xFFFFFFFFu, 1, 1)};
  stVertex2D out[CPrimitive2D::kMaxClippedVertices];
  ASSERT_EQ(b->ClipTriangle(t, out), 6u);
  // Corners: crossing of (p0, p1), p1, p2, crossing of (p2, p0); fanned (0, 1, 2), (0, 2, 3).
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[0].y, 0);
  EXPECT_EQ(out[0].tex[0].u, 0.5f);
  EXPECT_EQ(out[0].color, 0xFF7F7F7Fu);
  EXPECT_EQ(out[1].x, 10);
  EXPECT_EQ(out[2].y, 20);
  EXPECT_EQ(out[5].x, 0);
  EXPECT_EQ(out[5].y, 10);
  EXPECT_EQ(out[5].tex[0].u, 0.5f);
  EXPECT_EQ(out[5].tex[0].v, 0.5f);
  EXPECT_EQ(out[5].color, 0xFF7F7F7Fu);
  EXPECT_EQ(out[3].x, out[0].x);
  b->Release();
}

// An unturned sprite across the clip rectangle stays one rectangle of two triangles, its corners moved along its
// sides, so that both triangles keep the texture planes of the whole: corners in one column share u to the bit, corners
// in one row share v. A quad that is not such a rectangle is clipped as its two triangles.
TEST_F(Prim2DBatch, AnUprightRectangleAcrossTheClipStaysARectangle) {
  const stGpuRect rect{0, 0, 200, 120};
  enum { kNothing, kRectangle, kTriangles };
  const struct {
    const char* name;
    float x0, y0, x1, y1;            // TL and BR before the half-pixel shift
    float u0, v0, u1, v1;            // texture coordinates at TL and BR
    uint32_t colors[4];              // TL, TR, BR, BL
    int stored;                      // what the batch stores
    float left, top, right, bottom;  // the rectangle stored
  } rows[] = {
      {"across the left and top edges",
       -20.25f,
       -30.75f,
       60,
       50,
       0,
       0,
       1,
       1,
       {~0u, ~0u, ~0u, ~0u},
       kRectangle,
       0,
       0,
       59.5f,
       49.5f},
      {"mirrored, across the right and bottom edges",
       250,
       100,
       150,
       300.5f,
       1,
       0.25f,
       0,
       0.75f,
       {~0u, ~0u, ~0u, ~0u},
       kRectangle,
       149.5f,
       99.5f,
       200,
       120},
      {"across all four edges",
       -50,
       -50,
       300,
       200,
       0.125f,
       0,
       0.875f,
       1,
       {~0u, ~0u, ~0u, ~0u},
       kRectangle,
       0,
       0,
       200,
       120},
      {"a colour running along x",
       -40,
       10,
       40,
       20,
       0,
       0,
       1,
       1,
       {0xFF000000u, ~0u, ~0u, 0xFF000000u},
       kRectangle,
       0,
       9.5f,
       39.5f,
       19.5f},
      {"wholly outside", 210, 10, 260, 20, 0, 0, 1, 1, {~0u, ~0u, ~0u, ~0u}, kNothing, 0, 0, 0, 0},
      {"a colour at one corner", -40, 10, 40, 20, 0, 0, 1, 1, {0xFF000000u, ~0u, ~0u, ~0u}, kTriangles, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    auto* quads = Make<CPrimitive2D>(64u, 1u, false);
    auto* triangles = Make<CPrimitive2D>(64u, 1u, false);
    quads->SetClipRect(&rect);
    triangles->SetClipRect(&rect);
    const stVertex2D c[4] = {
        V(r.x0, r.y0, 32767, r.colors[0], r.u0, r.v0), V(r.x1, r.y0, 32767, r.colors[1], r.u1, r.v0),
        V(r.x1, r.y1, 32767, r.colors[2], r.u1, r.v1), V(r.x0, r.y1, 32767, r.colors[3], r.u0, r.v1)};
    quads->Begin();
    ASSERT_TRUE(quads->PushQuad(c)) << r.name;
    quads->End();
    const std::vector<stVertex2D> got = quads->Uploaded();
    if (r.stored == kTriangles) {
      const stVertex2D six[6] = {c[0], c[1], c[2], c[2], c[3], c[0]};
      triangles->Begin();
      ASSERT_TRUE(triangles->PushTriangle(six, 2));
      triangles->End();
      const std::vector<stVertex2D> want = triangles->Uploaded();
      ASSERT_EQ(got.size(), want.size()) << r.name;
      EXPECT_GT(got.size(), 6u) << r.name;
      EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(stVertex2D)), 0) << r.name;
    } else if (r.stored == kNothing) {
      EXPECT_TRUE(got.empty()) << r.name;
      EXPECT_EQ(quads->GetRequestedVertexCount(), 0u) << r.name;
    } else {
      ASSERT_EQ(got.size(), 6u) << r.name;
      const float sx0 = r.x0 - 0.5f, sx1 = r.x1 - 0.5f, sy0 = r.y0 - 0.5f, sy1 = r.y1 - 0.5f;
      for (const stVertex2D& v : got) {
        EXPECT_TRUE(v.x == r.left || v.x == r.right) << r.name << " x " << v.x;
        EXPECT_TRUE(v.y == r.top || v.y == r.bottom) << r.name << " y " << v.y;
        EXPECT_NEAR(v.tex[0].u, r.u0 + (v.x - sx0) / (sx1 - sx0) * (r.u1 - r.u0), 1e-6f) << r.name;
        EXPECT_NEAR(v.tex[0].v, r.v0 + (v.y - sy0) / (sy1 - sy0) * (r.v1 - r.v0), 1e-6f) << r.name;
        for (const stVertex2D& w : got) {
          if (w.x == v.x) {
            EXPECT_EQ(w.tex[0].u, v.tex[0].u) << r.name;
            EXPECT_EQ(w.color, v.color) << r.name;
          }
          if (w.y == v.y) {
            EXPECT_EQ(w.tex[0].v, v.tex[0].v) << r.name;
          }
        }
      }
      EXPECT_EQ(quads->GetRequestedVertexCount(), 6u) << r.name;
    }
    quads->Release();
    triangles->Release();
  }
}

// With the corners moved along the sides, a sprite cut by the clip draws the very pixels of the whole one cut by the
// target's own edges (clipping off): filtered, stretched or texel for pixel, at fractions of a pixel.
TEST_F(Prim2DBatch, AnUprightSpriteCutByTheClipDrawsThePixelsOfTheWholeOne) {
  std::vector<uint32_t> texels(64 * 64);
  for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | (i * 2654435761u >> 8);
  CTexture* texture = Texture(64, 64, texels);
  ASSERT_TRUE(VeskSprite::Initialize());
  CSprite2D* sprite = VeskSprite::Create(64, 1, false);
  ASSERT_NE(sprite, nullptr);
  VeskSprite::SetTexture(sprite, 0, texture);
  Vesk3D::SetFilterEnable(true);
  Vesk3D::SetBlendingType(1);
  const struct {
    stRect2D destination, source;
  } rows[] = {
      {{-0.0f, -37.25f, 64, 64}, {0, 0, 64, 64}},  // texel for pixel, a quarter of a pixel down
      {{-20.5f, -0.5f, 64, 64}, {0, 0, 64, 64}},   // half a pixel
      {{-3, -41.75f, 90, 70}, {0, 0, 64, 45.5f}},  // stretched
      {{-7.25f, -13, 40, 30}, {3, 5, 58, 52}},     // shrunk
  };
  auto draw = [&](bool clip) {
    Vesk3D::BeginScene();
    Vesk3D::Clear(Gpu::ClearTarget, 0xFF203040u, 1.0f, 0, nullptr);
    stGpuRect screen{0, 0, 2048, 1024};
    Vesk3D::SetClipRect2D(clip, clip ? &screen : nullptr);
    VeskSprite::Begin(sprite);
    for (const auto& r : rows) VeskSprite::DrawSquare(sprite, r.destination, 32767, &r.source, 0xFFFFFFFFu, 1);
    VeskSprite::End(sprite);
    VeskSprite::Rendering(sprite);
    Vesk3D::EndScene();
    return golden::ReadBackBuffer();
  };
  const std::vector<uint32_t> whole = draw(false), cut = draw(true);
  ASSERT_FALSE(whole.empty());
  EXPECT_GT(sprite->GetRequestedVertexCount(), 0u);
  size_t differing = 0;
  for (size_t i = 0; i < whole.size(); ++i) differing += whole[i] != cut[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u);
  Vesk3D::SetClipRect2D(false, nullptr);
  VeskSprite::Release(sprite);
  VeskSprite::Finalize();
  VeskTexture::Release(texture);
}

TEST_F(Prim2DBatch, CapacityDropsWholeTrianglesAndCountsThem) {
  auto* b = Make<CPrimitive2D>(6u, 1u, false);
  std::vector<stVertex2D> tris;
  for (int i = 0; i < 3; ++i) tris.insert(tris.end(), {V(10.0f * i, 0), V(10.0f * i + 5, 0), V(10.0f * i, 5)});
  bool pushed = true;
  std::vector<stVertex2D> up = b->Run(tris, 3, &pushed);
  EXPECT_FALSE(pushed);
  ASSERT_EQ(up.size(), 6u);  // the first two stay
  EXPECT_EQ(up[3].x, 9.5f);
  EXPECT_EQ(b->GetOverflowCount(), 1u);
  EXPECT_EQ(b->GetRequestedVertexCount(), 9u);

  // A triangle that clipping turns into 4 triangles does not fit in 6 places, even in part.
  const stGpuRect rect{0, 0, 100, 100};
  b->SetClipRect(&rect);
  const std::vector<stVertex2D> big = {V(-30, 50), V(50, -30), V(130, 130), V(1, 1), V(2, 1), V(1, 2)};
  up = b->Run(big, 3, &pushed);
  EXPECT_FALSE(pushed);
  EXPECT_TRUE(up.empty());
  EXPECT_EQ(b->GetOverflowCount(), 2u);  // the big one and the one after it in the same call
  EXPECT_EQ(b->GetRequestedVertexCount(), 15u);
  b->Release();
}

TEST_F(Prim2DBatch, NarrowFormatsUploadOnlyTheirBytes) {
  for (uint32_t format = 0; format <= 4; ++format) {
    auto* b = Make<CPrimitive2D>(3u, format, false);
    EXPECT_EQ(b->GetVertexSize(), 20 + 8 * format);
    EXPECT_EQ(b->GetFvf(), 0x44u | format << 8);
    stVertex2D t[3] = {V(1, 1), V(2, 1), V(1, 2)};
    for (stVertex2D& v : t) {
      for (auto& tc : v.tex) tc = {7, 9};
    }
    const std::vector<stVertex2D> up = b->Run({t[0], t[1], t[2]}, 3);
    ASSERT_EQ(up.size(), 3u);
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(up[0].tex[s].u, s < format ? 7.0f : 0.0f) << format << " " << s;
    b->Release();
  }
  auto* bad = new CPrimitive2D(manager_.get());
  EXPECT_FALSE(bad->Create(3, 5, false));
  EXPECT_FALSE(bad->Create(0, 1, false));
  EXPECT_FALSE(bad->Resize(9)) << "never created";
  bad->Release();
}

TEST_F(Prim2DBatch, DepthBucketsDrawDeepestFirstAndNewestFirstWithinABucket) {
  auto* b = Make<CPrimitive2D>(30u, 1u, true);
  auto tri = [](float depth, float tag) {
    return std::vector<stVertex2D>{V(tag, 0, depth), V(tag, 1, depth), V(tag, 2, depth)};
  };
  std::vector<stVertex2D> all;
  for (auto t : {tri(0.1f * 65535, 1), tri(0.9f * 65535, 2), tri(0.5f * 65535, 3), tri(0.5f * 65535, 4), tri(65535, 5),
                 tri(0, 6)}) {
    all.insert(all.end(), t.begin(), t.end());
  }
  bool pushed = false;
  const std::vector<stVertex2D> up = b->Run(all, 3, &pushed);
  EXPECT_TRUE(pushed);
  // Mean depth 1.0 has no bucket and vanishes; it still counts as requested.
  ASSERT_EQ(up.size(), 15u);
  EXPECT_EQ(b->GetRequestedVertexCount(), 18u);
  const float order[5] = {2, 4, 3, 1, 6};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(up[3 * i].x, order[i] - 0.5f) << i;

  const stVertex2D mean[3] = {V(0, 0, 0.9f), V(0, 0, 0.9f), V(0, 0, 0.9f)};
  EXPECT_EQ(CPrimitive2D::BucketOf(mean), 7371);  // truncate(0.9 x 8191)
  const stVertex2D one[3] = {V(0, 0, 1), V(0, 0, 1), V(0, 0, 1)};
  EXPECT_EQ(CPrimitive2D::BucketOf(one), -1);
  const stVertex2D below[3] = {V(0, 0, -0.001f), V(0, 0, -0.001f), V(0, 0, -0.001f)};
  EXPECT_EQ(CPrimitive2D::BucketOf(below), -1);
  b->Release();
}

TEST_F(Prim2DBatch, RenderingDrawsWhatEndUploaded) {
  auto* b = Make<CPrimitive2D>(12u, 1u, false);
  b->Begin();
  const stVertex2D t[6] = {V(0, 0), V(5, 0), V(0, 5), V(5, 5), V(5, 0), V(0, 5)};
  ASSERT_TRUE(b->PushTriangle(t, 2));
  device_->ClearCalls();
  b->Rendering();  // nothing uploaded yet
  EXPECT_EQ(device_->Count("DrawPrimitive"), 0);
  b->End();
  b->Rendering();
  b->Rendering();  // again without a new End
  EXPECT_EQ(device_->Count("SetFVF 324"), 2);
  EXPECT_EQ(device_->Count("SetStreamSource 0"), 2);
  EXPECT_EQ(device_->Count("DrawPrimitive 4 0 2"), 2);
  b->Begin();
  b->End();
  device_->ClearCalls();
  b->Rendering();
  EXPECT_EQ(device_->Count("DrawPrimitive"), 0);
  b->Release();
}

TEST_F(Prim2DBatch, DeviceResetUploadsTheLastTrianglesAgain) {
  auto* b = Make<CPrimitive2D>(12u, 1u, false);
  const std::vector<stVertex2D> t = {V(0, 0), V(5, 0), V(0, 5)};
  ASSERT_EQ(b->Run(t, 3).size(), 3u);
  b->OnLostDevice();
  EXPECT_FALSE(b->HasVertexBuffer());
  device_->ClearCalls();
  b->Rendering();
  EXPECT_EQ(device_->Count("DrawPrimitive"), 0);
  b->OnResetDevice();
  ASSERT_TRUE(b->HasVertexBuffer());
  const std::vector<stVertex2D> up = b->Uploaded();
  ASSERT_EQ(up.size(), 3u);
  EXPECT_EQ(up[1].x, 4.5f);
  b->Rendering();
  EXPECT_EQ(device_->Count("DrawPrimitive 4 0 1"), 1);
  b->Release();
}

TEST_F(Prim2DBatch, ResizeKeepsTheFormatAndForgetsTheTriangles) {
  auto* b = Make<CPrimitive2D>(3u, 2u, true);
  ASSERT_EQ(b->Run({V(0, 0, 100), V(5, 0, 100), V(0, 5, 100)}, 3).size(), 3u);
  ASSERT_TRUE(b->Resize(9));
  EXPECT_EQ(b->GetCapacity(), 9u);
  EXPECT_EQ(b->GetVertexSize(), 36u);
  EXPECT_EQ(b->GetVertexCount(), 0u);
  std::vector<stVertex2D> three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), {V(0, 0, 100), V(5, 0, 100), V(0, 5, 100)});
  EXPECT_EQ(b->Run(three, 3).size(), 9u);
  EXPECT_FALSE(b->Resize(0));
  b->Release();
}

// The 2D settings reach every batch of every kind through Vesk3D, and batches made later get them too.
TEST_F(Prim2DBatch, SettingsReachEveryBatchAndLaterOnes) {
  ASSERT_TRUE(VeskSprite::Initialize());
  ASSERT_TRUE(VeskPrimitive::Initialize());
  CSprite2D* before = VeskSprite::Create(6, 1, false);
  ASSERT_NE(before, nullptr);
  stGpuRect rect{0, 0, 2048, 1024};
  Vesk3D::SetClipRect2D(true, &rect);
  Vesk3D::SetPerspective2D(true, 512, 288, 100);
  Vesk3D::SetScale2D(false, 512, 288, 1);
  CSprite2D* after = VeskSprite::Create(6, 1, false);
  CPrimitive2D* plain = VeskPrimitive::GetManager()->Create(6, 0, false);
  for (CPrimitive2DBase* b : std::vector<CPrimitive2DBase*>{before, after, plain}) {
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsClipping());
    EXPECT_EQ(b->GetClipRect().right, 2047);
    EXPECT_EQ(b->GetClipRect().bottom, 1023);
    const st2DTransform t = b->GetTransform();
    EXPECT_TRUE(t.perspective);
    EXPECT_EQ(t.focus, 100);
    EXPECT_FALSE(t.scale);
  }
  Vesk3D::SetClipRect2D(false, nullptr);
  EXPECT_FALSE(after->IsClipping());
  plain->Release();
  VeskSprite::Release(before);
  VeskPrimitive::Finalize();
  VeskSprite::Finalize();              // releases `after`
  Vesk3D::SetClipRect2D(true, &rect);  // no receivers left: nothing to reach
}

TEST_F(Prim2DBatch, FacadesNeedADeviceAndRegisterForItsReset) {
  Vesk3D::Finalize();
  EXPECT_FALSE(VeskPrimitive::Initialize());
  EXPECT_FALSE(VeskSprite::Initialize());
  EXPECT_EQ(VeskSprite::Create(6, 1, false), nullptr);
  EXPECT_FALSE(VeskSprite::DrawSquare(nullptr, stRect2D{0, 0, 1, 1}, 0, nullptr, 0, 0));
  Start();
  ASSERT_TRUE(VeskSprite::Initialize());
  CSprite2D* s = VeskSprite::Create(6, 1, false);
  ASSERT_NE(s, nullptr);
  Vesk3D::ResetDevice(true);  // loss and reset through the registered listener
  EXPECT_TRUE(s->HasVertexBuffer());
  VeskSprite::Finalize();
}

// The quad path stores exactly what two triangle pushes store, counts included, whether the corners are
// inside, clipped, behind the eye, depth-ordered or past the capacity (corners at random make no upright
// rectangle, which is clipped as one: see AnUprightRectangleAcrossTheClipStaysARectangle).
TEST_F(Prim2DBatch, QuadPathEqualsTwoTrianglePushes) {
  const CTestSeed seed;
  uint32_t state = seed.Value();
  auto next = [&state](int range) {
    state = state * 214013 + 2531011;
    return int((state >> 16) & 0x7FFF) % range;
  };
  const stGpuRect rect{0, 0, 200, 120};
  for (int round = 0; round < 200; ++round) {
    const bool ordering = round % 3 == 0, perspective = round % 2 == 0;
    const uint32_t capacity = uint32_t(6 + next(30));
    auto* quads = Make<CPrimitive2D>(capacity, 2u, ordering);
    auto* triangles = Make<CPrimitive2D>(capacity, 2u, ordering);
    for (CPrimitive2D* b : {static_cast<CPrimitive2D*>(quads), static_cast<CPrimitive2D*>(triangles)}) {
      if (round % 4 != 1) b->SetClipRect(&rect);
      b->SetPerspective(perspective, 100, 60, 100);
      b->Begin();
    }
    for (int q = 0; q < 6; ++q) {
      stVertex2D c[4];
      for (int k = 0; k < 4; ++k) {
        // Depths around the neutral one, now and then at or behind the eye (below 32,111.65).
        const float depth = next(8) == 0 ? 32000.0f + float(next(200)) : 32767.0f + float(next(400) - 200);
        c[k] = V(float(next(300) - 50), float(next(200) - 40), depth, 0xFF000000u | uint32_t(next(0xFFFFFF)),
                 float(next(64)), float(next(64)));
      }
      if (next(2)) {  // mostly shared depths, as the shapes make them
        for (int k = 1; k < 4; ++k) c[k].z = c[0].z;
      }
      const stVertex2D six[6] = {c[0], c[1], c[2], c[2], c[3], c[0]};
      const bool a = quads->PushQuad(c), b = triangles->PushTriangle(six, 2);
      ASSERT_EQ(a, b) << "round " << round << " quad " << q;
    }
    quads->End();
    triangles->End();
    const std::vector<stVertex2D> x = quads->Uploaded(), y = triangles->Uploaded();
    ASSERT_EQ(x.size(), y.size()) << "round " << round;
    // Every primitive of a round can be dropped: an empty upload has no data to compare.
    if (!x.empty()) {
      EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(stVertex2D)), 0) << "round " << round;
    }
    EXPECT_EQ(quads->GetRequestedVertexCount(), triangles->GetRequestedVertexCount()) << "round " << round;
    EXPECT_EQ(quads->GetOverflowCount(), triangles->GetOverflowCount()) << "round " << round;
    EXPECT_EQ(quads->GetBehindEyeCount(), triangles->GetBehindEyeCount()) << "round " << round;
    quads->Release();
    triangles->Release();
  }
}

// A primitive dropped at or behind the eye is counted every time and logged once per batch, with the
// depth that put it there, so a wrong depth in the data shows in the log.
TEST_F(Prim2DBatch, DroppedBehindTheEyeIsLoggedOncePerBatchWithItsDepth) {
  CTempDir dir;
  VeskLog::Reset();
  VeskLog::SetFolder(dir.Path().string());
  ASSERT_TRUE(VeskLog::SetFileName("behind.html"));
  ASSERT_TRUE(VeskLog::Open());
  auto* triangles = Make<CPrimitive2D>(64u, 1u, false);
  auto* quads = Make<CPrimitive2D>(64u, 1u, true);
  auto* points = Make<CPoint2D>(64u);
  auto* lines = Make<CLine2D>(64u);
  // Depth 100 lies behind the eye with focus 100 (the limit is about 32,111.65); the first vertex of
  // each is in front, so the logged depth is the one that was dropped.
  const stVertex2D tri[3] = {V(10, 10), V(50, 10, 100), V(10, 50, 100)};
  const stVertex2D quad[4] = {V(10, 10, 200), V(50, 10, 200), V(50, 50, 200), V(10, 50, 200)};
  const stVertex2D point[1] = {V(5, 5, 300)};
  const stVertex2D line[2] = {V(5, 5), V(40, 40, 400)};
  for (CPrimitive2DBase* b : std::vector<CPrimitive2DBase*>{triangles, quads, points, lines}) {
    b->SetPerspective(true, 100, 60, 100);
  }
  for (int frame = 0; frame < 3; ++frame) {
    for (CPrimitive2DBase* b : std::vector<CPrimitive2DBase*>{triangles, quads, points, lines}) b->Begin();
    EXPECT_TRUE(triangles->Push(tri, 1));
    EXPECT_TRUE(triangles->Push(tri, 1));
    EXPECT_TRUE(quads->PushQuad(quad));
    EXPECT_TRUE(points->Push(point, 1));
    EXPECT_TRUE(lines->Push(line, 1));
    EXPECT_EQ(triangles->GetBehindEyeCount(), 2u);
    EXPECT_EQ(quads->GetBehindEyeCount(), 2u);
    EXPECT_EQ(points->GetBehindEyeCount(), 1u);
    EXPECT_EQ(lines->GetBehindEyeCount(), 1u);
  }
  VeskLog::Close();
  const std::string log = ReadFile(dir.Path() / "behind.html");
  VeskLog::Reset();
  auto count = [&log](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("lies at or behind the eye"), 4u) << log;
  for (const char* depth : {"depth 100.0 ", "depth 200.0 ", "depth 300.0 ", "depth 400.0 "}) {
    EXPECT_EQ(count(depth), 1u) << depth;
  }
  for (CPrimitive2DBase* b : std::vector<CPrimitive2DBase*>{triangles, quads, points, lines}) b->Release();
}
