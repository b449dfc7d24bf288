/*
 * Checks how camera slots and the 3D services start and stop, and the projection matrix a camera
 * builds. The camera and service state is static and shared by the tests, so each one finalises
 * what it initialised. The service test runs first without a device, then with one, and last with
 * the device gone again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/3d/Vesk3DServices.h"
#include "engine/3d/VeskCamera.h"
#include "engine/graphics/Vesk3D.h"

namespace {

TEST(VeskCamera, SlotsAreTakenAndGivenBack) {
  ASSERT_TRUE(VeskCamera::Initialize());
  std::vector<int> slots;
  for (int i = 0; i < VeskCamera::kSlotCount; ++i) slots.push_back(VeskCamera::Create());
  EXPECT_EQ(slots.front(), 0);
  EXPECT_EQ(slots.back(), VeskCamera::kSlotCount - 1);
  EXPECT_EQ(VeskCamera::Create(), -1);  // all taken
  // With all the other slots taken, 3 is the one Create can return.
  VeskCamera::Release(3);
  EXPECT_FALSE(VeskCamera::IsUsed(3));
  EXPECT_EQ(VeskCamera::Create(), 3);
  VeskCamera::Release(-1);  // none: nothing
  VeskCamera::SetProjection(-1, 1.0f, 1.0f, 1000.0f, 1.0f);
  VeskCamera::Finalize();
  EXPECT_FALSE(VeskCamera::IsUsed(0));
  EXPECT_EQ(VeskCamera::Create(), -1);  // no table after Finalize
  VeskCamera::Finalize();               // twice is fine
}

// The game's camera: 60 degrees, near 1, far 1000, 16:9; left-handed, depth 0 at near and 1 at far.
TEST(VeskCamera, LeftHandedPerspective) {
  ASSERT_TRUE(VeskCamera::Initialize());
  const int camera = VeskCamera::Create();
  VeskCamera::SetProjection(camera, 1.0471976f, 1.0f, 1000.0f, 1.7777778f);
  const auto m = VeskCamera::GetProjection(camera);
  const float yScale = 1.0f / std::tan(1.0471976f / 2.0f);
  EXPECT_FLOAT_EQ(m[5], yScale);
  EXPECT_FLOAT_EQ(m[0], yScale / 1.7777778f);
  EXPECT_FLOAT_EQ(m[11], 1.0f);
  // m[11] = 1 makes w equal to z, hence the division. The two depths below fix m[10] at 1000 / 999
  // and m[14] at its negative.
  auto depth = [&m](float z) { return (z * m[10] + m[14]) / z; };
  EXPECT_NEAR(depth(1.0f), 0.0f, 1e-6);
  EXPECT_NEAR(depth(1000.0f), 1.0f, 1e-6);
  VeskCamera::Finalize();
}

TEST(Vesk3DServices, DeviceServicesNeedADeviceAndFinalisingIsAlwaysSafe) {
  EXPECT_FALSE(VeskSprite3D::Initialize());
  EXPECT_FALSE(VeskSprite3D::IsStarted());
  VeskSprite3D::Finalize();
  VeskShaderFx::Finalize();
  ASSERT_TRUE(Vesk3D::Initialize());
  ASSERT_TRUE(Vesk3D::CreateDevice(nullptr, true));
  EXPECT_TRUE(VeskSprite3D::Initialize());
  EXPECT_TRUE(VeskModelEx::Initialize());
  Vesk3D::ResetDevice(true);  // the registered listeners are told
  // The services are finalised while the device still exists, before Vesk3D itself.
  VeskSprite3D::Finalize();
  VeskModelEx::Finalize();
  EXPECT_FALSE(VeskSprite3D::IsStarted());
  Vesk3D::Finalize();
  // Unlike the sprites, key frames start without a device.
  EXPECT_TRUE(VeskKeyFrame::Initialize());
  VeskKeyFrame::Finalize();
  EXPECT_FALSE(VeskKeyFrame::IsStarted());
}

}  // namespace
