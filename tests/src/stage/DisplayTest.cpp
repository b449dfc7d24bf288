/*
 * Checks the in-game display at two levels. DisplayTest puts players in the run state and the
 * monitor through DisplayStage, lets CIndiBase draw into the request queue and compares the queued
 * source and destination coordinates, so no pixels are needed. DisplayGoldenTest sends the same
 * drawing through to the screen and compares the picture with a stored one. Both fixtures call
 * ResetDisplay before and after a test, because the ports, button states, manager and sound list
 * are shared by the whole program.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/shell/ButtonState.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CIndiBase.h"
#include "src/stage/CIndiManager.h"
#include "src/stage/CStageInfo.h"
#include "tests/GoldenImage.h"
#include "tests/src/shell/RecordingPorts.h"
#include "tests/src/stage/ActTestSupport.h"
#include "tests/src/stage/DrawQueueTestSupport.h"

namespace {

std::vector<int32_t>& Sounds() {
  static std::vector<int32_t> sounds;
  return sounds;
}
void NoteSound(int32_t id) { Sounds().push_back(id); }

// Filled by position, so the order matters: {1, 7, 3, 2, 50} is character 1 with 7 lives, 3 coins,
// power 2 and gauge 50. Marker and position may be left out.
struct stPlayerSetup {
  int32_t character, lives, coins, power, gauge;
  bool marker = false;
  float x = 200.0f, y = 300.0f;
};

// The per-run state, the monitor and the players of a display test.
class DisplayStage {
 public:
  // Rebuilds the run state for the given players, slot 0 upwards, and sets the countdown in
  // frames. Tests that need an unusual state, such as a network game or a present slot without an
  // actor, change the run after this call, since a later Set would create it anew.
  void Set(const std::vector<stPlayerSetup>& players, int32_t timeFrames) {
    CIngameConstant* run = CIngameConstant::Create();
    run->playerCount = static_cast<int32_t>(players.size());
    actors_.clear();
    for (int32_t i = 0; i < 4; ++i) run->present[i] = i < run->playerCount ? 1 : 0;
    for (int32_t i = 0; i < run->playerCount; ++i) {
      const stPlayerSetup& s = players[static_cast<size_t>(i)];
      run->character[i] = s.character;
      run->marker[i] = s.marker ? 1 : 0;
      auto p = std::make_shared<CActPlayer>();
      p->SetPlayerIndex(i);
      p->SetLives(s.lives);
      p->SetCoins(s.coins);
      p->SetPower(s.power);
      p->SetPosition(s.x, s.y);
      CPlayerMonitor::GetInstance()->AddPlayer(p.get());
      actors_.push_back(p);
      p->SetGauge(static_cast<float>(s.gauge));
    }
    CPlayerMonitor::GetInstance()->SetTimeLimit(timeFrames);
  }
  // Owns the players; the monitor is handed only raw pointers, so this object has to outlive any
  // update or draw that uses them.
  std::vector<std::shared_ptr<CActPlayer>> actors_;
};

void ResetDisplay() {
  CIndiManager::DestroyInstance();
  GamePorts::SetHintBubbles(nullptr);
  GamePorts::SetSounds(nullptr);
  ResetButtonStates();
  Sounds().clear();
}

class DisplayTest : public acttest::StageFixture {
 protected:
  void SetUp() override {
    acttest::StageFixture::SetUp();
    ResetDisplay();
    GamePorts::SetSounds(std::make_shared<porttest::CCallingSounds>(&NoteSound));
  }
  void TearDown() override {
    ResetDisplay();
    acttest::StageFixture::TearDown();
  }
  static CDrawRequestQueue& Queue() { return *CDrawRequestQueue::GetInstance(); }
  // The overlay quads drawn now, as (source x, source y, destination x, destination y).
  std::vector<std::vector<float>> Overlay() {
    // Empties the queue first so that only this draw is seen. The requests stay queued afterwards,
    // which lets tests call this just to draw and then read other layers or the texts.
    Queue().Clear();
    display_.Draw();
    std::vector<std::vector<float>> quads;
    for (size_t n = 0; n < Queue().GetLayerSize(7); ++n) {
      const stDrawRequest* r = Queue().GetLayerRequest(7, n);
      quads.push_back({r->source.x, r->source.y, r->destination.x, r->destination.y});
    }
    return quads;
  }
  // Exact float comparison of all four numbers. It proves that a quad is there, not that nothing
  // else was drawn, so tests count quads where extras matter.
  static bool Has(const std::vector<std::vector<float>>& quads, std::vector<float> quad) {
    for (const auto& q : quads)
      if (q == quad) return true;
    return false;
  }

  DisplayStage stage_;
  CIndiBase display_;
};

// Lives and coins in digits 14 apart, no leading zeros; lives row by character.
TEST_F(DisplayTest, LivesAndCoinsAreDigitsWithoutLeadingZeros) {
  struct stRow {
    int32_t lives, coins;
    std::vector<std::vector<float>> want;
    size_t livesDigits, coinDigits;
  };
  // Player 0 (X 8, Y 502), character 1 (digit row 139).
  const std::vector<stRow> rows = {
      {7, 3, {{119, 139, 14, 503}, {51, 119, 88, 542}}, 1, 1},
      {12, 0, {{17, 139, 14, 503}, {34, 139, 28, 503}, {0, 119, 88, 542}}, 2, 1},
      {999, 1234, {{153, 139, 42, 503}, {17, 119, 88, 542}, {68, 119, 130, 542}}, 3, 4},
      {-4, 123456, {{0, 139, 14, 503}, {153, 119, 130, 542}}, 1, 4},  // out of range: cut to 0..999, 0..9999
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.lives);
    stage_.Set({{1, row.lives, row.coins, 2, 50}}, 6000);
    const auto quads = Overlay();
    for (const auto& q : row.want) EXPECT_TRUE(Has(quads, q)) << q[0] << "," << q[1] << " at " << q[2] << "," << q[3];
    // The counts catch what Has cannot, such as a leading zero. Ten digits 17 wide end at 170, so
    // the limit on source x keeps out other cuts from the same row.
    size_t lives = 0, coins = 0;
    for (const auto& q : quads) {
      lives += q[3] == 503 && q[1] == 139 && q[0] < 170;
      coins += q[3] == 542 && q[1] == 119 && q[0] < 170;
    }
    EXPECT_EQ(lives, row.livesDigits);
    EXPECT_EQ(coins, row.coinDigits);
  }
}

TEST_F(DisplayTest, TheTimeShowsSecondsSeparatorAndFraction) {
  struct stRow {
    int32_t frames;
    std::vector<std::vector<float>> want;
  };
  // Sixty frames make a second. The large digits are cut 22 apart from x 739, so 1 is at 761 and 5
  // at 849. The separator stands 16 right of the last digit's x and moves left as digits drop out:
  // 960, 938, then 916 for a single 0. Half a second reads 49, not 50.
  const std::vector<stRow> rows = {
      // 125 s: frame row 0, digits 1 2 5 at 900 922 944, separator at 960, fraction 00 at 972 and 983.
      {125 * 60, {{536, 0, 800, 5}, {761, 0, 900, 7}, {783, 0, 922, 7}, {849, 0, 944, 7}, {958, 0, 960, 7},
                  {739, 0, 972, 18}, {739, 0, 983, 18}}},
      // 45 s and 30 frames: frame row 40, digits in row 28, separator at 938, fraction 49 at 950 and 961.
      {45 * 60 + 30, {{536, 40, 800, 5}, {827, 28, 900, 7}, {849, 28, 922, 7}, {958, 28, 938, 7},
                      {827, 28, 950, 18}, {937, 28, 961, 18}}},
      {0, {{739, 28, 900, 7}, {958, 28, 916, 7}}},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.frames);
    stage_.Set({{0, 3, 0, 3, 100}}, row.frames);
    const auto quads = Overlay();
    for (const auto& q : row.want) EXPECT_TRUE(Has(quads, q)) << q[0] << "," << q[1] << " at " << q[2] << "," << q[3];
  }
}

TEST_F(DisplayTest, TheGaugeShowsFullNormalOrWarning) {
  struct stRow {
    int32_t character, power, gauge, bar;
  };
  // Bars are 0 full, 1 normal, 2 warning and -1 none. The limit depends on character and power:
  // gauge 65 is a warning for character 0 at power 2 but normal at power 3. Character 2 at power 2
  // pins the exact edge, 44 against 45. The last row has an unlisted character and a gauge above
  // 100, which must still give full.
  const std::vector<stRow> rows = {
      {0, 2, 65, 2}, {0, 3, 65, 1}, {0, 3, 59, 2}, {0, 2, 100, 0}, {0, 1, 10, 1}, {1, 3, 17, 1},
      {1, 3, 14, 2}, {2, 2, 44, 2}, {2, 2, 45, 1}, {3, 3, 39, 2}, {3, 0, 0, -1}, {9, 3, 150, 0},
  };
  for (const stRow& row : rows)
    EXPECT_EQ(CIndiBase::GaugeBar(row.character, row.power, row.gauge), row.bar)
        << row.character << " " << row.power << " " << row.gauge;
  stage_.Set({{0, 3, 0, 2, 65}}, 600);
  EXPECT_TRUE(Has(Overlay(), {200, 109, 73, 528}));
}

// The alarm sounds once a second through the last ten seconds, once at 0 and not again while the countdown
// stays there, and never in the ending (mode 1).
TEST_F(DisplayTest, TheAlarmSoundsOnceASecond) {
  for (int32_t mode : {0, 1}) {
    Sounds().clear();
    // A new display for each mode, so no alarm state carries over from the first pass to the
    // second.
    CIndiBase display;
    display.SetMode(mode);
    stage_.Set({{0, 3, 0, 3, 100}}, 0);
    // Starts above ten seconds and runs past zero. The time is held at 0 from t = 0 to -100, which
    // is 101 updates that may add only one sound; the whole run must give ten.
    for (int32_t t = 700; t >= -100; --t) {
      CPlayerMonitor::GetInstance()->SetTimeLimit(std::max(t, 0));
      display.Update();
    }
    EXPECT_EQ(Sounds(), mode == 0 ? std::vector<int32_t>(10, CIndiBase::kAlarmSound) : std::vector<int32_t>{});
  }
}

TEST_F(DisplayTest, ReleasingTheCommunicationButtonFlipsTheMarker) {
  stage_.Set({{0, 3, 0, 3, 100}, {1, 3, 0, 3, 100}, {2, 3, 0, 3, 100}}, 600);
  CIngameConstant* run = CIngameConstant::GetInstance();
  for (int i = 0; i < 3; ++i) ButtonStates()[i].released = BUTTON_COMMUNICATION;
  ButtonStates()[2].held = BUTTON_COMMUNICATION;  // released and held in one state: not a release
  display_.Update();
  EXPECT_EQ(std::vector<int>(run->marker, run->marker + 3), (std::vector<int>{1, 1, 0}));
  // In a network game only the own slot reacts. The button states are unchanged, so slot 0 still
  // counts as released, yet its marker stays 1 while slot 1 flips back to 0.
  run->network = 1;
  run->ownSlot = 1;
  display_.Update();
  EXPECT_EQ(std::vector<int>(run->marker, run->marker + 3), (std::vector<int>{1, 0, 0}));
}

TEST_F(DisplayTest, MarkersHangOverLivePlayersInTheWorld) {
  CCameraObject::GetInstance()->SetPosition(100.0f, 50.0f);
  // Both players have their marker on, so the single request in layer 5 shows that the one who is
  // out was skipped.
  stage_.Set({{0, 3, 0, 3, 100, true, 400.0f, 300.0f}, {1, 3, 0, 3, 100, true}}, 600);
  stage_.actors_[1]->OnEvent(30);  // out
  Overlay();
  ASSERT_EQ(Queue().GetLayerSize(5), 1u);
  const stDrawRequest* marker = Queue().GetLayerRequest(5, 0);
  EXPECT_EQ(marker->source.x, 145.0f);
  // World position minus camera gives the screen position; the marker is then moved 20 left and 86
  // up, to (280, 164).
  EXPECT_EQ(marker->destination.x, 400.0f - 100.0f - 20.0f);
  EXPECT_EQ(marker->destination.y, 300.0f - 50.0f - 86.0f);
}

TEST_F(DisplayTest, APresentSlotWithoutAnActorHasNoPanel) {
  stage_.Set({{0, 3, 0, 3, 100}}, 600);
  CIngameConstant::GetInstance()->playerCount = 3;
  CIngameConstant::GetInstance()->present[1] = 1;
  CIngameConstant::GetInstance()->present[2] = 1;
  size_t portraits = 0;
  // Portraits are told apart by their cut: source row 0 and x below 268. Other cuts in that row,
  // such as the time's frame at 536, lie further right.
  for (const auto& q : Overlay()) portraits += q[1] == 0 && q[0] < 268;
  EXPECT_EQ(portraits, 1u);
}

TEST_F(DisplayTest, NetworkNamesAreFreeTextWithAShadow) {
  stage_.Set({{0, 3, 0, 3, 100}, {1, 3, 0, 3, 100}}, 600);
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->network = 1;
  run->playerName[1] = "Pat";
  Overlay();
  // Two requests for the one name set: the shadow is queued first, 2 to the right of the white
  // text.
  ASSERT_EQ(Queue().GetTextLayerSize(7), 2u);
  const stTextRequest* shadow = Queue().GetTextRequest(7, 0);
  const stTextRequest* name = Queue().GetTextRequest(7, 1);
  EXPECT_EQ(shadow->colour, 0xFF000000u);
  EXPECT_EQ(shadow->x, 230 + 60);
  EXPECT_EQ(shadow->y, 496 + 58);
  EXPECT_EQ(name->colour, 0xFFFFFFFFu);
  EXPECT_EQ(name->x, 230 + 58);
  EXPECT_STREQ(name->text, "Pat");
}

TEST_F(DisplayTest, TheManagerMakesTheDisplayAndTheHintsAndSetsTheirMode) {
  std::vector<std::pair<float, float>> hints;
  GamePorts::SetHintBubbles(std::make_shared<porttest::CCallingHintBubbles>(
      [&hints](const CObjectChip&, float x, float y) -> std::shared_ptr<ITask> {
        hints.emplace_back(x, y);
        return std::make_shared<CIndiBase>();
      }));
  CMapModel map;
  for (int k : {232, 140, 232}) {
    CObjectChip chip;
    chip.kind = k;
    // hints is still empty here, so the columns are simply 0, 1 and 2.
    chip.column = static_cast<int32_t>(hints.size() + map.placements.size());
    chip.row = 2;
    map.placements.push_back(chip);
  }
  CIndiManager::GetInstance()->SetupStage(nullptr, &map);
  // Only the two chips of kind 232 ask for a hint. Cells are 40 wide and the hint gets the centre:
  // column 2 gives 2 * 40 + 20 = 100, and row 2 the same for y. With the display itself that makes
  // three tasks.
  EXPECT_EQ(hints, (std::vector<std::pair<float, float>>{{20.0f, 100.0f}, {100.0f, 100.0f}}));
  EXPECT_EQ(CIndiManager::GetInstance()->GetTaskCount(), 3u);
  CIndiManager::GetInstance()->SetAll(1);
  CIndiManager::GetInstance()->RemoveAllTasks();
  EXPECT_EQ(CIndiManager::GetInstance()->GetTaskCount(), 0u);
}

// The display drawn through the queue onto the screen, compared with its golden picture: one to four players
// in different states (power, lives, coins, gauge bars, markers), the time above and below 100 s and in the
// last seconds, and both countdown bars.
class DisplayGoldenTest : public drawtest::DrawFixture {
 protected:
  void SetUp() override {
    drawtest::DrawFixture::SetUp();
    acttest::ResetStage();
    ResetDisplay();
  }
  void TearDown() override {
    // Only the sample test loads the sheet and opens the pack, so both steps depend on loaded_.
    // The slot is released while the file system and the draw fixture are still up.
    if (loaded_) ReleaseImageSlot(CIndiBase::kSheet);
    if (loaded_) VeskFile::Finalize();
    ResetDisplay();
    acttest::ResetStage();
    drawtest::DrawFixture::TearDown();
  }
  // The display's sheet as the game loads it from the sample data.
  void LoadSampleSheet() {
    ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
    LoadImageSlot(CIndiBase::kSheet, "img/system/main.png", 512);
    // Set before the texture check, so that TearDown still cleans up when the image did not load.
    loaded_ = true;
    ASSERT_NE(ImageSlots()[CIndiBase::kSheet].texture, nullptr);
  }
  // Each player count drawn (over a sky-coloured backdrop when one is given) against <prefix><count>.png.
  void CompareOneToFour(const std::string& prefix, bool backdrop) {
    const std::vector<stPlayerSetup> all = {
        {0, 7, 3, 3, 100, true, 200.0f, 300.0f},
        {1, 12, 250, 2, 20, false, 400.0f, 250.0f},
        {2, 105, 9999, 1, 35, true, 600.0f, 200.0f},
        {3, 0, 0, 0, 0, true, 800.0f, 350.0f},
    };
    // One time per player count: 125 s for one player, 45.5 s for two, 9.2 s for three and 0 for
    // four.
    const int32_t times[4] = {125 * 60, 45 * 60 + 30, 9 * 60 + 12, 0};
    if (backdrop) MakeSlot(kBackdropSlot, 16, 16, [](int, int) { return 0xFF78B4E6u; });
    // The first count entries of the table are used, so each picture adds one player to the
    // previous set.
    for (size_t count = 1; count <= 4; ++count) {
      SCOPED_TRACE(count);
      DisplayStage stage;
      stage.Set(std::vector<stPlayerSetup>(all.begin(), all.begin() + static_cast<long>(count)), times[count - 1]);
      if (count == 4) {
        CPlayerMonitor::GetInstance()->AddTimerA(1000);
        CPlayerMonitor::GetInstance()->AddTimerB(300);
      }
      if (backdrop) {
        const stRect2D source{0, 0, 16, 16};
        const stRect2D screen{0, 0, 1024, 576};
        CDrawRequestQueue::GetInstance()->PushSprite(0, kBackdropSlot, &source, &screen, 32767.0f, 0xFFFFFFFFu);
      }
      CIndiBase display;
      display.Update();
      display.Draw();
      FlushFrame();
      int w = 0, h = 0;
      const std::vector<uint32_t> frame = Screen(&w, &h);
      const std::string name = prefix + std::to_string(count) + ".png";
      // The process id in the name keeps test processes running at the same time from overwriting
      // each other's pictures.
      const std::filesystem::path shot =
          std::filesystem::temp_directory_path() / ("kv-shot-" + std::to_string(::getpid()) + "-" + name);
      ASSERT_TRUE(GpuPng::Write(shot.string(), frame.data(), w, h, 0, true));
      golden::CompareWithGolden(shot, std::filesystem::path(KV_SOURCE_DIR) / "tests/src/stage/golden" / name);
      std::filesystem::remove(shot);
      // Resets the stage for the next count while the players owned by stage are still alive.
      acttest::ResetStage();
    }
  }

  static constexpr int kBackdropSlot = CDrawRequestQueue::kLastDrawnSlot;  // one the queue draws, free here
  bool loaded_ = false;
};

// A sheet whose every pixel tells where it came from: the pictures pin where each cut lands.
TEST_F(DisplayGoldenTest, OneToFourPlayers) {
  // Red and green are the low bytes of x and y, and blue mixes x / 4 with y / 4. Pixel (536, 40)
  // becomes 0xFF18288C, while (24, 40) has the same red and green but blue 0x0C, so a cut shifted
  // by 256 along one axis still shows.
  MakeSlot(CIndiBase::kSheet, 1024, 1024, [](int x, int y) {
    return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x / 4 ^ y / 4) & 0xFF);
  });
  CompareOneToFour("display_players_", false);
}

// The sample's sheet: portraits, power stars, gauges, the lives, coins and time in legible digits, markers.
TEST_F(DisplayGoldenTest, OneToFourPlayersFromTheSample) {
  LoadSampleSheet();
  CompareOneToFour("display_sample_players_", true);
}

}  // namespace
