// The map objects' share of an in-game frame, on one core: the sample's object arena (stage 1-5) loaded by
// the actor manager with the four characters from the player factory, walking and jumping by their button
// states, and 300 live objects of every family placed around the view (springs, blocks, belts, streams,
// ladders, coins, checkpoints, lifts of each kind, spikes, balls, switches and what they drive, spawners). Each
// frame runs what the action state runs for actors: the actor manager's update (pre-update, update,
// post-update passes: the objects move and register their boxes), the collision resolve and the
// after-collision pass. The spawners among them release nothing that stays (a hidden house's shots go to the
// bullet pool), so the count holds near 300.
// BM_ObjectFrame/objects:0 is the same stage with its placements only; the difference is the objects' cost.
// The goal for 300 objects is under 0.3 ms a frame above the stage without them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/BenchMain.h"
#include "bench/DrivePlayers.h"
#include "bench/StagePlay.h"
#include "engine/math/VeskMath.h"
#include "src/stage/CActFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CStageInfo.h"

namespace {

using Clock = std::chrono::steady_clock;

// One placement of each kind the extra objects cycle through: id, mode, int1, int2, speed.
struct stKind {
  int32_t id, mode, int1, int2;
  float speed;
};
constexpr stKind kKinds[] = {
    {161, 8, 0, 0, 12.0f},    {186, 8, 0, 0, 12.0f},     {227, 6, 0, 0, 9.0f},     {176, 0, 0, 0, -2.0f},
    {152, 0, 0, 0, 0.0f},     {175, 8, 0, 0, 0.0f},      {185, 0, 0, 0, 0.0f},     {188, 100, 160, 0, 0.0f},
    {195, 6, 0, 0, 3.0f},     {197, 0, 0, 0, -2.0f},     {247, 0, 0, 0, 0.0f},     {247, 0, 4, 0, 1.0f},
    {269, 0, 0, 0, 0.0f},     {140, 0, 60, 3, 2.0f},     {142, 0, 0, 2, 6.0f},     {143, 0, 0, 2, 0.0f},
    {144, 0, 0, 3, 1.0f},     {145, 0x8000, 0, 0, 0.5f}, {164, 8, 0, 0, 0.0f},     {215, 1, 0, 0, 0.0f},
    {214, 100, 160, 0, 0.0f}, {151, 0, 0, 0, 0.0f},      {213, 0, 0, 0, 0.0f},     {191, 8, 0, 0, 0.0f},
    {200, 0, 0, 0, 0.0f},     {221, 1, 0, 0, 0.0f},      {254, 1, 276, 0, 0.0f},   {276, 0, 20, 0, 2.0f},
    {146, 0, 600, 0, 0.0f},   {147, 0, 0, 0, 0.0f},      {181, 0, 0, 0, 0.0f},     {183, 8, 0, 0, 0.0f},
    {267, 2, 0, 0, 0.0f},     {235, 1001, 60, 0, 0.0f},  {190, 100, 247, 0, 0.0f}, {266, 6, 0, 0, 0.0f},
    {272, 0, 0, 0, 0.0f},
};

void BM_ObjectFrame(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  CStageInfo stage;
  if (!BeginStagePlay(state, &stage, "stage/1_5.dsm")) return;
  CActManager* actors = CActManager::GetInstance();
  if (!actors->LoadMap(&stage)) state.SkipWithError("the arena does not load");
  // The extra objects on a grid of 2-tile steps over the first screens, above the ground.
  for (int i = 0; i < objects; ++i) {
    const stKind& k = kKinds[i % (sizeof kKinds / sizeof kKinds[0])];
    stPlacement p;
    p.id = k.id;
    p.x = static_cast<float>((i % 30) * 80);
    p.y = static_cast<float>((i / 30) % 8 * 40);
    p.mode = k.mode;
    p.int1 = k.int1;
    p.int2 = k.int2;
    p.speed = k.speed;
    CActObjectFactory::SpawnObject(p);
  }
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  int64_t played = 0;
  double ms = 0.0;
  int64_t frames = 0;
  auto frame = [&](bool timed) {
    DrivePlayers(++played);
    const Clock::time_point t0 = Clock::now();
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
  int live = 0;
  actors->ForEachActor([&live](CActBase& a) { live += a.GetKind() == kActorObject; });
  state.counters["objects"] = live;
  EndStagePlay();
}
BENCHMARK(BM_ObjectFrame)
    ->ArgName("objects")
    ->Arg(0)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(KvBench::ShortMinTime(1.0));

}  // namespace

KV_BENCHMARK_MAIN();
