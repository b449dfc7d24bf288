/*
 * Builds and checks PCM format records and converts volume units: a percentage becomes millibels,
 * and millibels become the linear factor that samples are multiplied by.
 */
#include "platform/audio/AudioFormat.h"

#include <cmath>

stWaveFormat MakePcmFormat(int channels, int bitsPerSample, uint32_t rate) {
  stWaveFormat f;
  f.formatTag = kWaveFormatPcm;
  f.channels = static_cast<uint16_t>(channels);
  f.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
  f.samplesPerSec = rate;
  f.blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

bool IsPlayableFormat(const stWaveFormat& f, const char** why) {
  // Channels and bits are tested before the block size, so a format that passes has a blockAlign
  // of 1, 2 or 4 and callers can divide by it.
  const char* reason = nullptr;
  if (f.formatTag != kWaveFormatPcm)
    reason = "not PCM";
  else if (f.channels != 1 && f.channels != 2)
    reason = "only mono and stereo sounds are supported";
  else if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
    reason = "only 8- and 16-bit samples are supported";
  else if (f.blockAlign != f.channels * f.bitsPerSample / 8)
    reason = "block size does not match channels and bits";
  else if (f.samplesPerSec < kMinSourceRate || f.samplesPerSec > kMaxSourceRate)
    reason = "sample rate out of range";
  if (why) *why = reason;
  return reason == nullptr;
}

// 50 percent gives -2500, which MillibelsToGain turns into about 0.056; 90 percent gives -100,
// about 0.89.
int32_t PercentToMillibels(float percent) {
  if (percent > 100.0f) return kVolumeMax;
  if (!(percent >= 0.0f)) return kVolumeMin;  // also NaN
  const float d = 100.0f - percent;
  return -static_cast<int32_t>(d * d);
}

float MillibelsToGain(int32_t millibels) {
  if (millibels <= kVolumeMin) return 0.0f;
  if (millibels >= kVolumeMax) return 1.0f;
  return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}
