// The enemies' and bullets' share of an in-game frame, on one core: the sample's walkers' arena (stage 1-7)
// loaded by the actor manager with the four characters from the player factory, walking and jumping by their
// button states, 200 real enemies of every family the factory makes (walkers, hoppers, shells, fliers,
// shooters, hazards) placed over the first screens, and 512 bullets of mixed kinds and move patterns kept in
// flight through the pool (enemies' shots among them). Each frame runs what the action state runs: the pool's
// recycle, the actor manager's update, the collision resolve (the hit rules) and the after-collision pass.
// Enemies that die are placed anew, so about 200 stay; bullets that end are fired anew, so the pool stays
// full. BM_EnemyFrame/enemies:0 is the same stage without the extra enemies and the bullets.
// The goal is under 0.5 ms a frame for the bullets and enemies above the stage without them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BulletMix.h"
#include "bench/DrivePlayers.h"
#include "bench/StagePlay.h"
#include "engine/math/VeskMath.h"
#include "src/enemies/CActBulletPool.h"
#include "src/enemies/StageEnemies.h"
#include "src/bosses/StageBosses.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CStageInfo.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every id the family makes that a stage may place or a hazard spawns; the bosses and their minions stay out.
std::vector<int32_t> EnemyIds() {
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= 417; ++id) {
    const bool boss = id >= 100 && id <= 133;
    if (!boss && id != 412 && id != 414 && CActEnemyFactory::Entries().Has(id)) ids.push_back(id);
  }
  return ids;
}

// Placement values that make each family act: walkers walk, shooters shoot often.
stPlacement EnemyAt(int32_t id, int n) {
  stPlacement p;
  p.id = id;
  p.x = static_cast<float>((n % 25) * 80);
  p.y = static_cast<float>((n / 25) % 8 * 40);
  p.speed = n % 2 ? 1.5f : -1.5f;
  p.mode = n % 3;
  p.int1 = 30 + n % 4 * 10;
  p.int2 = 20;
  p.float2 = 2.0f;
  return p;
}

int CountEnemies(CActManager* actors) {
  int live = 0;
  actors->ForEachActor([&live](CActBase& a) { live += a.GetKind() == kActorEnemy && !a.IsKilled(); });
  return live;
}

void BM_EnemyFrame(benchmark::State& state) {
  const int enemies = static_cast<int>(state.range(0));
  CStageInfo stage;
  if (!BeginStagePlay(state, &stage, "stage/1_7.dsm")) return;
  StageEnemies::RegisterEntries();
  StageBosses::RegisterEntries();
  CIngameConstant* run = CIngameConstant::GetInstance();
  CEffectManager::GetInstance()->InitPool();
  auto pool = std::make_shared<CActBulletPool>();
  GamePorts::SetBulletPool(pool);
  pool->Init();
  CActManager* actors = CActManager::GetInstance();
  if (!actors->LoadMap(&stage)) state.SkipWithError("the arena does not load");
  const std::vector<int32_t> ids = EnemyIds();
  if (ids.empty()) state.SkipWithError("no enemy classes registered");
  const int onStage = CountEnemies(actors);
  int placed = 0;
  auto topUp = [&] {
    for (int live = CountEnemies(actors) - onStage; live < enemies; ++live, ++placed) {
      CActEnemyFactory::SpawnEnemy(EnemyAt(ids[static_cast<size_t>(placed) % ids.size()], placed));
    }
  };
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  int fired = 0;
  int64_t played = 0;
  double ms = 0.0;
  int64_t frames = 0;
  auto frame = [&](bool timed) {
    DrivePlayers(++played);
    if (enemies > 0) topUp();
    while (enemies > 0 && pool->FreeCount() > 0 && pool->UsedCount() < CActBulletPool::kSize)
      FireFromMix(fired++, 0, 0, 2000, 440);
    // Players who fell are back in play, so the frames stay alike.
    for (int i = 0; i < 4; ++i) run->lives[i] = 5;
    const Clock::time_point t0 = Clock::now();
    pool->Recycle();
    CPlayerMonitor::GetInstance()->Tick();
    actors->Update();
    coll->Resolve();
    actors->AfterCollisionPass();
    if (timed) {
      ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      ++frames;
    }
  };
  for (int i = 0; i < 60; ++i) frame(false);
  for (auto _ : state) frame(true);
  if (frames > 0) state.counters["frame_ms"] = ms / static_cast<double>(frames);
  state.counters["enemies"] = std::max(0, CountEnemies(actors) - onStage);  // the stage's own may have died
  state.counters["bullets"] = static_cast<double>(pool->UsedCount());
  state.counters["placed"] = placed;
  GamePorts::SetBulletPool(nullptr);
  EndStagePlay();
}
BENCHMARK(BM_EnemyFrame)
    ->ArgName("enemies")
    ->Arg(0)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(KvBench::ShortMinTime(1.0));

}  // namespace

KV_BENCHMARK_MAIN();
