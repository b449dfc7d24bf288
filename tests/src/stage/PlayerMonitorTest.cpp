/*
 * Drives the stage monitor singleton through its public calls and reads every result back through
 * its getters. Players are handed over as raw pointers while shared pointers held by the tests own
 * them, so their lifetime is part of what is checked. Countdowns, arrivals and per-slot tallies
 * live in the same instance: Clear() resets some of it, and DestroyInstance() makes the next
 * access start from nothing. The last tests follow the data outwards, into the run's results, the
 * state hash and the text dump.
 */
#include "src/stage/CPlayerMonitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/shell/SaveData.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActPlayer.h"
#include "tests/src/stage/ActTestSupport.h"

namespace {

class PlayerMonitorTest : public acttest::StageFixture {
 protected:
  // Looks the instance up on each call, so it stays usable after DestroyInstance(), where a kept
  // reference would dangle.
  static CPlayerMonitor& Monitor() { return *CPlayerMonitor::GetInstance(); }
  // Leaves a second owner in players_; without it, a player passed as NewPlayer().get() would die
  // at the end of that statement.
  std::shared_ptr<CActPlayer> NewPlayer() {
    players_.push_back(std::make_shared<CActPlayer>());
    return players_.back();
  }
  std::vector<std::shared_ptr<CActPlayer>> players_;
};

TEST_F(PlayerMonitorTest, StartsEmpty) {
  EXPECT_EQ(Monitor().GetPlayerCount(), 0);
  EXPECT_EQ(Monitor().GetIntCount(), 0);
  EXPECT_EQ(Monitor().GetTimerA(), 0);
  EXPECT_EQ(Monitor().GetNoDamage(), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Monitor().GetGoalOrder(i), -1);
    EXPECT_EQ(Monitor().GetCoinsCollected(i), 0);
  }
  // The instance exists by now, so Create() has to hand back the same one and not replace it.
  EXPECT_EQ(CPlayerMonitor::Create(), &Monitor());
}

TEST_F(PlayerMonitorTest, RegistersUpToFourPlayers) {
  // A null must not take a slot: if it did, the count would still reach 4, but GetPlayer(0) would
  // no longer match players_[0]. The fifth player is dropped without disturbing the first four.
  Monitor().AddPlayer(nullptr);
  for (int i = 0; i < 5; ++i) Monitor().AddPlayer(NewPlayer().get());
  EXPECT_EQ(Monitor().GetPlayerCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Monitor().GetPlayer(i), players_[i].get());
  for (int32_t index : {-1, 4, 5}) EXPECT_EQ(Monitor().GetPlayer(index), nullptr) << index;
}

TEST_F(PlayerMonitorTest, AllDeadMeansEveryRegisteredPlayerIsOut) {
  EXPECT_TRUE(Monitor().AreAllDead());  // none registered
  auto a = NewPlayer();
  auto b = NewPlayer();
  Monitor().AddPlayer(a.get());
  Monitor().AddPlayer(b.get());
  EXPECT_FALSE(Monitor().AreAllDead());
  a->OnEvent(kEventStartDead);
  EXPECT_FALSE(Monitor().AreAllDead());
  b->OnEvent(kEventStartDead);
  EXPECT_TRUE(Monitor().AreAllDead());
}

TEST_F(PlayerMonitorTest, ADestroyedPlayerLeavesNoStalePointer) {
  // Made outside NewPlayer() so that this is the sole owner and reset() really destroys the
  // player.
  auto a = std::make_shared<CActPlayer>();
  auto b = NewPlayer();
  Monitor().AddPlayer(a.get());
  Monitor().AddPlayer(b.get());
  a.reset();
  // The slot empties without a call to the monitor, yet it stays counted and b keeps index 1.
  // AreAllDead() passes over the empty slot, so the answer rests on b alone.
  EXPECT_EQ(Monitor().GetPlayerCount(), 2);
  EXPECT_EQ(Monitor().GetPlayer(0), nullptr);
  EXPECT_EQ(Monitor().GetPlayer(1), b.get());
  EXPECT_FALSE(Monitor().AreAllDead());
  b->OnEvent(kEventStartDead);
  EXPECT_TRUE(Monitor().AreAllDead());
}

TEST_F(PlayerMonitorTest, CountdownsStopAtZeroAndSwitchesExtendThem) {
  Monitor().SetTimeLimit(3);
  Monitor().AddTimerA(2);
  Monitor().AddTimerB(1);
  Monitor().Tick();
  // Timer A went from 2 to 1 in the tick, so adding 5 gives 6; timer B went from 1 to 0.
  Monitor().AddTimerA(5);  // extends the running timer
  EXPECT_EQ(Monitor().GetTimerA(), 6);
  EXPECT_EQ(Monitor().GetTimerB(), 0);
  // Ten ticks outlast both the 6 frames left on timer A and the 2 left of the time limit; the
  // starting limit of 3 is kept apart and does not count down.
  for (int i = 0; i < 10; ++i) Monitor().Tick();
  EXPECT_EQ(Monitor().GetTimerA(), 0);
  EXPECT_EQ(Monitor().GetTimerB(), 0);
  EXPECT_EQ(Monitor().GetTimeLimit(), 0);
  EXPECT_EQ(Monitor().GetTimeLimitStart(), 3);
  Monitor().AddTimerA(INT32_MAX);
  // The plain sum would overflow, so the timer saturates at the largest value.
  Monitor().AddTimerA(INT32_MAX);
  EXPECT_EQ(Monitor().GetTimerA(), INT32_MAX);
  Monitor().AddTimerB(-5);
  EXPECT_EQ(Monitor().GetTimerB(), 0);
}

