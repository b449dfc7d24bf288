#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/AtomicFile.h"
#include "src/shell/SaveNotice.h"
#include "src/shell/StateHash.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CStateIngameClear.h"
#include "tests/engine/core/LogErrors.h"
#include "tests/src/stage/ClearStateTestSupport.h"

namespace {

using cleartest::ClearFixture;
using cleartest::Requests;
using cleartest::Sounds;
using cleartest::stPlayer;

class ClearStateTest : public ClearFixture {
 protected:
  // Entered, and the first update taken (phase 0 leads straight to the banner).
  void Enter() {
    state_.OnEnter("CStateIngameGoalWait");
    state_.Update();
    ASSERT_EQ(state_.GetPhase(), CStateIngameClear::kPhaseBanner);
  }
  // Updates with OK pressed at update `okAt` (0: never) until the phase changes; the update that changed it.
  int RunPhase(int okAt, int limit) {
    const int32_t phase = state_.GetPhase();
    for (int n = 1; n <= limit; ++n) {
      PressOk(n == okAt);
      state_.Update();
      if (state_.GetPhase() != phase) return n;
    }
    return 0;
  }
  static CDrawRequestQueue& Queue() { return *CDrawRequestQueue::GetInstance(); }
  // The quads queued on a layer, as (source x, source y, destination x, destination y).
  static std::vector<std::vector<float>> Quads(int layer) {
    std::vector<std::vector<float>> out;
    for (size_t n = 0; n < Queue().GetLayerSize(layer); ++n) {
      const stDrawRequest* r = Queue().GetLayerRequest(layer, n);
      out.push_back({r->source.x, r->source.y, r->destination.x, r->destination.y});
    }
    return out;
  }

  CStateIngameClear state_;
};

// OK is ignored for the first 10 frames of the banner; after 60 frames it goes on by itself; one player in
// battle play still gets the solo result.
TEST_F(ClearStateTest, TheBannerIgnoresOkForTenFramesAndLeadsToTheRightResult) {
  struct stRow {
    int okAt;
    int leaves;
  };
  for (const stRow& row : {stRow{5, 61}, stRow{10, 61}, stRow{11, 11}, stRow{30, 30}, stRow{0, 61}}) {
    SCOPED_TRACE(row.okAt);
    SetPlayers({{}});
    Sounds().clear();
    Enter();
    EXPECT_EQ(RunPhase(row.okAt, 100), row.leaves);
    EXPECT_EQ(Sounds(), std::vector<int32_t>{CStateIngameClear::kClearSound});
    players_.clear();
    CPlayerMonitor::GetInstance()->Init();
  }
  struct stMode {
    int32_t playMode;
    size_t players;
    int32_t phase;
  };
  for (const stMode& m : {stMode{0, 1, 2}, stMode{0, 3, 2}, stMode{1, 1, 2}, stMode{1, 2, 3}}) {
    SCOPED_TRACE(std::to_string(m.playMode) + " " + std::to_string(m.players));
    SetPlayers(std::vector<stPlayer>(m.players));
    CIngameConstant::GetInstance()->playMode = m.playMode;
    Enter();
    RunPhase(0, 100);
    EXPECT_EQ(state_.GetPhase(), m.phase);
    players_.clear();
    CPlayerMonitor::GetInstance()->Init();
  }
}

// The full-power bonus: a lone player at power 3 gets a life; several players get three each only when all of
// them are alive at power 3. In network play only present players count, and the one counted decides by its
// own power, whichever registration slot it has.
TEST_F(ClearStateTest, TheFullPowerBonusGoesToTheCountedPlayers) {
  struct stRow {
    const char* name;
    std::vector<stPlayer> players;
    bool network;
    bool solo, all;
    std::vector<int32_t> lives;
  };
  const std::vector<stRow> rows = {
      {"one at power 3", {{3, 5}}, false, true, false, {6}},
      {"one at power 2", {{2, 5}}, false, false, false, {5}},
      {"one at power 3, out", {{3, 5, true}}, false, false, false, {5}},
      {"three at power 3", {{3, 5}, {3, 1}, {3, 9}}, false, false, true, {8, 4, 12}},
      {"three, one at power 2", {{3, 5}, {2, 1}, {3, 9}}, false, false, false, {5, 1, 9}},
      {"three at power 3, one out", {{3, 5}, {3, 1, true}, {3, 9}}, false, false, false, {5, 1, 9}},
      {"absent ones count in local play", {{3, 5}, {1, 2, true, false}}, false, false, false, {5, 2}},
      {"network: the present one at power 3", {{1, 5, false, false}, {3, 2}}, true, true, false, {5, 3}},
      {"network: the present one at power 2", {{3, 5, false, false}, {2, 2}}, true, false, false, {5, 2}},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.name);
    SetPlayers(row.players);
    CIngameConstant::GetInstance()->network = row.network ? 1 : 0;
    Sounds().clear();
    state_.OnEnter("");
    state_.AwardFullPowerBonus();
    EXPECT_EQ(state_.GaveSoloBonus(), row.solo);
    EXPECT_EQ(state_.GaveAllPlayersBonus(), row.all);
    std::vector<int32_t> lives;
    for (const auto& p : players_) lives.push_back(p->GetLives());
    EXPECT_EQ(lives, row.lives);
    EXPECT_EQ(Sounds(), row.solo || row.all ? std::vector<int32_t>{CStateIngameClear::kLifeSound}
                                            : std::vector<int32_t>{});
    // The lives gained are counted by the monitor.
    for (size_t i = 0; i < players_.size(); ++i) {
      EXPECT_EQ(CPlayerMonitor::GetInstance()->GetLivesGained(static_cast<int32_t>(i)),
                row.lives[i] - row.players[i].lives);
    }
    players_.clear();
    CPlayerMonitor::GetInstance()->Init();
  }
}

