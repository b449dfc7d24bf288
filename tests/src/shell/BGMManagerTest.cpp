/*
 * Drives the background music manager over a real sound engine with a null output, and checks
 * which track plays, at what gain, and what is left when the module or a track file is missing.
 * The module loader hands the manager a table of entry points; the counting ones note the call in
 * g_calls and then forward to VeskMusic, so calls made and sound rendered can be checked together.
 * The manager binds to the module when its instance is created, so the fixture sets up message
 * boxes, output, program folder and loader before the first Manager() call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/app/VeskMessageBox.h"
#include "engine/file/VeskFile.h"
#include "engine/sound/VeskMusic.h"
#include "engine/sound/VeskSound.h"
#include "src/shell/CBGMManager.h"
#include "tests/engine/core/TempDir.h"

namespace {

const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";

// The linked-in module, with its calls counted.
struct stCalls {
  // Counts attempts, so a start that is made to fail is included.
  int inits = 0;
  int ends = 0;
  // When false, CountInit reports failure without starting VeskMusic at all, because the && stops
  // there.
  bool initResult = true;
  // Every file asked for, in call order, including those that could not be opened.
  std::vector<std::string> created;
  std::vector<std::string> roots;
};
// Global because the module table holds plain function pointers, which cannot capture a fixture.
// SetUp resets it.
stCalls g_calls;

bool CountInit() {
  ++g_calls.inits;
  return g_calls.initResult && VeskMusic::Init();
}
IMusicPlayer* CountCreate(const char* file, int flag) {
  g_calls.created.push_back(file);
  return VeskMusic::CreateSoundPlayer(file, flag);
}
void CountRoot(int slot, const char* folder, const char* archive) {
  g_calls.roots.push_back(std::to_string(slot) + " " + folder + " " + archive);
  VeskMusic::SetRootPath(slot, folder, archive);
}
void CountEnd() {
  ++g_calls.ends;
  VeskMusic::End();
}

// The entries are positional. The chain and commit entries go straight to VeskMusic and leave no
// trace in g_calls.
const stMusicModuleExports kCounting{
    &CountInit, &CountCreate, &VeskMusic::CreateSoundPlayerChain, &VeskMusic::CommitChanges, &CountRoot, &CountEnd};
// Same table with the commit entry null, to show that one absent entry is enough for the manager
// to refuse the module.
const stMusicModuleExports kNoCommit{&CountInit, &CountCreate, &VeskMusic::CreateSoundPlayerChain,
                                     nullptr,    &CountRoot,   &CountEnd};
const stMusicModuleExports* CountingModule() { return &kCounting; }
const stMusicModuleExports* ModuleWithoutAnEntry() { return &kNoCommit; }
const stMusicModuleExports* NoModule() { return nullptr; }

// The sound service on the null output and the engine's file system over a program folder, as the headless
// game runs them; the manager is made fresh by each test.
class BGMManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = stCalls();
    boxes = std::make_shared<CRecordingMessageBoxSink>();
    Vesk::SetMessageBoxSink(boxes);
    VeskSound::ResetInstance();
    VeskSound::SetOutput(eAudioOutput::Null);
    ASSERT_TRUE(VeskSound::Initialize());
    // Audible reads what the sink captured, so capture has to be on before anything is rendered.
    VeskSound::GetNullSink()->SetCapture(true, 1u << 20);
    UseProgramFolder(kSample);
    CBGMManager::SetModuleLoader(&CountingModule);
  }
  void TearDown() override {
    // The manager goes first, since its player and its module's end call still need VeskMusic, the
    // sound service and the file system.
    CBGMManager::DestroyInstance();
    CBGMManager::SetModuleLoader(nullptr);
    VeskMusic::ResetInstance();
    VeskSound::ResetInstance();
    VeskFile::Finalize();
    Vesk::SetMessageBoxSink(nullptr);
  }
  static void UseProgramFolder(const std::string& folder) { VeskFile::Initialize(folder.c_str()); }
  // GetInstance creates the manager on demand, so the first call after DestroyInstance also loads
  // and binds the module.
  static CBGMManager& Manager() { return *CBGMManager::GetInstance(); }
  // True when the music output of the next `frames` frames holds any sound.
  static bool Audible(size_t frames) {
    CNullAudioSink* sink = VeskSound::GetNullSink();
    // Drops earlier output, so only the frames rendered here count. Rendering also moves the music
    // forward.
    sink->ClearCaptured();
    sink->Render(frames);
    for (int16_t s : sink->Captured())
      if (s != 0) return true;
    return false;
  }

  std::shared_ptr<CRecordingMessageBoxSink> boxes;
};

}  // namespace

TEST_F(BGMManagerTest, EveryKindOfTheTablePlaysItsTrackLooseAndPacked) {
  CTempDir packedOnly;
  // Only the archive is linked into the folder, so in the second round no loose file can be found
  // and each track has to come out of data.bin.
  std::filesystem::create_symlink(kSample + "/data.bin", packedOnly.Path() / "data.bin");
  size_t count = 0;
  const stBgmTrack* table = CBGMManager::GetTrackTable(&count);
  ASSERT_EQ(count, 18u);
  for (const std::string& folder : {kSample, packedOnly.Path().string()}) {
    // Manager and music service are dropped before the folder changes, so nothing opened from the
    // first folder carries over into the second round.
    CBGMManager::DestroyInstance();
    VeskMusic::ResetInstance();
    UseProgramFolder(folder);
    for (size_t i = 0; i < count; ++i) {
      const stBgmTrack& t = table[i];
      Manager().Play(t.kind);
      ASSERT_TRUE(Manager().HasPlayer()) << folder << " kind " << t.kind;
      IMusicPlayer* p = Manager().GetPlayer();
      EXPECT_STREQ(p->GetName(), t.file);
      EXPECT_TRUE(p->IsPlaying());
      uint64_t start = 0, length = 0;
      p->GetLoop(&start, &length);
      if (!t.looped) {
        EXPECT_EQ(length, 0u) << t.file;
        continue;
      }
      // The sample tracks are shorter than the pairs: each pair is scaled onto its track and ends no more
      // than two frames (the two roundings down) before the track's end.
      EXPECT_GT(length, 0u) << t.file;
      EXPECT_LE(start + length, p->GetTotalFrames()) << t.file;
      EXPECT_GE(start + length + 2, p->GetTotalFrames()) << t.file;
    }
  }
  // Two kinds may share one file. The std::string makes this a comparison of text, not of
  // pointers.
  EXPECT_EQ(std::string(CBGMManager::FindTrack(0)->file), CBGMManager::FindTrack(1)->file);
  EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(BGMManagerTest, KindsWithoutATrackStopTheMusic) {
  // -1 is left out because a fresh manager already reports it as its current kind. The two limits
  // show that the lookup copes with any int.
  for (BgmKind kind : {6, 9, 16, 23, 33, 99, -2, INT_MIN, INT_MAX}) {
    Manager().Play(31);
    ASSERT_TRUE(Manager().HasPlayer());
    Manager().Play(kind);
    EXPECT_FALSE(Manager().HasPlayer()) << kind;
    EXPECT_EQ(Manager().GetCurrentKind(), kind);
    EXPECT_EQ(CBGMManager::FindTrack(kind), nullptr);
  }
}

TEST_F(BGMManagerTest, TheKindAlreadyPlayingGoesOn) {
  Manager().Play(31);
  IMusicPlayer* p = Manager().GetPlayer();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(Audible(4410));
  Manager().Play(31);
  EXPECT_EQ(Manager().GetPlayer(), p);
  // One creation for two Play calls, and the same pointer above: the second call returned early
  // instead of restarting the track.
  EXPECT_EQ(g_calls.created, std::vector<std::string>{"BGM/title.ogg"});
  EXPECT_TRUE(p->IsPlaying());
}

TEST_F(BGMManagerTest, AnotherKindOfTheSameFileStartsItAgain) {
  Manager().Play(1);
  Manager().Play(0);
  // The early return compares kinds, not file names: 1 and 0 both map to w1.ogg, yet the file is
  // opened twice.
  EXPECT_EQ(g_calls.created, (std::vector<std::string>{"BGM/w1.ogg", "BGM/w1.ogg"}));
  EXPECT_EQ(Manager().GetCurrentKind(), 0);
  EXPECT_TRUE(Manager().HasPlayer());
}

TEST_F(BGMManagerTest, AnUnknownKindStopsOnceAndThenStaysQuiet) {
  Manager().Play(31);
  Manager().Play(99);
  EXPECT_FALSE(Manager().HasPlayer());
  EXPECT_EQ(Manager().GetCurrentKind(), 99);
  EXPECT_FALSE(Audible(4410));
  // 99 was stored as the current kind, so this call changes nothing, and 31 below counts as a
  // change and opens its track again.
  Manager().Play(99);
  EXPECT_EQ(g_calls.created.size(), 1u);
  Manager().Play(31);
  EXPECT_EQ(g_calls.created.size(), 2u);
  EXPECT_TRUE(Audible(4410));
}

TEST_F(BGMManagerTest, BindsTheGameRootsInOrder) {
  Manager();
  EXPECT_EQ(g_calls.inits, 1);
  EXPECT_EQ(g_calls.roots, (std::vector<std::string>{"0 data2 data2.bin", "1 data data.bin"}));
  EXPECT_TRUE(Manager().IsBound());
  CBGMManager::CreateInstance();  // once only
  EXPECT_EQ(g_calls.inits, 1);
}

TEST_F(BGMManagerTest, WithoutAUsableModuleTheGameIsSilent) {
  struct {
    CBGMManager::ModuleLoader loader;
    bool initResult;
    size_t boxes;
    int ends;
  } rows[] = {
      {&NoModule, true, 0, 0},              // no module: no message
      {&ModuleWithoutAnEntry, true, 0, 1},  // an entry missing: released, no message
      {&CountingModule, false, 1, 1},       // the module does not start: a message, then released
  };
  for (const auto& r : rows) {
    // The previous row's manager goes before the counts are reset, so an end call made by its
    // destruction is not charged to this row.
    CBGMManager::DestroyInstance();
    g_calls = stCalls();
    g_calls.initResult = r.initResult;
    boxes->Clear();
    CBGMManager::SetModuleLoader(r.loader);
    Manager().Play(31);
    // Without a bound module Play does not even store the kind, which stays at its initial -1.
    EXPECT_EQ(Manager().GetCurrentKind(), -1);
    EXPECT_FALSE(Manager().HasPlayer());
    EXPECT_FALSE(Manager().IsBound());
    EXPECT_TRUE(g_calls.created.empty());
    EXPECT_EQ(g_calls.ends, r.ends);
    ASSERT_EQ(boxes->Boxes().size(), r.boxes);
    Manager().ApplyVolume();  // no player: nothing
  }
  // The box is the last row's: boxes are cleared only at the start of a row, and the ASSERT on the
  // size ensures that one is there.
  const auto& box = boxes->Boxes()[0];
  EXPECT_EQ(box.type & MB_ICONERROR, MB_ICONERROR);
  EXPECT_EQ(box.caption, "エラー");
  EXPECT_EQ(box.text,
            "DirectXのバージョンが古い可能性があります。\r\nDirectXを更新してください。\r\n"
            "ゲームは続行できますが、BGMは鳴りません。");
}

TEST_F(BGMManagerTest, AMissingTrackLeavesSilenceAndALogLine) {
  CTempDir empty;
  UseProgramFolder(empty.Path().string());
  CTempDir logDir;
  VeskLog::Reset();
  VeskLog::SetFolder(logDir.Path().string());
  ASSERT_TRUE(VeskLog::SetFileName("bgm.html"));
  ASSERT_TRUE(VeskLog::Open());
  Manager().Play(31);
  EXPECT_FALSE(Manager().HasPlayer());
  // The kind is stored although nothing plays. That keeps the second Play(31) below from trying
  // the file again on every call.
  EXPECT_EQ(Manager().GetCurrentKind(), 31);
  EXPECT_FALSE(Audible(4410));
  Manager().Play(31);
  EXPECT_EQ(g_calls.created.size(), 1u);
  VeskLog::Close();
  const std::string log = ReadFile(logDir.Path() / "bgm.html");
  VeskLog::Reset();
  EXPECT_NE(log.find("CBGMManager::Play : kind 31 : [ BGM/title.ogg ] cannot be played"), std::string::npos);
}

TEST_F(BGMManagerTest, VolumePercentBecomesThePlayersGain) {
  EXPECT_EQ(Manager().GetVolume(), CBGMManager::kDefaultVolume);
  Manager().Play(31);
  EXPECT_FLOAT_EQ(Manager().GetPlayer()->GetVolume(), 0.8f);
  // The gain is percent / 100 held to 0..1, while the stored percent stays as given: 150 reads
  // back as 150 but plays at 1.0, and -5 plays at 0.
  struct {
    float percent, gain;
  } rows[] = {{0, 0.0f}, {5, 0.05f}, {35, 0.35f}, {100, 1.0f}, {150, 1.0f}, {-5, 0.0f}};
  for (const auto& r : rows) {
    Manager().SetVolume(r.percent);
    EXPECT_EQ(Manager().GetVolume(), r.percent);
    Manager().ApplyVolume();
    EXPECT_FLOAT_EQ(Manager().GetPlayer()->GetVolume(), r.gain) << r.percent;
  }
  Manager().SetVolume(0);
  Manager().ApplyVolume();
  EXPECT_FALSE(Audible(4410));
  // A stored volume reaches the next track without ApplyVolume.
  Manager().SetVolume(35);
  // It has to be another kind: Play(31) would return early and leave the old player with its gain
  // of 0.
  Manager().Play(30);
  EXPECT_FLOAT_EQ(Manager().GetPlayer()->GetVolume(), 0.35f);
  EXPECT_TRUE(Audible(4410));
}

TEST_F(BGMManagerTest, ReleaseEndsTheModuleAndDestroyStartsAfresh) {
  Manager().Play(31);
  Manager().Release();
  EXPECT_FALSE(Manager().HasPlayer());
  EXPECT_EQ(g_calls.ends, 1);
  EXPECT_EQ(VeskMusic::Instance().OpenPlayerCount(), 0u);
  Manager().Play(20);  // unbound: nothing, the kind included
  // Release keeps the instance and its last kind. Only DestroyInstance brings back the initial -1
  // and the default volume, and the next Manager() call binds again.
  EXPECT_EQ(Manager().GetCurrentKind(), 31);
  EXPECT_FALSE(Audible(4410));
  CBGMManager::DestroyInstance();
  EXPECT_FALSE(CBGMManager::HasInstance());
  EXPECT_EQ(Manager().GetCurrentKind(), -1);
  EXPECT_EQ(Manager().GetVolume(), 80.0f);
  Manager().Play(20);
  EXPECT_TRUE(Manager().HasPlayer());
}
