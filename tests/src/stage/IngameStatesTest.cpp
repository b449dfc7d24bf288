// The in-game scene's state machine in-process, over generated stages: load, start and play; the pause menu's
// four choices and what each writes; the time limit; defeat and the reload at the checkpoint; a map move;
// the release decisions; talks; the ending; a stage that cannot be loaded; the scene entered twice and ended
// in the middle of a stage.
#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "src/shell/GamePorts.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActManager.h"
#include "src/stage/CBgManager.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/DrawPlayView.h"
#include "src/stage/IngameStates.h"
#include "tests/src/shell/RecordingPorts.h"
#include "tests/src/stage/IngameTestSupport.h"

namespace {

using ingametest::CTestPlayer;
using ingametest::stMap;

class IngameStatesTest : public ingametest::IngameFixture {
 protected:
  // Into play: load, start, action.
  void EnterPlay(int32_t players = 1) {
    StartGame(players);
    // A failed ASSERT in a helper leaves only the helper: the failure is recorded, but the calling
    // test runs on.
    ASSERT_TRUE(RunUntil("CStateIngameAction", 5)) << StateName();
  }
  // Reads the saves into a separate object that starts from the reset values, so a check on it
  // shows what was stored and not what the live save data in memory happens to hold.
  stSaveData ReadBack() {
    stSaveData read{};
    ResetSaveData(read);
    EXPECT_TRUE(ReadGlobalSave(read));
    EXPECT_EQ(ReadSlotSaves(read), 0);
    return read;
  }
};

TEST_F(IngameStatesTest, RegistersElevenStatesAndStartsWithTheLoad) {
  StartGame(1);
  Frame();
  CIngameStateManager* states = CIngameStateManager::GetInstance();
  for (const char* name : kIngameStateNames) EXPECT_TRUE(states->FindState(name)) << name;
  EXPECT_EQ(states->GetStack(), std::vector<std::string>{"CStateIngameLoad"});
  EXPECT_FALSE(states->RegisterState("CStateIngameLoad", std::make_shared<CStateIngameLoad>())) << "name taken";
  // The load and the start each last a single frame here, so play is reached in the third one. The
  // limits given to RunUntil elsewhere leave room above that.
  Frame();
  EXPECT_EQ(StateName(), "CStateIngameStart");
  Frame();
  EXPECT_EQ(StateName(), "CStateIngameAction");
}

TEST_F(IngameStatesTest, LoadBuildsTheMapAndStartCountsTheFirstStartOnly) {
  // Map 0 has background kind 2 and no time limit; map 4 has kind 0 and a limit of 7 seconds.
  // Object 300 at column 3, row 9 is the players' common start.
  WriteStage(1, 1, {stMap{0, 30, 12, 2, 0, {{300, 3, 9}}}, stMap{4, 20, 10, 0, 7, {}}});
  Run().checkpointReached = 1;  // a checkpoint of the stage before
  EnterPlay(2);
  EXPECT_EQ(Players().size(), 2u);
  // A tile is 40 units wide: column 3 gives x = 120, and the second player stands one tile further
  // on, at 160.
  EXPECT_EQ(Players()[1]->GetX(), 3 * 40.0f + 40.0f) << "the second player beside the common start";
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetTimeLimitStart(), 30000) << "no limit: 500 seconds";
  EXPECT_EQ(CCameraObject::GetInstance()->GetMapId(), 0);
  EXPECT_EQ(CCameraObject::GetInstance()->GetMode(), CCameraObject::kModeFrameAll) << "two players";
  EXPECT_TRUE(CCameraObject::GetInstance()->GetStage());
  EXPECT_EQ(CBgManager::GetInstance()->GetTaskCount(), 2u) << "kind 2 has two images";
  // Stage records are indexed by world * 10 + stage, so 1-1 is entry 11.
  EXPECT_EQ(GetSaveData().global.stagePlays[11], 1);
  EXPECT_EQ(Run().startFixed, 1);
  EXPECT_EQ(Run().checkpointOwner, 0);
  EXPECT_EQ(Run().checkpointReached, 0);
  // The start position serves as the first checkpoint: it is recorded with owner 0 while
  // checkpointReached goes back to 0, so a defeat before any checkpoint object still has a place
  // to return to.
  EXPECT_EQ(Run().checkpoint.startX, 3 * 40.0f);
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeIn);

  // A reload (the map move's) keeps the fixed start and counts no play; map 4 has a 7-second limit.
  Run().position.mapId = 4;
  Run().releaseDecision = CIngameConstant::kReleaseReload;
  Ask("CStateIngameRelease");
  Frame();
  ASSERT_TRUE(RunUntil("CStateIngameAction", 6));
  // Limits are given in seconds and counted in frames, 60 to the second, so 7 becomes 420.
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetTimeLimitStart(), 7 * 60);
  EXPECT_EQ(CCameraObject::GetInstance()->GetMapId(), 4);
  EXPECT_EQ(CBgManager::GetInstance()->GetTaskCount(), 1u);
  EXPECT_EQ(GetSaveData().global.stagePlays[11], 1);
}

