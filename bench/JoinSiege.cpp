// What a stranger with N networks can still do to a public game, on the admission unit's own clock: ten minutes
// of a two-player game that a fresh real joiner tries to join every 45 s (each leaving 5 s after it is in play),
// while the stranger, from every network it has, runs a copy that is let in and stands the game still whenever it
// can and one that connects and never reports (tests/src/Network/JoinSiege.h models the host around the unit).
//
// Arguments: the stranger's networks (0: none), how its copy stands the game still (0: it sends nothing once let
// in; 1: it enters play and then sends no frames on a live link; 2: it enters play and then falls silent), and
// the join's times (0: a loopback join's, 3 s to play; 1: a real copy's on a real link, 11 s to play).
// Counters: `in_play` (real joiners in play within their 60 s, of `joiners`), `median_s` and `max_s` (their time
// from first request to play), `moving_pct` (the share of the ten minutes the game moved), `stand_stills`, and
// `unfinished` (never-reporting copies closed), `refused` and `gave_up` (real joiners refused for want of a slot,
// or whose minute ran out before their join began).
#include "tests/src/Network/JoinSiege.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/BenchMain.h"

namespace {

// The real joiners' counters, shared by every siege.
void CountJoiners(benchmark::State& state, const Network::test::stSiegeResult& r) {
  std::vector<uint32_t> times = r.toPlayMs;
  std::sort(times.begin(), times.end());
  state.counters["joiners"] = r.joiners;
  state.counters["in_play"] = r.inPlayInTime;
  state.counters["median_s"] = times.empty() ? 0.0 : times[times.size() / 2] / 1000.0;
  state.counters["max_s"] = times.empty() ? 0.0 : times.back() / 1000.0;
  state.counters["gave_up"] = r.gaveUp;
}

void BM_JoinSiege(benchmark::State& state) {
  Network::test::stSiege siege;
  siege.networks = static_cast<int>(state.range(0));
  siege.how = static_cast<Network::test::eStandStill>(state.range(1));
  if (state.range(2) != 0) {
    siege.handshakeMs = 1000;
    siege.linksMs = 2000;
    siege.enterPlayMs = 8000;
  }
  Network::test::stSiegeResult r;
  for (auto _ : state) r = Network::test::CJoinSiege(siege).Run();
  CountJoiners(state, r);
  state.counters["moving_pct"] = 100.0 * r.Moving(siege.spanMs);
  state.counters["stand_stills"] = r.standStills;
  state.counters["unfinished"] = r.unfinished;
  state.counters["refused"] = r.refused;
}
BENCHMARK(BM_JoinSiege)
    ->ArgNames({"networks", "how", "slow_join"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({8, 0, 0})
    ->Args({16, 0, 0})
    ->Args({32, 0, 0})
    ->Args({1, 1, 0})
    ->Args({8, 1, 0})
    ->Args({1, 2, 0})
    ->Args({8, 2, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({8, 0, 1})
    ->Args({16, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A stranger that floods join requests from `networks` networks of its own, `per_second` in all, each join it is
// let begin stalling in its handshake; no copy of it stands the game still. Its joins send their first size probe
// `probe_ms` after their first answer (0: none), as a link of that round trip would, and with `stepping` one
// more step just before the host would end them for standing still.
void BM_JoinSiegeStalls(benchmark::State& state) {
  Network::test::stSiege siege;
  siege.networks = 0;
  siege.stallNetworks = static_cast<int>(state.range(0));
  siege.stallAsksPerSecond = static_cast<uint32_t>(state.range(1));
  siege.stallProbeMs = static_cast<uint32_t>(state.range(2));
  siege.stallKeepsStepping = state.range(3) != 0;
  Network::test::stSiegeResult r;
  for (auto _ : state) r = Network::test::CJoinSiege(siege).Run();
  CountJoiners(state, r);
  state.counters["stalled"] = r.stalled;
}
BENCHMARK(BM_JoinSiegeStalls)
    ->ArgNames({"networks", "per_second", "probe_ms", "stepping"})
    ->Args({32, 2000, 0, 0})
    ->Args({32, 10000, 0, 0})
    ->Args({32, 10000, 0, 1})
    ->Args({64, 10000, 0, 0})
    ->Args({32, 10000, 50, 0})
    ->Args({32, 10000, 50, 1})
    ->Args({32, 10000, 2000, 0})
    ->Args({32, 10000, 2000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

KV_BENCHMARK_MAIN();
