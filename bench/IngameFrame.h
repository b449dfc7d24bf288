#pragma once
// The whole in-game frame of bench_IngameFrame, shared with bench_TitleFrame, which measures the title beside it.
// See bench/IngameFrame.cpp.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "bench/DrivePlayers.h"
#include "bench/IngameScene.h"
#include "src/stage/CCameraObject.h"

// Frames of stage 1-1 with four players and `live` effects kept in the pool; milliseconds per frame, with the
// simulation and the draw as counters.
inline void IngameFrames(benchmark::State& state, int32_t live) {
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
