// Mixing cost: 32 sound-effect voices plus one stereo music stream, per 10 ms of output (441 frames).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/audio/CMixer.h"
#include "platform/audio/CSoundBuffer.h"

namespace {

// Endless 44,100 Hz stereo tone, as decoded music would arrive.
class CToneStream : public IAudioStream {
 public:
  int Channels() const override { return 2; }
  uint32_t Rate() const override { return 44100; }
  // Always fills the whole request, so the stream never ends. `t_` counts frames across calls,
  // which keeps the wave continuous from one block to the next.
  size_t Pull(int16_t* out, size_t frames) override {
    for (size_t i = 0; i < frames; ++i, ++t_) {
      // A sawtooth from -4000 to 3999. The subtraction wraps in unsigned 64-bit arithmetic, and
      // the cast to 16 bits brings back the negative value: t_ = 0 gives -4000.
      out[2 * i] = static_cast<int16_t>((t_ * 37) % 8000 - 4000);
      out[2 * i + 1] = static_cast<int16_t>((t_ * 53) % 8000 - 4000);
    }
    return frames;
  }

 private:
  uint64_t t_ = 0;
};

std::shared_ptr<const stPcmData> Sound(int channels, int bits, uint32_t rate, int seed) {
  auto pcm = std::make_shared<stPcmData>();
  pcm->format = MakePcmFormat(channels, bits, rate);
  // The format must be set first, because blockAlign gives the bytes per frame.
  pcm->bytes.resize(static_cast<size_t>(rate) * pcm->format.blockAlign);  // one second
  for (size_t i = 0; i < pcm->bytes.size(); ++i) pcm->bytes[i] = static_cast<uint8_t>(i * 31 + seed);
  return pcm;
}

void BM_Mix32VoicesAndMusic(benchmark::State& state) {
  auto mixer = std::make_shared<CMixer>();
  std::vector<std::unique_ptr<CSoundBuffer>> voices;
  const uint32_t rates[] = {22050, 44100, 11025, 32000};
  for (int i = 0; i < 32; ++i) {
    // The remainders mix mono and stereo, 8 and 16 bits and four rates; voice 5, for example, is
    // 16-bit stereo at 44,100 Hz.
    voices.push_back(CSoundBuffer::Create(mixer, Sound(1 + i % 2, i % 3 ? 16 : 8, rates[i % 4], i)));
    // Volumes run from -400 down to -1950 and pans from -2000 to 2000, so the voices differ in
    // gain.
    voices.back()->SetVolume(-400 - 50 * i);
    voices.back()->SetPan((i % 5 - 2) * 1000);
    voices.back()->Play();
  }
  mixer->AddStream(std::make_shared<CToneStream>(), -600);
  // Room for 441 frames of two samples each.
  std::vector<int16_t> out(441 * 2);
  for (auto _ : state) {
    for (auto& v : voices) v->Play();  // a voice that ended starts again; the others go on
    mixer->Render(out.data(), 441);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("time per 10 ms of audio");
}
BENCHMARK(BM_Mix32VoicesAndMusic)->Unit(benchmark::kMicrosecond);

}  // namespace

KV_BENCHMARK_MAIN();
