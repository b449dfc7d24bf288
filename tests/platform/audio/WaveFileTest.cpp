/*
 * Feeds ParseWave byte buffers assembled chunk by chunk, plus two fixture files, and checks the
 * view it returns or the exact reason it gives for refusing. Good input covers the PCM layouts and
 * odd chunk sizes. Bad input is collected in a table first and then run through one loop, so the
 * error texts are part of what callers may rely on.
 */
#include "platform/audio/WaveFile.h"

#include <gtest/gtest.h>

#include "tests/platform/audio/AudioTestUtil.h"

using namespace audiotest;

namespace {

struct stBadWave {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* error;
};

std::vector<uint8_t> Samples(size_t n) { return std::vector<uint8_t>(n, 0x11); }

}  // namespace

TEST(WaveFile, ReadsFormatAndSamplesOfEveryPcmLayout) {
  for (uint16_t channels : {1, 2}) {
    for (uint16_t bits : {8, 16}) {
      std::vector<uint8_t> chunks;
      PutChunk(chunks, "fmt ", FmtBody(1, channels, 22050, bits));
      // Forty bytes are whole frames in all four layouts, whose frames take 1, 2 or 4 bytes.
      PutChunk(chunks, "data", Samples(40));
      const std::vector<uint8_t> w = Riff(chunks);
      stWaveView view;
      std::string error;
      ASSERT_TRUE(ParseWave(w.data(), w.size(), &view, &error)) << error;
      EXPECT_EQ(view.format.channels, channels);
      EXPECT_EQ(view.format.bitsPerSample, bits);
      EXPECT_EQ(view.format.samplesPerSec, 22050u);
      EXPECT_EQ(view.sampleBytes, 40u);
      // The view points into the input and holds no copy of the samples, so the input must outlive
      // it.
      EXPECT_EQ(view.samples, w.data() + w.size() - 40);
    }
  }
}

// RIFF chunks start on even offsets. Without skipping the pad, the header after the 5-byte LIST
// chunk would be read one byte early and the samples never found.
TEST(WaveFile, SkipsThePadByteOfAnOddChunk) {
  std::vector<uint8_t> chunks;
  PutChunk(chunks, "fmt ", FmtBody(1, 1, 44100, 16));
  PutChunk(chunks, "LIST", {'I', 'N', 'F', 'O', 'x'});  // 5 bytes + pad
  PutChunk(chunks, "data", Samples(8));
  const std::vector<uint8_t> w = Riff(chunks);
  stWaveView view;
  ASSERT_TRUE(ParseWave(w.data(), w.size(), &view, nullptr));
  EXPECT_EQ(view.sampleBytes, 8u);

  // The generated fixture has the same shape.
  const std::vector<uint8_t> f = ReadFixture("padded.wav");
  ASSERT_FALSE(f.empty());
  EXPECT_TRUE(ParseWave(f.data(), f.size(), &view, nullptr));
  EXPECT_EQ(view.sampleBytes, 202u);
}

TEST(WaveFile, RefusesBadDataWithAReason) {
  std::vector<stBadWave> cases;
  // With wrap off the bytes go in as they are, for cases where the RIFF header itself is at fault.
  auto add = [&](const char* what, std::vector<uint8_t> chunks, const char* error, bool wrap = true) {
    cases.push_back({what, wrap ? Riff(chunks) : chunks, error});
  };
  add("empty", {}, "not RIFF/WAVE data", false);
  add("not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not RIFF/WAVE data", false);
  {
    std::vector<uint8_t> c;
    PutChunk(c, "fmt ", FmtBody(1, 1, 44100, 16));
    PutChunk(c, "data", Samples(8), true, 9);  // one byte more than there is
    add("data past the end", c, "a chunk runs past the end of the data");
  }
  {
    std::vector<uint8_t> c;
    // A size this close to 2^32 would wrap to a small number if added to an offset in 32 bits, and
    // so seem to fit.
    PutChunk(c, "fmt ", FmtBody(1, 1, 44100, 16), true, 0xFFFFFFF0u);
    add("huge format size", c, "a chunk runs past the end of the data");
  }
  {
    std::vector<uint8_t> c, fmt = FmtBody(1, 1, 44100, 16);
    // A PCM format body has 16 bytes; 14 leave out the bits per sample.
    fmt.resize(14);
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "data", Samples(8));
    add("short format", c, "format chunk too short");
  }
  {
    std::vector<uint8_t> c;
    PutChunk(c, "fmt ", FmtBody(3, 1, 44100, 32));  // IEEE float
    PutChunk(c, "data", Samples(8));
    add("float samples", c, "not PCM wave data");
  }
  {
    std::vector<uint8_t> c;
    PutChunk(c, "fmt ", FmtBody(0xFFFE, 2, 44100, 16));  // extensible
    PutChunk(c, "data", Samples(8));
    add("extensible", c, "not PCM wave data");
  }
  {
    std::vector<uint8_t> c;
    // Both chunks are sound by themselves; only their order is refused, as samples mean nothing
    // before their format is known.
    PutChunk(c, "data", Samples(8));
    PutChunk(c, "fmt ", FmtBody(1, 1, 44100, 16));
    add("data first", c, "samples before the format chunk");
  }
  {
    std::vector<uint8_t> c;
    PutChunk(c, "fmt ", FmtBody(1, 1, 44100, 16));
    // The data ends right after these three bytes, where a pad would follow. The reason expected
    // is the absent data chunk, not an overrun.
    PutChunk(c, "LIST", Samples(3), false);  // no pad byte, and then the data is misread
    add("no data", c, "no data chunk");
  }
  for (const stBadWave& c : cases) {
    stWaveView view;
    std::string error;
    EXPECT_FALSE(ParseWave(c.bytes.data(), c.bytes.size(), &view, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  const std::vector<uint8_t> f = ReadFixture("float.wav");
  std::string error;
  stWaveView view;
  EXPECT_FALSE(ParseWave(f.data(), f.size(), &view, &error));
  EXPECT_EQ(error, "not PCM wave data");
}