// Gross, penalty, net and rank from the monitor's tallies; full power gives a life first (20 points); ties
// share a rank and the next rank is skipped; absent players neither score nor rank.
TEST_F(ClearStateTest, BattleScoresAndRanks) {
  struct stTallies {
    int32_t gained, ups, items, coins, lost;
    int32_t goal;  // arrival order, -1 none
  };
  struct stWant {
    int32_t gross, penalty, net, rank;
  };
  struct stCase {
    const char* name;
    std::vector<stPlayer> players;
    std::vector<stTallies> tallies;
    std::vector<stWant> want;
  };
  const std::vector<stCase> cases = {
      {"four players, a tie",
       {{2}, {3}, {0}, {1}},
       {{1, 2, 1, 30, 0, 0}, {0, 0, 0, 5, 2, 1}, {0, 0, 0, 25, 0, 2}, {0, 0, 0, 0, 5, -1}},
       // 20+10+15+30+10+20; 20 (full power) +5+15+10; 25+0+5; 5 - 50.
       {{105, 0, 105, 0}, {50, 20, 30, 1}, {30, 0, 30, 1}, {5, 50, -45, 3}}},
      {"clamped, and an absent player",
       {{2}, {2, 5, false, false}, {2}},
       {{99999999, 99999999, 99999999, 99999999, 0, 0}, {0, 0, 0, 500, 0, 1}, {0, 0, 0, 0, 99999999, 3}},
       {{999, 0, 999, 0}, {0, 0, 0, 0}, {10, 999999990, -99, 1}}},
      {"the fourth arrival has no bonus, a dead player at full power gets no life",
       {{1}, {3, 5, true}},
       {{0, 0, 0, 0, 0, 3}, {0, 0, 0, 0, 0, 0}},
       {{5, 0, 5, 1}, {35, 0, 35, 0}}},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetPlayers(c.players);
    CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
    for (size_t i = 0; i < c.tallies.size(); ++i) {
      const int32_t p = static_cast<int32_t>(i);
      const stTallies& t = c.tallies[i];
      monitor->NoteLivesAdded(p, t.gained);
      for (int32_t k = 0; k < std::min(t.ups, 100); ++k) monitor->NoteFullPowerUp(p);
      for (int32_t k = 0; k < std::min(t.items, 100); ++k) monitor->NoteFullPowerItem(p);
      monitor->AddScore(p, t.coins);
      monitor->NoteLivesLost(p, t.lost);
      if (t.goal >= 0) monitor->SetGoalOrder(p, t.goal);
    }
    // Full-power counts beyond a loop's reach are left at 100: the clamp is what is tested.
    state_.OnEnter("");
    state_.ComputeBattleScores();
    for (size_t i = 0; i < c.want.size(); ++i) {
      SCOPED_TRACE(i);
      const int32_t p = static_cast<int32_t>(i);
      EXPECT_EQ(state_.GetGross(p), c.want[i].gross);
      EXPECT_EQ(state_.GetPenalty(p), c.want[i].penalty);
      EXPECT_EQ(state_.GetNet(p), c.want[i].net);
      EXPECT_EQ(state_.GetRank(p), c.want[i].rank);
    }
    players_.clear();
    CPlayerMonitor::GetInstance()->Init();
  }
}

