// Frame pacing on the real clock: where 600 frame ends at 60 per second land against their due times
// (deviation p50, p99, max) and the processor time each wait spends (spinning, and the sleeps' system
// calls). Printed, not asserted: the numbers depend on the machine's load and timer.
//
// The argument is the spin margin in microseconds (a sleep to that long before the due time, then a spin);
// -1 runs the millisecond sleeps of a clock that cannot sleep to a counter value (2 ms short, then a spin),
// for comparison on the same machine at the same time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "engine/core/CFrameClock.h"
#include "platform/os/CMonotonicClock.h"

namespace {

constexpr int kFullFrames = 600;
// A short run (ctest) paces a twentieth of the frames.
const int kFrames = KvBench::Short() ? kFullFrames / 20 : kFullFrames;
constexpr uint32_t kRate = 60;

double ThreadCpuMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// The real counter without the sleep to a counter value: the frame clock falls back to millisecond sleeps.
class CMillisecondSleepClock : public CMonotonicClock {
 public:
  bool HasSleepUntil() const override { return false; }
};

template <typename T>
T Percentile(std::vector<T> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

void BM_FramePacing(benchmark::State& state) {
  const int64_t marginUs = state.range(0);
  for (auto _ : state) {
    std::shared_ptr<IClock> clock;
    if (marginUs < 0) {
      clock = std::make_shared<CMillisecondSleepClock>();
    } else {
      clock = std::make_shared<CMonotonicClock>();
    }
    CFrameClock frames(clock);
    if (marginUs >= 0) frames.SetSpinMargin(static_cast<uint64_t>(marginUs) * frames.GetCounterFrequency() / 1000000);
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
    state.counters["wait_cpu_us_per_frame"] = cpuMean;
    state.counters["wait_cpu_p99_us"] = cpuP99;
    char how[64];
    if (marginUs < 0) {
      std::snprintf(how, sizeof how, "millisecond sleeps");
    } else {
      std::snprintf(how, sizeof how, "sleep to %lld us before due", static_cast<long long>(marginUs));
    }
    std::printf("frame pacing (%s), %d frames at %u/s: end after due p50 %.1f us, p99 %.1f us, max %.1f us; "
                "wait CPU per frame mean %.1f us, p99 %.1f us (of a %.0f us frame)\n",
                how, kFrames, kRate, p50, p99, worst, cpuMean, cpuP99, 1e6 / kRate);
  }
}
BENCHMARK(BM_FramePacing)
    ->Arg(-1)
    ->Arg(static_cast<int64_t>(CFrameClock::kDefaultSpinMarginNs / 1000))
    ->Arg(0)
    ->Arg(250)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

KV_BENCHMARK_MAIN();
