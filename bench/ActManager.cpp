// One frame of the actor manager over idle actors: the sweep, message delivery and the five passes
// (pre, update, post, after-collision, draw). Reported as time per actor ("per_actor").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/BenchMain.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActObject.h"

namespace {

constexpr int kActors = 2000;

// Half map objects that receive messages (100 ids, 10 actors each), half idle tiles.
void Populate(CActManager& manager) {
  for (int i = 0; i < kActors; ++i) {
    if (i % 2 == 0) {
      auto object = std::make_shared<CActObject>();
      object->SetKind(kActorObject);
      object->SetId(140 + (i / 2) % 100);
      manager.AttachActor(object);
    } else {
      manager.AttachActor(CActMap::MakePlainTile(1, static_cast<float>(i % 64) * 40.0f, 0.0f));
    }
  }
}

void RunFrames(benchmark::State& state, int messages) {
  CActManager::DestroyInstance();
  CActManager& manager = *CActManager::GetInstance();
  Populate(manager);
  int32_t value = 0;
  for (auto _ : state) {
    for (int m = 0; m < messages; ++m) manager.SendInt(140 + m % 100, ++value);
    manager.Update();
    manager.AfterCollisionPass();
    manager.Draw();
  }
  state.counters["per_actor"] =
      benchmark::Counter(kActors, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  CActManager::DestroyInstance();
}

void BM_ActFrameIdle(benchmark::State& state) { RunFrames(state, 0); }
BENCHMARK(BM_ActFrameIdle);

void BM_ActFrame200Messages(benchmark::State& state) { RunFrames(state, 200); }
BENCHMARK(BM_ActFrame200Messages);

}  // namespace

KV_BENCHMARK_MAIN();