// The battle table: the panel opens in eight frames, the header and then the players follow 21 frames apart;
// OK jumps to the end, and a further OK fades out.
TEST_F(ClearStateTest, TheBattleTableStepsAndOkSkips) {
  SetPlayers({{}, {}});
  CIngameConstant::GetInstance()->playMode = 1;
  Enter();
  RunPhase(0, 100);
  ASSERT_EQ(state_.GetPhase(), CStateIngameClear::kPhaseBattle);
  std::vector<std::pair<int32_t, float>> steps;
  for (int n = 0; n < 60; ++n) {
    PressOk(false);
    state_.Update();
    steps.emplace_back(state_.GetSubPhase(), state_.GetPanelWidth());
  }
  EXPECT_EQ(steps[0], std::make_pair(1, 0.0f));
  EXPECT_EQ(steps[1], std::make_pair(1, 128.0f));
  EXPECT_EQ(steps[8], std::make_pair(2, 1024.0f));
  EXPECT_EQ(steps[28].first, 2);
  EXPECT_EQ(steps[29].first, 3);
  EXPECT_EQ(steps[49].first, 3);
  EXPECT_EQ(steps[50].first, 4);
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kNone);
  PressOk(true);
  state_.Update();
  EXPECT_EQ(state_.GetPhase(), CStateIngameClear::kPhaseFade);
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeOut);

  // OK while the panel opens: straight to the last step with the panel whole.
  state_.OnEnter("");
  Enter();
  RunPhase(0, 100);
  PressOk(false);
  state_.Update();
  PressOk(true);
  state_.Update();
  EXPECT_EQ(state_.GetSubPhase(), 4);
  EXPECT_EQ(state_.GetPanelWidth(), 1024.0f);
}

// From the goal to the release: the solo result fades out on OK after its first 10 frames, and once the fade
// is done the results are written and the release state is asked for.
TEST_F(ClearStateTest, ASoloClearEndsInTheRelease) {
  SetPlayers({{3, 4}});
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->position.world = 1;
  run->position.stage = 2;
  CPlayerMonitor::GetInstance()->SetTimeLimit(6000);
  for (int i = 0; i < 1000; ++i) CPlayerMonitor::GetInstance()->Tick();
  Enter();
  RunPhase(0, 100);
  ASSERT_EQ(state_.GetPhase(), CStateIngameClear::kPhaseSolo);
  EXPECT_EQ(RunPhase(10, 20), 0);  // OK at frame 10 is too early
  EXPECT_TRUE(state_.GaveSoloBonus());
  EXPECT_EQ(RunPhase(1, 5), 1);
  ASSERT_EQ(state_.GetPhase(), CStateIngameClear::kPhaseFade);
  for (int i = 0; i < 5; ++i) state_.Update();
  EXPECT_EQ(state_.GetPhase(), CStateIngameClear::kPhaseFade);  // the fade is not done yet
  EXPECT_TRUE(Requests().empty());
  GetSceneRequest()->done = true;
  state_.Update();
  EXPECT_EQ(state_.GetPhase(), CStateIngameClear::kPhaseWriteBack);
  state_.Update();
  EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameRelease"});
  EXPECT_EQ(run->stageFinished, 1);
  EXPECT_EQ(run->releaseDecision, CIngameConstant::kReleaseStageSelect);
  EXPECT_EQ(run->lives[0], 5);  // the bonus life, collected back
  EXPECT_EQ(run->score.elapsedFrames, 1000);
  const stSaveData& data = GetSaveData();
  EXPECT_EQ(data.slots[1].cleared[12], 1);
  EXPECT_EQ(data.slots[1].lives[0], 5);
  EXPECT_EQ(data.slots[1].bestTimeSolo[12], 1000);
  EXPECT_EQ(data.global.stageClears[12], 1);
  EXPECT_EQ(data.global.bestTimeSolo[12], 1000);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/globalsave.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/save01.dat"));
}

