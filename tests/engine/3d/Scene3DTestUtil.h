#pragma once
// A small headless 3D scene: the software device at 160 x 120, a camera looking at the origin from -z, and
// a golden comparison of the back buffer with a PNG in golden/ (tolerance 0: the transform stage is single
// precision without contraction and the rasterizer integer arithmetic after its set-up, so every x86-64
// build draws the same bytes; KV_UPDATE_GOLDEN=1 writes the pictures anew, to be looked at before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/3d/CPrimitive3D.h"
#include "engine/3d/VeskCamera.h"
#include "engine/graphics/Vesk3D.h"
#include "tests/GoldenImage.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

class Scene3DTest : public Vesk3DTest {
 protected:
  static constexpr int kW = 160, kH = 120;

  void StartScene() {
    clientWidth_ = kW;
    clientHeight_ = kH;
    Start();
    ASSERT_TRUE(VeskCamera::Initialize());
    camera_ = VeskCamera::Create();
    VeskCamera::SetProjection(camera_, 1.0471976f, 1.0f, 100.0f, float(kW) / float(kH));
    VeskCamera::SetView(camera_, CVector3(0, 0, -10), CVector3(0, 0, 0), CVector3(0, 1, 0));
    VeskCamera::Apply(camera_);
    Vesk3D::SetRenderState(Gpu::RsCullMode, Gpu::CullNone);
    Vesk3D::SetRenderState(Gpu::RsZEnable, 0);
    Vesk3D::SetRenderState(Gpu::RsLighting, 0);
    Vesk3D::Clear(1, 0xFF203040u, 1.0f, 0, nullptr);
  }
  void TearDown() override {
    VeskCamera::Finalize();
    Vesk3DTest::TearDown();
  }
  std::vector<uint32_t> Frame() { return golden::ReadBackBuffer(); }
  void Check(const std::string& name) {
    golden::CompareBackBufferWithGolden(std::string(KV_SOURCE_DIR) + "/tests/engine/3d/golden/" + name);
  }

  int camera_ = -1;
};

inline stPrimitiveVertex3D V3(float x, float y, float z, uint32_t color, float u = 0, float v = 0) {
  stPrimitiveVertex3D r{};
  r.x = x;
  r.y = y;
  r.z = z;
  r.color = color;
  r.uv[0][0] = u;
  r.uv[0][1] = v;
  return r;
}
