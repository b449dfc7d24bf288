// RIFF/WAVE data from a file: parse, decode, and play a little of it through the mixer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/CMixer.h"
#include "platform/audio/CSoundBuffer.h"
#include "platform/audio/SoundDecoder.h"
#include "platform/audio/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stWaveView view;
  std::string error;
  if (ParseWave(data, size, &view, &error)) {
    // The samples must lie inside the input.
    if (view.samples < data || view.sampleBytes > size || view.samples + view.sampleBytes > data + size)
      __builtin_trap();
  }
  auto pcm = std::make_shared<stPcmData>();
  if (!DecodeWave(data, size, pcm.get(), &error)) return 0;
  auto mixer = std::make_shared<CMixer>();
  auto buffer = CSoundBuffer::Create(mixer, pcm, &error);
  if (!buffer) return 0;
  buffer->Play();
  int16_t out[2 * 256];
  mixer->Render(out, 256);
  return 0;
}