// The write-back's table: the best time only when smaller (unset entries hold 0xFFFF), solo or multi by the
// player count; the second goal marks clearedAltGoal and not cleared, the ending marks cleared always; the
// secret marks both records; a player without lives uses a continue; the global clear count grows.
TEST_F(ClearStateTest, TheWriteBackUpdatesTheRunAndBothRecords) {
  struct stRow {
    const char* name;
    size_t players;
    bool secret, second, ending;
    int32_t frames;       // this map's frames
    int32_t storedBest;   // in both records, solo or multi by the player count
    int32_t wantBest;
    uint8_t cleared, alt;
  };
  const std::vector<stRow> rows = {
      {"first clear, solo", 1, false, false, false, 1200, kNoTime, 1200, 1, 0},
      {"slower than the best", 1, false, false, false, 1200, 900, 900, 1, 0},
      {"faster, multi", 2, false, false, false, 800, 900, 800, 1, 0},
      {"second goal", 1, false, true, false, 1200, kNoTime, 1200, 0, 1},
      {"secret", 1, true, false, false, 1200, kNoTime, 1200, 1, 0},
      {"ending", 1, false, false, true, 1200, kNoTime, 1200, 1, 0},
      {"ending through the second goal", 1, false, true, true, 1200, kNoTime, 1200, 1, 1},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.name);
    ResetSaveData(GetSaveData());
    stSaveData& data = GetSaveData();
    data.currentSlot = 2;
    const int s = 13;
    int32_t& globalBest = row.players > 1 ? data.global.bestTimeMulti[s] : data.global.bestTimeSolo[s];
    int32_t& slotBest = row.players > 1 ? data.slots[2].bestTimeMulti[s] : data.slots[2].bestTimeSolo[s];
    globalBest = slotBest = row.storedBest;
    data.global.stageClears[s] = 4;
    std::vector<stPlayer> players(row.players, stPlayer{2, 3});
    players[0].lives = 0;  // out of lives: a continue
    players[0].coins = 42;
    SetPlayers(players);
    CIngameConstant* run = CIngameConstant::GetInstance();
    run->position.world = 1;
    run->position.stage = 3;
    run->score = {uint8_t(row.secret ? 1 : 0), uint8_t(row.second ? 1 : 0), 100};
    run->continues[0] = 1;
    CPlayerMonitor::GetInstance()->SetTimeLimit(20000);
    for (int32_t i = 0; i < row.frames - 100; ++i) CPlayerMonitor::GetInstance()->Tick();

    WriteStageClearResults(row.ending);

    EXPECT_EQ(run->score.elapsedFrames, row.frames);
    EXPECT_EQ(run->lives[0], 10);
    EXPECT_EQ(run->continues[0], 2);
    EXPECT_EQ(run->coins[0], 42);
    EXPECT_EQ(data.global.totalContinues, 1);
    EXPECT_EQ(data.global.stageClears[s], 5);
    EXPECT_EQ(globalBest, row.wantBest);
    EXPECT_EQ(slotBest, row.wantBest);
    EXPECT_EQ(data.global.stageHoleFound[s], row.secret ? 1 : 0);
    EXPECT_EQ(data.slots[2].holeFound[s], row.secret ? 1 : 0);
    EXPECT_EQ(run->secretsFound, row.secret ? 1 : 0);
    EXPECT_EQ(data.slots[2].cleared[s], row.cleared);
    EXPECT_EQ(data.slots[2].clearedAltGoal[s], row.alt);
    EXPECT_EQ(data.slots[2].lives[0], 10);
    EXPECT_EQ(data.slots[2].coins[0], 42);
    // The other count's best time and the other slots are untouched.
    EXPECT_EQ(row.players > 1 ? data.slots[2].bestTimeSolo[s] : data.slots[2].bestTimeMulti[s], kNoTime);
    EXPECT_EQ(data.slots[1].cleared[s], 0);
    players_.clear();
    CPlayerMonitor::GetInstance()->Init();
    CIngameConstant::DestroyInstance();
  }
}

