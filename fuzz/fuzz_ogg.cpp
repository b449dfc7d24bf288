// Ogg Vorbis data from a file: decode it whole (bounded), and play a little of it through the mixer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/CMixer.h"
#include "platform/audio/CSoundBuffer.h"
#include "platform/audio/SoundDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto pcm = std::make_shared<stPcmData>();
  std::string error;
  if (!DecodeOgg(data, size, pcm.get(), &error, 4u << 20)) return 0;
  auto mixer = std::make_shared<CMixer>();
  auto buffer = CSoundBuffer::Create(mixer, pcm, &error);
  if (!buffer) return 0;
  buffer->Play();
  int16_t out[2 * 256];
  mixer->Render(out, 256);
  return 0;
}
