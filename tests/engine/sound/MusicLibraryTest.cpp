/*
 * Drives the music library from track lookup to the samples that reach the output, with a null
 * sink that renders only when a test asks. Rendered frames are compared with a reference decode of
 * the same track, so loops, rewinds and volume are checked by exact position. The fixture hands
 * its mixer to the library before Init, and roots are bound after Init, since binding fails
 * earlier. Players are raw pointers that the tests give back with Release, and the open player
 * count shows whether one was left behind. Refusals are checked through the text of a temporary
 * log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/sound/CMusicLibrary.h"
#include "engine/sound/VeskMusic.h"
#include "engine/sound/VeskSound.h"
#include "platform/audio/CNullAudioSink.h"
#include "tests/engine/core/TempDir.h"

namespace {

const std::string kMusicFixtures = std::string(KV_GENERATED_DIR) + "/fixtures/music";

// The reference is interleaved stereo: frame f has its left sample at 2f and its right one at 2f +
// 1.
std::vector<int16_t> SeamReference() {
  const std::string raw = ReadFile(kMusicFixtures + "/seam_s44100.pcm.s16");
  std::vector<int16_t> pcm(raw.size() / 2);
  // Plain char may be signed, so each byte passes through uint8_t. Otherwise the bytes 0x80 0x01
  // would sign-extend to 0xFF80 instead of 0x0180.
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
  return pcm;
}

// A library of its own over a mixer with the memory output, decoding on pull.
class MusicLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink.SetCapture(true, 1u << 21);
    library.SetMixer(mixer, eMusicDecode::OnPull);
  }
  // Program folder `folder`; root 0 and 1 as the game binds them.
  void StartWithGameRoots(const std::string& folder) {
    // A failed ASSERT in this helper returns from the helper only; the calling test carries on.
    library.SetProgramFolder(folder);
    ASSERT_TRUE(library.Init());
    ASSERT_TRUE(library.SetRootPath(0, "data2", "data2.bin"));
    ASSERT_TRUE(library.SetRootPath(1, "data", "data.bin"));
  }
  // The seam fixture's folder as root 0.
  IMusicPlayer* StartSeamPlayer() {
    // The checks are EXPECTs because ASSERT cannot be used in a function that returns a value.
    // Callers must therefore test the returned pointer for null themselves.
    library.SetProgramFolder(KV_GENERATED_DIR "/fixtures");
    EXPECT_TRUE(library.Init());
    EXPECT_TRUE(library.SetRootPath(0, "music", ""));
    return library.CreateSoundPlayer("seam_s44100.ogg", CMusicLibrary::kPlayerFlagStream);
  }

  // Members are built in this order and destroyed in reverse: the sink needs the mixer to exist
  // already, and the library goes before both.
  std::shared_ptr<CMixer> mixer = std::make_shared<CMixer>();
  CNullAudioSink sink{mixer};
  CMusicLibrary library;
};

// Everything the log gets while it lives.
class CLogCapture {
 public:
  CLogCapture() {
    VeskLog::Reset();
    VeskLog::SetFolder(dir_.Path().string());
    VeskLog::SetFileName("music.html");
    VeskLog::Open();
  }
  // The destructor body runs before dir_ is destroyed, so the log is reset while its folder still
  // exists.
  ~CLogCapture() { VeskLog::Reset(); }
  // Closes the log before reading it back, so call this once, after the last step whose messages
  // matter.
  std::string Text() {
    VeskLog::Close();
    return ReadFile(dir_.Path() / "music.html");
  }

 private:
  CTempDir dir_;
};

}  // namespace

TEST_F(MusicLibraryTest, FindsTracksLooseAndPackedData2BeforeData) {
  StartWithGameRoots(kMusicFixtures + "/roots");
  std::istringstream lines(ReadFile(kMusicFixtures + "/roots/roots.txt"));
  std::string name, place;
  uint64_t frames = 0;
  int rows = 0;
  while (lines >> name >> place >> frames) {
    ++rows;
    // Either separator, any case: as the engine's file system finds its files.
    for (const std::string& asked : {"BGM/" + name, "bgm\\" + name}) {
      IMusicPlayer* p = library.CreateSoundPlayer(asked.c_str(), CMusicLibrary::kPlayerFlagStream);
      ASSERT_NE(p, nullptr) << asked;
      // The frame count tells which copy of a track was opened.
      EXPECT_EQ(p->GetTotalFrames(), frames) << asked << " should come from " << place;
      EXPECT_STREQ(p->GetName(), asked.c_str());
      p->Release();
    }
  }
  // With roots.txt missing or cut short the loop would check little or nothing and still pass; the
  // row count rules that out.
  EXPECT_EQ(rows, 6);
  EXPECT_EQ(library.OpenPlayerCount(), 0u);
}

TEST_F(MusicLibraryTest, RefusalsAreLoggedAndLeaveNoPlayer) {
  CLogCapture log;
  // Nothing has called Init yet, so both this call and the root binding below must fail.
  EXPECT_EQ(library.CreateSoundPlayer("BGM/loose_data.ogg", 1), nullptr);  // not started
  EXPECT_FALSE(library.SetRootPath(0, "data2", "data2.bin"));
  StartWithGameRoots(kMusicFixtures + "/roots");
  for (int slot : {-1, 2, 16, 1000}) EXPECT_FALSE(library.SetRootPath(slot, "data", "data.bin")) << slot;
  EXPECT_EQ(library.CreateSoundPlayer("BGM/missing.ogg", 1), nullptr);
  EXPECT_EQ(library.CreateSoundPlayer("BGM/broken.ogg", 1), nullptr);
  EXPECT_EQ(library.CreateSoundPlayer("BGM/loose_data.ogg", 0), nullptr);
  EXPECT_EQ(library.CreateSoundPlayer(nullptr, 1), nullptr);
  EXPECT_EQ(library.OpenPlayerCount(), 0u);
  const std::string text = log.Text();
  for (const char* line : {"not started", "root 2 does not exist", "[ BGM/missing.ogg ] is not found",
                           "[ BGM/broken.ogg ] cannot be played", "unknown player flag 0"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(MusicLibrary, DoesNotStartWithoutTheSoundService) {
  // Drops a service that an earlier test in the same process may have left running, which would
  // let Init succeed.
  VeskSound::ResetInstance();
  CMusicLibrary library;
  EXPECT_FALSE(library.Init());
  EXPECT_FALSE(library.IsStarted());
  // With the service running it takes the service's mixer; the null output decodes on pull.
  VeskSound::SetOutput(eAudioOutput::Null);
  ASSERT_TRUE(VeskSound::Initialize());
  EXPECT_TRUE(library.Init());
  EXPECT_EQ(library.DecodeMode(), eMusicDecode::OnPull);
  // The library holds the service's mixer, so it is ended before the service is reset.
  library.End();
  VeskSound::ResetInstance();
}

TEST_F(MusicLibraryTest, PlayerLoopsSampleExactAtItsVolume) {
  const std::vector<int16_t> pcm = SeamReference();
  IMusicPlayer* p = StartSeamPlayer();
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->IsPlaying());
  p->SetLoop(20000, 999);
  p->Play(0);
  EXPECT_TRUE(p->IsPlaying());
  sink.Render(30000);
  const std::vector<int16_t>& got = sink.Captured();
  for (size_t i = 0; i < 30000; ++i) {
    // The loop starts at frame 20000 and is 999 frames long, so frames 0 to 20998 play straight
    // through. Output frame 20999 maps to 20000 + 999 % 999 = 20000, the first repeated frame.
    const size_t src = i < 20999 ? i : 20000 + (i - 20000) % 999;
    ASSERT_EQ(got[2 * i], pcm[2 * src]) << i;
    ASSERT_EQ(got[2 * i + 1], pcm[2 * src + 1]) << i;
  }
  // Volume is a linear gain: half the amplitude (the mixer rounds to the nearest sample: 1 off at most).
  sink.ClearCaptured();
  p->SetVolume(0.5f, 0);
  EXPECT_FLOAT_EQ(p->GetVolume(), 0.5f);
  sink.Render(2000);
  for (size_t i = 0; i < 2000 * 2; ++i) {
    // Here i counts samples, so i / 2 is the frame and i % 2 the channel. 30000 frames have
    // already played: the first one now is 20000 + 10000 % 999 = 20010.
    const size_t frame = 20000 + (30000 + i / 2 - 20000) % 999;
    ASSERT_NEAR(sink.Captured()[i], pcm[frame * 2 + i % 2] * 0.5, 1.0) << i;
  }
  // Out of range and NaN are clamped; 0 is silence.
  struct {
    float given, kept;
  } rows[] = {{-1.0f, 0.0f}, {2.0f, 1.0f}, {NAN, 0.0f}, {0.0f, 0.0f}};
  // The last row leaves the volume at 0, which the silence check below relies on.
  for (const auto& r : rows) {
    p->SetVolume(r.given, 0);
    EXPECT_EQ(p->GetVolume(), r.kept) << r.given;
  }
  sink.ClearCaptured();
  sink.Render(1000);
  for (int16_t s : sink.Captured()) ASSERT_EQ(s, 0);
  p->Release();
}

TEST_F(MusicLibraryTest, StopRewindsAndEndSilencesEveryPlayer) {
  const std::vector<int16_t> pcm = SeamReference();
  IMusicPlayer* p = StartSeamPlayer();
  ASSERT_NE(p, nullptr);
  p->Play(0);
  sink.Render(5000);
  p->Play(0);  // playing: goes on
  sink.ClearCaptured();
  sink.Render(10);
  // 5000 frames were consumed before the second Play, so the next left sample is number 10000; a
  // restart would give sample 0.
  EXPECT_EQ(sink.Captured()[0], pcm[5000 * 2]);
  p->Stop(0);
  EXPECT_FALSE(p->IsPlaying());
  p->Play(0);  // starts over
  sink.ClearCaptured();
  sink.Render(10);
  EXPECT_EQ(std::vector<int16_t>(sink.Captured().begin(), sink.Captured().end()),
            std::vector<int16_t>(pcm.begin(), pcm.begin() + 20));
  // An unlooped track ends, and plays again from the start when asked.
  sink.Render(pcm.size() / 2);
  // Ten frames had already played since the restart, so rendering the whole track length runs past
  // its end.
  EXPECT_FALSE(p->IsPlaying());
  p->Play(0);
  EXPECT_TRUE(p->IsPlaying());

  IMusicPlayer* q = library.CreateSoundPlayer("seam_s44100.ogg", 1);
  ASSERT_NE(q, nullptr);
  q->Play(0);
  EXPECT_EQ(library.OpenPlayerCount(), 2u);
  // End stops the players but does not free them: both pointers stay usable and must still be
  // released below.
  library.End();
  EXPECT_FALSE(p->IsPlaying());
  EXPECT_FALSE(q->IsPlaying());
  EXPECT_EQ(library.CreateSoundPlayer("seam_s44100.ogg", 1), nullptr);
  sink.ClearCaptured();
  sink.Render(100);
  for (int16_t s : sink.Captured()) ASSERT_EQ(s, 0);
  p->Release();
  q->Release();
  EXPECT_EQ(library.OpenPlayerCount(), 0u);
}

TEST_F(MusicLibraryTest, DecodeThreadPlaysThroughTheMixer) {
  // Replaces the pull mode set in SetUp, and has to come before StartSeamPlayer calls Init.
  library.SetMixer(mixer, eMusicDecode::Thread);
  IMusicPlayer* p = StartSeamPlayer();
  ASSERT_NE(p, nullptr);
  p->SetLoop(0, 1000);
  p->Play(0);
  // 500 stereo frames make the 1000 samples compared below, all inside the first pass of the
  // 1000-frame loop.
  sink.Render(500);  // Play decoded the first ring before the mixer saw the track
  const std::vector<int16_t> pcm = SeamReference();
  EXPECT_EQ(std::vector<int16_t>(sink.Captured().begin(), sink.Captured().end()),
            std::vector<int16_t>(pcm.begin(), pcm.begin() + 1000));
  p->Release();  // stops and joins the decode thread
}

TEST(VeskMusicFacade, ExportsEveryEntry) {
  const stMusicModuleExports* e = VeskMusic::GetExports();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->Init && e->CreateSoundPlayer && e->CreateSoundPlayerChain && e->CommitChanges && e->SetRootPath &&
              e->End);
  const char* files[] = {"BGM/title.ogg"};
  // Init is not called through the table in this test; the chain call must give null and
  // CommitChanges must simply return.
  EXPECT_EQ(e->CreateSoundPlayerChain(files, 1, 1), nullptr);
  e->CommitChanges();
  VeskMusic::ResetInstance();
}