// A clear whose saves cannot be written (a full disk) plays on as any other; the log names each file and the
// reason, and the player is shown for a while, on every screen, that the progress was not saved.
TEST_F(ClearStateTest, ASaveThatFailsSaysWhyInTheLogAndOnScreen) {
  class CFullDisk : public CPosixFileOps {
   public:
    int WriteFile(const std::string&, const uint8_t*, size_t) override { return ENOSPC; }
  } full;
  SetSaveFileOps(&full);
  ClearSaveNotice();
  SetPlayers({{3, 4}});
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->position.world = 1;
  run->position.stage = 2;
  const std::string said = LogErrorsOf([] { WriteStageClearResults(false); });
  SetSaveFileOps(nullptr);
  for (const char* name : {"/globalsave.dat", "/save01.dat"}) {
    EXPECT_NE(said.find(dir_ + name + " was not written: " + std::strerror(ENOSPC)), std::string::npos) << said;
  }
  EXPECT_EQ(GetSaveData().slots[1].cleared[12], 1) << "the record in memory keeps the clear";
  const std::vector<std::string> lines = SaveNoticeLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("The progress was NOT saved: ") + std::strerror(ENOSPC) + ".");
  EXPECT_EQ(lines[1], "Not written: globalsave.dat, save01.dat (see the log).");
  for (int i = 1; i < kSaveNoticeFrames; ++i) TickSaveNotice();
  EXPECT_EQ(SaveNoticeLines().size(), 2u);
  TickSaveNotice();
  EXPECT_TRUE(SaveNoticeLines().empty());
  // A later success shows nothing.
  WriteStageClearResults(false);
  EXPECT_TRUE(SaveNoticeLines().empty());
}

// A stage outside the tables or no slot in use writes what it can and touches nothing out of range.
TEST_F(ClearStateTest, TheWriteBackStaysInsideTheRecords) {
  SetPlayers({{2, 3}});
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->position.world = 25;  // index 251
  run->position.stage = 1;
  WriteStageClearResults(false);
  stSaveData& data = GetSaveData();
  for (int s = 0; s < kStageCount; ++s) ASSERT_EQ(data.global.stageClears[s], 0) << s;
  EXPECT_EQ(data.slots[1].lives[0], 3);  // the players are still stored
  run->position.world = 1;
  data.currentSlot = -1;
  WriteStageClearResults(false);
  EXPECT_EQ(data.global.stageClears[11], 1);
  for (const stSlotSave& slot : data.slots) EXPECT_EQ(slot.cleared[11], 0);
}

