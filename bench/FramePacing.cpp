// Frame pacing on the real clock: where 600 frame ends at 60 per second land against their due times
// (deviation p50, p99, max) and the processor time each wait spends spinning. Printed, not asserted: the
// numbers depend on the machine's load and timer.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/CFrameClock.h"
#include "platform/os/CMonotonicClock.h"

namespace {

constexpr int kFrames = 600;
constexpr uint32_t kRate = 60;

double ThreadCpuMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

template <typename T>
T Percentile(std::vector<T> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

void BM_FramePacing(benchmark::State& state) {
  for (auto _ : state) {
    auto clock = std::make_shared<CMonotonicClock>();
    CFrameClock frames(clock);
    frames.SetFrameRate(kRate);
    frames.SetFrameWait(true);
    frames.WaitFrame();  // starts the schedule
    const uint64_t base = frames.GetBaseCounter();
    const uint64_t f = frames.GetCounterFrequency();
    std::vector<int64_t> lateNs;
    std::vector<double> cpuUs;
    lateNs.reserve(kFrames);
    cpuUs.reserve(kFrames);
    for (int k = 1; k <= kFrames; ++k) {
      const double cpu0 = ThreadCpuMicroseconds();
      frames.WaitFrame();
      cpuUs.push_back(ThreadCpuMicroseconds() - cpu0);
      const uint64_t end = frames.GetLastEntry() + frames.GetLastWaitLength();
      const uint64_t due = base + f * static_cast<uint64_t>(k) / kRate;
      lateNs.push_back(static_cast<int64_t>(end - due));
    }
    const double p50 = static_cast<double>(Percentile(lateNs, 0.50)) / 1e3;
    const double p99 = static_cast<double>(Percentile(lateNs, 0.99)) / 1e3;
    const double worst = static_cast<double>(*std::max_element(lateNs.begin(), lateNs.end())) / 1e3;
    double cpuTotal = 0;
    for (double c : cpuUs) cpuTotal += c;
    const double cpuMean = cpuTotal / kFrames;
    const double cpuP99 = Percentile(cpuUs, 0.99);
    state.counters["end_p50_us"] = p50;
    state.counters["end_p99_us"] = p99;
    state.counters["end_max_us"] = worst;
    state.counters["spin_cpu_us_per_frame"] = cpuMean;
    std::printf("frame pacing, %d frames at %u/s: end after due p50 %.1f us, p99 %.1f us, max %.1f us; "
                "spin CPU per frame mean %.1f us, p99 %.1f us (of a %.0f us frame)\n",
                kFrames, kRate, p50, p99, worst, cpuMean, cpuP99, 1e6 / kRate);
  }
}
BENCHMARK(BM_FramePacing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
