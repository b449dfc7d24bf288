/*
 * Walks the chunks of wave data held in memory until it reaches the samples, skipping chunks it
 * does not know. The format is gathered in a local variable and handed over together with the
 * sample pointer, so a failure on the way leaves `out` as it was. The format chunk has to come
 * before the data chunk.
 */
#include "platform/audio/WaveFile.h"

#include <cstring>

#include "platform/os/ByteOrder.h"

namespace {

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
  // `pos` never passes `size`, so the unsigned subtraction cannot wrap; the chunk size check and
  // the guarded pad step below keep this true. A 5-byte chunk whose header starts at 20 has its
  // body at 28, ends at 33 and is followed by a header at 34.
  while (size - pos >= 8) {
    const uint8_t* tag = data + pos;
    const uint32_t chunkSize = LoadLe32(data + pos + 4);
    pos += 8;
    if (chunkSize > size - pos) return Fail(error, "a chunk runs past the end of the data");
    const uint8_t* body = data + pos;
    if (std::memcmp(tag, "fmt ", 4) == 0) {
      if (chunkSize < 16) return Fail(error, "format chunk too short");
      format.formatTag = LoadLe16(body);
      format.channels = LoadLe16(body + 2);
      format.samplesPerSec = LoadLe32(body + 4);
      format.avgBytesPerSec = LoadLe32(body + 8);
      format.blockAlign = LoadLe16(body + 12);
      format.bitsPerSample = LoadLe16(body + 14);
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
