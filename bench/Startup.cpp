// The game's start-up on the sample data: the real kovelin, headless, from process start until it has
// presented its first frame and shut down again (--frames 1), with the data loose (folders only) and
// packed (archives only), on an empty save folder (the first-boot scene) and on a global save (the
// title). Reports the process's peak resident memory (ru_maxrss of the child) and the processor time it
// took (user and system, the mean of the runs): on a shared machine that varies less than the wall time.
//
// Shut-down is included in the time; it is small next to loading (textures, fonts, sounds).
// Goals: start-up under 0.3 s; peak memory in stage 1-1 (BM_IntoStageOneOne) under 150 MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "src/shell/SaveData.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const fs::path kSample = fs::path(KV_GENERATED_DIR) / "sample";

enum class eSave { None, Global };

// A program folder that links only some entries of the sample, and its save folder: empty, or a fresh
// global record without the update check, so that the title comes first.
fs::path MakeProgramFolder(const char* name, const std::vector<const char*>& entries, eSave save) {
  const fs::path dir = fs::temp_directory_path() / (std::string("kv-bench-startup-") + name);
  fs::remove_all(dir);
  fs::create_directories(dir / "save");
  for (const char* e : entries) fs::create_symlink(kSample / e, dir / e);
  if (save == eSave::Global) {
    DestroySaveData();
    SetSaveFolder((dir / "save").string());
    ResetSaveData(GetSaveData());
    GetSaveData().global.updateCheck = 0;
    const int written = WriteGlobalSave(GetSaveData());
    SetSaveFolder("");
    DestroySaveData();
    if (written != 0) return {};
  }
  return dir;
}

// Runs kovelin once; false when it could not start or failed. `peakKb` gets the child's peak RSS, `cpuMs`
// its user and system time.
bool RunOnce(const fs::path& program, long* peakKb, double* cpuMs,
             const std::vector<std::string>& extra = {"--frames", "1"}) {
  const std::string programDir = program.string(), saveDir = (program / "save").string();
  std::vector<std::string> args = {kKovelin, "--headless", "--program-dir", programDir, "--save-dir", saveDir};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kKovelin.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *peakKb = usage.ru_maxrss;
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  *cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Startup(benchmark::State& state, const char* name, const std::vector<const char*>& entries, eSave save,
             const std::vector<std::string>& extra = {"--frames", "1"}) {
  const fs::path program = MakeProgramFolder(name, entries, save);
  if (program.empty()) {
    state.SkipWithError("the global save could not be written");
    return;
  }
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    long kb = 0;
    double ms = 0;
    if (!RunOnce(program, &kb, &ms, extra)) {
      state.SkipWithError("kovelin failed to start");
      break;
    }
    peak = std::max(peak, kb);
    cpu += ms;
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["cpu_ms"] = state.iterations() ? cpu / static_cast<double>(state.iterations()) : 0.0;
  fs::remove_all(program);
}

void BM_StartupLoose(benchmark::State& state) { Startup(state, "loose", {"data", "data2"}, eSave::None); }
void BM_StartupPacked(benchmark::State& state) { Startup(state, "packed", {"data.bin", "data2.bin"}, eSave::None); }
void BM_StartupTitle(benchmark::State& state) { Startup(state, "title", {"data", "data2"}, eSave::Global); }

// The title once its carousel has faded in and turned (frame 59, before the in-game input's first key).
void BM_AtTitle(benchmark::State& state) {
  Startup(state, "attitle", {"data", "data2"}, eSave::Global, {"--frames", "60"});
}

// The peak once stage 1-1 is loaded and played a while: the in-game test's input from the title onto the
// map and into 1-1, stopped at its first in-game picture (frame 440). The time is mostly the frames.
void BM_IntoStageOneOne(benchmark::State& state) {
  const std::string input = std::string(KV_SOURCE_DIR) + "/tests/src/scenes/ingame_input.txt";
  Startup(state, "stage11", {"data", "data2"}, eSave::Global, {"--frames", "441", "--input", input});
}

BENCHMARK(BM_StartupLoose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(KvBench::ShortIterations(5));
BENCHMARK(BM_StartupPacked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(KvBench::ShortIterations(5));
BENCHMARK(BM_StartupTitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(KvBench::ShortIterations(5));
BENCHMARK(BM_AtTitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(KvBench::ShortIterations(2));
BENCHMARK(BM_IntoStageOneOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(KvBench::ShortIterations(2));

}  // namespace

KV_BENCHMARK_MAIN();