TEST_F(PlayerMonitorTest, TimeLimitFramesFromSeconds) {
  // Zero and negative seconds fall back to 30000 frames, positive ones are multiplied by 60 (300
  // gives 18000), and a product too large for the type saturates.
  const std::pair<int32_t, int32_t> cases[] = {{0, 30000}, {-5, 30000}, {1, 60}, {300, 18000}, {INT32_MAX, INT32_MAX}};
  for (const auto& [seconds, frames] : cases) EXPECT_EQ(CPlayerMonitor::TimeLimitFrames(seconds), frames) << seconds;
}

TEST_F(PlayerMonitorTest, ArrivalsAndTheValue) {
  // The fifth value is dropped. Since 0 is a valid arrival, -1 marks a position that holds
  // nothing.
  for (int32_t v : {2, 0, 3, 1, 9}) Monitor().AddInt(v);
  EXPECT_EQ(Monitor().GetIntCount(), 4);
  EXPECT_EQ(Monitor().GetInt(0), 2);
  EXPECT_EQ(Monitor().GetInt(3), 1);
  EXPECT_EQ(Monitor().GetInt(4), -1);
  EXPECT_EQ(Monitor().GetInt(-1), -1);
  Monitor().SetValue(5);
  // A zero is ignored, so the 5 set before it stays.
  Monitor().SetValue(0);
  EXPECT_EQ(Monitor().GetValue(), 5);
}

TEST_F(PlayerMonitorTest, GoalOrderFollowsTheArrivals) {
  EXPECT_TRUE(Monitor().RecordGoal(2));
  EXPECT_TRUE(Monitor().RecordGoal(0));
  EXPECT_FALSE(Monitor().RecordGoal(7));
  // GetGoalOrder() maps a player to a place, GetInt() a place to a player: player 0 came second,
  // so its order is 1 and GetInt(1) is 0. Goals and AddInt() therefore share one arrival list.
  EXPECT_EQ(Monitor().GetGoalOrder(2), 0);
  EXPECT_EQ(Monitor().GetGoalOrder(0), 1);
  EXPECT_EQ(Monitor().GetGoalOrder(1), -1);
  EXPECT_EQ(Monitor().GetInt(1), 0);
  Monitor().RecordGoal(1);
  Monitor().RecordGoal(3);
  EXPECT_FALSE(Monitor().RecordGoal(3));  // four arrivals held
  EXPECT_EQ(Monitor().GetGoalOrder(3), 3);
}

TEST_F(PlayerMonitorTest, TalliesAreCappedAndByRegisteredPlayer) {
  Monitor().AddPlayer(NewPlayer().get());
  Monitor().AddScore(0, 99999990);
  // 99999990 + 10 would be 100000000, one past the cap of 99999999.
  Monitor().AddScore(0, 10);
  Monitor().AddScore(0, 10);
  EXPECT_EQ(Monitor().GetCoinsCollected(0), 99999999);
  Monitor().AddScore(1, 5);  // not registered
  Monitor().AddScore(-1, 5);
  EXPECT_EQ(Monitor().GetCoinsCollected(1), 0);

  // Slot 1 has no registered player, yet the lives tallies accept it, unlike AddScore() above. The
  // balance runs 3 - 5 = -2, then -3 after the negative addition, which leaves the gained count at
  // 3.
  Monitor().NoteLivesAdded(1, 3);
  Monitor().NoteLivesLost(1, 5);
  Monitor().NoteLivesAdded(1, -1);  // moves the balance only
  EXPECT_EQ(Monitor().GetLivesGained(1), 3);
  EXPECT_EQ(Monitor().GetLivesLost(1), 5);
  EXPECT_EQ(Monitor().GetLivesBalance(1), -3);
  Monitor().NoteLivesLost(2, INT32_MAX);
  Monitor().NoteLivesLost(2, INT32_MAX);
  EXPECT_EQ(Monitor().GetLivesBalance(2), -99999999);
  EXPECT_EQ(Monitor().GetLivesLost(2), 99999999);
  Monitor().NoteLivesAdded(9, 1);  // outside the four: ignored
  Monitor().NoteFullPowerUp(3);
  Monitor().NoteFullPowerItem(3);
  Monitor().NoteFullPowerItem(3);
  EXPECT_EQ(Monitor().GetFullPowerUps(3), 1);
  EXPECT_EQ(Monitor().GetFullPowerItems(3), 2);
}

