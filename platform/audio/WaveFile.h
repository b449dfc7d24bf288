#pragma once
// RIFF/WAVE reader: finds the format and the samples of PCM wave data held in memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio/AudioFormat.h"

// The parts of a wave file; `samples` points into the data given to ParseWave.
struct stWaveView {
  stWaveFormat format;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
};

// Walks the chunks of RIFF/WAVE data. Every chunk size is checked against the data, an odd-sized chunk is
// followed by its pad byte, and only PCM ("fmt " tag 1) is accepted. On failure returns false and sets
// `error` (optional) to a short reason; `out` is then untouched.
bool ParseWave(const uint8_t* data, size_t size, stWaveView* out, std::string* error);
