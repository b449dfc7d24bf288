#pragma once
// Shared by the bullet tests: a stage with the real bullet pool wired, a camera, the collision and effect
// managers, and stand-ins that note what a hit did to them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/math/VeskMath.h"
#include "src/enemies/CActBullet.h"
#include "src/enemies/CActBulletPool.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "tests/src/stage/ActTestSupport.h"

namespace bullettest {

constexpr float kLookX = 1000.0f;
constexpr float kLookY = 1000.0f;

// An enemy that notes every damage and event.
class CTestEnemy : public CActEnemyBase {
 public:
  void AddDamage(int32_t amount, int32_t kind) override { damage.emplace_back(amount, kind); }
  void OnEvent(int32_t code) override { events.push_back(code); }
  std::vector<std::pair<int32_t, int32_t>> damage;
  std::vector<int32_t> events;
};

// A player that notes damage, events and impulses instead of acting on them.
class CTestPlayer : public CActPlayer {
 public:
  CTestPlayer() { SetKind(kActorPlayer); }
  void Update() override {}
  void AddDamage(int32_t amount, int32_t kind) override { damage.emplace_back(amount, kind); }
  void OnEvent(int32_t code) override { events.push_back(code); }
  void SetImpulse(float x, float y) override { impulses.emplace_back(x, y); }
  bool IsDead() override { return dead; }
  void SetGuarding(bool on) { guarding_ = on ? 1 : 0; }
  std::vector<std::pair<int32_t, int32_t>> damage;
  std::vector<int32_t> events;
  std::vector<std::pair<float, float>> impulses;
  bool dead = false;
};

class BulletFixture : public acttest::StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    CIngameCollManager::Create();
    CEffectManager::GetInstance()->InitPool();
    CIngameConstant::GetInstance()->playMode = 0;
    VeskMath::SetRandSeed(1);
    pool_ = std::make_shared<CActBulletPool>();
    GamePorts::SetBulletPool(pool_);
    pool_->Init();
    CCameraObject::GetInstance()->SetLookAt(kLookX, kLookY);
  }
  void TearDown() override {
    GamePorts::SetBulletPool(nullptr);
    pool_.reset();
    CEffectManager::DestroyInstance();
    CIngameCollManager::DestroyInstance();
    VeskMath::ResetRandom();
    StageFixture::TearDown();
  }
  // A shot whose centre is (x, y).
  std::shared_ptr<CActBullet> Fire(int32_t pattern, int32_t kind, float x, float y, float speed, int32_t angle,
                                   int32_t lifetime = 99999, float acceleration = 0.0f, int32_t moveInt = 0,
                                   float moveFloat = 0.0f) {
    const ::stShot shot{pattern, kind, speed, lifetime, acceleration, moveInt, moveFloat};
    return std::static_pointer_cast<CActBullet>(pool_->CreateBullet(shot, x - 25.0f, y - 25.0f, angle));
  }
  // One frame as the in-game task runs it: recycle, the actor passes, the collisions, after-collision.
  void Frame() {
    pool_->Recycle();
    Manager().Update();
    CIngameCollManager::GetInstance()->Resolve();
    Manager().AfterCollisionPass();
  }
  std::shared_ptr<CActBulletPool> pool_;
};

}  // namespace bullettest