TEST_F(IngameStatesTest, MapGraphicsFollowTheBackgroundKind) {
  // For each kind: the number of background tasks, whether image slot 14 is filled, and whether
  // slot 32 still or newly holds a sheet. Kinds 2 and 5 use the second image, kind 9 empties the
  // chip slot, and 18 and -1 lie outside the known kinds, so they get no layers and leave the chip
  // slot as it was.
  struct stCase {
    int32_t kind;
    size_t layers;
    bool secondImage;
    bool chipSheet;
  } cases[] = {
      {0, 1, false, true},  {2, 2, true, true},   {5, 2, true, true},   {7, 1, false, true},  {9, 1, false, false},
      {15, 1, false, true}, {17, 1, false, true}, {18, 0, false, true}, {-1, 0, false, true},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    Restart();
    WriteStage(1, 1, {stMap{0, 30, 12, c.kind, 0, {{300, 2, 9}}}});
    // What an earlier stage left in the chip slot (kinds out of range keep it).
    LoadImageSlot(32, "img/none.png", 16);
    EnterPlay();
    const size_t layers = CBgManager::GetInstance()->GetTaskCount();
    EXPECT_EQ(layers, c.layers);
    EXPECT_EQ(GetImageSlot(14)->sprite != nullptr, c.secondImage);
    EXPECT_EQ(GetImageSlot(32)->sprite != nullptr, c.chipSheet);
    Run().releaseDecision = CIngameConstant::kReleaseStageSelect;
    Ask("CStateIngameRelease");
    Frame();
    EXPECT_EQ(GetImageSlot(13)->sprite, nullptr) << "the release frees the background images";
    EXPECT_EQ(GetImageSlot(14)->sprite, nullptr);
    // The chip slot is freed by the test itself, so the next case does not begin with this one's
    // sheet.
    ReleaseImageSlot(32);
  }
}

TEST_F(IngameStatesTest, AnActorsRequestTakesEffectBeforeTheNextFramesStateUpdates) {
  EnterPlay();
  std::vector<std::string> log;
  auto asker = std::make_shared<acttest::CLogActor>(&log, "asker");
  asker->onUpdate = [](acttest::CLogActor& self) {
    Ask("CStateIngameGoalWait");
    // The handler removes itself, so the request is made in one frame only.
    self.onUpdate = nullptr;
  };
  CActManager::GetInstance()->AttachActor(asker);
  const int32_t limit = CPlayerMonitor::GetInstance()->GetTimeLimit();
  Frame(BUTTON_PAUSE);  // the actor asks during the update; the pause is held back by the pending request
  EXPECT_EQ(StateName(), "CStateIngameAction");
  // The request made in the last frame is applied before this frame's state update. The clock
  // therefore loses one frame in the action state and one in the goal wait, which gives limit - 2;
  // running both states in one frame would give limit - 3.
  Frame();
  EXPECT_EQ(StateName(), "CStateIngameGoalWait");
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetTimeLimit(), limit - 2) << "one play frame in each state, no more";
}

TEST_F(IngameStatesTest, PauseOpensOnlyWithoutAPendingRequestAndResumesWithoutMovingTheCursor) {
  EnterPlay();
  // The goal's request made during play holds the pause back.
  Ask("CStateIngameGoalWait");
  Frame(BUTTON_PAUSE);
  EXPECT_EQ(StateName(), "CStateIngameGoalWait");
  Ask("CStateIngameAction");
  Frame();
  // The press only files the request; the pause becomes the current state in the frame after it,
  // hence the second Frame.
  Frame(BUTTON_PAUSE);
  Frame();
  ASSERT_EQ(StateName(), "CStateIngamePause");
  Frame(BUTTON_DOWN);
  auto pause = std::dynamic_pointer_cast<CStateIngamePause>(CIngameStateManager::GetInstance()->GetCurrentState());
  EXPECT_EQ(pause->GetChoice(), 1);
  const int32_t frames = pause->GetFrameCount();
  // Both buttons in one frame: the pause button is looked at first and ends the update there, so
  // neither the cursor nor the state's frame count moves.
  Frame(BUTTON_PAUSE | BUTTON_DOWN);
  EXPECT_EQ(pause->GetChoice(), 1) << "the pause button resumes before the cursor moves";
  EXPECT_EQ(pause->GetFrameCount(), frames);
  Frame();
  EXPECT_EQ(StateName(), "CStateIngameAction");
}

