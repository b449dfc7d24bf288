/*
 * Checks the sound effect bank: loading by id, requests limited by a cool-down, volume, release,
 * and the port that menus request sounds through. Most tests replace the audio output with a
 * recorder; Request only marks an id, and a later Update turns the mark into a Play call that the
 * recorder logs. The last test runs the bank over the real file and sound services instead. The
 * bank, its output and the port are global, so they are reset around each fixture test.
 */
#include "src/shell/CSoundEffectBank.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/sound/VeskSound.h"
#include "src/shell/GamePorts.h"
#include "src/shell/SoundRequest.h"

namespace {

constexpr int kNoFile[] = {8, 24, 45};

// Hands out handles 100, 101, ... in load order and records what the bank asks for.
class CRecordingOutput : public ISoundEffectOutput {
 public:
  int32_t CreateFromFile(const char* name) override {
    // The name is logged before the missing check, so a failed load uses up a number too. With the
    // sixth file missing, handle 105 is never given out and the seventh file gets 106.
    created.push_back(name);
    if (missing.count(name)) return -1;
    const int32_t handle = 100 + static_cast<int32_t>(created.size()) - 1;
    names[handle] = name;
    return handle;
  }
  void Release(int32_t handle) override { released.push_back(handle); }
  void Play(int32_t handle) override { played.push_back(handle); }
  void SetVolume(int32_t handle, float percent) override { volumes[handle] = percent; }

  std::set<std::string> missing;
  std::vector<std::string> created;
  std::map<int32_t, std::string> names;
  std::vector<int32_t> released, played;
  std::map<int32_t, float> volumes;
};

class SoundEffectBankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A bank left by an earlier test goes first, so the test starts with a new one that loads
    // through this recorder.
    CSoundEffectBank::DestroyInstance();
    GamePorts::SetSounds(nullptr);
    CSoundEffectBank::SetOutput(&output);
  }
  void TearDown() override {
    GamePorts::SetSounds(nullptr);
    // The bank releases its handles through the output, so it must go while the recorder is still
    // set. The recorder is a member of the fixture and is about to be destroyed, so the global
    // pointer to it is cleared after that.
    CSoundEffectBank::DestroyInstance();
    CSoundEffectBank::SetOutput(nullptr);
  }
  CSoundEffectBank& Loaded() {
    CSoundEffectBank* bank = CSoundEffectBank::GetInstance();
    bank->LoadAll();
    // Only the plays are cleared. The list of created files keeps growing, so a bank loaded again
    // in the same test gets new handles.
    output.played.clear();
    return *bank;
  }
  CRecordingOutput output;
};

TEST_F(SoundEffectBankTest, StartsEmptyAtEightyPercent) {
  CSoundEffectBank* bank = CSoundEffectBank::GetInstance();
  EXPECT_EQ(bank, CSoundEffectBank::GetInstance());
  EXPECT_TRUE(bank->IsInitialised());
  EXPECT_FLOAT_EQ(bank->GetVolume(), 80.0f);
  for (int id = 0; id < kSoundEffectCount; ++id) {
    EXPECT_EQ(bank->GetHandle(id), -1);
    EXPECT_EQ(bank->GetCoolDown(id), 0);
    EXPECT_EQ(bank->GetRequest(id), 0);
  }
  EXPECT_TRUE(output.created.empty());
}

TEST_F(SoundEffectBankTest, LoadsTheFilesInIdOrderOnceEach) {
  CSoundEffectBank& bank = Loaded();
  ASSERT_EQ(output.created.size(), size_t(kSoundEffectFileCount));
  EXPECT_EQ(output.created.front(), "SE/1UP.wav");
  EXPECT_EQ(output.created[8], "SE/charge.wav");  // id 8 has no file
  EXPECT_EQ(output.created.back(), "SE/puropera.wav");
  int withFile = 0;
  for (int id = 0; id < kSoundEffectCount; ++id) {
    const char* file = CSoundEffectBank::GetFileName(id);
    if (!file) {
      EXPECT_EQ(bank.GetHandle(id), -1) << id;
      continue;
    }
    ++withFile;
    // An unknown handle makes the map insert an empty name, which then fails the comparison with
    // the file name.
    EXPECT_EQ(output.names[bank.GetHandle(id)], file) << id;
  }
  EXPECT_EQ(withFile, kSoundEffectFileCount);
  for (int id : kNoFile) EXPECT_EQ(CSoundEffectBank::GetFileName(id), nullptr);
  EXPECT_EQ(CSoundEffectBank::GetFileName(-1), nullptr);
  EXPECT_EQ(CSoundEffectBank::GetFileName(kSoundEffectCount), nullptr);

  // Loaded slots are skipped; Reset after the first time changes nothing.
  bank.LoadAll();
  bank.Reset();
  EXPECT_EQ(output.created.size(), size_t(kSoundEffectFileCount));
  EXPECT_EQ(bank.GetHandle(0), 100);
}

