// The bullets' share of an in-game frame, on one core: 512 live bullets of mixed kinds and move patterns
// (enemy shots flying straight, curving, aimed, lobbed and falling; the players' straight, spinning and
// bomb shots) among 200 stand-in enemies and 4 stand-in players around the view. Each frame runs what the
// in-game task and the action state run for them: the pool's recycle, the actor manager's update (the bullets
// move and register their records), the collision resolve (the hit rules) and the after-collision pass;
// bullets that ended are fired anew, so 512 stay in flight. The goal is under 0.5 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BulletMix.h"
#include "engine/math/VeskMath.h"
#include "src/enemies/CActBulletPool.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CActManager.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"

namespace {

constexpr float kLookX = 2000.0f;
constexpr float kLookY = 1000.0f;

// Stands still and registers its body every frame; damage is noted and forgotten.
class CBenchEnemy : public CActEnemyBase {
 public:
  void Update() override {
    CIngameCollManager::GetInstance()->AddBodyBox(this, nullptr, kCollActorBody, GetX() - 20, GetY() - 20, GetX() + 20,
                                                  GetY() + 20, nullptr);
  }
  void AddDamage(int32_t amount, int32_t) override { taken += amount; }
  int64_t taken = 0;
};

// A player's hurt point only.
class CBenchPlayer : public CActBase {
 public:
  void Update() override {
    CIngameCollManager::GetInstance()->AddLateCircle(this, nullptr, kCollPlayerBody, GetX(), GetY(), 5.0f);
  }
};

void Fire(int n) {
  FireFromMix(n, static_cast<int32_t>(kLookX) - 900, static_cast<int32_t>(kLookY) - 500,
              static_cast<int32_t>(kLookX) + 900, static_cast<int32_t>(kLookY) + 500);
}

void BM_BulletFrame(benchmark::State& state) {
  CActManager::DestroyInstance();
  CIngameCollManager::Create();
  CEffectManager::GetInstance()->InitPool();
  CIngameConstant::GetInstance()->playMode = 0;
  CCameraObject::GetInstance()->SetLookAt(kLookX, kLookY);
  VeskMath::SetRandSeed(7);
  auto pool = std::make_shared<CActBulletPool>();
  GamePorts::SetBulletPool(pool);
  pool->Init();
  CActManager* manager = CActManager::GetInstance();
  for (int i = 0; i < 200; ++i) {
    auto enemy = std::make_shared<CBenchEnemy>();
    enemy->SetPosition(kLookX - 950.0f + static_cast<float>(i % 20) * 100.0f,
                       kLookY - 500.0f + static_cast<float>(i / 20) * 100.0f);
    manager->AttachActor(enemy);
  }
  for (int i = 0; i < 4; ++i) {
    auto player = std::make_shared<CBenchPlayer>();
    player->SetKind(kActorPlayer);
    player->SetPosition(kLookX - 300.0f + 200.0f * static_cast<float>(i), kLookY);
    manager->AttachActor(player);
  }
  int fired = 0;
  size_t live = 0;
  auto frame = [&] {
    pool->Recycle();
    manager->Update();
    CIngameCollManager::GetInstance()->Resolve();
    manager->AfterCollisionPass();
    while (pool->FreeCount() > 0 && pool->UsedCount() < CActBulletPool::kSize) Fire(fired++);
    live += pool->UsedCount();
  };
  for (int i = 0; i < 120; ++i) frame();  // into the steady state
  live = 0;
  for (auto _ : state) frame();
  state.counters["bullets"] = static_cast<double>(live) / static_cast<double>(state.iterations());
  GamePorts::SetBulletPool(nullptr);
  CActManager::DestroyInstance();
  CEffectManager::DestroyInstance();
  CIngameCollManager::DestroyInstance();
  CCameraObject::DestroyInstance();
  CIngameConstant::DestroyInstance();
}
BENCHMARK(BM_BulletFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

KV_BENCHMARK_MAIN();
