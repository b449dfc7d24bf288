#pragma once
// What every boss test stands on: the stage's enemies, bosses and objects registered, one player counted,
// silent music, and every shot recorded with the frame it was fired in. A test sets its own camera and random
// seed; Run counts the frames the shots are stamped with.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/CBGMManager.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/enemies/EnemyTestSupport.h"
#include "tests/src/scenes/SceneInput.h"

namespace bosstest {

class BossFixture : public enemytest::StageEnemyFixture {
 protected:
  void SetUp() override {
    StageEnemyFixture::SetUp();
    CIngameConstant::GetInstance()->playerCount = 1;
    CBGMManager::DestroyInstance();
    CBGMManager::SetModuleLoader(&scene_test::SilentModule);
    recorder_ = std::make_shared<enemytest::CShotRecorder>();
    recorder_->frame = &frame_;
    GamePorts::SetBulletPool(recorder_);
    Manager();  // spawned actors attach to the manager only once it exists
  }
  void TearDown() override {
    GamePorts::SetBulletPool(nullptr);
    CBGMManager::DestroyInstance();
    CBGMManager::SetModuleLoader(nullptr);
    StageEnemyFixture::TearDown();
  }

  // Made by the factory as a stage places it, standing at (x, y), and listed.
  template <class T = CActEnemyBase>
  static std::shared_ptr<T> Place(int32_t id, float x, float y) {
    stPlacement p;
    p.id = id;
    p.x = x - 20.0f;
    p.y = y - 20.0f;
    std::shared_ptr<CActEnemyBase> made = CActEnemyFactory::CreateEnemy(p);
    if (made) Manager().AttachActor(made);
    return std::dynamic_pointer_cast<T>(made);
  }
  // Frames of play, each counted for the shots it fires.
  void Run(int n) {
    for (int i = 0; i < n; ++i) {
      ++frame_;
      Frame();
    }
  }
  // Frames until `done` holds (at most `limit`); the frames it took, -1 when it never did.
  template <class Done>
  int Until(Done done, int limit) {
    for (int n = 1; n <= limit; ++n) {
      Run(1);
      if (done()) return n;
    }
    return -1;
  }
  // How often `s` stands in `v` (the scene requests, the hooks called).
  static int Count(const std::vector<std::string>& v, const std::string& s) {
    int n = 0;
    for (const std::string& e : v) n += e == s;
    return n;
  }
  const std::vector<enemytest::stShot>& Shots() const { return recorder_->shots; }
  std::vector<enemytest::stShot> ShotsOfKind(int32_t kind) const {
    std::vector<enemytest::stShot> out;
    for (const enemytest::stShot& s : recorder_->shots) {
      if (s.kind == kind) out.push_back(s);
    }
    return out;
  }

  std::shared_ptr<enemytest::CShotRecorder> recorder_;
  int frame_ = 0;
};

}  // namespace bosstest
