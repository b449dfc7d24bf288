#pragma once
// Helpers shared by the audio tests: fixture files and tiny wave builders.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace audiotest {

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(KV_GENERATED_DIR) + "/fixtures/audio/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<int16_t> ReadS16(const std::string& name) {
  const std::vector<uint8_t> b = ReadFixture(name);
  std::vector<int16_t> s(b.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return s;
}

inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

// A chunk: tag, size (as given, or the body's), body, and the pad byte when asked.
inline void PutChunk(std::vector<uint8_t>& v, const char* tag, const std::vector<uint8_t>& body, bool pad = true,
                     int64_t sizeOverride = -1) {
  v.insert(v.end(), tag, tag + 4);
  Put32(v, sizeOverride >= 0 ? static_cast<uint32_t>(sizeOverride) : static_cast<uint32_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  if (pad && (body.size() & 1)) v.push_back(0);
}

inline std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  std::vector<uint8_t> b;
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * block);
  Put16(b, block);
  Put16(b, bits);
  return b;
}

// RIFF/WAVE around the given chunk bytes; the RIFF size is right.
inline std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
  Put32(v, static_cast<uint32_t>(chunks.size() + 4));
  v.insert(v.end(), {'W', 'A', 'V', 'E'});
  v.insert(v.end(), chunks.begin(), chunks.end());
  return v;
}

// 16-bit mono PCM wave of the given samples.
inline std::vector<uint8_t> MonoWave16(const std::vector<int16_t>& samples, uint32_t rate = 44100) {
  std::vector<uint8_t> chunks, data;
  PutChunk(chunks, "fmt ", FmtBody(1, 1, rate, 16));
  for (int16_t s : samples) Put16(data, static_cast<uint16_t>(s));
  PutChunk(chunks, "data", data);
  return Riff(chunks);
}

}  // namespace audiotest
