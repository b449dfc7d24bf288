/*
 * Plays small hand-made sounds, streams and decoded fixtures through CMixer and compares the
 * 16-bit stereo output with values worked out separately. A test usually builds a mixer, attaches
 * CSoundBuffer voices or a CListStream to it, starts them and then advances time through Render or
 * Skip. Voices move only when the mixer is advanced, so the order of Play, Stop and Render calls
 * decides which frames come out. The last test drives the mixer through CNullAudioSink and a clock
 * the test controls, so nothing depends on real time or a sound card.
 */
#include "platform/audio/CMixer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/CNullAudioSink.h"
#include "platform/audio/CSoundBuffer.h"
#include "platform/audio/SoundDecoder.h"
#include "tests/platform/audio/AudioTestUtil.h"

using namespace audiotest;

namespace {

std::shared_ptr<const stPcmData> Pcm16(const std::vector<int16_t>& samples, int channels = 1, uint32_t rate = 44100) {
  auto pcm = std::make_shared<stPcmData>();
  pcm->format = MakePcmFormat(channels, 16, rate);
  for (int16_t s : samples) {
    pcm->bytes.push_back(static_cast<uint8_t>(s));
    // Samples are stored low byte first. Going through uint16_t keeps the shift of a negative
    // value well defined: -300 is 0xFED4 and becomes D4, FE.
    pcm->bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return pcm;
}

std::vector<int16_t> Render(CMixer& mixer, size_t frames) {
  // The output is stereo, hence two samples per frame. The odd fill value makes a frame the mixer
  // left unwritten show up, where a zero would pass for silence.
  std::vector<int16_t> out(frames * 2, 12345);
  mixer.Render(out.data(), frames);
  return out;
}

// Left channel of interleaved output.
std::vector<int16_t> Left(const std::vector<int16_t>& out) {
  std::vector<int16_t> l;
  for (size_t i = 0; i < out.size(); i += 2) l.push_back(out[i]);
  return l;
}

// A stream of a fixed sample list, pulled in whatever pieces the mixer asks for.
class CListStream : public IAudioStream {
 public:
  CListStream(std::vector<int16_t> samples, int channels, uint32_t rate)
      : samples_(std::move(samples)), channels_(channels), rate_(rate) {}
  int Channels() const override { return channels_; }
  uint32_t Rate() const override { return rate_; }
  size_t Pull(int16_t* out, size_t frames) override {
    // at_ counts single samples while the mixer asks in frames, so the rest is divided by the
    // channel count. Near the end this returns fewer frames than asked for, and then 0.
    const size_t left = (samples_.size() - at_) / channels_;
    const size_t n = std::min(frames, left);
    std::copy(samples_.begin() + at_, samples_.begin() + at_ + n * channels_, out);
    at_ += n * channels_;
    ++pulls;
    return n;
  }
  // Counts calls, including those that return nothing, so a test can tell whether the mixer pulled
  // in pieces.
  int pulls = 0;

 private:
  std::vector<int16_t> samples_;
  int channels_;
  uint32_t rate_;
  size_t at_ = 0;
};

}  // namespace

// The mixer's output at full volume equals samples computed independently by the generator
// (WAV: from the samples it wrote; Ogg: from oggdec's decoding). Exact: positions of 44,100, 22,050 and
// 11,025 Hz sources fall on quarters, so no rounding is involved.
TEST(Mixer, OutputOfEveryFixtureIsSampleExact) {
  for (const char* name : {"m8_22050", "m16_44100", "s16_44100", "s8_11025", "s16_22050", "padded", "tone_s44100",
                           "tone_m22050"}) {
    // rfind with position 0 can match only at the start, which makes it a prefix test: names
    // beginning with "tone" are Ogg fixtures, the others WAV.
    const std::string file = std::string(name) + (std::string(name).rfind("tone", 0) == 0 ? ".ogg" : ".wav");
    const std::vector<uint8_t> bytes = ReadFixture(file);
    const std::vector<int16_t> expected = ReadS16(std::string(name) + ".out.s16");
    ASSERT_FALSE(bytes.empty()) << file;
    ASSERT_FALSE(expected.empty()) << name;
    auto pcm = std::make_shared<stPcmData>();
    std::string error;
    ASSERT_TRUE(DecodeSound(bytes.data(), bytes.size(), pcm.get(), &error)) << name << ": " << error;
    auto mixer = std::make_shared<CMixer>();
    auto buffer = CSoundBuffer::Create(mixer, pcm, &error);
    ASSERT_TRUE(buffer) << error;
    buffer->Play();
    CNullAudioSink sink(mixer);
    sink.SetCapture(true);
    // The expected data is interleaved stereo, so its frame count is half its size. Rendering
    // exactly that many frames must also end the voice, which the IsPlaying check below relies on.
    sink.Render(expected.size() / 2);
    EXPECT_EQ(sink.Captured(), expected) << name;
    EXPECT_FALSE(buffer->IsPlaying()) << name;
  }
}

TEST(Mixer, OggDecodesAsOggdecDoes) {
  const std::vector<uint8_t> ogg = ReadFixture("tone_s44100.ogg");
  const std::vector<uint8_t> reference = ReadFixture("tone_s44100.pcm.s16");
  stPcmData pcm;
  std::string error;
  ASSERT_TRUE(DecodeOgg(ogg.data(), ogg.size(), &pcm, &error)) << error;
  EXPECT_EQ(pcm.format.channels, 2);
  EXPECT_EQ(pcm.format.samplesPerSec, 44100u);
  EXPECT_EQ(pcm.bytes, reference);

  // The same data that just decoded well is refused once the last argument sets a small limit on
  // the decoded size.
  EXPECT_FALSE(DecodeOgg(ogg.data(), ogg.size(), &pcm, &error, 1000));
  EXPECT_EQ(error, "decoded sound too large");
  // Forty bytes keep the Ogg capture pattern but stop inside the first page, which takes 58 bytes
  // in a Vorbis stream.
  std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + 40);
  EXPECT_FALSE(DecodeSound(cut.data(), cut.size(), &pcm, &error));
}

