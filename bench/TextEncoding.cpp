// The edge converters on a log-sized mixed text and on plain ASCII (paths, which skip iconv).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchMain.h"
#include "platform/os/TextEncoding.h"

namespace {

std::string MixedSjis() {
  const std::string line = "VeskTexture::\x83\x65\x83\x4c\x83\x58\x83\x60\x83\x83\x82\xcc\x90\xb6\x90\xac data\\a.png ";
  // Whole copies of the 41-byte line are appended until the text reaches 4096 bytes, so it ends at
  // 4100 and no double-byte character is cut.
  std::string s;
  while (s.size() < 4096) s += line;
  return s;
}

void SjisToUtf8Mixed(benchmark::State& state) {
  const std::string text = MixedSjis();
  for (auto _ : state) benchmark::DoNotOptimize(TextEncoding::SjisToUtf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(SjisToUtf8Mixed);

void Utf8ToSjisMixed(benchmark::State& state) {
  // Converted before the timed loop, so only the way back is measured. The byte rate counts the
  // UTF-8 input, which is longer than the same text in Shift-JIS, so the two mixed rates have
  // different bases.
  const std::string text = TextEncoding::SjisToUtf8(MixedSjis());
  for (auto _ : state) benchmark::DoNotOptimize(TextEncoding::Utf8ToSjis(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Utf8ToSjisMixed);

void SjisToUtf8Path(benchmark::State& state) {
  const std::string path = "data/img/stage/kettra_walk_03.png";
  for (auto _ : state) benchmark::DoNotOptimize(TextEncoding::SjisToUtf8(path));
}
BENCHMARK(SjisToUtf8Path);

}  // namespace

KV_BENCHMARK_MAIN();