TEST_F(PlayerMonitorTest, ClearKeepsTheTalliesAndTheTimeLimitForTheReloads) {
  Monitor().AddPlayer(NewPlayer().get());
  Monitor().AddScore(0, 12);
  Monitor().RecordGoal(0);
  Monitor().SetValue(4);
  Monitor().AddTimerA(9);
  Monitor().AddTimerB(9);
  Monitor().SetTimeLimit(500);
  Monitor().Clear();
  EXPECT_EQ(Monitor().GetPlayerCount(), 0);
  EXPECT_EQ(Monitor().GetPlayer(0), nullptr);
  EXPECT_EQ(Monitor().GetIntCount(), 0);
  EXPECT_EQ(Monitor().GetValue(), 0);
  EXPECT_EQ(Monitor().GetTimerA(), 0);
  EXPECT_EQ(Monitor().GetTimerB(), 0);
  EXPECT_EQ(Monitor().GetTimeLimit(), 500);
  EXPECT_EQ(Monitor().GetCoinsCollected(0), 12);
  // The goal order survives although the arrival list is empty, so it is held separately from that
  // list.
  EXPECT_EQ(Monitor().GetGoalOrder(0), 0);
  // A new visit of the scene makes the monitor anew.
  CPlayerMonitor::DestroyInstance();
  EXPECT_EQ(Monitor().GetCoinsCollected(0), 0);
  EXPECT_EQ(Monitor().GetTimeLimit(), 0);
}

TEST_F(PlayerMonitorTest, RunResultsComeFromTheRegisteredPlayers) {
  DestroySaveData();
  ResetSaveData(GetSaveData());
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 3;
  run->lives[0] = 1;
  run->lives[1] = 1;
  run->lives[2] = 8;
  run->power[2] = 4;
  run->present[0] = run->present[1] = 1;
  run->present[2] = run->present[3] = 0;
  auto a = NewPlayer();
  auto b = NewPlayer();
  auto absent = NewPlayer();
  a->SetPlayerIndex(0);
  b->SetPlayerIndex(1);
  // This player sits in monitor slot 2 but has player index 3. Results are filed by player index,
  // which is why lives[2] must stay 8, and present[3] being 0 keeps its zero lives from costing a
  // continue.
  absent->SetPlayerIndex(3);
  absent->SetLives(0);
  run->lives[3] = 2;
  a->SetLives(6);
  a->SetCoins(40);
  a->SetPower(1);
  b->SetLives(0);
  b->SetCoins(7);
  Monitor().AddPlayer(a.get());
  Monitor().AddPlayer(b.get());
  Monitor().AddPlayer(absent.get());
  run->CollectPlayerResults();
  EXPECT_EQ(run->lives[0], 6);
  EXPECT_EQ(run->coins[0], 40);
  // Power 1 on the player becomes 2 in the run's data, so this field is not a plain copy.
  EXPECT_EQ(run->power[0], 2);
  // Player b ended with no lives: the count is refilled to 10, one continue is noted and the coins
  // are kept.
  EXPECT_EQ(run->lives[1], 10);  // a continue
  EXPECT_EQ(run->continues[1], 1);
  EXPECT_EQ(run->coins[1], 7);
  EXPECT_EQ(run->lives[2], 8);  // not registered: untouched
  EXPECT_EQ(run->lives[3], 2);  // absent: no continue spent
  EXPECT_EQ(run->continues[3], 0);
  EXPECT_EQ(run->power[2], 4);
  DestroySaveData();
}

TEST_F(PlayerMonitorTest, ItsStateReachesTheHashAndTheDump) {
  auto hashNow = [] {
    CStateHash hash;
    CPlayerMonitor::GetInstance()->HashState(hash);
    return hash.Value();
  };
  // One change per row. AddInt(0) must show although the value added is 0, and the two Note calls
  // use slots without a registered player.
  const std::vector<void (*)(CPlayerMonitor&)> changes = {
      [](CPlayerMonitor& m) { m.AddTimerA(1); },      [](CPlayerMonitor& m) { m.AddTimerB(1); },
      [](CPlayerMonitor& m) { m.SetTimeLimit(9); },   [](CPlayerMonitor& m) { m.AddInt(0); },
      [](CPlayerMonitor& m) { m.SetValue(3); },       [](CPlayerMonitor& m) { m.NoteLivesLost(3, 1); },
      [](CPlayerMonitor& m) { m.NoteFullPowerItem(2); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    // A new monitor per row keeps earlier changes out of the resting hash and dump.
    CPlayerMonitor::DestroyInstance();
    const uint64_t rest = hashNow();
    const std::string restDump = Monitor().DumpState();
    changes[i](Monitor());
    EXPECT_NE(hashNow(), rest);
    EXPECT_NE(Monitor().DumpState(), restDump);
  }
}

}  // namespace
