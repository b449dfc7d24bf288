// Loading the start-up image set (fixtures/texture/startup: about 90 PNG files of the sizes the scenes
// load) as textures: found by the file system, decoded, stretched over power-of-two textures and
// uploaded, on the software device. Reports the time for the whole set, the pixels decoded per second
// and the process's peak resident memory while loading (after a reset of the high-water mark).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "engine/file/VeskFile.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/image/ImageDecoder.h"

namespace {

const std::string kFolder = std::string(KV_GENERATED_DIR) + "/fixtures/texture/startup";

std::vector<std::string> Names() {
  std::vector<std::string> names;
  std::ifstream list(kFolder + "/list.txt");
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

// Peak resident set size in kB (VmHWM); ResetPeak starts a new high-water mark where the kernel allows it.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

bool StartEngine() {
  if (!Vesk3D::Initialize() || !Vesk3D::CreateDevice(nullptr, true)) return false;
  if (!VeskFile::Initialize(kFolder.c_str())) return false;
  return VeskTexture::Initialize();
}

void StopEngine() {
  VeskTexture::Finalize();
  VeskFile::Finalize();
  Vesk3D::Finalize();
}

void BM_LoadStartupSet(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  if (names.empty() || !StartEngine()) {
    state.SkipWithError("no start-up set or no engine");
    return;
  }
  ResetPeak();
  const long before = PeakKb();
  uint64_t pixels = 0;
  std::vector<CTexture*> loaded;
  for (auto _ : state) {
    pixels = 0;
    for (const std::string& n : names) {
      CTexture* t = VeskTexture::CreateFromFile(n.c_str(), 14, 0);
      if (!t) {
        state.SkipWithError(("cannot load " + n).c_str());
        break;
      }
      pixels += uint64_t(t->GetImageWidth()) * t->GetImageHeight();
      loaded.push_back(t);
    }
    // The game keeps its start-up images: the peak is with the whole set loaded.
    state.PauseTiming();
    for (CTexture* t : loaded) VeskTexture::Release(t);
    loaded.clear();
    state.ResumeTiming();
  }
  const long peak = PeakKb();
  state.counters["images"] = double(names.size());
  state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MiB"] = double(peak) / 1024.0;
  state.counters["peak_growth_MiB"] = double(peak - before) / 1024.0;
  StopEngine();
}
BENCHMARK(BM_LoadStartupSet)->Unit(benchmark::kMillisecond)->Iterations(KvBench::ShortIterations(3));

// The decoding share alone: every file already in memory, decoded to ARGB.
void BM_DecodeStartupSet(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> files;
  for (const std::string& n : Names()) {
    std::ifstream in(kFolder + "/" + n, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  uint64_t pixels = 0;
  for (auto _ : state) {
    pixels = 0;
    for (const auto& f : files) {
      gpuimage::stImage image;
      if (!gpuimage::DecodeImage(f.data(), f.size(), &image, nullptr)) state.SkipWithError("decode failed");
      pixels += image.argb.size();
      benchmark::DoNotOptimize(image.argb.data());
    }
  }
  state.counters["images"] = double(files.size());
  state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeStartupSet)->Unit(benchmark::kMillisecond);

// The resampling share: a 1024 x 576 screen stretched over 1024 x 1024, and a 300 x 200 picture over 512 x 256.
void BM_Resample(benchmark::State& state) {
  const uint32_t sw = uint32_t(state.range(0)), sh = uint32_t(state.range(1));
  const uint32_t dw = uint32_t(state.range(2)), dh = uint32_t(state.range(3));
  std::vector<uint32_t> src(size_t(sw) * sh);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint32_t(i * 2654435761u);
  for (auto _ : state) benchmark::DoNotOptimize(gpuimage::ResampleArea(src.data(), sw, sh, dw, dh).data());
  state.SetItemsProcessed(int64_t(state.iterations()) * dw * dh);
}
BENCHMARK(BM_Resample)->Args({1024, 576, 1024, 1024})->Args({300, 200, 512, 256})->Unit(benchmark::kMillisecond);

}  // namespace

KV_BENCHMARK_MAIN();