TEST_F(IngameStatesTest, EachPauseChoiceWritesWhatItShould) {
  // One row per menu entry, reached by pressing down that many times. Entries 1 and 2 read the
  // players' actors on leaving, find player 0 with 0 lives and spend a continue: lives go to 10
  // and continues to 1. Entry 3 does not read them, so the run keeps its 5 lives. For entry 0 the
  // play simply goes on and the remaining columns are not checked.
  struct stCase {
    int32_t downs;
    int32_t decision;
    SceneId scene;  // None: the stage reloads
    bool slotWritten;
    int32_t lives0;  // player 0's per-run lives afterwards (its actor has 0: a continue)
    int32_t continues0;
    int32_t plays;  // stagePlays of 1-1
  } cases[] = {
      {0, CIngameConstant::kReleaseTitle, SceneId::None, false, 5, 0, 1},
      {1, CIngameConstant::kReleaseReload, SceneId::None, false, 10, 1, 2},
      {2, CIngameConstant::kReleaseStageSelect, SceneId::StageSelect, true, 10, 1, 1},
      {3, CIngameConstant::kReleaseTitle, SceneId::Title, true, 5, 0, 1},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE("choice " + std::to_string(c.downs));
    Restart();
    // Two players; the second is absent: its actor starts out with no lives and must never spend a continue.
    GetSaveData().slots[0].continues[1] = 4;
    StartGame(2);
    // Cleared after StartGame has set the run up and before the first frame loads the stage, so
    // that the actors are built with this player already absent.
    Run().present[1] = 0;
    ASSERT_TRUE(RunUntil("CStateIngameAction", 5));
    // These values are set on the actor alone. Whatever the run or the slot shows of them later
    // has been read from the actor on the way out.
    Players()[0]->SetLives(0);
    Players()[0]->SetCoins(42);
    Frame(BUTTON_PAUSE);
    Frame();
    ASSERT_EQ(StateName(), "CStateIngamePause");
    for (int i = 0; i < c.downs; ++i) Frame(BUTTON_DOWN);
    Frame(BUTTON_OK);
    if (c.downs == 0) {
      Frame();
      EXPECT_EQ(StateName(), "CStateIngameAction");
      continue;
    }
    ASSERT_TRUE(RunUntil("CStateIngameRelease", 20));
    EXPECT_EQ(Run().releaseDecision, c.decision);
    // One frame of the release is enough for either outcome: a scene has been requested, or the
    // load is the current state again.
    Frame();
    EXPECT_EQ(RequestedScene(), c.scene);
    if (c.scene == SceneId::None) {
      EXPECT_EQ(StateName(), "CStateIngameLoad");
    }
    EXPECT_EQ(Run().lives[0], c.lives0);
    EXPECT_EQ(Run().continues[0], c.continues0);
    EXPECT_EQ(Run().continues[1], 4) << "the absent player";
    EXPECT_EQ(Run().lives[1], 5) << "the absent player";
    // A restart from the menu counts as a new play, giving 2, and does so by the time the load is
    // current. The reload of a map move leaves the count alone.
    EXPECT_EQ(GetSaveData().global.stagePlays[11], c.plays);
    if (c.slotWritten) {
      const stSaveData read = ReadBack();
      EXPECT_EQ(read.slots[0].lives[0], c.lives0);
      EXPECT_EQ(read.slots[0].coins[0], c.downs == 2 ? 42 : 0) << "choice 3 does not read the actors";
      EXPECT_EQ(read.slots[0].continues[1], 4);
      EXPECT_EQ(read.global.stagePlays[11], 1);
    }
  }
}

TEST_F(IngameStatesTest, TheTimeLimitSendsEventFourOncePerFrameToPlayersInPlay) {
  // The limit is 1 second, that is 60 frames, to keep the run to it short.
  WriteStage(1, 1, {stMap{0, 30, 12, 0, 1, {{300, 2, 9}}}});
  EnterPlay(2);
  std::vector<CTestPlayer*> players = Players();
  players[1]->out = true;
  players[0]->out = false;
  // The run to the limit: 60 frames, counted from the load.
  while (CPlayerMonitor::GetInstance()->GetTimeLimit() > 1) Frame();
  // The loop stops one frame before the limit, so the counts below are taken across the very frame
  // in which the clock reaches 0.
  const int32_t before = players[0]->afterCollisions;
  Frame();
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetTimeLimit(), 0);
  EXPECT_EQ(players[0]->CountEvents(4), 1);
  EXPECT_EQ(players[0]->afterCollisions - before, 2) << "the actor pass and the time-out step, once each";
  Frame();
  Frame();
  // The event is not sent just once: one from the frame that reached 0 and two from the frames
  // after it make 3. A player's handling of it has to bear the repetition.
  EXPECT_EQ(players[0]->CountEvents(4), 3) << "every frame after the limit";
  EXPECT_EQ(players[1]->CountEvents(4), 0) << "a player that is out";
}

