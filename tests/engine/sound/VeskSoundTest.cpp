/*
 * Checks the sound service from file lookup through decoding and slots to the mixed samples. Each
 * service is given a file opener, the null output and its other options before Initialize; after
 * that, sounds are created into numbered slots, played, and rendered by hand through the null
 * sink. Creation returns the slot number, or -1 on failure. Sounds take either the decoder or a
 * plain wave path, and tests cover both. The last test goes through the shared facade instead, so
 * it must set up and tear down the global file system and sound instance itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/file/VeskFile.h"
#include "engine/sound/VeskSound.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(KV_GENERATED_DIR) + "/fixtures/audio/" + name; }

// A file that cannot be opened gives an empty vector and no failure here.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes are unsigned, so 0x34 0x12 becomes 0x1234 without sign extension. An odd last byte is
// dropped.
std::vector<int16_t> ReadS16(const std::string& path) {
  const std::vector<uint8_t> b = ReadFile(path);
  std::vector<int16_t> s(b.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return s;
}

// Fixtures are named by their paths on disk here, not through the game's search slots.
bool OpenPlainPath(const char* name, stSoundFileRef* out) {
  // Opening at the end makes tellg return the file's size, which becomes the length of a range
  // starting at offset 0.
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  if (!in) return false;
  *out = {name, 0, static_cast<uint64_t>(in.tellg())};
  return true;
}

// A sound service on the null output, as the headless harness runs it.
class VeskSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sound.SetFileOpener(&OpenPlainPath);
    sound.SetOutput(eAudioOutput::Null);
    sound.SetMaxCount(128);
    ASSERT_TRUE(sound.Initialize());
    // The sink is borrowed from the service's device; the fixture never deletes it.
    sink = sound.GetDevice()->NullSink();
    ASSERT_NE(sink, nullptr);
  }
  // The third argument asks for the decoder and the last one is the number of buffers.
  int LoadGameWay(const std::string& file) { return sound.CreateFromFile(Fixture(file).c_str(), 1, true, true, 1); }

  CSoundSystem sound;
  CNullAudioSink* sink = nullptr;
};

}  // namespace

// The rows fit minus the square of the distance to 100, cut to whole millibels: 80 gives -(20 *
// 20) = -400, and 90.5 gives -90.25, kept as -90. Input is held to 0 to 100 first, so 150 counts
// as 100 and -5 as 0.
TEST(VeskSoundVolume, PercentRows) {
  struct {
    float percent;
    int32_t millibels;
  } rows[] = {{80, -400}, {50, -2500}, {0, -10000}, {100, 0}, {150, 0}, {-5, -10000}, {99.5f, 0}, {90.5f, -90}};
  for (const auto& r : rows) EXPECT_EQ(PercentToMillibels(r.percent), r.millibels) << r.percent;
}

TEST(VeskSoundOptions, DllPathIgnoresOneTrailingSlash) {
  CSoundSystem sound;
  EXPECT_EQ(sound.GetDllPath(), "./Ayame.dll");
  sound.SetDllPath("game");
  const std::string plain = sound.GetDllPath();
  sound.SetDllPath("game/");
  EXPECT_EQ(sound.GetDllPath(), plain);
  sound.SetDllPath("game\\");
  EXPECT_EQ(sound.GetDllPath(), plain);
  // Folder names of any length fit: the path is not a fixed buffer.
  sound.SetDllPath(std::string(5000, 'a').c_str());
  // The ten extra characters are one separator and the nine of Ayame.dll.
  EXPECT_EQ(sound.GetDllPath().size(), 5000u + 10u);
}

TEST_F(VeskSoundTest, WaveAndOggPlayThroughTheDecoderSampleExact) {
  for (const char* name : {"s16_44100", "m8_22050", "tone_s44100", "tone_m22050"}) {
    // A name that starts with "tone" is an Ogg file; the others are waves.
    const bool ogg = std::string(name).rfind("tone", 0) == 0;
    const int slot = LoadGameWay(std::string(name) + (ogg ? ".ogg" : ".wav"));
    ASSERT_GE(slot, 0) << name;
    EXPECT_TRUE(sound.IsDecoded(slot));
    const std::vector<int16_t> expected = ReadS16(Fixture(std::string(name) + ".out.s16"));
    sound.SetVolume(slot, 150.0f, 0);  // full
    sound.Play(slot, 0);
    // Clearing right before the capture keeps samples of the previous round out of the comparison.
    sink->ClearCaptured();
    sink->SetCapture(true);
    // The expected file holds interleaved stereo output, so the frame count is half its sample
    // count.
    sink->Render(expected.size() / 2);
    sink->SetCapture(false);
    EXPECT_EQ(sink->Captured(), expected) << name;
    sound.Release(slot);
  }
}

TEST_F(VeskSoundTest, WavePathWithoutTheDecoder) {
  // This second service has the decoder switched off, while the fixture's own service keeps it;
  // the refusals below use both.
  CSoundSystem plain;
  plain.SetFileOpener(&OpenPlainPath);
  plain.SetOutput(eAudioOutput::Null);
  plain.SetDecoderAvailable(false);
  ASSERT_TRUE(plain.Initialize());
  const int slot = plain.CreateFromFile(Fixture("s16_44100.wav").c_str(), 1, true, true, 3);
  ASSERT_GE(slot, 0);
  EXPECT_FALSE(plain.IsDecoded(slot));
  EXPECT_EQ(plain.GetBufferCount(slot), 3);
  EXPECT_EQ(plain.GetBufferVolume(slot, 2), 0);
  // Each buffer of a slot has its own volume: 80 percent on buffer 1 leaves buffer 0 at 0
  // millibels.
  plain.SetVolume(slot, 80.0f, 1);
  EXPECT_EQ(plain.GetBufferVolume(slot, 1), -400);
  EXPECT_EQ(plain.GetBufferVolume(slot, 0), 0);
  plain.Play(slot, 2);
  EXPECT_TRUE(plain.IsPlaying(slot, 2));
  EXPECT_FALSE(plain.IsPlaying(slot, 0));
  plain.Play(slot, 3);  // beyond the count: nothing
  // Only buffer 2 sounds. With three buffers the valid indices are 0 to 2, so Play on 3 added no
  // voice.
  EXPECT_EQ(plain.GetDevice()->Mixer().PlayingVoiceCount(), 1u);

  // Not PCM, and an Ogg file: the wave path refuses both.
  EXPECT_EQ(plain.CreateFromFile(Fixture("float.wav").c_str(), 1, true, true, 1), -1);
  EXPECT_EQ(plain.CreateFromFile(Fixture("tone_s44100.ogg").c_str(), 1, true, true, 1), -1);
  EXPECT_EQ(sound.CreateFromFile(Fixture("float.wav").c_str(), 1, true, true, 1), -1);
  EXPECT_EQ(sound.CreateFromFile(Fixture("no-such.wav").c_str(), 1, true, true, 1), -1);
  // Failures free their slot: the next sound takes slot 1.
  EXPECT_EQ(plain.CreateFromFile(Fixture("padded.wav").c_str(), 1, false, true, 1), 1);
}

TEST_F(VeskSoundTest, SlotsRunOutAtTheMaximumAndAreReused) {
  const std::vector<uint8_t> wave = ReadFile(Fixture("m16_44100.wav"));
  // SetUp allows 128 sounds, and an empty service hands out slots in rising order from 0.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(sound.CreateFromMemory("m", wave.data(), wave.size(), 1, true, true, 1), i);
  EXPECT_EQ(sound.CreateFromMemory("m", wave.data(), wave.size(), 1, true, true, 1), -1);
  sound.Release(40);
  EXPECT_FALSE(sound.IsInUse(40));
  // Slot 40 is the only free one, so the new sound must land there, even though it is made without
  // the decoder.
  EXPECT_EQ(sound.CreateFromMemory("m", wave.data(), wave.size(), 1, false, true, 1), 40);
}

TEST_F(VeskSoundTest, NoneAndFreedSlotsAreAcceptedAndIgnored) {
  sound.Play(-1, 0);
  sound.SetVolume(-1, 50.0f, 0);
  // Three kinds of unusable slot: the -1 of a failed creation, one that was never filled, and one
  // far beyond the maximum.
  EXPECT_FALSE(sound.Release(-1));
  EXPECT_FALSE(sound.Release(5));
  EXPECT_FALSE(sound.Release(100000));
  const std::vector<uint8_t> wave = ReadFile(Fixture("m16_44100.wav"));
  const int slot = sound.CreateFromMemory("m", wave.data(), wave.size(), 1, true, true, 1);
  ASSERT_EQ(slot, 0);
  EXPECT_TRUE(sound.Release(slot));
  // The slot number is stale after Release, and Play must not start a voice for it.
  sound.Play(slot, 0);
  EXPECT_EQ(sound.GetDevice()->Mixer().PlayingVoiceCount(), 0u);
}

TEST_F(VeskSoundTest, DecodedSoundRestartsAndPlaysAgainAfterItsEnd) {
  const std::vector<uint8_t> wave = ReadFile(Fixture("m16_44100.wav"));  // 400 frames
  const int slot = sound.CreateFromMemory("m", wave.data(), wave.size(), 1, true, true, 1);
  sound.Play(slot, 0);
  sink->Render(300);
  sound.Play(slot, 0);  // starts again from the beginning
  sink->Render(300);
  // The restart put the sound back at frame 0, so 300 of its 400 frames have played. Without it
  // the sound would have ended during the second render. The next 100 frames reach the end
  // exactly.
  EXPECT_TRUE(sound.IsPlaying(slot, 0));
  sink->Render(100);
  EXPECT_FALSE(sound.IsPlaying(slot, 0));
  sound.Play(slot, 0);
  EXPECT_TRUE(sound.IsPlaying(slot, 0));
}

TEST_F(VeskSoundTest, FileOpenerFindsSoundsInsideLargerFiles) {
  // A sound stored at an offset of a bigger file, as in a PACK archive.
  const std::vector<uint8_t> wave = ReadFile(Fixture("s8_11025.wav"));
  const std::string pack = std::string(KV_BINARY_DIR) + "/vesksound_pack.bin";
  {
    // The inner scope closes the stream, so the whole file is on disk before a sound is read from
    // it.
    std::ofstream out(pack, std::ios::binary);
    // These ten bytes are why the opener below reports offset 10.
    out << "PACKHEADER";
    out.write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
    out << "TRAILER";
  }
  // The lambda refers to the local pack and wave, so this opener must not be used once the test
  // has returned.
  sound.SetFileOpener([&](const char* name, stSoundFileRef* ref) {
    if (std::string(name) != "SE/test.wav") return false;
    *ref = {pack, 10, wave.size()};
    return true;
  });
  for (bool decoder : {true, false}) {
    const int slot = sound.CreateFromFile("SE/test.wav", 1, decoder, true, 1);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(sound.IsDecoded(slot), decoder);
    sound.Release(slot);
  }
  EXPECT_EQ(sound.CreateFromFile("SE/other.wav", 1, true, true, 1), -1);
  // A range past the end of the file is refused on both paths.
  sound.SetFileOpener([&](const char*, stSoundFileRef* ref) {
    *ref = {pack, 20, wave.size()};
    return true;
  });
  // The file is 10 + size + 7 bytes long, while the range ends at 20 + size, three bytes too far.
  EXPECT_EQ(sound.CreateFromFile("SE/test.wav", 1, true, true, 1), -1);
  EXPECT_EQ(sound.CreateFromFile("SE/test.wav", 1, false, true, 1), -1);
}

// The game's way: names found through the file system, in the loose folders and in the archives.
TEST(VeskSoundFacade, SampleSoundEffectsAllLoad) {
  for (const char* folder : {"data", "nowhere"}) {  // "nowhere": only data.bin holds the sounds
    SCOPED_TRACE(folder);
    ASSERT_TRUE(VeskFile::Initialize(KV_GENERATED_DIR "/sample"));
    VeskFile::SetPackFile(1, folder, "data.bin");
    VeskSound::SetOutput(eAudioOutput::Null);
    VeskSound::SetMaxCount(128);
    ASSERT_TRUE(VeskSound::Initialize());
    ASSERT_NE(VeskSound::GetNullSink(), nullptr);
    ASSERT_NE(VeskSound::GetMixer(), nullptr);
    const std::string se = "SE\\";
    int loaded = 0;
    for (const char* name : {"1UP", "jump", "menu", "menucancel", "submenuopen", "Krandldamage", "puropera"}) {
      const int slot = VeskSound::CreateFromFile((se + name + ".wav").c_str(), 1, true, true, 1);
      // A failed load does not end the loop. Its slot of -1 is ignored by SetVolume and Play, and
      // loaded counts the successes for the voice check below.
      EXPECT_GE(slot, 0) << name;
      loaded += slot >= 0;
      VeskSound::SetVolume(slot, 80.0f, 0);
      VeskSound::Play(slot, 0);
    }
    EXPECT_EQ(VeskSound::GetMixer()->PlayingVoiceCount(), static_cast<size_t>(loaded));
    // Sixty steps of a sixtieth of the mixer rate render about one second in total.
    for (int frame = 0; frame < 60; ++frame) VeskSound::RenderNullOutput(kMixerRate / 60);  // every blip is over
    EXPECT_EQ(VeskSound::GetMixer()->PlayingVoiceCount(), 0u);
    VeskSound::Finalize();
    EXPECT_EQ(VeskSound::GetMixer(), nullptr);
    // The instance is shared by the whole process, so it is reset for the next round and for later
    // tests.
    VeskSound::ResetInstance();
    VeskFile::Finalize();
  }
}
