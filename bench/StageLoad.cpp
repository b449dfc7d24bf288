// Decoding a large stage (400 x 60 tiles, 2,000 placements) from memory: the check pass over the bytes,
// the unpack and the conversion into the model. The load state does this at every (re)start of a stage;
// it should stay well under 5 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "src/stage/CStageInfo.h"

namespace {

std::vector<char> ReadLarge() {
  std::ifstream in(std::string(KV_GENERATED_DIR) + "/fixtures/stage/bench/large.dsm", std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_DecodeLargeStage(benchmark::State& state) {
  const std::vector<char> bytes = ReadLarge();
  CStageModel model;
  std::string error;
  if (!DecodeStageFile(bytes.data(), bytes.size(), &model, &error) || model.maps.size() != 1 ||
      model.maps[0].chips.size() != 400u * 60u || model.maps[0].placements.size() != 2000u) {
    state.SkipWithError(("the large stage did not decode: " + error).c_str());
    return;
  }
  for (auto _ : state) {
    const bool ok = DecodeStageFile(bytes.data(), bytes.size(), &model, &error);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(model.maps.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeLargeStage)->Unit(benchmark::kMicrosecond);

}  // namespace

KV_BENCHMARK_MAIN();