TEST(Mixer, PlayOnAPlayingBufferDoesNothingAndAFinishedOnePlaysAgainFromZero) {
  auto mixer = std::make_shared<CMixer>();
  auto buffer = CSoundBuffer::Create(mixer, Pcm16({100, 200, 300, 400}));
  ASSERT_TRUE(buffer);
  buffer->Play();
  EXPECT_EQ(Left(Render(*mixer, 2)), (std::vector<int16_t>{100, 200}));
  buffer->Play();  // still playing: goes on where it is
  // Two frames are left of the four asked for, so the rest is silence. Reaching the end also puts
  // the position back to 0, which is why the next Play starts with 100.
  EXPECT_EQ(Left(Render(*mixer, 4)), (std::vector<int16_t>{300, 400, 0, 0}));
  EXPECT_FALSE(buffer->IsPlaying());
  EXPECT_EQ(buffer->GetCurrentPosition(), 0u);
  buffer->Play();
  EXPECT_EQ(Left(Render(*mixer, 2)), (std::vector<int16_t>{100, 200}));
  buffer->Stop();  // keeps its place
  // A stopped buffer gives silence and does not advance: the next Play goes on with 300, the third
  // sample.
  EXPECT_EQ(Left(Render(*mixer, 1)), (std::vector<int16_t>{0}));
  buffer->Play();
  EXPECT_EQ(Left(Render(*mixer, 1)), (std::vector<int16_t>{300}));
}

TEST(Mixer, DuplicatesShareDataAndPlayOnTheirOwn) {
  auto mixer = std::make_shared<CMixer>();
  auto a = CSoundBuffer::Create(mixer, Pcm16({1000, 2000, 3000}));
  // Set before Duplicate, so that the copy can be seen to take over the current volume and not the
  // default.
  a->SetVolume(-600);
  auto b = a->Duplicate();
  ASSERT_TRUE(b);
  EXPECT_EQ(a->GetData(), b->GetData());
  EXPECT_EQ(b->GetVolume(), -600);
  // Full volume on both makes the sums below plain additions of the samples.
  a->SetVolume(0);
  b->SetVolume(0);
  a->Play();
  Render(*mixer, 1);
  b->Play();
  // The first voice is one frame ahead, so 2000 meets 1000 and 3000 meets 2000; then it has ended
  // and the duplicate's 3000 stands alone.
  EXPECT_EQ(Left(Render(*mixer, 3)), (std::vector<int16_t>{2000 + 1000, 3000 + 2000, 3000}));
  a.reset();  // the duplicate keeps the data
  b->Play();
  EXPECT_EQ(Left(Render(*mixer, 1)), (std::vector<int16_t>{1000}));
}

