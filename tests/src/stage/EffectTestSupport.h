#pragma once
// Shared by the effect and display tests: fresh stage singletons, an effect pool, and a frame stepper that
// runs the effect manager as the in-game states do (update, then draw into the queue, then an empty queue).
#include <gtest/gtest.h>

#include "src/shell/VisualRandom.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CEffectManager.h"
#include "tests/src/stage/ActTestSupport.h"

namespace effecttest {

class EffectFixture : public acttest::StageFixture {
 protected:
  void SetUp() override {
    acttest::StageFixture::SetUp();
    Reset();
    SeedVisualRandom(1);
    Effects().InitPool();
  }
  void TearDown() override {
    Reset();
    acttest::StageFixture::TearDown();
  }
  static void Reset() {
    CEffectManager::DestroyInstance();
    CEffectManager::SetDrawPass(false);
    CCameraObject::DestroyInstance();
  }
  static CEffectManager& Effects() { return *CEffectManager::GetInstance(); }
  static CDrawRequestQueue& Queue() { return *CDrawRequestQueue::GetInstance(); }
  // One frame: sweep and update, then draw into an emptied queue (left filled for the test to read).
  static void Frame() {
    Effects().Update();
    Queue().Clear();
    Effects().Draw();
  }
};

}  // namespace effecttest