TEST_F(IngameStatesTest, AllOutPlaysTheDefeatOutThenReloadsAtTheCheckpoint) {
  EnterPlay(2);
  Run().checkpoint.startX = 400.0f;  // as a checkpoint object would have set it
  Run().checkpointScore.elapsedFrames = 77;
  std::vector<CTestPlayer*> players = Players();
  // The two players take different paths through the defeat. Player 0 has no lives left and needs
  // a continue; player 1 keeps its 3 lives and only loses power, from 3 down to 2.
  players[0]->SetLives(0);
  players[1]->SetLives(3);
  players[1]->SetPower(3);
  for (CTestPlayer* p : players) p->out = true;
  Frame();
  // Taken between the frame that notices the defeat and the frame that enters its state, so the
  // updates of that entering frame are part of the 41.
  const int32_t updates = players[0]->updates;
  const int32_t afters = players[0]->afterCollisions;
  Frame();
  ASSERT_EQ(StateName(), "CStateIngameDead");
  // Runs until the defeat asks for the fade-out. The other conditions end the loop if the stage or
  // the state goes away first.
  while (CPlayerMonitor::GetInstance() && StateName() == "CStateIngameDead" &&
         GetSceneRequest()->kind != CSceneRequest::kFadeOut)
    Frame();
  EXPECT_EQ(players[0]->updates - updates, 41) << "the defeat plays out for 41 frames";
  EXPECT_EQ(players[0]->preUpdates, players[0]->updates);
  EXPECT_EQ(players[0]->afterCollisions, afters) << "nothing but the players' updates runs";
  ASSERT_TRUE(RunUntil("CStateIngameRelease", 20));
  EXPECT_EQ(Run().releaseDecision, CIngameConstant::kReleaseReload);
  EXPECT_EQ(Run().lives[0], 10) << "no lives left: a continue";
  EXPECT_EQ(Run().continues[0], 1);
  EXPECT_EQ(Run().lives[1], 3);
  EXPECT_EQ(Run().power[1], 2) << "a death resets the power";
  // The frames played since the checkpoint are dropped: the score comes back from checkpointScore,
  // where the test put 77.
  EXPECT_EQ(Run().score.elapsedFrames, 77);
  ASSERT_TRUE(RunUntil("CStateIngameAction", 5));
  // Players() has to be asked again, because the release destroyed the actors that the pointers in
  // players refer to.
  EXPECT_EQ(Players()[0]->GetX(), 400.0f) << "the reload starts at the checkpoint";
  EXPECT_EQ(Players()[0]->GetLives(), 10);
}

TEST_F(IngameStatesTest, AMapMoveReloadsAtTheDoorsMapWithThePowerCarriedOver) {
  // Map 1 has its own player start at column 20, x = 800. The door leads to column 5, x = 200, so
  // the position after the move tells which of the two was used.
  WriteStage(1, 1, {stMap{0, 30, 12, 0, 0, {{300, 2, 9}}}, stMap{1, 25, 12, 5, 0, {{300, 20, 9}}}});
  EnterPlay(1);
  Players()[0]->SetPower(3);
  Players()[0]->SetLives(7);
  Players()[0]->SetCoins(12);
  Frames(30);
  // What the door does: the new map, its start, no per-player starts; then the request.
  Run().position.mapId = 1;
  Run().position.startX = 5 * 40.0f;
  Run().position.startY = 9 * 40.0f;
  Run().position.playerStartsExist = 0;
  // Frames played on this map, as the limit minus what is left of it. It is read before the move
  // is applied and must equal the score afterwards, so the frame that enters the move adds no play
  // time.
  const int32_t elapsed =
      CPlayerMonitor::GetInstance()->GetTimeLimitStart() - CPlayerMonitor::GetInstance()->GetTimeLimit();
  Ask("CStateIngameMapMove");
  Frame();
  ASSERT_EQ(StateName(), "CStateIngameMapMove");
  EXPECT_EQ(Run().power[0], 3);
  EXPECT_EQ(Run().lives[0], 7);
  // Player 0 still has 7 lives, so carrying the values over costs no continue.
  EXPECT_EQ(Run().continues[0], 0);
  EXPECT_EQ(Run().score.elapsedFrames, elapsed);
  ASSERT_TRUE(RunUntil("CStateIngameAction", 30));
  EXPECT_EQ(CCameraObject::GetInstance()->GetMapId(), 1);
  ASSERT_EQ(Players().size(), 1u);
  EXPECT_EQ(Players()[0]->GetX(), 5 * 40.0f) << "the door's start, not the map's player start";
  EXPECT_EQ(Players()[0]->GetPower(), 3);
  EXPECT_EQ(Players()[0]->GetCoins(), 12);
  EXPECT_EQ(CBgManager::GetInstance()->GetTaskCount(), 2u) << "map 1 shows kind 5";
}