TEST(Mixer, VolumeAndPanFollowTheMillibelLaw) {
  auto mixer = std::make_shared<CMixer>();
  auto buffer = CSoundBuffer::Create(mixer, Pcm16({20000, -20000}));
  struct {
    int32_t volume, pan;
  } rows[] = {{0, 0}, {-600, 0}, {-2500, 0}, {-10000, 0}, {-20000, 0}, {0, 10000}, {0, -1000}, {-400, 600}};
  for (const auto& r : rows) {
    buffer->SetVolume(r.volume);
    buffer->SetPan(r.pan);
    buffer->SetCurrentPosition(0);
    buffer->Play();
    const std::vector<int16_t> out = Render(*mixer, 2);
    // Volume is in hundredths of a decibel, so the amplitude factor is 10^(v/2000): -600 gives
    // about 0.501, turning 20000 into about 10024. From -10000 down the factor is taken as exactly
    // 0.
    const double g = r.volume <= -10000 ? 0.0 : std::pow(10.0, r.volume / 2000.0);
    // Pan only ever weakens the far side: a positive value lowers the left channel, a negative one
    // the right. With volume -400 and pan 600 the left gets -1000 in all, about 6325, and the
    // right keeps -400, about 12619.
    const double gl = g * (r.pan > 0 ? (r.pan >= 10000 ? 0.0 : std::pow(10.0, -r.pan / 2000.0)) : 1.0);
    const double gr = g * (r.pan < 0 ? std::pow(10.0, r.pan / 2000.0) : 1.0);
    // Tolerance 1: the mixer scales in single precision and rounds once.
    EXPECT_NEAR(out[0], 20000 * gl, 1.0) << r.volume << " " << r.pan;
    EXPECT_NEAR(out[1], 20000 * gr, 1.0) << r.volume << " " << r.pan;
    EXPECT_NEAR(out[2], -20000 * gl, 1.0) << r.volume << " " << r.pan;
  }
  // The last row's volume reads back unchanged by its pan. The calls after it show the setter
  // clamping to the range -10000 to 0.
  EXPECT_EQ(buffer->GetVolume(), -400);
  buffer->SetVolume(5);
  EXPECT_EQ(buffer->GetVolume(), 0);
  buffer->SetVolume(-20000);
  EXPECT_EQ(buffer->GetVolume(), -10000);
}

TEST(Mixer, VoicesAddUpAndClip) {
  auto mixer = std::make_shared<CMixer>();
  auto a = CSoundBuffer::Create(mixer, Pcm16({30000, -30000, 100}));
  auto b = CSoundBuffer::Create(mixer, Pcm16({30000, -30000, -300}));
  a->Play();
  b->Play();
  EXPECT_EQ(mixer->PlayingVoiceCount(), 2u);
  // 30000 + 30000 is 60000, which must stop at 32767; kept in 16 bits it would wrap to -5536. The
  // third frame, 100 - 300, shows that sums within range are left alone.
  EXPECT_EQ(Left(Render(*mixer, 3)), (std::vector<int16_t>{32767, -32768, -200}));
  EXPECT_EQ(mixer->PlayingVoiceCount(), 0u);
}

TEST(Mixer, RefusesFormatsItCannotPlay) {
  auto mixer = std::make_shared<CMixer>();
  auto pcm = std::make_shared<stPcmData>();
  std::string error;
  pcm->format = MakePcmFormat(3, 16, 44100);
  // Twelve bytes are whole frames for this format (6 bytes each) and for the next two (3 and 2
  // bytes), so those refusals come from the format and not from the data's length.
  pcm->bytes.assign(12, 0);
  EXPECT_FALSE(CSoundBuffer::Create(mixer, pcm, &error));
  EXPECT_EQ(error, "only mono and stereo sounds are supported");
  pcm->format = MakePcmFormat(1, 24, 44100);
  EXPECT_FALSE(CSoundBuffer::Create(mixer, pcm, &error));
  pcm->format = MakePcmFormat(1, 16, 50);
  EXPECT_FALSE(CSoundBuffer::Create(mixer, pcm, &error));
  pcm->format = MakePcmFormat(2, 16, 44100);
  pcm->bytes.assign(3, 0);  // not one whole frame
  EXPECT_FALSE(CSoundBuffer::Create(mixer, pcm, &error));
}

TEST(Mixer, StreamsArePulledResampledAndEnd) {
  auto mixer = std::make_shared<CMixer>();
  std::vector<int16_t> ramp;
  // Left rises while right falls, so a lost frame, a repeated one or swapped channels would all
  // break the comparison.
  for (int i = 0; i < 3000; ++i) {
    ramp.push_back(static_cast<int16_t>(i));
    ramp.push_back(static_cast<int16_t>(-i));
  }
  auto stereo = std::make_shared<CListStream>(ramp, 2, 44100);
  const CMixer::StreamId id = mixer->AddStream(stereo);
  ASSERT_GE(id, 0);
  std::vector<int16_t> out = Render(*mixer, 3100);
  // Drops the 100 frames rendered past the end, which were asked for so that the mixer would run
  // into the end of the stream.
  out.resize(6000);
  EXPECT_EQ(out, ramp);
  EXPECT_TRUE(mixer->IsStreamFinished(id));
  EXPECT_GT(stereo->pulls, 2);  // pulled in pieces
  mixer->RemoveStream(id);

  // Mono at half the rate: every second frame lies half-way between two source frames.
  auto mono = std::make_shared<CListStream>(std::vector<int16_t>{0, 100, 300, 700}, 1, 22050);
  // Added silent and raised to full volume before anything is rendered; the exact values below
  // show that the later setting counts.
  const CMixer::StreamId m = mixer->AddStream(mono, -10000);
  mixer->SetStreamVolume(m, 0);
  // The step is half a source frame: 0, 50, 100, 200 and so on. After the last source frame there
  // is nothing to blend towards, so 700 is held for one more output frame before silence.
  EXPECT_EQ(Left(Render(*mixer, 9)), (std::vector<int16_t>{0, 50, 100, 200, 300, 500, 700, 700, 0}));
  EXPECT_TRUE(mixer->IsStreamFinished(m));

  EXPECT_EQ(mixer->AddStream(nullptr), -1);
  EXPECT_EQ(mixer->AddStream(std::make_shared<CListStream>(std::vector<int16_t>{}, 6, 44100)), -1);
  // An id that was never given out counts as finished.
  EXPECT_TRUE(mixer->IsStreamFinished(99));
}

