#pragma once
// PCM formats and volume units shared by the mixer, the decoders and the engine's sound service.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kMixerRate = 44100;   // output frames a second
constexpr int kMixerChannels = 2;        // output is 16-bit stereo
constexpr int32_t kVolumeMax = 0;        // millibels (hundredths of a decibel): full volume
constexpr int32_t kVolumeMin = -10000;   // silence
constexpr uint32_t kMinSourceRate = 100;     // a source's sample rate is accepted within these
constexpr uint32_t kMaxSourceRate = 200000;

constexpr uint16_t kWaveFormatPcm = 1;

// The 16-byte PCM part of a wave format record, as it stands in a "fmt " chunk.
struct stWaveFormat {
  uint16_t formatTag = kWaveFormatPcm;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

// Sample data a sound plays from; immutable once made, shared by a buffer and its duplicates.
struct stPcmData {
  stWaveFormat format;
  std::vector<uint8_t> bytes;  // whole frames only
};

// Builds the format record of plain PCM.
stWaveFormat MakePcmFormat(int channels, int bitsPerSample, uint32_t rate);

// True when the mixer can play the format: PCM, 1 or 2 channels, 8 or 16 bits, a consistent block size
// and a rate within kMinSourceRate..kMaxSourceRate. `why` (optional) gets the reason otherwise.
bool IsPlayableFormat(const stWaveFormat& format, const char** why = nullptr);

// Volume in percent (the engine's unit) to millibels: above 100 full, below 0 (or NaN) silence,
// else -(100 - v)^2 in single precision, truncated toward zero.
int32_t PercentToMillibels(float percent);

// Linear gain of a volume in millibels: 10^(mB / 2000); kVolumeMin and below are exact silence.
float MillibelsToGain(int32_t millibels);
