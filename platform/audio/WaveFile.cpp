#include "platform/audio/WaveFile.h"

#include <cstring>

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool ParseWave(const uint8_t* data, size_t size, stWaveView* out, std::string* error) {
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return Fail(error, "not RIFF/WAVE data");

  stWaveFormat format;
  bool haveFormat = false;
  size_t pos = 12;
  while (size - pos >= 8) {
    const uint8_t* tag = data + pos;
    const uint32_t chunkSize = Le32(data + pos + 4);
    pos += 8;
    if (chunkSize > size - pos) return Fail(error, "a chunk runs past the end of the data");
    const uint8_t* body = data + pos;
    if (std::memcmp(tag, "fmt ", 4) == 0) {
      if (chunkSize < 16) return Fail(error, "format chunk too short");
      format.formatTag = Le16(body);
      format.channels = Le16(body + 2);
      format.samplesPerSec = Le32(body + 4);
      format.avgBytesPerSec = Le32(body + 8);
      format.blockAlign = Le16(body + 12);
      format.bitsPerSample = Le16(body + 14);
      if (format.formatTag != kWaveFormatPcm) return Fail(error, "not PCM wave data");
      haveFormat = true;
    } else if (std::memcmp(tag, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, "samples before the format chunk");
      out->format = format;
      out->samples = body;
      out->sampleBytes = chunkSize;
      return true;
    }
    // The pad byte after an odd-sized chunk may be missing at the very end; the loop then ends.
    pos += chunkSize;
    if ((chunkSize & 1) != 0 && pos < size) ++pos;
  }
  return Fail(error, "no data chunk");
}