TEST(Mixer, SkipMovesVoicesAsRenderWould) {
  auto mixer = std::make_shared<CMixer>();
  auto a = CSoundBuffer::Create(mixer, Pcm16(std::vector<int16_t>(1001, 5), 1, 22050));
  auto b = a->Duplicate();
  a->Play();
  b->Play();
  mixer->Skip(1000);
  Render(*mixer, 0);
  // The position is in bytes: 1000 output frames at half rate are 500 source frames of 2 bytes.
  // Rendering zero frames in between leaves it there.
  EXPECT_EQ(a->GetCurrentPosition(), 500u * 2);
  // 501 source frames are left, two output frames each at half rate.
  EXPECT_EQ(Left(Render(*mixer, 1002)), std::vector<int16_t>(1002, 10));
  EXPECT_FALSE(a->IsPlaying());
  b->Play();
  mixer->Skip(SIZE_MAX / 2);  // hours of silence: the voices end at once, without mixing
  EXPECT_FALSE(b->IsPlaying());
  EXPECT_EQ(b->GetCurrentPosition(), 0u);
}

// Around the end of a voice, Skip and Render leave it in the same state, frame for frame.
TEST(Mixer, SkipEndsAVoiceOnTheSameFrameAsRender) {
  // The first three rates step by 1, 1/2 and 1/4 source frame. The last two give uneven steps,
  // where the end falls between output frames: 100 frames last about 137.8 at 32,000 Hz and 91.9
  // at 48,000 Hz.
  for (uint32_t rate : {44100u, 22050u, 11025u, 32000u, 48000u}) {
    for (size_t frames = 1; frames <= 410; ++frames) {  // 100 source frames last at most 400 output frames
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(frames) + " frames");
      auto rendered = std::make_shared<CMixer>();
      auto skipped = std::make_shared<CMixer>();
      auto r = CSoundBuffer::Create(rendered, Pcm16(std::vector<int16_t>(100, 1), 1, rate));
      auto s = CSoundBuffer::Create(skipped, Pcm16(std::vector<int16_t>(100, 1), 1, rate));
      r->Play();
      s->Play();
      Render(*rendered, frames);
      skipped->Skip(frames);
      EXPECT_EQ(s->IsPlaying(), r->IsPlaying());
      EXPECT_EQ(s->GetCurrentPosition(), r->GetCurrentPosition());
    }
  }
}

TEST(NullAudioSink, CapturesBoundedOutputAndFollowsItsClock) {
  auto mixer = std::make_shared<CMixer>();
  auto buffer = CSoundBuffer::Create(mixer, Pcm16(std::vector<int16_t>(44100, 7)));
  uint64_t now = 1000;
  // The clock counts nanoseconds and is captured by reference, so raising now moves time on
  // without waiting.
  CNullAudioSink sink(mixer, [&now] { return now; });
  sink.SetCapture(true, 100);
  buffer->Play();
  now += 1000000000u / 100;  // 10 ms: 441 frames due
  sink.Update();
  EXPECT_EQ(sink.FramesRendered(), 441u);
  EXPECT_EQ(sink.Captured().size(), 200u);  // capture is capped
  EXPECT_EQ(sink.Captured()[199], 7);
  // The cap of 100 frames limits what is kept, not what is played: the voice has moved by all 441
  // frames.
  EXPECT_EQ(buffer->GetCurrentPosition(), 441u * 2);
  now += 1000000000u;  // a second later the sound has ended and may play again
  sink.Update();
  EXPECT_FALSE(buffer->IsPlaying());
  // Another 44,100 frames fall due although the sound had only 43,659 left; the sink goes on
  // counting through the silence.
  EXPECT_EQ(sink.FramesRendered(), 441u + 44100u);
}
