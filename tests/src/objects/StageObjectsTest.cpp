#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/objects/CActObjGoal.h"
#include "src/objects/CActObjMapMoveDoor.h"
#include "src/objects/StageObjects.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlayerFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CStageInfo.h"
#include "tests/src/objects/ObjectTestSupport.h"

namespace {

using cleartest::Requests;
using cleartest::Sounds;

using CTestPlayer = objtest::CBodyPlayer;

class StageObjectsTest : public objtest::ObjectFixture {
 protected:
  // The object the factory makes for a placement at tile corner (x, y).
  static std::shared_ptr<CActObject> Make(int32_t id, float x, float y, int32_t mode = 0, int32_t int1 = 0,
                                          int32_t int2 = 0) {
    stPlacement placement;
    placement.id = id;
    placement.x = x;
    placement.y = y;
    placement.mode = mode;
    placement.int1 = int1;
    placement.int2 = int2;
    return CActObjectFactory::CreateObject(placement);
  }
  template <class T>
  std::shared_ptr<T> Place(int32_t id, int32_t column, int32_t row, int32_t mode, int32_t int1 = 0,
                           int32_t int2 = 0) {
    auto made = std::dynamic_pointer_cast<T>(Make(id, column * 40.0f, row * 40.0f, mode, int1, int2));
    Manager().AttachActor(made);
    return made;
  }
};

TEST_F(StageObjectsTest, TheGoalsAndTheDoorAreMadeWithTheirValues) {
  auto goal = Make(270, 400, 360, 0, 0, 0);
  ASSERT_NE(goal, nullptr);
  EXPECT_EQ(goal->GetKind(), kActorObject);
  EXPECT_EQ(goal->GetId(), 270);
  EXPECT_EQ(goal->GetX(), 420.0f);
  EXPECT_EQ(goal->GetY(), 380.0f);
  EXPECT_EQ(goal->GetHomeX(), 420.0f);
  EXPECT_EQ(goal->GetOldY(), 380.0f);
  auto second = std::dynamic_pointer_cast<CActObjGoal>(Make(271, 0, 0, 1, 0, 0));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetAnimation(), CActObjGoal::kSecondWaiting);
  auto door = std::dynamic_pointer_cast<CActObjMapMoveDoor>(Make(260, 0, 0, 2, 7, 3));
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->GetMode(), 2);
  EXPECT_EQ(door->GetTargetColumn(), 7);
  EXPECT_EQ(door->GetTargetRow(), 3);
  for (int32_t id : {139, 259, 261, 274, 1001}) {
    EXPECT_EQ(Make(id, 0, 0, 0, 0, 0), nullptr) << id;
  }
}

// A player running into the goal: the goal-wait request at once, then the clear request once the player has
// walked to its place beyond the pole, or 360 frames after the touch when it never gets there.
TEST_F(StageObjectsTest, TouchingTheGoalAsksForTheWaitThenTheClear) {
  struct stRow {
    int32_t actionState;  // 54..57: the player's goal walk runs at 2 a frame, otherwise 0.5
    bool blocked;         // something keeps the player from walking
    int clearAt;          // the frame of the first clear request
  };
  for (const stRow& row : {stRow{56, false, 132}, stRow{0, false, 362}, stRow{56, true, 362}}) {
    SCOPED_TRACE(row.actionState);
    Requests().clear();
    Sounds().clear();
    auto goal = Place<CActObjGoal>(270, 10, 9, 0);
    auto player = AddPlayer(420.0f, 360.0f);
    player->keptAction = row.actionState;
    player->SetAction(row.actionState);
    player->blocked = row.blocked;
    Frame();
    EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameGoalWait"});
    EXPECT_EQ(Sounds(), std::vector<int32_t>{CActObjGoal::kGoalSound});
    EXPECT_EQ(player->events, std::vector<int32_t>{kEventGoal});
    EXPECT_EQ(goal->GetAnimation(), CActObjGoal::kTouched);
    EXPECT_EQ(CPlayerMonitor::GetInstance()->GetIntCount(), 1);
    EXPECT_EQ(CPlayerMonitor::GetInstance()->GetGoalOrder(0), 0);
    int clearAt = 0;
    for (int frame = 2; frame <= 400 && !clearAt; ++frame) {
      Frame();
      if (Requests().back() == "CStateIngameClear") clearAt = frame;
    }
    EXPECT_EQ(clearAt, row.clearAt);
    // Touched only once, and asked again every frame until the state changes.
    EXPECT_EQ(player->events.size(), 1u);
    Frame();
    EXPECT_EQ(Requests().back(), "CStateIngameClear");
    EXPECT_EQ(Requests()[Requests().size() - 2], "CStateIngameClear");
    if (row.clearAt < 362) {
      EXPECT_EQ(player->GetX(), goal->GetX() + 260.0f);
    }
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    CPlayerMonitor::GetInstance()->Init();
  }
}

