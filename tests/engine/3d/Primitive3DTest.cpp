/*
 * Tests the batches that collect points, lines and triangles on the CPU and draw them from a
 * vertex buffer. A batch is created by its manager with a capacity in vertices, filled between
 * Begin and End, given its transform and drawn by Rendering. The tests cover how full a batch may
 * get, how many bytes of each vertex record it stores, which device calls it makes and how it
 * comes back after device loss. The last one draws all three types in one scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/3d/CPrimitive3D.h"
#include "tests/engine/3d/Scene3DTestUtil.h"

namespace {

class Batch3D : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    StartScene();
    ASSERT_TRUE(VeskPoint3D::Initialize());
    ASSERT_TRUE(VeskLine3D::Initialize());
    ASSERT_TRUE(VeskPrimitive3D::Initialize());
  }
  // Takes the managers down in reverse order while the device of the scene still exists.
  void TearDown() override {
    VeskPrimitive3D::Finalize();
    VeskLine3D::Finalize();
    VeskPoint3D::Finalize();
    Scene3DTest::TearDown();
  }
};

TEST_F(Batch3D, CapacitiesAndRequestedCounts) {
  const stPrimitiveVertex3D r[12] = {};
  CPoint3D* points = VeskPoint3D::GetManager()->Create(10);
  CLine3D* lines = VeskLine3D::GetManager()->Create(10);
  CPrimitive3D* triangles = VeskPrimitive3D::GetManager()->Create(9, 0);
  ASSERT_TRUE(points && lines && triangles);
  EXPECT_TRUE(points->PushPoints(r, 9));
  // Points and lines must stay below the capacity: 9 + 1 = 10 is refused, and the fifth line would
  // bring 8 vertices to 10. Triangles may fill theirs exactly, as 3 x 3 = 9 of 9 shows.
  EXPECT_FALSE(points->PushPoints(r, 1)) << "one short of the capacity";
  EXPECT_EQ(points->GetVertexCount(), 9);
  // The requested count includes refused vertices, 9 + 1 here, so it can exceed what is stored.
  EXPECT_EQ(points->GetRequestedCount(), 10);
  EXPECT_FALSE(lines->PushLines(r, 5));
  EXPECT_EQ(lines->GetVertexCount(), 8) << "the four before the refused one stay";
  EXPECT_TRUE(triangles->PushTriangles(r, 3));
  EXPECT_FALSE(triangles->PushTriangles(r, 1));
  // A push of nothing succeeds even when the batch is full.
  EXPECT_TRUE(triangles->PushTriangles(r, 0));
  EXPECT_EQ(triangles->GetVertexCount(), 9);
  points->Begin();
  triangles->Begin();
  EXPECT_EQ(points->GetRequestedCount(), 10) << "the point batch keeps counting across batches";
  EXPECT_EQ(triangles->GetRequestedCount(), 0);
  EXPECT_EQ(VeskPrimitive3D::GetManager()->Create(9, 5), nullptr) << "no vertex kind 5";
  EXPECT_EQ(VeskPrimitive3D::GetManager()->Create(0, 1), nullptr);
  points->Release();
  lines->Release();
  triangles->Release();
}

TEST_F(Batch3D, AKindKeepsItsShareOfEachRecord) {
  CPrimitive3D* t = VeskPrimitive3D::GetManager()->Create(3, 2);
  ASSERT_NE(t, nullptr);
  // The format is position 0x002, diffuse colour 0x040 and two texture coordinate sets 0x200. That
  // takes 12 + 4 + 2 x 8 = 32 bytes.
  EXPECT_EQ(t->GetFvf(), 0x242u);
  EXPECT_EQ(t->GetVertexSize(), 32);
  stPrimitiveVertex3D r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = V3(float(i), 2, 3, 0xFF00FF00u);
    // Each set and vertex gets its own number, 21 for set 2 of vertex 1, so a set copied from the
    // wrong place would show.
    for (int s = 0; s < 4; ++s) r[i].uv[s][0] = r[i].uv[s][1] = float(10 * s + i);
  }
  ASSERT_TRUE(t->PushTriangles(r, 1));
  const std::vector<uint8_t>& store = t->GetStore();
  // The stored vertex equals the first 32 bytes of the record, so the order of its fields must
  // match the device format.
  EXPECT_EQ(std::memcmp(store.data(), &r[0], 32), 0);
  EXPECT_EQ(std::memcmp(store.data() + 32, &r[1], 32), 0) << "the next vertex follows at 32 bytes";
  t->Release();
}

TEST_F(Batch3D, RenderingCallsAndDeviceLoss) {
  CPrimitive3D* t = VeskPrimitive3D::GetManager()->Create(6, 0);
  ASSERT_NE(t, nullptr);
  device_->ClearCalls();
  t->Rendering();
  EXPECT_TRUE(device_->Calls().empty()) << "an empty batch draws nothing";
  const stPrimitiveVertex3D tri[3] = {V3(-2, -2, 0, 0xFFFF0000u), V3(2, -2, 0, 0xFF00FF00u), V3(0, 2, 0, 0xFF0000FFu)};
  t->Begin();
  ASSERT_TRUE(t->PushTriangles(tri, 1));
  ASSERT_EQ(t->End(), Gpu::Ok);
  t->SetPosition(1, 0, 0);
  // The matrix is built after the position is set; the first call checked below has the move of 1
  // in x in its last row.
  t->UpdateMatrix();
  t->Rendering();
  EXPECT_EQ(device_->Count("SetTransform 256 1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1"), 1);
  EXPECT_EQ(device_->Count("SetFVF 66"), 1);
  // Type 4 is a triangle list: one triangle from vertex 0.
  EXPECT_EQ(device_->Count("DrawPrimitive 4 0 1"), 1);
  const std::vector<uint32_t> before = Frame();

  VeskPrimitive3D::OnLostDevice();
  EXPECT_FALSE(t->HasVertexBuffer());
  VeskPrimitive3D::OnResetDevice();
  EXPECT_TRUE(t->HasVertexBuffer());
  // Without this clear the first triangle would still be in the frame, and the comparison would
  // pass even if nothing were drawn.
  Vesk3D::Clear(1, 0xFF203040u, 1.0f, 0, nullptr);
  t->Rendering();
  EXPECT_EQ(Frame(), before) << "the same vertices again without a new Begin and End";
  t->Release();
}

// Points, a line star and a turned, scaled and moved pair of triangles, seen by the scene's camera.
TEST_F(Batch3D, GoldenScene) {
  CPoint3D* points = VeskPoint3D::GetManager()->Create(64);
  CLine3D* lines = VeskLine3D::GetManager()->Create(64);
  CPrimitive3D* quad = VeskPrimitive3D::GetManager()->Create(64, 0);
  ASSERT_TRUE(points && lines && quad);
  points->Begin();
  for (int i = 0; i < 7; ++i) {
    const stPrimitiveVertex3D p = V3(-6.0f + 2.0f * float(i), 3.5f, float(i) * 3.0f, 0xFFFFFF00u);
    ASSERT_TRUE(points->PushPoints(&p, 1));
  }
  points->End();
  lines->Begin();
  for (int i = 0; i < 8; ++i) {
    // Steps of an eighth of a turn give a star of eight lines from one centre, 2 long in x and y
    // and ending at z = 2.
    const float a = float(i) * 0.7853982f;
    const stPrimitiveVertex3D seg[2] = {V3(-5, -2, 0, 0xFFFFFFFFu),
                                        V3(-5 + 2.0f * std::cos(a), -2 + 2.0f * std::sin(a), 2.0f, 0xFF00FFFFu)};
    ASSERT_TRUE(lines->PushLines(seg, 1));
  }
  lines->End();
  quad->Begin();
  // The two triangles share the corners (-1, -1) and (1, 1), each with the same colour in both, so
  // the colours meet along the diagonal.
  const stPrimitiveVertex3D q[6] = {V3(-1, -1, 0, 0xFFFF0000u), V3(-1, 1, 0, 0xFF00FF00u), V3(1, 1, 0, 0xFF0000FFu),
                                    V3(1, 1, 0, 0xFF0000FFu),   V3(1, -1, 0, 0xFFFFFFFFu), V3(-1, -1, 0, 0xFFFF0000u)};
  ASSERT_TRUE(quad->PushTriangles(q, 2));
  quad->End();
  quad->RotateYaw(0x1800);
  quad->SetScale(2.0f, 1.5f, 1.0f);
  quad->SetPosition(2.5f, 0.0f, 2.0f);
  // Yaw, scale and position are all set by now, so one update puts them together in the matrix
  // used for drawing.
  quad->UpdateMatrix();
  Vesk3D::BeginScene();
  quad->Rendering();
  lines->Rendering();
  points->Rendering();
  Vesk3D::EndScene();
  Check("batches.png");
  points->Release();
  lines->Release();
  quad->Release();
}

}  // namespace