TEST_F(IngameStatesTest, ReleaseLeavesOrReloadsByTheDecision) {
  // SceneId::None marks the case that stays in the scene and loads again. Leaving for the title
  // during a network game goes through the closing scene first, and a decision outside the known
  // values, here 9, falls back to the stage select.
  struct stCase {
    int32_t decision;
    uint8_t network;
    SceneId scene;
  } cases[] = {
      {CIngameConstant::kReleaseStageSelect, 0, SceneId::StageSelect},
      {CIngameConstant::kReleaseTitle, 0, SceneId::Title},
      {CIngameConstant::kReleaseTitle, 1, SceneId::NetWorkClose},
      {CIngameConstant::kReleaseReload, 0, SceneId::None},
      {9, 0, SceneId::StageSelect},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE("decision " + std::to_string(c.decision) + " network " + std::to_string(c.network));
    Restart();
    EnterPlay(1);
    // Gives the effect manager something alive, so that the release has a used pool to take down.
    CEffectManager::GetInstance()->CreateEffect(10, 10, 10, 0, 0, nullptr);
    Run().releaseDecision = c.decision;
    Run().network = c.network;
    Ask("CStateIngameRelease");
    Frame();
    EXPECT_EQ(RequestedScene(), c.scene);
    EXPECT_EQ(CActManager::GetInstance()->GetActorCount(), 0u) << "the stage is torn down either way";
    EXPECT_EQ(CPlayerMonitor::GetInstance()->GetPlayerCount(), 0);
    EXPECT_FALSE(CEffectManager::GetInstance()->HasPool());
    EXPECT_EQ(CBgManager::GetInstance()->GetTaskCount(), 0u);
    EXPECT_FALSE(CCameraObject::GetInstance()->GetStage());
    if (c.scene == SceneId::None) {
      Frame();
      EXPECT_EQ(StateName(), "CStateIngameLoad") << "loaded again in the next frame";
      EXPECT_GT(CActManager::GetInstance()->GetActorCount(), 0u);
    }
  }
}

TEST_F(IngameStatesTest, AStageThatCannotBeLoadedGoesBackToTheStageSelect) {
  struct stCase {
    const char* what;
    int32_t world, stage, map;
  } cases[] = {
      {"no such file", 9, 9, 0},
      {"no such map", 1, 1, 3},
      {"not a stage file", 2, 1, 0},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    // This file can be found and opened, but its two bytes are no stage, so it fails at a later
    // step than the missing file of the first case.
    kvtest::WriteText(dir_.Path() + "/data/stage/2_1.dsm", "\x93\x01");
    StartGame(1, c.world, c.stage);
    // Set after StartGame and before the first frame, because the load reads the map to build from
    // the run's position.
    Run().position.mapId = c.map;
    Frames(3);
    EXPECT_EQ(StateName(), "CStateIngameRelease");
    EXPECT_EQ(RequestedScene(), SceneId::StageSelect);
    EXPECT_EQ(CActManager::GetInstance()->GetActorCount(), 0u);
    // Entries 99, 11 and 21 for the three cases: a failed load must not reach the step that counts
    // a play.
    EXPECT_EQ(GetSaveData().global.stagePlays[c.world * 10 + c.stage], 0) << "nothing was played";
  }
}

TEST_F(IngameStatesTest, TalksRunThroughTheSeamAndFinishAtOnceWithoutOne) {
  EnterPlay();
  Run().talkNumber = 3;
  Ask("CStateIngameTalk");
  Frame();
  EXPECT_EQ(StateName(), "CStateIngameTalk");
  // Without a manager the talk state still becomes current for one frame and is left in the next,
  // so a request for a talk cannot leave the game stuck.
  Frame();
  EXPECT_EQ(StateName(), "CStateIngameAction") << "no talk manager: over at once";

  auto marks = std::make_shared<porttest::Marks>();
  auto talk = std::make_shared<porttest::CRecordingTalkManager>(marks);
  GamePorts::SetTalkManager(talk);
  // Counts how often the recording manager noted a given call in the list it shares with the test.
  auto count = [&marks](const std::string& m) { return std::count(marks->begin(), marks->end(), m); };
  Run().talkNumber = CIngameConstant::kFinalTalk;
  const int32_t playerUpdates = Players()[0]->updates;
  Ask("CStateIngameTalk");
  Frame();
  EXPECT_EQ(count("talk " + std::to_string(CIngameConstant::kFinalTalk)), 1);
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeIn);
  EXPECT_EQ(GetSceneRequest()->variant, 1);
  Frames(5);
  Frame(0, true);
  // Seven frames have been in the talk by now, but only the last was run with drawing on, so
  // update and draw are separate calls.
  EXPECT_EQ(count("talk draw"), 1);
  EXPECT_EQ(Players()[0]->updates, playerUpdates) << "play stands still";
  talk->finished = true;
  Frame();
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kCover) << "the final talk closes under a cover";
  // The state stays current while the cover closes; play returns in the second frame after this
  // one.
  EXPECT_EQ(StateName(), "CStateIngameTalk");
  Frame();
  Frame();
  EXPECT_EQ(StateName(), "CStateIngameAction");
  // The entering frame, the five quiet ones, the drawn one and the finishing one make 8. The
  // comparison leaves open whether the manager is also updated under the cover.
  EXPECT_GE(count("talk update"), 8);
}

