// Streamed music: decoding one track (1.5 s of 44,100 Hz stereo Ogg Vorbis) through the music stream's ring,
// as the decode thread does it, and the same with a short loop repeated from memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/audio/CMusicStream.h"
#include "platform/audio/COggVorbisReader.h"

namespace {

std::vector<uint8_t> Track() {
  std::ifstream in(std::string(KV_GENERATED_DIR) + "/fixtures/music/seam_s44100.ogg", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::shared_ptr<CMusicStream> OpenStream(const std::vector<uint8_t>& bytes) {
  auto reader = std::make_unique<COggVorbisReader>();
  if (!reader->Open(std::make_unique<CMemoryByteSource>(bytes), nullptr)) return nullptr;
  return std::make_shared<CMusicStream>(std::move(reader), eMusicDecode::Thread, 4096);
}

// Pulls `frames` frames, topping the ring up whenever it is half empty.
void Drain(CMusicStream& s, size_t frames) {
  std::vector<int16_t> out(1024 * 2);
  for (size_t done = 0; done < frames; done += 1024) {
    if (s.Buffered() < 2048) s.Fill();
    benchmark::DoNotOptimize(s.Pull(out.data(), 1024));
  }
}

void BM_DecodeWholeTrack(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Track();
  size_t frames = 0;
  for (auto _ : state) {
    auto s = OpenStream(bytes);
    if (!s) {
      state.SkipWithError("no track");
      return;
    }
    frames = static_cast<size_t>(s->TotalFrames());
    Drain(*s, frames);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));  // frames a second
}
BENCHMARK(BM_DecodeWholeTrack)->Unit(benchmark::kMillisecond);

void BM_ShortLoopFromMemory(benchmark::State& state) {
  auto s = OpenStream(Track());
  if (!s) {
    state.SkipWithError("no track");
    return;
  }
  s->SetLoop(1000, 777);
  Drain(*s, 44100);  // the region's first pass is decoded
  for (auto _ : state) Drain(*s, 44100);
  state.SetItemsProcessed(state.iterations() * 44100);
}
BENCHMARK(BM_ShortLoopFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace

KV_BENCHMARK_MAIN();