// The digits: hundreds, tens and ones 17 apart without leading zeros; values beyond 0..999 show their nearest
// end (a penalty of 1,000 or more would otherwise index past the table); the signed form puts a sign first
// and its digits 25 apart.
TEST_F(ClearStateTest, ResultNumbersAreDrawnDigitByDigit) {
  struct stRow {
    int32_t value;
    std::vector<std::vector<float>> want;  // (source x, source y, destination x, destination y)
  };
  const float x = 100, y = 50;
  const std::vector<stRow> plain = {
      {0, {{195, 432, 134, 50}}},
      {7, {{315, 432, 134, 50}}},
      {10, {{213, 432, 117, 50}, {195, 432, 134, 50}}},
      {999, {{349, 432, 100, 50}, {349, 432, 117, 50}, {349, 432, 134, 50}}},
      {1000, {{349, 432, 100, 50}, {349, 432, 117, 50}, {349, 432, 134, 50}}},
      {999999990, {{349, 432, 100, 50}, {349, 432, 117, 50}, {349, 432, 134, 50}}},
      {-5, {{195, 432, 134, 50}}},
  };
  for (const stRow& row : plain) {
    SCOPED_TRACE(row.value);
    Queue().Clear();
    CStateIngameClear::DrawResultNumber(row.value, x, y);
    EXPECT_EQ(Quads(CStateIngameClear::kLayer), row.want);
  }
  const std::vector<stRow> sign = {
      {0, {{446, 456, 100, 50}, {196, 456, 175, 50}}},
      {-7, {{469, 456, 100, 50}, {371, 456, 175, 50}}},
      {42, {{446, 456, 100, 50}, {296, 456, 150, 50}, {246, 456, 175, 50}}},
      {-99, {{469, 456, 100, 50}, {421, 456, 150, 50}, {421, 456, 175, 50}}},
      {305, {{446, 456, 100, 50}, {271, 456, 125, 50}, {196, 456, 150, 50}, {321, 456, 175, 50}}},
      {5000, {{446, 456, 100, 50}, {421, 456, 125, 50}, {421, 456, 150, 50}, {421, 456, 175, 50}}},
      {INT_MIN, {{469, 456, 100, 50}, {421, 456, 125, 50}, {421, 456, 150, 50}, {421, 456, 175, 50}}},
  };
  for (const stRow& row : sign) {
    SCOPED_TRACE(row.value);
    Queue().Clear();
    CStateIngameClear::DrawSignedResultNumber(row.value, x, y);
    EXPECT_EQ(Quads(CStateIngameClear::kLayer), row.want);
  }
  for (size_t n = 0; n < Queue().GetLayerSize(CStateIngameClear::kLayer); ++n) {
    const stDrawRequest* r = Queue().GetLayerRequest(CStateIngameClear::kLayer, n);
    EXPECT_EQ(r->imageSlot, CStateIngameClear::kResultImage);
    EXPECT_EQ(r->depth, 32767.0f);
    EXPECT_EQ(r->colour, 0xFFFFFFFFu);
  }
}

// The banner drops 15 a frame to 150, then rises 4 a frame to 50; the second-goal panel slides in to 530
// once the banner has settled.
TEST_F(ClearStateTest, TheBannerDropsThenRises) {
  SetPlayers({{}});
  CIngameConstant::GetInstance()->score.secondGoal = 1;
  state_.OnEnter("");
  std::vector<int32_t> ys, xs;
  for (int n = 0; n < 80; ++n) {
    Queue().Clear();
    state_.MovePanels();
    state_.DrawBanner();
    ys.push_back(state_.GetBannerY());
    xs.push_back(state_.GetSecondGoalPanelX());
  }
  EXPECT_EQ(ys[0], -285);
  EXPECT_EQ(ys[29], 150);
  EXPECT_EQ(xs[29], 1400);
  EXPECT_EQ(ys[30], 146);
  EXPECT_EQ(xs[30], 1383);
  EXPECT_EQ(ys.back(), 50);
  EXPECT_EQ(xs.back(), 1400 - 17 * 50);
  const auto quads = Quads(CStateIngameClear::kLayer);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0], (std::vector<float>{490, 251, 270, 50}));
  EXPECT_EQ(quads[1], (std::vector<float>{488, 512, 550, 220}));
}

}  // namespace