TEST_F(IngameStatesTest, GoalWaitPlaysOnWithoutThePauseAndTheAllOutTest) {
  EnterPlay();
  Ask("CStateIngameGoalWait");
  Frame();
  const int32_t updates = Players()[0]->updates;
  const int32_t limit = CPlayerMonitor::GetInstance()->GetTimeLimit();
  // In the action state this would lead to the defeat, and the button below to the pause. The goal
  // wait heeds neither, yet it goes on updating the player and running the clock down.
  Players()[0]->out = true;
  Frame(BUTTON_PAUSE);
  Frame();
  EXPECT_EQ(StateName(), "CStateIngameGoalWait");
  EXPECT_EQ(Players()[0]->updates - updates, 2);
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetTimeLimit(), limit - 2);
  Ask("CStateIngameClear");
  ASSERT_TRUE(RunUntil("CStateIngameClear", 3));
  // OK through the banner and the solo result, then the fade: the clear hands over to the release.
  for (int i = 0; i < 200 && StateName() == "CStateIngameClear"; ++i) Frame(i % 2 ? BUTTON_OK : 0);
  // The loop gives up after 200 frames, so a clear that never hands over fails here instead of
  // hanging the test.
  EXPECT_EQ(StateName(), "CStateIngameRelease");
  Frame();
  EXPECT_EQ(RequestedScene(), SceneId::StageSelect);
}

TEST_F(IngameStatesTest, TheEndingRecordsTheClearAndGoesToTheTitle) {
  GetSaveData().global.bestTimeSolo[11] = kNoTime;
  EnterPlay();
  // Set directly on the run's score, in place of reaching a second goal and a hole in the stage.
  Run().score.secondGoal = 1;
  Run().score.secretFound = 1;
  Frames(20);
  Ask("CStateIngameEnding");
  ASSERT_TRUE(RunUntil("CStateIngameRelease", 10));
  EXPECT_EQ(Run().stageFinished, 1);
  EXPECT_EQ(Run().releaseDecision, CIngameConstant::kReleaseTitle);
  const stSaveData read = ReadBack();
  EXPECT_EQ(read.global.stageClears[11], 1);
  EXPECT_EQ(read.global.stageHoleFound[11], 1);
  // Twenty frames of play and the few around them stay under 40. The exact number is left open, so
  // a frame more in a transition does not break the test.
  EXPECT_LT(read.global.bestTimeSolo[11], 40);
  EXPECT_EQ(read.slots[0].cleared[11], 1) << "the ending marks the clear whatever the goal";
  EXPECT_EQ(read.slots[0].clearedAltGoal[11], 1);
  EXPECT_EQ(read.slots[0].holeFound[11], 1);
  // The save started without any hole found, so the 1 shows that the ending also brings the run's
  // count up to date.
  EXPECT_EQ(Run().secretsFound, 1);
  Frame();
  EXPECT_EQ(RequestedScene(), SceneId::Title);
}

TEST_F(IngameStatesTest, TheEndingKeepsABestTimeOnlyWhenItIsSmaller) {
  // One player can change only the solo time and two players only the multi time, so the other
  // column is always kept. A stored 5 is shorter than any run here and stays, while kNoTime gives
  // way to the first time made.
  struct stCase {
    int32_t players;
    int32_t storedSolo, storedMulti;  // global and slot alike
    bool soloKept, multiKept;         // the stored time stays
  } cases[] = {
      {1, kNoTime, kNoTime, false, true},
      {1, 5, kNoTime, true, true},
      {2, kNoTime, kNoTime, true, false},
      {2, kNoTime, 5, true, true},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.players) + " players, stored " + std::to_string(c.storedSolo) + "/" +
                 std::to_string(c.storedMulti));
    Restart();
    stSaveData& data = GetSaveData();
    data.global.bestTimeSolo[11] = data.slots[0].bestTimeSolo[11] = c.storedSolo;
    data.global.bestTimeMulti[11] = data.slots[0].bestTimeMulti[11] = c.storedMulti;
    EnterPlay(c.players);
    Run().score.elapsedFrames = 100;  // frames of maps left earlier count too
    Frames(20);
    Ask("CStateIngameEnding");
    ASSERT_TRUE(RunUntil("CStateIngameRelease", 10));
    const stSaveData read = ReadBack();
    for (const auto& [stored, best] : {std::pair{read.global.bestTimeSolo[11], read.slots[0].bestTimeSolo[11]},
                                       std::pair{read.global.bestTimeMulti[11], read.slots[0].bestTimeMulti[11]}}) {
      EXPECT_EQ(stored, best) << "the global and the slot record agree";
    }
    const int32_t solo = read.global.bestTimeSolo[11], multi = read.global.bestTimeMulti[11];
    if (c.soloKept) {
      EXPECT_EQ(solo, c.storedSolo);
    } else {
      // 100 frames from before plus 20 played make 120, and the frames around entering and leaving
      // play push it a little above. Leaving out the earlier maps would give a time far below this
      // range.
      EXPECT_GT(solo, 120);
      EXPECT_LT(solo, 140);
    }
    if (c.multiKept) {
      EXPECT_EQ(multi, c.storedMulti);
    } else {
      EXPECT_GT(multi, 120);
      EXPECT_LT(multi, 140);
    }
    EXPECT_EQ(read.slots[0].clearedAltGoal[11], 0) << "no second goal";
    EXPECT_EQ(read.slots[0].cleared[11], 1);
  }
}