// Two players through the goal in one frame share the first rank, a third later is third; an out player and
// one already in its goal run are not counted; the second goal marks the run's second-goal flag.
TEST_F(StageObjectsTest, ArrivalsAndTheSecondGoal) {
  auto goal = Place<CActObjGoal>(271, 10, 9, 1);
  auto a = AddPlayer(430.0f, 360.0f);
  auto b = AddPlayer(440.0f, 360.0f);
  auto c = AddPlayer(100.0f, 360.0f);
  auto d = AddPlayer(450.0f, 360.0f);
  d->OnEvent(kEventStartDead);
  Frame();
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  EXPECT_EQ(monitor->GetIntCount(), 2);
  EXPECT_EQ(monitor->GetGoalOrder(0), 0);
  EXPECT_EQ(monitor->GetGoalOrder(1), 0);
  EXPECT_EQ(monitor->GetGoalOrder(3), -1);
  EXPECT_EQ(goal->GetAnimation(), CActObjGoal::kSecondTouched);
  EXPECT_EQ(CIngameConstant::GetInstance()->score.secondGoal, 1);
  c->SetPosition(430.0f, 360.0f);
  Frame();
  EXPECT_EQ(monitor->GetIntCount(), 3);
  EXPECT_EQ(monitor->GetInt(2), 2);
  EXPECT_EQ(monitor->GetGoalOrder(2), 2);
  EXPECT_EQ(a->events, std::vector<int32_t>{kEventGoal});
}

// The ordinary goal never marks the second goal; the second goal marks it at its first touch only. With four
// arrivals listed a fifth is not listed and gets no rank, yet starts its goal run and the wait.
TEST_F(StageObjectsTest, TheSecondGoalMarksOnceAndAFifthArrivalIsNotListed) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  auto goal = Place<CActObjGoal>(270, 10, 9, 0);
  auto a = AddPlayer(430.0f, 360.0f);
  Frame();
  EXPECT_EQ(goal->GetAnimation(), CActObjGoal::kTouched);
  EXPECT_EQ(run->score.secondGoal, 0);
  Manager().DetachAll();
  monitor->Clear();
  monitor->Init();

  auto second = Place<CActObjGoal>(270, 10, 9, 1);
  a = AddPlayer(430.0f, 360.0f);
  auto b = AddPlayer(100.0f, 360.0f);
  Frame();
  EXPECT_EQ(run->score.secondGoal, 1);
  run->score.secondGoal = 0;
  b->SetPosition(430.0f, 360.0f);
  Frame();
  EXPECT_EQ(b->events, std::vector<int32_t>{kEventGoal});
  EXPECT_EQ(run->score.secondGoal, 0) << "marked at the first touch only";
  Manager().DetachAll();
  monitor->Clear();
  monitor->Init();

  Requests().clear();
  Place<CActObjGoal>(270, 10, 9, 0);
  a = AddPlayer(430.0f, 360.0f);
  for (int32_t i = 0; i < 4; ++i) monitor->AddInt(3);
  Frame();
  EXPECT_EQ(a->events, std::vector<int32_t>{kEventGoal});
  EXPECT_EQ(Requests().front(), "CStateIngameGoalWait");
  EXPECT_EQ(monitor->GetIntCount(), 4);
  EXPECT_EQ(monitor->GetGoalOrder(0), -1);
}

// A player standing at its place counts as arrived even when it is out since, while only living players are
// expected: one out at its place and one still walking make the clear come before the second arrives.
TEST_F(StageObjectsTest, AnOutPlayerAtItsPlaceCountsAsArrived) {
  auto goal = Place<CActObjGoal>(270, 10, 9, 0);
  auto fast = AddPlayer(430.0f, 360.0f);
  auto slow = AddPlayer(430.0f, 360.0f);
  fast->keptAction = 56;
  fast->SetAction(56);
  Frame();
  ASSERT_EQ(CPlayerMonitor::GetInstance()->GetIntCount(), 2);
  int frame = 1;
  for (; fast->GetX() < goal->GetX() + 260.0f && frame < 200; ++frame) Frame();
  ASSERT_LT(frame, 200);
  Frame();
  EXPECT_NE(Requests().back(), "CStateIngameClear") << "the slow one is still walking";
  fast->OnEvent(kEventStartDead);
  Frame();
  EXPECT_LT(slow->GetX(), goal->GetX() + 220.0f);
  EXPECT_EQ(Requests().back(), "CStateIngameClear");
}

// A player in the door without up does nothing; with up the door writes the map and the start tile and asks
// for the map move.
TEST_F(StageObjectsTest, TheDoorSendsThePartyToItsMap) {
  auto door = Place<CActObjMapMoveDoor>(260, 6, 9, 1, 3, 8);
  auto player = AddPlayer(270.0f, 360.0f);
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->position.mapId = 0;
  run->position.playerStartsExist = 1;
  Frame();
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(player->events.empty());
  player->holdUp = true;
  Frame();
  EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameMapMove"});
  EXPECT_EQ(player->events, std::vector<int32_t>{kEventDoorEntered});
  EXPECT_EQ(run->position.mapId, 1);
  EXPECT_EQ(run->position.startX, 120.0f);
  EXPECT_EQ(run->position.startY, 320.0f);
  EXPECT_EQ(run->position.playerStartsExist, 0);
  // Out of the door's box: nothing.
  Requests().clear();
  player->SetPosition(600.0f, 360.0f);
  Frame();
  EXPECT_TRUE(Requests().empty());
}

}  // namespace

