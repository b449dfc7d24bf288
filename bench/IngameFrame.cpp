// A whole in-game frame, the simulation on one core, headless on the software device (whose larger calls are
// shared with its helper threads as the processors this process may run on allow; `taskset -c 0`: one core): the real
// in-game scene playing the sample stage 1-1 with the four characters from the player factory, a number of live effects
// (the argument, 300 as the game's busy scenes hold) and the per-player display, as the frame loop runs it (the scene's
// update, then its draw inside a scene). Prints milliseconds per frame with the simulation
// (the state machine's update: actors, collisions, effects, camera) and the draw (queueing and the flush
// through the world target) as counters. The goal is under 4 ms a frame.
//
// The sweep over the effect count is not expected to grow steadily: the additive effect sheet's batch holds
// 702 vertices (117 quads, as the game's image table sets it), and quads pushed past that are refused. The
// effects push oldest first, so above about 120 effects in view the frame draws a fixed number of quads, the
// oldest ones, mostly of the long-lived small kinds; at 128 every effect is drawn, the large turned kinds too,
// which costs more than the 117 oldest of 512. `in_view` counts the effects inside the camera's view.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/DrivePlayers.h"
#include "bench/IngameScene.h"
#include "src/stage/CCameraObject.h"

namespace {

void BM_IngameFrame(benchmark::State& state) {
  const int32_t live = static_cast<int32_t>(state.range(0));
  if (!BeginIngameScene(state, 1, 1)) return;
  auto task = std::make_shared<CIngameTask>(0);
  double simulation = 0.0, draw = 0.0, inView = 0.0;
  int64_t frames = 0, played = 0;
  auto frame = [&](bool timed) {
    ++played;
    DrivePlayers(played);
    if (CIngameStateManager::GetInstance()->GetCurrentStateName() == "CStateIngameAction") FillEffects(live);
    double sim = 0.0, drawn = 0.0;
    IngameSceneFrame(*task, &sim, &drawn);
    if (timed) {
      simulation += sim;
      draw += drawn;
      // After the clocks: the count is the benchmark's, not the frame's.
      const float cx = CCameraObject::GetInstance()->GetX(), cy = CCameraObject::GetInstance()->GetY();
      CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
        inView += e.GetX() > cx && e.GetX() < cx + 1024 && e.GetY() > cy && e.GetY() < cy + 576 ? 1.0 : 0.0;
      });
      ++frames;
    }
  };
  for (int i = 0; i < 120; ++i) frame(false);  // loaded, started, the pool full
  if (CIngameStateManager::GetInstance()->GetCurrentStateName() != "CStateIngameAction" ||
      CEffectManager::GetInstance()->GetLiveCount() < live - 10 ||
      CPlayerMonitor::GetInstance()->GetPlayerCount() != 4) {
    state.SkipWithError("the stage is not in play with four players and a full effect load");
  } else {
    for (auto _ : state) frame(true);
  }
  if (frames > 0) {
    state.counters["sim_ms"] = simulation / static_cast<double>(frames);
    state.counters["draw_ms"] = draw / static_cast<double>(frames);
    state.counters["effects"] = CEffectManager::GetInstance()->GetLiveCount();
    state.counters["in_view"] = inView / static_cast<double>(frames);
    // How far the players walked from the start: they play, not stand.
    CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
    float walked = 0.0f;
    for (int i = 0; i < monitor->GetPlayerCount(); ++i)
      if (CActPlayer* p = monitor->GetPlayer(i)) walked += std::abs(p->GetX() - p->GetHomeX());
    state.counters["walked_px"] = walked;
  }
  task.reset();
  EndIngameScene();
}
BENCHMARK(BM_IngameFrame)
    ->ArgName("effects")
    ->Arg(300)
    ->Arg(0)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