namespace {

// Two clears of stage 1-2 in slot 1 (through the second goal with the secret in 1,500 frames, then the
// ordinary goal in 2,000), read back from the files by the independent reader of the save format.
TEST_F(ClearStateTest, TheSaveFilesHoldTheClearForTheIndependentReader) {
  for (int clear = 0; clear < 2; ++clear) {
    SetPlayers({{2, 3}});
    CIngameConstant* run = CIngameConstant::GetInstance();
    run->position.world = 1;
    run->position.stage = 2;
    run->score = {uint8_t(clear == 0 ? 1 : 0), uint8_t(clear == 0 ? 1 : 0), 0};
    CPlayerMonitor::GetInstance()->SetTimeLimit(10000);
    for (int i = 0; i < (clear == 0 ? 1500 : 2000); ++i) CPlayerMonitor::GetInstance()->Tick();
    WriteStageClearResults(false);
    players_.clear();
    CPlayerMonitor::GetInstance()->Init();
    CIngameConstant::DestroyInstance();
  }
  const std::string script = std::string(KV_SOURCE_DIR) + "/tests/src/stage/ClearSaveCheck.py";
  const std::string line = std::string(KV_PYTHON) + " '" + script + "' '" + dir_ + "/globalsave.dat' '" + dir_ +
                           "/save01.dat' 12 global.stageClears=2 global.stageHoleFound=1 global.bestTimeSolo=1500 "
                           "global.bestTimeMulti=65535 slot.cleared=1 slot.clearedAltGoal=1 slot.holeFound=1 "
                           "slot.bestTimeSolo=1500 slot.bestTimeMulti=65535";
  EXPECT_EQ(std::system(line.c_str()), 0) << line;
  // The reader does see a difference: a wrong expectation fails.
  const std::string wrong = std::string(KV_PYTHON) + " '" + script + "' '" + dir_ + "/globalsave.dat' '" + dir_ +
                            "/save01.dat' 12 slot.cleared=0 >/dev/null";
  EXPECT_NE(std::system(wrong.c_str()), 0);
}

}  // namespace

namespace {

// Over the clear the actors are drawn but never updated; the draw ends with the flush, which empties the
// queue.
TEST_F(ClearStateTest, ActorsAreDrawnButNotUpdated) {
  std::vector<std::string> log;
  Manager().AttachActor(std::make_shared<acttest::CLogActor>(&log, "a"));
  SetPlayers({{}});
  state_.OnEnter("");
  for (int n = 0; n < 3; ++n) {
    state_.Update();
    state_.Draw();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw a", "draw a"}));
  EXPECT_EQ(Queue().GetLayerSize(CStateIngameClear::kLayer), 0u);
  EXPECT_FALSE(CEffectManager::InDrawPass());
}

// The panels slide in the update: a clear that is never drawn keeps every field where one drawn every frame
// has it, frame by frame, through the banner, the solo result's bonus panel and the battle table.
TEST_F(ClearStateTest, SkippedDrawsChangeNothingTheClearKeeps) {
  struct stCase {
    const char* what;
    std::vector<stPlayer> players;
    int32_t playMode;
    uint8_t secondGoal;
  };
  const stCase cases[] = {{"solo, the bonus, the second goal", {{3, 4}}, 0, 1}, {"battle", {{3, 4}, {2, 4}}, 1, 0}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = [this, &c](bool draw) {
      TearDown();
      SetUp();
      SetPlayers(c.players);
      CIngameConstant::GetInstance()->playMode = c.playMode;
      CIngameConstant::GetInstance()->score.secondGoal = c.secondGoal;
      CStateIngameClear state;
      state.OnEnter("");
      std::vector<uint64_t> hashes;
      for (int n = 0; n < 160; ++n) {
        state.Update();
        if (draw) state.Draw();
        CStateHash hash;
        state.HashState(hash);
        hashes.push_back(hash.Value());
      }
      return hashes;
    };
    const std::vector<uint64_t> drawn = run(true);
    EXPECT_EQ(run(false), drawn);
    EXPECT_NE(drawn[20], drawn[21]) << "the banner moves, and the hash sees it";
  }
}

// Without anyone listening, a state request is only logged.
TEST_F(ClearStateTest, ARequestWithoutAListenerIsHarmless) {
  GamePorts::Reset();
  RequestIngameState("CStateIngameClear");
  RequestIngameState("CStateIngameClear");
  RequestIngameState(nullptr);
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
