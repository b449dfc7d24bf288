// What the host's memory of networks with a history costs, on the admission unit's own clock: the processor time
// of a join request that brings its cookie back (the receive thread's part in the unit) while a full line waits,
// with the history table empty or holding a stranger's networks; and how many of a stranger's networks, each of
// which cost the game once within the hour, the table forgets before their hour because their set was full
// (each such network is fresh again). The table takes kHistorySlots * kHistoryWays * 8 bytes (512 KiB).
//
// Arguments: the stranger's networks. Counters: `dropped` (histories forgotten early) and `fresh_pct` (the share
// of the stranger's networks fresh again at the end).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/BenchMain.h"
#include "src/Network/CNet/CJoinAdmission.h"

namespace {

using Network::CJoinAdmission;

std::string Address(int n, int port = 40000) {
  return "::ffff:10." + std::to_string(n >> 16) + "." + std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255) +
         "/" + std::to_string(port);
}

const std::string kKey(32, 'k');

struct stUnit {
  uint32_t now = 1000000;
  CJoinAdmission unit{[this] { return now; }};
  explicit stUnit(int strangers) {
    stHashKey key;
    key.bytes[0] = 3;
    unit.Reset(key);
    for (int n = 0; n < strangers; ++n) {
      unit.Began(9, Address(n), kKey);
      unit.Penalize(9, CJoinAdmission::eCost::kStalled);
      unit.Ended(9);
      if (n % 16 == 0) ++now;
    }
  }
};

void BM_AskWithAFullLine(benchmark::State& state) {
  const int strangers = static_cast<int>(state.range(0));
  stUnit u(strangers);
  // Every handshake held, and a full line: half the stranger's networks, half fresh ones.
  for (size_t i = 0; i < CJoinAdmission::kMaxJoins; ++i) {
    u.unit.Began(static_cast<uint8_t>(100 + i), Address(0x200000 + static_cast<int>(i)), kKey);
  }
  for (size_t i = 0; i < CJoinAdmission::kLineLength; ++i) {
    const int n = i % 2 == 0 ? static_cast<int>(i) : 0x100000 + static_cast<int>(i);
    u.unit.Ask(Address(n), kKey);
  }
  int i = 0;
  for (auto _ : state) {
    // The last place's owner asks again, and a stranger's port that finds the line full.
    benchmark::DoNotOptimize(u.unit.Ask(Address(0x100000 + static_cast<int>(CJoinAdmission::kLineLength) - 1), kKey));
    benchmark::DoNotOptimize(u.unit.Ask(Address(i++ % (strangers + 1), 50000), kKey));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_AskWithAFullLine)->ArgNames({"strangers"})->Arg(0)->Arg(256)->Arg(4096)->Arg(65536);

void BM_HistoriesKept(benchmark::State& state) {
  const int strangers = static_cast<int>(state.range(0));
  uint64_t dropped = 0;
  int fresh = 0;
  for (auto _ : state) {
    stUnit u(strangers);
    dropped = u.unit.HistoriesDropped();
    fresh = 0;
    for (int n = 0; n < strangers; ++n) fresh += u.unit.HasHistory(Address(n)) ? 0 : 1;
  }
  state.counters["dropped"] = static_cast<double>(dropped);
  state.counters["fresh_pct"] = strangers == 0 ? 0.0 : 100.0 * fresh / strangers;
}
BENCHMARK(BM_HistoriesKept)
    ->ArgNames({"strangers"})
    ->Arg(257)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(65536)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

KV_BENCHMARK_MAIN();