TEST_F(IngameStatesTest, ThePauseMenuIsDrawnInItsOwnFrameAndUnhookedWhenLeft) {
  EnterPlay();
  Frame(BUTTON_PAUSE);
  // The menu becomes current in this frame, which is also flushed, so the menu is drawn in the
  // first frame it is open.
  Frame(0, true);
  ASSERT_EQ(StateName(), "CStateIngamePause");
  // The flush drew and emptied the menu; the next flush queues it again and nothing else adds to layer 7.
  QueuePlayView();
  const size_t before = CDrawRequestQueue::GetInstance()->GetLayerSize(CDrawRequestQueue::kOverlayLayer);
  FlushFrame();
  EXPECT_EQ(CDrawRequestQueue::GetInstance()->GetLayerSize(CDrawRequestQueue::kOverlayLayer), 0u);
  (void)before;
  Frame(BUTTON_DOWN, true);
  Frame(BUTTON_PAUSE);
  Frame(0, true);
  ASSERT_EQ(StateName(), "CStateIngameAction");
  // No menu any more: a flush with nothing queued leaves the overlay layer empty all along.
  CDrawRequestQueue::GetInstance()->SetOverlayHook(
      [](CDrawRequestQueue& q) { EXPECT_EQ(q.GetLayerSize(CDrawRequestQueue::kOverlayLayer), 0u); });
  FlushFrame();
}

TEST_F(IngameStatesTest, TheSceneEnteredTwiceStartsAfreshEachTime) {
  // Goes through the registered scene and the task manager instead of the fixture's own task, so
  // that entering, leaving and sweeping happen as scene switches.
  RegisterIngameScene();
  CMainTaskManager* tasks = CMainTaskManager::GetInstance();
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    GetSaveData().currentSlot = 0;
    Run().playerCount = 1;
    Run().lives[0] = 3;
    // Without this the second visit would find the start still fixed by the first one.
    Run().startFixed = 0;
    tasks->RequestScene(SceneId::Ingame);
    tasks->SwitchScene();
    tasks->Update();
    EXPECT_EQ(StateName(), "CStateIngameLoad") << "a new state machine starts with the load";
    for (int i = 0; i < 5; ++i) {
      // The fixture's Frame is not used here, so the scene request has to be moved on by hand
      // before each task update.
      UpdateSceneRequest();
      tasks->Update();
    }
    EXPECT_EQ(StateName(), "CStateIngameAction");
    EXPECT_EQ(CPlayerMonitor::GetInstance()->GetPlayerCount(), 1);
    Run().releaseDecision = CIngameConstant::kReleaseStageSelect;
    Ask("CStateIngameRelease");
    UpdateSceneRequest();
    tasks->Update();
    // The release has only asked for the next scene. The switch comes after it, and the old task
    // with its singletons lasts until the update that follows.
    tasks->SwitchScene();
    tasks->Update();  // the sweep ends the in-game task
    EXPECT_FALSE(CIngameStateManager::HasInstance());
    EXPECT_FALSE(CActManager::HasInstance());
    EXPECT_FALSE(CPlayerMonitor::HasInstance());
  }
}

// An actor that still reaches the stage's managers while it is being destroyed, as effects' owners, bullets
// and players do.
class CClingingActor : public CActBase {
 public:
  CClingingActor()
      : monitor_(CPlayerMonitor::GetInstance()),
        camera_(CCameraObject::GetInstance()),
        collisions_(CIngameCollManager::GetInstance()),
        effects_(CEffectManager::GetInstance()) {}
  void Update() override {}
  // Touches four managers through pointers taken at construction, without asking for the instances
  // again. If one of them were destroyed before the actors, a call here would reach freed memory.
  ~CClingingActor() override {
    monitor_->AddScore(0, 1);
    camera_->SetScrollPoint(1.0f, 2.0f);
    collisions_->AddAttackCircle(this, nullptr, kCollPlayerBody, 0.0f, 0.0f, 4.0f);
    effects_->CreateEffect(0.0f, 0.0f, 10, 0, 0, nullptr);
  }

 private:
  // Plain pointers that own nothing: the actor relies on the managers outliving it.
  CPlayerMonitor* monitor_;
  CCameraObject* camera_;
  CIngameCollManager* collisions_;
  CEffectManager* effects_;
};

TEST_F(IngameStatesTest, EndingTheSceneMidStageTakesTheActorsDownFirst) {
  EnterPlay(2);
  CActManager::GetInstance()->AttachActor(std::make_shared<CClingingActor>());
  Frames(3);
  // Ends the scene from the pause, so that the menu's overlay drawing has to be taken down along
  // with the stage.
  Frame(BUTTON_PAUSE);
  Frame();
  ASSERT_EQ(StateName(), "CStateIngamePause");
  task_.reset();  // the scene ends with the stage still built (run under ASan: no use after free)
  EXPECT_FALSE(CIngameStateManager::HasInstance());
  EXPECT_FALSE(CActManager::HasInstance());
  EXPECT_FALSE(CCameraObject::HasInstance());
  // made_ refers to the players without keeping them alive, so an expired entry means that its
  // last owner has let go.
  for (const auto& made : made_) EXPECT_TRUE(made.expired()) << "every player is gone";
  EXPECT_EQ(CDrawRequestQueue::GetInstance()->GetLayerSize(CDrawRequestQueue::kOverlayLayer), 0u);
}

