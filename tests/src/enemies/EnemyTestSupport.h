#pragma once
// Shared by the enemy tests: a small mob built on the enemy base as the mobs build on it (the base update
// first, then, only while awake, the invincibility count, walking, its body box and the sprite), a player
// body that can be dead, and a fixture with the collision manager, an effect pool and one frame of play.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/math/VeskMath.h"
#include "src/bosses/StageBosses.h"
#include "src/enemies/StageEnemies.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectBase.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "tests/src/objects/ObjectTestSupport.h"

namespace enemytest {

// Two animation entries of one frame each, 40 x 40, anchored at their centre.
inline const stAnimEntry kMobAnims[] = {
    {0, 1, 0.0f, 0.0f, 1.0f, 20.0f, 20.0f, 40.0f, 40.0f, 40.0f, 40.0f, 0, 1, 0, {}},
    {1, 1, 40.0f, 0.0f, 1.0f, 20.0f, 20.0f, 40.0f, 40.0f, 40.0f, 40.0f, 0, 1, 0, {}},
};

// A shot as a shooter asked for it, with the test's frame it came in.
struct stShot {
  int frame;
  int32_t pattern, kind;
  float x, y, speed;
  int32_t angle, lifetime;
  float acceleration;
  int32_t intValue;
  float floatValue;
};

// Notes every shot with the frame it came in; makes no bullet.
class CShotRecorder : public IBulletPool {
 public:
  std::shared_ptr<CActBulletBase> CreateBullet(const ::stShot& shot, float x, float y, int32_t angle) override {
    shots.push_back({*frame, shot.pattern, shot.kind, x, y, shot.speed, angle, shot.lifetime, shot.acceleration,
                     shot.intValue, shot.floatValue});
    return nullptr;
  }
  void Init() override {}
  void Release() override {}
  void Recycle() override {}
  std::vector<stShot> shots;
  const int* frame = nullptr;
};

class CTestMob : public CActEnemyBase {
 public:
  CTestMob() { activeState_ = kActivityAsleep; }
  void Setup(void* param) override {
    CActEnemyBase::Setup(param);
    SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
    SetHitPoints(hitPoints);
    invincibleFrames_ = invincibility;
    MakeSprite(40, kMobAnims, 2);
  }
  void Update() override {
    CActEnemyBase::Update();
    if (activeState_ != kActivityAwake) return;
    CountInvincibility();
    SetOldPosition(position_.x, position_.y);
    UpdateWalkSpeed();
    SetPosition(position_.x + vx_, position_.y + vy_);
    AddBodyBox(&EnemyBodyHit, kCollActorBody);
    AdvanceSprite();
  }
  void Draw() override { DrawWhenActive(); }

  // Test access to what a class's code sets.
  void SetState(int32_t state) { activeState_ = state; }
  void SetMotion(float vx, float vy, float facing) {
    vx_ = vx;
    vy_ = vy;
    facing_ = facing;
  }
  void ForceAnimation(int32_t n) { SetAnimation(n); }
  void SetPoints(int32_t points, int32_t maxPoints) {
    hitPoints_ = points;
    maxHitPoints_ = maxPoints;
  }
  void SetInvincibility(int32_t frames) { invincibleFrames_ = frames; }

  int32_t hitPoints = 5;
  int32_t invincibility = 10;
};

class CMortalPlayer : public objtest::CBodyPlayer {
 public:
  bool IsDead() override { return dead; }
  bool dead = false;
};

class EnemyFixture : public objtest::ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    CEffectManager::GetInstance()->InitPool();
  }
  void TearDown() override {
    CEffectManager::DestroyInstance();
    VeskMath::ResetRandom();
    ObjectFixture::TearDown();
  }
  // A mob at (x, y), set up as the factory sets it up, listed with the actor manager.
  std::shared_ptr<CTestMob> AddMob(float x, float y, int32_t state = CActPlaced::kActivityAwake, float speed = 0.0f) {
    auto mob = std::make_shared<CTestMob>();
    mob->SetKind(kActorEnemy);
    mob->SetId(1);
    mob->SetHomePosition(x, y);
    mob->SetOldPosition(x, y);
    mob->SetPosition(x, y);
    mob->ReceiveFloat(speed);
    mob->Setup(nullptr);
    mob->SetState(state);
    Manager().AttachActor(mob);
    return mob;
  }
  std::shared_ptr<CMortalPlayer> AddMortal(float x, float y, bool dead = false) {
    auto p = std::make_shared<CMortalPlayer>();
    p->SetKind(kActorPlayer);
    p->SetPlayerIndex(CPlayerMonitor::GetInstance()->GetPlayerCount());
    p->SetPosition(x, y);
    p->SetOldPosition(x, y);
    p->dead = dead;
    CPlayerMonitor::GetInstance()->AddPlayer(p.get());
    Manager().AttachActor(p);
    return p;
  }
  static CDrawRequestQueue& Queue() { return *CDrawRequestQueue::GetInstance(); }
  static int EffectCount(int32_t kind) {
    int n = 0;
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) { n += e.GetKind() == kind; });
    return n;
  }
  static int SoundCount(int32_t id) {
    int n = 0;
    for (int32_t s : objtest::Sounds()) n += s == id;
    return n;
  }
};

// The fixture with the game's enemy family registered in the factory, the camera looking at (400, 300).
class StageEnemyFixture : public EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    CActEnemyFactory::Entries().Clear();
    StageEnemies::RegisterEntries();
    StageBosses::RegisterEntries();
    CCameraObject::GetInstance()->SetLookAt(400.0f, 300.0f);
  }
  void TearDown() override {
    Manager().DetachAll();
    CActEnemyFactory::Entries().Clear();
    EnemyFixture::TearDown();
  }
};

}  // namespace enemytest
