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
#include "bench/IngameFrame.h"

#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

namespace {

void BM_IngameFrame(benchmark::State& state) { IngameFrames(state, static_cast<int32_t>(state.range(0))); }
BENCHMARK(BM_IngameFrame)
    ->ArgName("effects")
    ->Arg(300)
    ->Arg(0)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(KvBench::ShortMinTime(2.0));

}  // namespace

KV_BENCHMARK_MAIN();
