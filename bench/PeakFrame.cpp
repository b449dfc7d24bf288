// The heaviest in-game frame the game makes, the simulation on one core, headless on the software device
// (whose larger calls are shared with its helper threads as the processors allow; `taskset -c 0`: one core): the final
// fight (sample stage 5-9) with four players from the player factory, the final boss in its big form fighting its first
// fight state (its body, parts, glow, thunder, lifts and minions), 512 bullets kept in flight through the pool and 512
// live effects around the players. Prints milliseconds per frame for the simulation (the in-game scene's update:
// actors, collisions, effects, camera) and the draw (queueing and the flush through the world target) as counters. The
// goals: the simulation under 1 ms, the whole frame under 8 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchMain.h"
#include "bench/BulletMix.h"
#include "bench/DrivePlayers.h"
#include "bench/IngameScene.h"
#include "src/enemies/CActBulletPool.h"
#include "src/bosses/CActEnemyBoss.h"
#include "src/enemies/StageEnemies.h"
#include "src/bosses/StageBosses.h"
#include "src/objects/StageObjects.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CCameraObject.h"

namespace {

constexpr int32_t kLive = 512;

// The bullet pool kept full over the camera's view.
void FillBullets(const CActBulletPool& pool, int* fired) {
  const int32_t cx = static_cast<int32_t>(CCameraObject::GetInstance()->GetX());
  const int32_t cy = static_cast<int32_t>(CCameraObject::GetInstance()->GetY());
  while (pool.FreeCount() > 0 && pool.UsedCount() < CActBulletPool::kSize)
    FireFromMix((*fired)++, cx, cy, cx + 1024, cy + 576);
}

CActEnemyBoss* FindBoss() {
  CActEnemyBoss* boss = nullptr;
  CActManager::GetInstance()->ForEachActor([&boss](CActBase& a) {
    if (auto* b = dynamic_cast<CActEnemyBoss*>(&a)) boss = b;
  });
  return boss;
}

void BM_PeakFrame(benchmark::State& state) {
  if (!BeginIngameScene(state, 5, 9)) return;
  // The families and the pool as the game wires them.
  StageObjects::RegisterEntries();
  GamePorts::SetHintBubbles(StageObjects::MakeHintBubbles());
  StageEnemies::RegisterEntries();
  StageBosses::RegisterEntries();
  auto pool = std::make_shared<CActBulletPool>();
  GamePorts::SetBulletPool(pool);
  CIngameConstant* run = CIngameConstant::GetInstance();
  auto task = std::make_shared<CIngameTask>(0);
  double simulation = 0.0, draw = 0.0;
  int64_t frames = 0, played = 0;
  int fired = 0;
  auto frame = [&](bool timed) {
    ++played;
    DrivePlayers(played);
    // Players who fell are back in play, so the frames stay alike.
    for (int i = 0; i < 4; ++i) run->lives[i] = 5;
    if (CIngameStateManager::GetInstance()->GetCurrentStateName() == "CStateIngameAction") {
      FillEffects(kLive);
      FillBullets(*pool, &fired);
    }
    double sim = 0.0, drawn = 0.0;
    IngameSceneFrame(*task, &sim, &drawn);
    if (timed) {
      simulation += sim;
      draw += drawn;
      ++frames;
    }
  };
  for (int i = 0; i < 10; ++i) frame(false);  // loaded and started
  // The boss makes its entrance at once, wherever the players walk, and fights from frame 180 of it on.
  CActEnemyBoss* boss = FindBoss();
  if (boss) boss->SetState(7);
  for (int i = 0; i < 260; ++i) frame(false);
  boss = FindBoss();
  if (CIngameStateManager::GetInstance()->GetCurrentStateName() != "CStateIngameAction" || !boss ||
      boss->GetState() != 9 || pool->UsedCount() < CActBulletPool::kSize - 16 ||
      CEffectManager::GetInstance()->GetLiveCount() < kLive - 16 ||
      CPlayerMonitor::GetInstance()->GetPlayerCount() != 4) {
    state.SkipWithError("the final fight is not in play with four players, a full pool and a full effect load");
  } else {
    for (auto _ : state) frame(true);
  }
  if (frames > 0) {
    state.counters["sim_ms"] = simulation / static_cast<double>(frames);
    state.counters["draw_ms"] = draw / static_cast<double>(frames);
    state.counters["frame_ms"] = (simulation + draw) / static_cast<double>(frames);
    state.counters["bullets"] = static_cast<double>(pool->UsedCount());
    state.counters["effects"] = CEffectManager::GetInstance()->GetLiveCount();
    state.counters["boss_state"] = boss ? boss->GetState() : -1;
    // The body is drawn from (200, 1280) on: the camera must look at it for the frame to be the peak one.
    const float cx = CCameraObject::GetInstance()->GetX(), cy = CCameraObject::GetInstance()->GetY();
    state.counters["body_in_view"] = cx < 1990.0f && cx + 1024.0f > 200.0f && cy + 576.0f > 1280.0f ? 1 : 0;
  }
  task.reset();
  GamePorts::SetBulletPool(nullptr);
  GamePorts::SetHintBubbles(nullptr);
  CActObjectFactory::Entries().Clear();
  CActEnemyFactory::Entries().Clear();
  EndIngameScene();
}
BENCHMARK(BM_PeakFrame)->Unit(benchmark::kMillisecond)->MinTime(KvBench::ShortMinTime(2.0));

}  // namespace

KV_BENCHMARK_MAIN();