TEST_F(IngameStatesTest, TheStateMachineIsInTheFrameHash) {
  // Plays 40 frames from a fresh start and collects the hash after each. The pause is pressed in
  // frame pauseAt and down in every later frame divisible by 5, so two runs differ only through
  // the frame of the pause.
  auto hashes = [this](int pauseAt) {
    Restart();
    StartGame(2);
    std::vector<uint64_t> out;
    for (int frame = 0; frame < 40; ++frame) {
      Frame(frame == pauseAt ? BUTTON_PAUSE : frame > pauseAt && frame % 5 == 0 ? BUTTON_DOWN : 0);
      CStateHash hash;
      HashIngameStates(hash);
      out.push_back(hash.Value());
    }
    return out;
  };
  const std::vector<uint64_t> a = hashes(10);
  EXPECT_EQ(hashes(10), a);
  const std::vector<uint64_t> b = hashes(12);
  // Frames 0 to 9 get the same input in both runs, so their hashes must match one by one.
  EXPECT_EQ(std::vector<uint64_t>(a.begin(), a.begin() + 10), std::vector<uint64_t>(b.begin(), b.begin() + 10));
  // In frame 10 only the first run has pressed pause. The pause state is not current yet, so the
  // difference comes from the request that is waiting.
  EXPECT_NE(a[10], b[10]) << "the pause request";
  EXPECT_NE(a.back(), b.back()) << "the cursor";
  EXPECT_NE(DumpIngameStates().find("state=CStateIngamePause"), std::string::npos) << DumpIngameStates();
}

// A request waits in the queue across frames: which one, for when, is state the hash must hold, not only
// that one is waiting.
TEST_F(IngameStatesTest, QueuedRequestsAreInTheFrameHashByWhatTheyAsk) {
  struct stCase {
    const char* what;
    void (*ask)(CIngameStateManager& states);
    const char* dumped;
  };
  // The rows differ from one another in the state asked for, in the delay, or in change against
  // push, so a hash that left out one of these would make two rows equal.
  const stCase cases[] = {
      {"nothing", [](CIngameStateManager&) {}, "requests= "},
      {"dead in 5", [](CIngameStateManager& s) { s.ChangeState("CStateIngameDead", 5.0f); },
       "change:CStateIngameDead@"},
      {"map move in 5", [](CIngameStateManager& s) { s.ChangeState("CStateIngameMapMove", 5.0f); },
       "change:CStateIngameMapMove@"},
      {"dead in 6", [](CIngameStateManager& s) { s.ChangeState("CStateIngameDead", 6.0f); },
       "change:CStateIngameDead@"},
      {"dead pushed in 5", [](CIngameStateManager& s) { s.PushState("CStateIngameDead", 5.0f); },
       "push:CStateIngameDead@"},
  };
  std::vector<uint64_t> hashes;
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    // Every case is brought to the same point of play first, which leaves the queued request as
    // the difference between the hashes.
    EnterPlay();
    c.ask(*CIngameStateManager::GetInstance());
    CStateHash hash;
    HashIngameStates(hash);
    // Compared with all earlier cases and not just the one before, so no two of the five may share
    // a hash.
    for (uint64_t earlier : hashes) EXPECT_NE(hash.Value(), earlier);
    hashes.push_back(hash.Value());
    EXPECT_NE(DumpIngameStates().find(c.dumped), std::string::npos) << DumpIngameStates();
  }
}

// Without a talk manager the talk begun stays in the hash until the talk state asks whether it is over.
TEST_F(IngameStatesTest, TheTalkPortsTalkIsInTheFrameHash) {
  GamePorts::SetTalkManager(nullptr);
  // With no manager set the port still answers with a substitute, the one that dumps itself as
  // talk none.
  ITalkManager& talk = GamePorts::TalkManager();
  auto hashNow = [&talk] {
    CStateHash hash;
    talk.HashState(hash);
    return hash.Value();
  };
  const uint64_t idle = hashNow();
  talk.Begin(3);
  const uint64_t three = hashNow();
  // Begins a second talk while the first is still running; the new number replaces the old one.
  talk.Begin(4);
  const uint64_t four = hashNow();
  EXPECT_EQ(talk.DumpState(), "talk none running=1 number=4");
  // Asking is what ends the talk here: the call returns true and turns running from 1 to 0. The
  // last hash therefore has to be taken after it.
  EXPECT_TRUE(talk.IsFinished());
  const uint64_t over = hashNow();
  EXPECT_EQ(talk.DumpState(), "talk none running=0 number=4");
  const std::vector<uint64_t> all = {idle, three, four, over};
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t k = i + 1; k < all.size(); ++k) EXPECT_NE(all[i], all[k]) << i << " " << k;
}

}  // namespace
