/*
 * Checks the record of one run against the save data it is filled from and written back to, and
 * against the frame hash. A fixture rebuilds the run singleton and resets the save data around its
 * tests, so a test sets only the fields it depends on. Values are followed one way at a time: slot
 * to run at the start of a local game, run to slot on storing, checkpoint to position on a retry,
 * fields to hash and dump. The last test works on a run object of its own and covers the node
 * tables and the order of their locks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/shell/SaveData.h"
#include "src/shell/StateHash.h"
#include "src/stage/CIngameConstant.h"

namespace {

class IngameConstantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CIngameConstant::DestroyInstance();
    DestroySaveData();
    ResetSaveData(GetSaveData());
  }
  void TearDown() override {
    CIngameConstant::DestroyInstance();
    DestroySaveData();
  }
  // A fresh accumulator for each call, so the value depends on the run's fields alone and two
  // calls can be compared.
  static uint64_t Hash() {
    CStateHash hash;
    CIngameConstant::GetInstance()->HashState(hash);
    return hash.Value();
  }
};

TEST_F(IngameConstantTest, StartsWithThePlayersReset) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  // Create hands back the instance that already exists, so both pointers must be the same.
  EXPECT_EQ(run, CIngameConstant::Create());
  EXPECT_EQ(run->position.world, 1);
  EXPECT_EQ(run->checkpoint.stage, 1);
  EXPECT_EQ(run->checkpointOwner, -1);
  EXPECT_EQ(run->checkpointReached, 0);
  EXPECT_EQ(run->releaseDecision, CIngameConstant::kReleaseTitle);
  for (int i = 0; i < kRunPlayers; ++i) {
    EXPECT_EQ(run->colour[i], i);
    EXPECT_EQ(run->present[i], 1);
  }
}

TEST_F(IngameConstantTest, ALocalGameTakesItsPlayersFromTheSlot) {
  stSaveData& data = GetSaveData();
  data.slots[1].lives[0] = 7;
  data.slots[1].lives[1] = 3;
  data.slots[1].coins[1] = 42;
  data.slots[1].continues[0] = 2;
  data.slots[1].holeFound[11] = 1;
  data.slots[1].holeFound[95] = 1;
  data.slots[1].cleared[12] = 1;  // a cleared stage is not a secret
  // Two players on slot 1. The run starts out with all players present, so the zeros checked below
  // show that the start clears the flags beyond the player count.
  RunState::StartLocalGame(2, 1);

  const CIngameConstant* run = CIngameConstant::GetInstance();
  EXPECT_EQ(run->playerCount, 2);
  EXPECT_EQ(data.currentSlot, 1);
  const uint8_t present[kRunPlayers] = {1, 1, 0, 0};
  for (int i = 0; i < kRunPlayers; ++i) EXPECT_EQ(run->present[i], present[i]) << i;
  EXPECT_EQ(run->lives[0], 7);
  EXPECT_EQ(run->lives[1], 3);
  EXPECT_EQ(run->coins[1], 42);
  EXPECT_EQ(run->continues[0], 2);
  // The test writes no power anywhere, so both players get their 2 from the defaults.
  EXPECT_EQ(run->power[0], 2);
  EXPECT_EQ(run->power[1], 2);
  // The two marked holes, 11 and 95, make the 2; counting the cleared stage as well would give 3.
  EXPECT_EQ(run->secretsFound, 2);
}

TEST_F(IngameConstantTest, PlayersGoBackToTheSlotInPlayOnly) {
  stSaveData& data = GetSaveData();
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 1;
  run->lives[0] = 9;
  run->coins[0] = 50;
  run->lives[1] = 4;  // not a player of this run
  data.currentSlot = -1;
  run->StorePlayersToSlot();  // no slot: nothing written
  for (const stSlotSave& slot : data.slots) EXPECT_NE(slot.lives[0], 9);
  data.currentSlot = 2;
  run->StorePlayersToSlot();
  EXPECT_EQ(data.slots[2].lives[0], 9);
  EXPECT_EQ(data.slots[2].coins[0], 50);
  EXPECT_NE(data.slots[2].lives[1], 4);
}

TEST_F(IngameConstantTest, AContinueRefillsLivesAndCountsOnceEverywhere) {
  stSaveData& data = GetSaveData();
  // One below the cap: the first continue reaches it and the second must leave it there.
  data.global.totalContinues = kCounterCap - 1;
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->lives[3] = 0;
  run->power[3] = 0;
  run->UseContinue(3);
  EXPECT_EQ(run->lives[3], 10);
  EXPECT_EQ(run->power[3], 2);
  EXPECT_EQ(run->continues[3], 1);
  EXPECT_EQ(data.global.totalContinues, kCounterCap);
  run->UseContinue(3);
  EXPECT_EQ(data.global.totalContinues, kCounterCap);  // capped
  run->UseContinue(4);                                 // no such player: nothing
  run->UseContinue(-1);
  // The run's own count goes 0, 1, 2: the cap on the global total does not hold it back, and the
  // calls for players 4 and -1 added nothing.
  EXPECT_EQ(run->continues[3], 2);
}

TEST_F(IngameConstantTest, RetryRestoresWhatTheCheckpointRecorded) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->position.mapId = 2;
  run->position.startX = 400;
  run->score.elapsedFrames = 1000;
  run->score.secretFound = 1;
  run->TakeCheckpoint();
  // The score's checkpoint copy is assigned directly here, beside TakeCheckpoint, so the restore
  // has both a position and a score to put back.
  run->checkpointScore = run->score;
  run->position.mapId = 3;
  run->position.startX = 1200;
  run->score.elapsedFrames = 5000;
  run->score.secondGoal = 1;
  run->RestoreCheckpoint();
  EXPECT_EQ(run->position.mapId, 2);
  EXPECT_EQ(run->position.startX, 400);
  EXPECT_EQ(run->score.elapsedFrames, 1000);
  EXPECT_EQ(run->score.secretFound, 1);
  // The second goal was set after the copy was made, so the retry takes it away again.
  EXPECT_EQ(run->score.secondGoal, 0);
}

TEST_F(IngameConstantTest, PlayModeFollowsTheFriendlyOption) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  GetSaveData().global.friendlyMode = 1;
  run->SyncPlayMode();
  // The two settings run opposite ways: friendly 1 gives play mode 0, friendly 0 gives play mode
  // 1.
  EXPECT_EQ(run->playMode, 0);
  GetSaveData().global.friendlyMode = 0;
  run->SyncPlayMode();
  EXPECT_EQ(run->playMode, 1);
}

// The hash sees every simulation field and nothing else; the dump names what differs.
TEST_F(IngameConstantTest, HashAndDumpFollowTheSimulationFields) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  const uint64_t before = Hash();
  const std::string dumpBefore = run->DumpState();
  run->playerName[0] = "someone";
  run->addingNodes.insert(3);
  // Which slot this copy plays differs between the copies of one network game.
  run->ownSlot = 2;
  run->nodeSeeds[3] = 9;
  EXPECT_EQ(Hash(), before);
  EXPECT_EQ(run->DumpState(), dumpBefore);
  run->position.playerStartY[3] = 0.5f;
  EXPECT_NE(Hash(), before);
  const std::string dumpAfter = run->DumpState();
  EXPECT_NE(dumpAfter, dumpBefore);
  // Floats are dumped in hexadecimal, which is exact: 0.5 is 0x1p-1. The pair is the start x and y
  // of player 3.
  EXPECT_NE(dumpAfter.find("p3=0x0p+0,0x1p-1"), std::string::npos) << dumpAfter;
  run->position.playerStartY[3] = 0.0f;
  // Putting the old value back restores the old hash, so it follows the present content and not
  // the number of changes.
  EXPECT_EQ(Hash(), before);
  run->coins[2] = 1;
  EXPECT_NE(Hash(), before);
  run->coins[2] = 0;
  run->checkpointReached = 1;
  EXPECT_NE(Hash(), before);
  EXPECT_NE(run->DumpState().find(" reached=1 "), std::string::npos) << run->DumpState();
}

}  // namespace

// The node tables: a slot per node, freed when the node goes, and the nodes being added. Their locks rank
// after the transport's agent map: taken inside it they are in order, around it they are a breach.
TEST(IngameConstantNodeTest, NodeTablesKeepSlotsAndTheAddingListInOneLockOrder) {
  struct stRun : CIngameConstant {};
  stRun run;
  run.nodeSlots = {{1, 0}, {7, 2}, {9, 200}};
  run.slotTaken[0] = run.slotTaken[2] = 1;
  EXPECT_EQ(run.GetPlayerSlot(1), 0);
  EXPECT_EQ(run.GetPlayerSlot(7), 2);
  EXPECT_EQ(run.GetPlayerSlot(8), -1);
  EXPECT_EQ(run.GetPlayerSlot(9), -1) << "a slot out of range is no slot";
  run.RemoveNetworkNode(7);
  run.RemoveNetworkNode(7);
  // Removing node 7 frees slot 2, and doing it twice is harmless. Node 9 holds slot 200, which
  // must not be used as an index into slotTaken.
  run.RemoveNetworkNode(9);
  EXPECT_EQ(run.GetPlayerSlot(7), -1);
  EXPECT_EQ(std::vector<uint8_t>(run.slotTaken, run.slotTaken + 4), (std::vector<uint8_t>{1, 0, 0, 0}));

  // A node's announced value is taken once; the tables' clearing drops the values not taken.
  run.nodeSeeds = {{4, 0}, {5, 55}};
  // Starts at 1 so that the 0 taken from node 4 can be told from an untouched output. Zero is a
  // valid seed, hence the separate return value for success.
  uint32_t seed = 1;
  EXPECT_TRUE(run.TakeNodeSeed(4, &seed));
  EXPECT_EQ(seed, 0u);
  EXPECT_FALSE(run.TakeNodeSeed(4, &seed));
  EXPECT_FALSE(run.TakeNodeSeed(6, &seed));
  EXPECT_EQ(seed, 0u);

  run.addingNodes = {3, 300};
  EXPECT_TRUE(run.IsAddingNode(3));
  EXPECT_TRUE(run.IsAddingNode(300));
  run.RemoveAddingNode(3);
  EXPECT_FALSE(run.IsAddingNode(3));
  run.ClearNetworkNodes();
  EXPECT_FALSE(run.IsAddingNode(300));
  EXPECT_EQ(run.GetPlayerSlot(1), -1);
  EXPECT_EQ(run.slotTaken[0], 0);
  EXPECT_FALSE(run.TakeNodeSeed(5, &seed));

  // The counter may already hold breaches from earlier in the process, so only its growth is
  // compared.
  const uint64_t before = Network::LockOrderViolations();
  Network::CNetCS agentMap;
  {
    NET_LOCK_AS(agents, agentMap, "mAgentMapCS");
    run.GetPlayerSlot(1);
    run.IsAddingNode(1);
  }
  EXPECT_EQ(Network::LockOrderViolations(), before);
  {
    NET_LOCK_AS(info, run.networkInfoLock, "NetworkInfoCS");
    run.GetPlayerSlot(1);  // re-entered
    NET_LOCK_AS(agents, agentMap, "mAgentMapCS");
  }
  // Taking the info lock again inside itself adds nothing; the one new breach is the agent map
  // taken after it.
  EXPECT_EQ(Network::LockOrderViolations(), before + 1);
}
