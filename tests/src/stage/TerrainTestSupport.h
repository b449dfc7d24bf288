#pragma once
// Shared by the terrain, collision, camera and background tests: fresh play singletons per test and a body
// actor that records the events it receives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "src/stage/CActBase.h"
#include "src/stage/CBgManager.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CIngameCollManager.h"
#include "tests/src/stage/ActTestSupport.h"

namespace terraintest {

inline void ResetPlay() {
  CCameraObject::DestroyInstance();
  CIngameCollManager::DestroyInstance();
  CBgManager::DestroyInstance();
}

class PlayFixture : public acttest::StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    ResetPlay();
    coll_ = CIngameCollManager::Create();
  }
  void TearDown() override {
    ResetPlay();
    StageFixture::TearDown();
  }
  CIngameCollManager* coll_ = nullptr;
};

// A body with extents (left, up, right, down as positive distances) that notes every event.
class CBody : public CActBase {
 public:
  CBody(float left = 10.0f, float up = 20.0f, float right = 10.0f, float down = 20.0f) {
    bodyRect_[0] = -left;
    bodyRect_[1] = -up;
    bodyRect_[2] = right;
    bodyRect_[3] = down;
  }
  void Update() override {}
  void OnEvent(int32_t code) override { events.push_back(code); }
  // Moves from (ox, oy) to (x, y) this frame.
  void Move(float ox, float oy, float x, float y) {
    SetOldPosition(ox, oy);
    SetPosition(x, y);
  }
  float X1() { return GetX() + bodyRect_[0]; }
  float Y1() { return GetY() + bodyRect_[1]; }
  float X2() { return GetX() + bodyRect_[2]; }
  float Y2() { return GetY() + bodyRect_[3]; }

  std::vector<int32_t> events;
};

}  // namespace terraintest
