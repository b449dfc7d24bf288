/*
 * Checks the path from an object's or camera's parameters to matrices, and from matrices to
 * pixels. CStyle is tested alone, then the camera slots, then a camera applied to a device, and
 * last the device's own projection and clipping read back from the back buffer. The camera slots
 * are shared state, so the tests that use them begin with Initialize and end with Finalize. The
 * device tests call Start before they touch the device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/3d/CStyle.h"
#include "engine/3d/VeskCamera.h"
#include "engine/graphics/Vesk3D.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace {

// The absolute tolerance is needed because a turn computed in floats can leave a tiny residue
// where the exact answer is 0.
void ExpectVector(const CVector3& v, float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

TEST(CStyle, ResetUpdateAndYaw) {
  CStyle s;
  s.SetPosition(1, 2, 3);
  EXPECT_EQ(s.GetWorld().m[3][0], 0.0f) << "the setters leave the matrices";
  s.UpdateMatrix();
  // Points are row vectors here, so the translation sits in row 3. With no turn, the inverse
  // simply holds the negated position.
  EXPECT_EQ(s.GetWorld().m[3][0], 1.0f);
  EXPECT_EQ(s.GetWorld().m[3][1], 2.0f);
  EXPECT_EQ(s.GetWorld().m[3][2], 3.0f);
  EXPECT_EQ(s.GetWorld().m[3][3], 1.0f);
  EXPECT_EQ(s.GetInverse().m[3][0], -1.0f);
  EXPECT_EQ(s.GetInverse().m[3][1], -2.0f);
  EXPECT_EQ(s.GetInverse().m[3][2], -3.0f);

  CStyle quarter;
  // 0x4000 is a quarter turn: front swings from +z to +x and right from +x to -z, while up stays.
  quarter.RotateYaw(0x4000);
  ExpectVector(quarter.right, 0, 0, -1);
  ExpectVector(quarter.front, 1, 0, 0);
  ExpectVector(quarter.up, 0, 1, 0);

  // Scale first, then the turn, then the position; the inverse undoes turn and position.
  CStyle t;
  t.RotateYaw(0x4000);
  t.SetScale(2, 3, 4);
  t.SetPosition(10, 0, 0);
  t.UpdateMatrix();
  CVector3 p;
  p.TransformCoordFrom(CVector3(1, 1, 1), t.GetWorld());
  // (1, 1, 1) scales to (2, 3, 4). Along the turned axes that is 2 * (0, 0, -1) + 3 * (0, 1, 0) +
  // 4 * (1, 0, 0) = (4, 3, -2), and the position adds 10 to x.
  ExpectVector(p, 10 + 4, 3, -2);
  CVector3 back;
  back.TransformCoordFrom(CVector3(14, 3, -2), t.GetInverse());
  // The result is the scaled point (2, 3, 4), not the original (1, 1, 1): GetInverse leaves the
  // scale in.
  ExpectVector(back, 2, 3, 4);
  CMatrix product;
  t.GetRotation().MultiplyTo(&product, t.GetInverseRotation());
  EXPECT_NEAR(product.m[0][0], 1.0f, 1e-5);
  EXPECT_NEAR(product.m[0][2], 0.0f, 1e-5);

  CStyle copy(t);
  // The copy takes the computed matrices along, without an UpdateMatrix of its own. Reset, unlike
  // the setters, changes the world matrix at once.
  EXPECT_EQ(copy.GetWorld().m[3][0], 10.0f);
  copy.Reset();
  EXPECT_EQ(copy.GetWorld().m[3][0], 0.0f);
  EXPECT_EQ(copy.scale.z, 1.0f);
}

TEST(VeskCameraSlots, ThirtyTwoSlotsReferenceCountsAndNone) {
  ASSERT_TRUE(VeskCamera::Initialize());
  // Slots are handed out in order from 0; the 33rd request gets -1. Slot 7 is then the only free
  // one, so the next Create must return it.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(VeskCamera::Create(), i);
  EXPECT_EQ(VeskCamera::Create(), -1);
  VeskCamera::Release(7);
  EXPECT_EQ(VeskCamera::Create(), 7);
  EXPECT_FALSE(VeskCamera::DropSlot(-1));
  EXPECT_EQ(VeskCamera::SetProjection(-1, 1.0f, 1.0f, 100.0f, 1.0f), -1);
  // Released twice after one Create: the second finds the slot free.
  VeskCamera::Release(7);
  EXPECT_FALSE(VeskCamera::DropSlot(7));
  // Two references: the first release keeps the slot.
  EXPECT_EQ(VeskCamera::Create(), 7);
  EXPECT_EQ(VeskCamera::SetProjection(7, 1.0471976f, 1.0f, 1000.0f, 1.7777778f), 0);
  // The count is written straight into the slot to stand for a second holder, so it takes two
  // DropSlot calls to free it.
  const_cast<stCamera*>(VeskCamera::GetSlot(7))->references = 2;
  EXPECT_TRUE(VeskCamera::DropSlot(7));
  ASSERT_NE(VeskCamera::GetSlot(7), nullptr);
  // The field of view is 60 degrees, and 1 / tan(30 degrees) = 1.7320508. Finding it here shows
  // that the first drop left the slot's contents alone.
  EXPECT_NEAR(VeskCamera::GetSlot(7)->projection.m[1][1], 1.7320508f, 1e-5);
  EXPECT_TRUE(VeskCamera::DropSlot(7));
  EXPECT_EQ(VeskCamera::GetSlot(7), nullptr);
  EXPECT_EQ(VeskCamera::Create(), 7);
  // A stale projection would show 1.7320508 / 1.7777778, about 0.974, here instead of 1.
  EXPECT_EQ(VeskCamera::GetProjection(7)[0], 1.0f) << "a released slot comes back cleared";
  // Degenerate values are kept but do not make an infinite projection.
  EXPECT_EQ(VeskCamera::SetProjection(7, 1.0f, 5.0f, 5.0f, 1.0f), 0);
  EXPECT_EQ(VeskCamera::GetSlot(7)->farZ, 5.0f);
  // Near and far are both 5, so far / (far - near) would divide by zero; the matrix keeps 1 in
  // this place instead.
  EXPECT_EQ(VeskCamera::GetProjection(7)[10], 1.0f);
  VeskCamera::Finalize();
  EXPECT_EQ(VeskCamera::Create(), -1);
}

class CameraDevice : public Vesk3DTest {};

TEST_F(CameraDevice, ApplyMakesTheCameraCurrentOnTheDevice) {
  Start();
  ASSERT_TRUE(VeskCamera::Initialize());
  const int camera = VeskCamera::Create();
  VeskCamera::SetProjection(camera, 1.5707964f, 1.0f, 101.0f, 1.0f);
  VeskCamera::SetView(camera, CVector3(0, 0, -10), CVector3(0, 0, 0), CVector3(0, 1, 0));
  float position[3] = {};
  VeskCamera::GetPosition(camera, position);
  EXPECT_EQ(position[2], -10.0f);
  VeskCamera::GetPosition(-1, position);
  // Slot -1 asks for the current camera. The array still held -10 from the call before, so the 0
  // shows that it was written.
  EXPECT_EQ(position[2], 0.0f) << "not current yet";
  device_->ClearCalls();
  VeskCamera::Apply(-1);
  // Applying -1 sends nothing to the device, so the counts below come from the real camera alone.
  EXPECT_TRUE(device_->Calls().empty());
  VeskCamera::Apply(camera);
  EXPECT_EQ(device_->Count("SetTransform 2"), 1);
  EXPECT_EQ(device_->Count("SetTransform 3"), 1);
  float onDevice[16];
  ASSERT_EQ(Vesk3D::GetDevice()->GetTransform(Gpu::TsView, onDevice), Gpu::Ok);
  // The eye is at z = -10, so the view matrix moves the world by +10.
  EXPECT_EQ(onDevice[14], 10.0f);
  ASSERT_EQ(Vesk3D::GetDevice()->GetTransform(Gpu::TsProjection, onDevice), Gpu::Ok);
  // far / (far - near) = 101 / (101 - 1) = 1.01.
  EXPECT_FLOAT_EQ(onDevice[10], 1.01f);
  VeskCamera::GetPosition(-1, position);
  EXPECT_EQ(position[2], -10.0f);
  CMatrix viewProjection, inverse, product;
  VeskCamera::GetMatrices(nullptr, nullptr, &viewProjection, &inverse);
  viewProjection.MultiplyTo(&product, inverse);
  // A matrix times its inverse is the identity; one diagonal and one other element are sampled.
  // The null arguments skip the matrices not wanted.
  EXPECT_NEAR(product.m[2][2], 1.0f, 1e-4);
  EXPECT_NEAR(product.m[3][2], 0.0f, 1e-4);

  const struct {
    CVector3 lo, hi;
    bool visible;
  } boxes[] = {
      {CVector3(-1, -1, -1), CVector3(1, 1, 1), true},
      {CVector3(-1, -1, -30), CVector3(1, 1, -20), false},  // behind the camera
      {CVector3(50, -1, 0), CVector3(52, 1, 2), false},      // far to the right
      {CVector3(-1, -1, 95), CVector3(1, 1, 99), false},     // beyond the far plane
  };
  // The hulls are tested against the camera applied above. From z = -10 its near plane is at z =
  // -9 and its far plane at z = 91. At z = 0 the view reaches only 10 units to each side, so a box
  // at x = 50 is outside.
  for (const auto& b : boxes) {
    stCullHull hull;
    BuildBoxHull(&hull, b.lo, b.hi, CMatrix(CMatrix::eIdentity));
    EXPECT_EQ(VeskCamera::IsBoxVisible(hull), b.visible) << b.lo.x << "," << b.lo.z;
  }
  VeskCamera::Finalize();
}

// The device's transform stage: a triangle of untransformed vertices lands where the matrices say, and
// what lies behind the near plane is clipped away.
TEST_F(CameraDevice, UntransformedTrianglesAreProjectedAndClipped) {
  // The size has to be set before Start. At distance 2 with 90 degrees the view is 4 units wide,
  // so 64 pixels give 16 pixels to a unit at z = 0.
  clientWidth_ = 64;
  clientHeight_ = 64;
  Start();
  IGpuDevice* d = Vesk3D::GetDevice();
  CMatrix view, projection;
  view.LookAtLH(CVector3(0, 0, -2), CVector3(0, 0, 0), CVector3(0, 1, 0));
  projection.PerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 10.0f);
  ASSERT_EQ(d->SetTransform(Gpu::TsView, &view.m[0][0]), Gpu::Ok);
  ASSERT_EQ(d->SetTransform(Gpu::TsProjection, &projection.m[0][0]), Gpu::Ok);
  EXPECT_EQ(d->SetTransform(99, &view.m[0][0]), Gpu::ErrInvalidCall);
  float back[16];
  ASSERT_EQ(d->GetTransform(Gpu::TsView, back), Gpu::Ok);
  EXPECT_EQ(back[14], 2.0f);
  // With culling and depth off, neither winding nor draw order in z can hide a shape. Lighting is
  // off because the vertices carry a colour but no normal.
  d->SetRenderState(Gpu::RsCullMode, Gpu::CullNone);
  d->SetRenderState(Gpu::RsZEnable, 0);
  d->SetRenderState(Gpu::RsLighting, 0);
  d->Clear(0, nullptr, 1, 0xFF000000u, 1.0f, 0);
  struct stV {
    float x, y, z;
    uint32_t color;
  };
  // A square at z = 0 filling the middle half of the view (x, y from -1 to 1 at distance 2 with 90 degrees),
  // and a triangle reaching behind the camera.
  const stV square[6] = {{-1, -1, 0, 0xFFFF0000u}, {-1, 1, 0, 0xFFFF0000u}, {1, 1, 0, 0xFFFF0000u},
                         {1, 1, 0, 0xFFFF0000u},  {1, -1, 0, 0xFFFF0000u}, {-1, -1, 0, 0xFFFF0000u}};
  // The format has to match stV: three floats of position, then the colour.
  d->SetFVF(Gpu::FvfXyz | Gpu::FvfDiffuse);
  d->BeginScene();
  ASSERT_EQ(d->DrawPrimitiveUP(Gpu::PrimTriangleList, 2, square, sizeof(stV)), Gpu::Ok);
  // The part before the near plane lies outside the view, as x and y are at least 3. The last
  // corner is behind the eye, with a negative w; dividing by it without clipping would throw the
  // corner back near the middle of the screen.
  const stV behind[3] = {{3, 3, 0, 0xFF00FF00u}, {3.5f, 3, 0, 0xFF00FF00u}, {3, 3, -50, 0xFF00FF00u}};
  ASSERT_EQ(d->DrawPrimitiveUP(Gpu::PrimTriangleList, 1, behind, sizeof(stV)), Gpu::Ok);
  const stV point[1] = {{0, 0, -1.5f, 0xFF0000FFu}};  // behind the near plane: dropped
  ASSERT_EQ(d->DrawPrimitiveUP(Gpu::PrimPointList, 1, point, sizeof(stV)), Gpu::Ok);
  // y = 1.5 is row 32 - 1.5 * 16 = 8, and x runs from 32 - 24 = 8 to 32 + 24 = 56.
  const stV line[2] = {{-1.5f, 1.5f, 0, 0xFFFFFFFFu}, {1.5f, 1.5f, 0, 0xFFFFFFFFu}};
  ASSERT_EQ(d->DrawPrimitiveUP(Gpu::PrimLineList, 1, line, sizeof(stV)), Gpu::Ok);
  d->EndScene();

  void* bits = nullptr;
  int pitch = 0, w = 0, h = 0;
  uint32_t format = 0;
  ASSERT_TRUE(Vesk3D::LockBackBuffer(&bits, &pitch, &format, &w, &h));
  // The pitch is in bytes, so it is divided by 4 to step in pixels. The mask leaves alpha out of
  // the comparison.
  auto at = [&](int x, int y) { return static_cast<uint32_t*>(bits)[y * (pitch / 4) + x] & 0xFFFFFFu; };
  // The square covers pixels 16 to 47: 32 - 16 is its first column and 32 + 16 = 48 is already
  // outside. Both sides of each edge are sampled, so a shift by one pixel shows.
  EXPECT_EQ(at(16, 16), 0xFF0000u);
  EXPECT_EQ(at(47, 47), 0xFF0000u);
  EXPECT_EQ(at(15, 32), 0u);
  EXPECT_EQ(at(48, 32), 0u);
  EXPECT_EQ(at(32, 8), 0xFFFFFFu) << "the line at y = 1.5 lies on row 8";
  EXPECT_EQ(at(4, 8), 0u) << "and ends at x = 8";
  Vesk3D::UnlockBackBuffer();
}

}  // namespace