TEST_F(SoundEffectBankTest, RequestsPlayOncePerCoolDown) {
  constexpr int kId = 31;
  // A play at frame 0 sets the cool-down to 5, frames 1 to 5 count it down to 0, and frame 6 is
  // the first that can play again. A request made meanwhile is kept as one mark, not a queue. In
  // the last row the request of frame 13 comes after the play at 12, so it waits until 18.
  struct {
    const char* what;
    std::vector<int> requestFrames;
    std::vector<int> playFrames;
  } rows[] = {
      {"one request", {0}, {0}},
      {"many in one frame", {0, 0, 0}, {0}},
      {"two successive frames", {0, 1}, {0, 6}},
      {"during the cool-down: waits", {0, 3}, {0, 6}},
      {"just after the cool-down", {0, 6}, {0, 6}},
      {"later", {0, 9}, {0, 9}},
      {"every frame", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {0, 6, 12, 18}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    CSoundEffectBank::DestroyInstance();
    CSoundEffectBank& bank = Loaded();
    // Read for each row, because each row loads a new bank and the recorder numbers its handles
    // onwards.
    const int32_t handle = bank.GetHandle(kId);
    std::vector<int> plays;
    for (int frame = 0; frame < 20; ++frame) {
      for (int f : r.requestFrames)
        if (f == frame) bank.Request(kId);
      const size_t before = output.played.size();
      bank.Update();
      for (size_t i = before; i < output.played.size(); ++i) {
        EXPECT_EQ(output.played[i], handle);
        plays.push_back(frame);
      }
    }
    EXPECT_EQ(plays, r.playFrames);
    EXPECT_EQ(bank.GetRequest(kId), 0);
  }
}

TEST_F(SoundEffectBankTest, CoolDownCountsDownAndKeepsTheRequest) {
  CSoundEffectBank& bank = Loaded();
  bank.Request(5);
  bank.Update();
  EXPECT_EQ(bank.GetCoolDown(5), kSoundEffectCoolDown);
  bank.Request(5);
  // The update that brings the cool-down to 0 does not play yet; the request is still set after
  // it. The next update plays, which makes plays kSoundEffectCoolDown + 1 updates apart.
  for (int left = kSoundEffectCoolDown - 1; left >= 0; --left) {
    bank.Update();
    EXPECT_EQ(bank.GetCoolDown(5), left);
    EXPECT_EQ(bank.GetRequest(5), 1);
  }
  EXPECT_EQ(output.played.size(), 1u);
  bank.Update();
  EXPECT_EQ(output.played.size(), 2u);
  EXPECT_EQ(bank.GetRequest(5), 0);
}

TEST_F(SoundEffectBankTest, RequestsOfSoundsWithoutAFileStaySetAndPlayNothing) {
  output.missing = {"SE/bomb.wav"};
  CSoundEffectBank& bank = Loaded();
  EXPECT_EQ(bank.GetHandle(5), -1);
  // Covers both reasons for a handle of -1: ids that have no file name, and id 5, whose file fails
  // to load.
  std::vector<int> silent(std::begin(kNoFile), std::end(kNoFile));
  silent.push_back(5);
  for (int id : silent) bank.Request(id);
  for (int frame = 0; frame < 10; ++frame) bank.Update();
  EXPECT_TRUE(output.played.empty());
  // Only a play clears a request, so these marks stay at 1 through all ten updates.
  for (int id : silent) EXPECT_EQ(bank.GetRequest(id), 1) << id;

  // Ids outside the bank are refused and touch nothing.
  bank.Request(-1);
  bank.Request(kSoundEffectCount);
  bank.Update();
  EXPECT_TRUE(output.played.empty());
  EXPECT_EQ(bank.GetHandle(-1), -1);
  EXPECT_EQ(bank.GetRequest(kSoundEffectCount), 0);
}

TEST_F(SoundEffectBankTest, VolumeSetBeforeTheLoadIsAppliedByIt) {
  // Loaded() is not used here because the volume has to be set before the files are loaded.
  CSoundEffectBank* bank = CSoundEffectBank::GetInstance();
  bank->SetVolume(35.0f);
  EXPECT_TRUE(output.volumes.empty());  // nothing loaded yet
  bank->LoadAll();
  ASSERT_EQ(output.volumes.size(), size_t(kSoundEffectFileCount));
  for (const auto& v : output.volumes) EXPECT_FLOAT_EQ(v.second, 35.0f) << v.first;

  bank->SetVolume(60.0f);
  EXPECT_FLOAT_EQ(bank->GetVolume(), 60.0f);
  for (const auto& v : output.volumes) EXPECT_FLOAT_EQ(v.second, 60.0f) << v.first;
}

TEST_F(SoundEffectBankTest, DestroyReleasesEveryLoadedSoundOnce) {
  output.missing = {"SE/jump.wav", "SE/coin.wav"};
  Loaded();
  CSoundEffectBank::DestroyInstance();
  CSoundEffectBank::DestroyInstance();
  std::set<int32_t> released(output.released.begin(), output.released.end());
  EXPECT_EQ(output.released.size(), size_t(kSoundEffectFileCount - 2));
  // The set drops duplicates, so equal sizes prove that no handle was released twice, even with
  // the second DestroyInstance.
  EXPECT_EQ(released.size(), output.released.size());
  EXPECT_EQ(released.count(-1), 0u);
}

// The sound port the game wires.
TEST_F(SoundEffectBankTest, MenuRequestsReachTheBankWhileItExists) {
  GamePorts::SetSounds(CSoundEffectBank::MakeRequestPort());
  RequestSound(kSoundAccept);  // no bank yet: nothing happens, nothing is created
  EXPECT_FALSE(CSoundEffectBank::HasInstance());
  CSoundEffectBank& bank = Loaded();
  // The request made before the bank existed was dropped, not kept for later.
  EXPECT_EQ(bank.GetRequest(kSoundAccept), 0);
  RequestSound(kSoundCursor);
  RequestSound(kSoundCursor);
  RequestSound(1000);
  // Two requests leave the mark at 1, and the unknown id 1000 is ignored, so the update below
  // plays one sound.
  EXPECT_EQ(bank.GetRequest(kSoundCursor), 1);
  bank.Update();
  ASSERT_EQ(output.played.size(), 1u);
  EXPECT_EQ(output.played[0], bank.GetHandle(kSoundCursor));

  CSoundEffectBank::DestroyInstance();
  RequestSound(kSoundBack);  // the bank is gone: dropped, and no new bank is made
  EXPECT_FALSE(CSoundEffectBank::HasInstance());
  EXPECT_EQ(output.played.size(), 1u);
}

// The bank over the real sound service (null output) and the sample data, loose and packed.
TEST(SoundEffectBankFiles, EverySampleSoundLoads) {
  const std::string sample = std::string(KV_GENERATED_DIR) + "/sample";
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "data.bin" : "data/");
    ASSERT_TRUE(VeskFile::Initialize(sample.c_str()));
    // For the packed pass the loose folder is given a name that does not exist, so the sounds can
    // only come from data.bin.
    VeskFile::SetPackFile(0, packed ? "no-such-folder" : "data", "data.bin");
    VeskSound::SetOutput(eAudioOutput::Null);
    ASSERT_TRUE(VeskSound::Initialize());

    CSoundEffectBank* bank = CSoundEffectBank::GetInstance();
    bank->LoadAll();
    for (int id = 0; id < kSoundEffectCount; ++id) {
      if (CSoundEffectBank::GetFileName(id))
        EXPECT_NE(bank->GetHandle(id), -1) << CSoundEffectBank::GetFileName(id);
      else
        EXPECT_EQ(bank->GetHandle(id), -1) << id;
    }
    const int32_t jump = bank->GetHandle(25);
    bank->Request(25);
    bank->Update();
    EXPECT_TRUE(VeskSound::Instance().IsPlaying(jump, 0));

    // The bank must go before the sound service, since it gives its handles back to that service.
    // The slot check then shows that none was kept.
    CSoundEffectBank::DestroyInstance();
    for (int slot = 0; slot < VeskSound::Instance().GetSlotCount(); ++slot)
      EXPECT_FALSE(VeskSound::Instance().IsInUse(slot)) << slot;
    VeskSound::ResetInstance();
    VeskFile::Finalize();
  }
}

}  // namespace