namespace {

// Drawn relative to the view: the pole (layer 0, its pivot at 14, 236) and its front part (layer 5), the door
// (layer 0, pivot 23, 100); the second goal's pictures come from the other cells.
TEST_F(StageObjectsTest, TheGoalAndTheDoorDrawWhereTheViewSeesThem) {
  CCameraObject::GetInstance()->SetPosition(100.0f, 50.0f);
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  struct stRow {
    int32_t id, mode;
    float poleY, frontX;
  };
  for (const stRow& row : {stRow{270, 0, 0.0f, 0.0f}, stRow{271, 1, 280.0f, 140.0f}}) {
    queue.Clear();
    Make(row.id, 400, 360, row.mode, 0, 0)->Draw();
    ASSERT_EQ(queue.GetLayerSize(0), 1u);
    ASSERT_EQ(queue.GetLayerSize(5), 1u);
    const stDrawRequest* pole = queue.GetLayerRequest(0, 0);
    EXPECT_EQ(pole->imageSlot, 33);
    EXPECT_EQ(pole->source.x, 1320.0f);
    EXPECT_EQ(pole->source.y, row.poleY);
    EXPECT_EQ(pole->destination.x, 420.0f - 100.0f - 14.0f);
    EXPECT_EQ(pole->destination.y, 380.0f - 50.0f - 236.0f);
    const stDrawRequest* front = queue.GetLayerRequest(5, 0);
    EXPECT_EQ(front->imageSlot, 34);
    EXPECT_EQ(front->source.x, row.frontX);
    EXPECT_EQ(front->destination.x, 320.0f - 16.0f);
    EXPECT_EQ(front->destination.y, 330.0f - 337.0f);
  }
  queue.Clear();
  Make(260, 400, 360, 0, 0, 0)->Draw();
  ASSERT_EQ(queue.GetLayerSize(0), 1u);
  const stDrawRequest* door = queue.GetLayerRequest(0, 0);
  EXPECT_EQ(door->source.x, 960.0f);
  EXPECT_EQ(door->source.y, 760.0f);
  EXPECT_EQ(door->destination.x, 320.0f - 23.0f);
  EXPECT_EQ(door->destination.y, 330.0f - 100.0f);
}

// The goal's state is in the frame hash and the dump: a touched goal hashes differently from a waiting one.
TEST_F(StageObjectsTest, TheGoalsStateIsHashedAndDumped) {
  auto goal = std::dynamic_pointer_cast<CActObjGoal>(Make(270, 400, 360, 0, 0, 0));
  CStateHash before;
  goal->HashState(before);
  goal->OnEvent(kEventGoal);
  CStateHash after;
  goal->HashState(after);
  EXPECT_NE(before.Value(), after.Value());
  std::string dump;
  goal->DumpState(&dump);
  EXPECT_NE(dump.find(" anim 1 ac 0x0p+0(0.000) step 0"), std::string::npos) << dump;
}

}  // namespace

namespace {

// The players a sample stage makes here walk right at 4 a frame (no terrain, no falls) until their goal run.
class CRightWalker : public CTestPlayer {
 public:
  void Update() override {
    if (!IsForcedMotion()) SetPosition(GetX() + 4.0f, GetY());
    CTestPlayer::Update();
  }
};

// Sample stage 1-1 built from its file with the goal from the object creator: two players walking right
// reach it, the stage waits, and the clear is asked for once both stand at their places.
TEST_F(StageObjectsTest, WalkingRightThroughSampleStageOneOneReachesTheClear) {
  ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str()));
  VeskFile::SetPackFile(1, "data", "data.bin");
  CStageInfo stage;
  std::string error;
  ASSERT_TRUE(LoadStageFile(&stage, "stage/1_1.dsm", &error)) << error;
  VeskFile::Finalize();
  CActPlayerFactory::Entries().RegisterRange(300, 303, CActPlayerFactory::Table::Of<CRightWalker>());
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 2;
  run->present[0] = run->present[1] = 1;
  run->present[2] = run->present[3] = 0;
  run->lives[0] = run->lives[1] = 3;
  ASSERT_TRUE(Manager().LoadMap(&stage));
  int waitAt = 0, clearAt = 0;
  for (int frame = 1; frame <= 1000 && !clearAt; ++frame) {
    Frame();
    for (const std::string& r : Requests()) {
      if (r == "CStateIngameGoalWait" && !waitAt) waitAt = frame;
      if (r == "CStateIngameClear") clearAt = frame;
    }
  }
  EXPECT_GT(waitAt, 0);
  EXPECT_GT(clearAt, waitAt);
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetIntCount(), 2);
  EXPECT_EQ(std::count(Requests().begin(), Requests().end(), "CStateIngameGoalWait"), 2);
}

}  // namespace
