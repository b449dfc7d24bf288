#pragma once
// What every benchmark program shares: its main, and the short run that ctest makes of it.
//
// KV_BENCH_SHORT=1 (ctest, label "bench") runs each benchmark for one iteration (the MinTime and Iterations
// of the registrations go through ShortIterations and ShortMinTime, read when the benchmarks register, before main): it
// shows that the program still sets up and runs, not how fast. Either way a benchmark that fails its own set-up
// (SkipWithError) makes the program exit with 1, so that a broken one does not pass unnoticed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace KvBench {

inline bool Short() {
  static const bool s = [] {
    const char* v = std::getenv("KV_BENCH_SHORT");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
  }();
  return s;
}

// The registration's value, or one iteration (the least time) in a short run.
inline benchmark::IterationCount ShortIterations(benchmark::IterationCount n) { return Short() ? 1 : n; }
inline double ShortMinTime(double seconds) { return Short() ? 1e-9 : seconds; }

// The display reporter the flags choose, noting every run that ended in an error.
class CErrorWatch : public benchmark::BenchmarkReporter {
 public:
  explicit CErrorWatch(benchmark::BenchmarkReporter* display) : display_(display) {}
  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) failed_.push_back(r.benchmark_name() + ": " + r.error_message);
    }
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }
  const std::vector<std::string>& Failed() const { return failed_; }

 private:
  benchmark::BenchmarkReporter* display_;
  std::vector<std::string> failed_;
};

inline int Main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string minTime = "--benchmark_min_time=1e-9";
  if (Short()) args.insert(args.begin() + 1, minTime.data());  // before the caller's flags, which win
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  CErrorWatch watch(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&watch);
  benchmark::Shutdown();
  for (const std::string& f : watch.Failed()) std::fprintf(stderr, "failed: %s\n", f.c_str());
  return watch.Failed().empty() ? 0 : 1;
}

}  // namespace KvBench

#define KV_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return KvBench::Main(argc, argv); }
