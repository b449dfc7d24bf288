// Coins and items, the checkpoint flag and the camera marker: what a touch gives and records, how coins move
// and are held, a flag rebuilt as taken after a restart (also through the in-game states), the marker's
// states, and every id surviving placement values from the far ends of their ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "src/objects/CActObjCameraCheckPoint.h"
#include "src/objects/CActObjCheckPoint.h"
#include "src/objects/CActObjCoin.h"
#include "src/objects/StageObjects.h"
#include "src/stage/CActPlayerFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "tests/src/objects/ObjectTestSupport.h"
#include "tests/src/stage/IngameTestSupport.h"

namespace {

using objtest::CBodyPlayer;
using objtest::Requests;
using objtest::Sounds;

class CoinsCheckpointsTest : public objtest::ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    CEffectManager::DestroyInstance();
    CEffectManager::GetInstance()->InitPool();
  }
  void TearDown() override {
    CEffectManager::DestroyInstance();
    ObjectFixture::TearDown();
  }
  static stPlacement Coin(int32_t id, int32_t kind, float speed = 0.0f, int32_t int1 = 0) {
    stPlacement p = At(id, 10, 9);  // the coin at (420, 380)
    p.mode = kind;
    p.speed = speed;
    p.int1 = int1;
    return p;
  }
  struct stEffect {
    int32_t kind, a, c;
    float x, y;
  };
  static std::vector<stEffect> Effects() {
    std::vector<stEffect> out;
    CEffectManager::GetInstance()->ForEachLive([&out](const CEffectBase& e) {
      out.push_back({e.GetKind(), e.GetParamA(), e.GetParamC(), e.GetX(), e.GetY()});
    });
    return out;
  }
  // Everything of one case of a table gone: actors, players, effects.
  void NextCase() {
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    CEffectManager::GetInstance()->InitPool();
  }
  // One frame in which a grabbing arm holds the coin (its callback runs in the collision resolve).
  void FrameHeldBy(bool held, CActObjCoin& coin) {
    Manager().Update();
    CIngameCollManager::GetInstance()->Resolve();
    if (held) coin.OnEvent(kEventArmCaught);
    Manager().AfterCollisionPass();
  }
};

// Each kind: its picture, and on a touch the event to the player, the sound and the ring of effects; the id
// within 247..251 does not matter. Other kinds are invisible and stay where they are when touched.
TEST_F(CoinsCheckpointsTest, EachKindGivesItsEventSoundAndEffects) {
  struct stRow {
    int32_t id, kind, event, sound, effect, count, first, step, second;
    float sourceX, sourceY, size;
  };
  const stRow rows[] = {
      {251, 0, 13, 10, 17, 6, 0x5fff, 0x3fff, 3, 1370, 19, 20},
      {250, 1, 14, 10, 17, 8, 0x3fff, 0x1fff, 3, 1400, 0, 40},
      {249, 2, 15, 26, 40, 8, 0x3fff, 0x1fff, 3, 1440, 0, 40},
      {248, 3, 16, 27, 24, 7, 0x4492, 0x2492, 2, 1480, 0, 40},
      {247, 4, 17, 0, 24, 11, 0x3745, 0x1745, 2, 1520, 0, 40},
  };
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.kind);
    Sounds().clear();
    auto coin = Place<CActObjCoin>(Coin(row.id, row.kind));
    ASSERT_NE(coin, nullptr);
    queue.Clear();
    coin->Draw();
    ASSERT_EQ(queue.GetLayerSize(5), 1u);
    const stDrawRequest* picture = queue.GetLayerRequest(5, 0);
    EXPECT_EQ(picture->imageSlot, 33);
    EXPECT_EQ(picture->source.x, row.sourceX);
    EXPECT_EQ(picture->source.y, row.sourceY);
    EXPECT_EQ(picture->source.width, row.size);
    EXPECT_EQ(picture->destination.x, 420.0f - row.size / 2);
    EXPECT_EQ(picture->destination.y, 380.0f - row.size / 2);

    auto player = AddPlayer(420.0f, 370.0f);
    Frame();
    EXPECT_EQ(player->events, std::vector<int32_t>{row.event});
    EXPECT_EQ(Sounds(), std::vector<int32_t>{row.sound});
    EXPECT_TRUE(coin->IsKilled());
    const std::vector<stEffect> effects = Effects();
    ASSERT_EQ(effects.size(), static_cast<size_t>(row.count));
    for (int32_t i = 0; i < row.count; ++i) {
      EXPECT_EQ(effects[i].kind, row.effect);
      EXPECT_EQ(effects[i].a, row.first + i * row.step) << i;
      EXPECT_EQ(effects[i].c, row.second);
      EXPECT_EQ(effects[i].x, 420.0f);
      EXPECT_EQ(effects[i].y, 380.0f);
    }
    Frame();
    EXPECT_EQ(player->events.size(), 1u) << "collected once";
    NextCase();
  }
  for (int32_t kind : {-1, 5, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(kind);
    Sounds().clear();
    for (float speed : {0.0f, 1.0f}) {
      auto coin = Place<CActObjCoin>(Coin(247, kind, speed));
      auto player = AddPlayer(420.0f, 370.0f);
      queue.Clear();
      coin->Draw();
      EXPECT_EQ(queue.GetLayerSize(5), 0u);
      Frames(3);
      EXPECT_TRUE(player->events.empty());
      EXPECT_FALSE(coin->IsKilled());
      EXPECT_TRUE(Sounds().empty());
      NextCase();
    }
  }
}

// Two players on a coin in one frame, resting or moving: only the first registered gets the event.
TEST_F(CoinsCheckpointsTest, TwoPlayersInOneFrameCollectOnce) {
  for (float speed : {0.0f, 1.0f}) {
    SCOPED_TRACE(speed);
    auto coin = Place<CActObjCoin>(Coin(247, CActObjCoin::kBigCoin, speed));
    auto a = AddPlayer(420.0f, 380.0f);
    auto b = AddPlayer(425.0f, 380.0f);
    Frame();
    EXPECT_EQ(a->events, std::vector<int32_t>{kEventTenCoins});
    EXPECT_TRUE(b->events.empty());
    EXPECT_EQ(a->GetCoins(), 10);
    EXPECT_EQ(Effects().size(), 8u);
    NextCase();
  }
}

// Resting: hangs. Int1 5: jumps up at 5 and falls under 0.4 a frame to at most 8. Speed: walks by its
// facing, which a push from the side reverses; a bump or a landing stops the vertical motion.
TEST_F(CoinsCheckpointsTest, RestingCoinsHangAndMovingCoinsJumpFallAndTurn) {
  auto resting = Place<CActObjCoin>(Coin(247, 0));
  auto jumping = Place<CActObjCoin>(Coin(248, 0, 0.0f, 5));
  auto walking = Place<CActObjCoin>(Coin(249, 0, 2.0f));
  EXPECT_FALSE(resting->IsMoving());
  EXPECT_TRUE(jumping->IsMoving());
  float vy = -5.0f, y = 380.0f;
  float top = y;
  for (int frame = 1; frame <= 60; ++frame) {
    Frame();
    vy += 0.4f;
    if (vy >= 8.0f) vy = 8.0f;
    y += vy;
    top = std::min(top, y);
    ASSERT_EQ(jumping->GetVY(), vy) << frame;
    ASSERT_EQ(jumping->GetY(), y) << frame;
  }
  EXPECT_LT(top, 380.0f - 25.0f) << "it went up first";
  EXPECT_EQ(jumping->GetVY(), 8.0f);
  EXPECT_EQ(jumping->GetX(), 420.0f);
  EXPECT_EQ(resting->GetX(), 420.0f);
  EXPECT_EQ(resting->GetY(), 380.0f);
  EXPECT_EQ(walking->GetX(), 420.0f + 60 * 2.0f);
  walking->OnEvent(kEventPushedSide);
  Frame();
  EXPECT_EQ(walking->GetFacing(), -1.0f);
  EXPECT_EQ(walking->GetX(), 420.0f + 59 * 2.0f);
  for (int32_t code : {kEventCeiling, kEventLanded}) {
    Frame();
    jumping->OnEvent(code);
    EXPECT_EQ(jumping->GetVY(), 0.0f);
  }
  // Carried motion moves even a resting coin, once.
  resting->SetCarryVelocity(3.0f, -1.0f);
  Frames(2);
  EXPECT_EQ(resting->GetX(), 423.0f);
  EXPECT_EQ(resting->GetY(), 379.0f);
}

// Held by an arm: it stops where it is; in the first frame without the arm the mark clears, and from the
// next it falls again from rest.
TEST_F(CoinsCheckpointsTest, AHeldCoinStopsAndFallsAgainOnceLetGo) {
  auto coin = Place<CActObjCoin>(Coin(247, 0, 1.0f));
  Frames(5);
  const float y = coin->GetY();
  FrameHeldBy(true, *coin);  // caught after this frame's move
  EXPECT_EQ(coin->GetStatusByte(), 1);
  const float heldX = coin->GetX(), heldY = coin->GetY();
  EXPECT_GT(heldY, y);
  for (int i = 0; i < 10; ++i) FrameHeldBy(true, *coin);
  EXPECT_EQ(coin->GetX(), heldX);
  EXPECT_EQ(coin->GetY(), heldY);
  EXPECT_EQ(coin->GetVY(), 0.0f);
  FrameHeldBy(false, *coin);
  EXPECT_EQ(coin->GetStatusByte(), 0);
  EXPECT_EQ(coin->GetY(), heldY);
  FrameHeldBy(false, *coin);
  EXPECT_EQ(coin->GetVY(), 0.4f);
  EXPECT_EQ(coin->GetY(), heldY + 0.4f);
  EXPECT_EQ(coin->GetX(), heldX + 1.0f);
}

// A touch records the restart point (the position record with the common start at the flag), the result
// bytes and the character; power 1 becomes 2, others stay; the flag shows that character, sounds, makes its
// effect, and a second touch records nothing.
TEST_F(CoinsCheckpointsTest, TheFirstTouchRecordsTheRestartPointOnce) {
  struct stRow {
    int32_t character, power, powerAfter;
    float sourceY;
  };
  for (const stRow& row : {stRow{0, 1, 2, 364}, stRow{1, 0, 0, 241}, stRow{2, 2, 2, 486}, stRow{3, 3, 3, 611}}) {
    SCOPED_TRACE(row.character);
    CIngameConstant& run = *CIngameConstant::GetInstance();
    run.position = stStagePosition{};
    run.position.world = 2;
    run.position.stage = 3;
    run.position.mapId = 1;
    run.position.startX = 5.0f;
    run.position.playerStartX[2] = 7.0f;
    run.position.playerStartsExist = 1;
    run.score = stRunScore{1, 0, 77};
    run.checkpointReached = 0;
    run.checkpointOwner = 0;
    run.character[1] = row.character;
    run.character[0] = 3 - row.character;
    Sounds().clear();
    auto flag = Place<CActObjCheckPoint>(At(269, 10, 9));
    auto far = AddPlayer(100.0f, 380.0f);
    auto player = AddPlayer(420.0f, 330.0f);  // player 1: touches the flag's pole
    player->SetPower(row.power);
    Frame();
    EXPECT_EQ(player->GetPower(), row.powerAfter);
    EXPECT_EQ(run.checkpointReached, 1);
    EXPECT_EQ(run.checkpointOwner, row.character);
    EXPECT_EQ(run.checkpoint.world, 2);
    EXPECT_EQ(run.checkpoint.stage, 3);
    EXPECT_EQ(run.checkpoint.mapId, 1);
    EXPECT_EQ(run.checkpoint.startX, 420.0f);
    EXPECT_EQ(run.checkpoint.startY, 360.0f);
    EXPECT_EQ(run.checkpoint.playerStartX[2], 7.0f);
    EXPECT_EQ(run.checkpoint.playerStartsExist, 0);
    EXPECT_EQ(run.position.playerStartsExist, 1) << "the current record stays";
    EXPECT_EQ(run.checkpointScore.secretFound, 1);
    EXPECT_EQ(run.checkpointScore.elapsedFrames, 77);
    EXPECT_EQ(flag->GetAnimation(), CActObjCheckPoint::kTakenFirst + row.character);
    EXPECT_TRUE(flag->TestFlag(kFlagHandled));
    EXPECT_EQ(Sounds(), std::vector<int32_t>{41});
    const std::vector<stEffect> effects = Effects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].kind, 9);
    EXPECT_EQ(effects[0].a, 0);
    EXPECT_EQ(effects[0].c, 0);
    EXPECT_EQ(effects[0].x, 420.0f);
    CDrawRequestQueue::GetInstance()->Clear();
    flag->Draw();
    EXPECT_EQ(CDrawRequestQueue::GetInstance()->GetLayerRequest(5, 0)->source.y, row.sourceY);
    // The other player touches later: nothing more.
    run.score.elapsedFrames = 500;
    far->SetPosition(410.0f, 330.0f);
    player->SetPower(1);
    Frames(3);
    EXPECT_EQ(run.checkpointOwner, row.character);
    EXPECT_EQ(run.checkpointScore.elapsedFrames, 77);
    EXPECT_EQ(player->GetPower(), 1);
    EXPECT_EQ(Sounds().size(), 1u);
    NextCase();
  }
}

// A player that is out, or a body that is no player's, records nothing, and the flag stays open for the
// others: it is not shown taken for a touch that recorded nothing.
TEST_F(CoinsCheckpointsTest, AnOutPlayerRecordsNothing) {
  auto flag = Place<CActObjCheckPoint>(At(269, 10, 9));
  auto player = AddPlayer(420.0f, 330.0f);
  player->OnEvent(kEventStartDead);
  player->SetPower(1);
  Frame();
  EXPECT_EQ(CIngameConstant::GetInstance()->checkpointReached, 0);
  EXPECT_EQ(player->GetPower(), 1);
  EXPECT_EQ(flag->GetAnimation(), 0);
  EXPECT_TRUE(Sounds().empty());
}

// Built while the run records a checkpoint: the flag at the recorded start (x, y - 20) of the same world,
// stage and map shows the recording character's flag and cannot be taken again; any other does not.
TEST_F(CoinsCheckpointsTest, ARestartedStageShowsTheRecordedFlagTaken) {
  struct stRow {
    const char* what;
    uint8_t reached;
    int32_t column, mapId, owner;
    int32_t animation;
  };
  const stRow rows[] = {
      {"recorded here", 1, 10, 1, 2, 3},
      {"another flag of the map", 1, 11, 1, 2, 0},
      {"the same place in another map", 1, 10, 0, 2, 0},
      {"nothing recorded", 0, 10, 1, 2, 0},
      {"no character recorded", 1, 10, 1, -1, 1},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    CIngameConstant& run = *CIngameConstant::GetInstance();
    run.position = stStagePosition{};
    run.position.mapId = 1;
    run.checkpoint = run.position;
    run.checkpoint.mapId = row.mapId;
    run.checkpoint.startX = 420.0f;
    run.checkpoint.startY = 360.0f;
    run.checkpointReached = row.reached;
    run.checkpointOwner = row.owner;
    auto flag = Place<CActObjCheckPoint>(At(269, row.column, 9));
    EXPECT_EQ(flag->GetAnimation(), row.animation);
    run.checkpointOwner = 0;
    auto player = AddPlayer(flag->GetX(), 330.0f);
    Sounds().clear();
    Frame();
    EXPECT_EQ(flag->GetAnimation(), row.animation == 0 ? 1 : row.animation);
    EXPECT_EQ(Sounds().size(), row.animation == 0 ? 1u : 0u);
    NextCase();
  }
}

// The marker: new (0) while near at the start, asleep (1) once beyond 1400 of the look-at point, awake (2)
// when within the view grown by 20; then it writes the forced scroll once and is gone.
TEST_F(CoinsCheckpointsTest, TheCameraMarkerWritesTheScrollOnceWhenItComesIntoView) {
  CCameraObject& camera = *CCameraObject::GetInstance();
  camera.SetMode(CCameraObject::kModeForcedScroll);
  camera.SetLookAt(420.0f, 380.0f);
  stPlacement p = At(283, 10, 9);  // at (420, 380)
  p.speed = 1.5f;
  p.int1 = -0x4000;
  auto marker = Place<CActObjCameraCheckPoint>(p);
  Frames(3);
  EXPECT_EQ(marker->GetActiveState(), 0);
  EXPECT_EQ(camera.GetScrollSpeed(), 0.0f);
  // (1000 + 20)^2 + (960 + 20)^2 is over 1400^2; (980 + 20)^2 + (950 + 20)^2 under it.
  camera.SetLookAt(420.0f + 980.0f, 380.0f + 950.0f);
  Frame();
  EXPECT_EQ(marker->GetActiveState(), 0);
  camera.SetLookAt(420.0f + 1000.0f, 380.0f + 960.0f);
  Frame();
  EXPECT_EQ(marker->GetActiveState(), 1);
  // The view's edge: 492 + 20 = 512 across and 268 + 20 = 288 down are inside, one more is not.
  camera.SetLookAt(420.0f + 493.0f, 380.0f + 268.0f);
  Frame();
  EXPECT_EQ(marker->GetActiveState(), 1);
  camera.SetLookAt(420.0f + 492.0f, 380.0f + 269.0f);
  Frame();
  EXPECT_EQ(marker->GetActiveState(), 1);
  EXPECT_EQ(camera.GetScrollSpeed(), 0.0f);
  camera.SetLookAt(420.0f - 492.0f, 380.0f - 268.0f);
  Frame();
  EXPECT_EQ(marker->GetActiveState(), 2);
  EXPECT_EQ(camera.GetScrollSpeed(), 1.5f);
  EXPECT_EQ(camera.GetScrollAngle(), 0xC000);
  EXPECT_TRUE(marker->IsKilled());
  camera.SetForcedScroll(4.0f, 0);
  Frames(2);
  EXPECT_EQ(camera.GetScrollSpeed(), 4.0f) << "written once";
  EXPECT_EQ(Manager().GetActorCount(), 0u);
  // A speed that is no number stops the scroll instead.
  p.speed = std::numeric_limits<float>::quiet_NaN();
  marker = Place<CActObjCameraCheckPoint>(p);
  marker->SetActiveState(1);
  Frame();
  EXPECT_TRUE(marker->IsKilled());
  EXPECT_EQ(camera.GetScrollSpeed(), 0.0f);
}

// Every id with placement values from the far ends of their ranges: made, 200 frames with a player on it and
// a forced-scrolling camera, drawn every frame, without a crash or a hang.
TEST_F(CoinsCheckpointsTest, ExtremePlacementValuesRunAndDraw) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct stValues {
    int32_t i;
    float f;
  };
  const stValues values[] = {{INT32_MIN, -1e30f}, {INT32_MAX, 1e30f}, {-1, nan}, {0, 0.0f}, {INT32_MAX, nan}};
  CCameraObject& camera = *CCameraObject::GetInstance();
  for (int32_t id : {247, 248, 249, 250, 251, 269, 283}) {
    for (const stValues& v : values) {
      SCOPED_TRACE(std::to_string(id) + " " + std::to_string(v.i));
      camera.SetMode(CCameraObject::kModeForcedScroll);
      camera.SetLookAt(420.0f, 380.0f);
      camera.SetScrollPoint(0.0f, 0.0f);
      stPlacement p = At(id, 10, 9);
      p.mode = v.i;
      p.int1 = v.i;
      p.int2 = v.i;
      p.int3 = v.i;
      p.speed = v.f;
      p.float2 = v.f;
      auto made = Make(p);
      ASSERT_NE(made, nullptr);
      Manager().AttachActor(made);
      auto player = AddPlayer(420.0f, 370.0f);
      for (int frame = 0; frame < 200; ++frame) {
        if (frame == 100) made->SetActiveState(1);  // the marker fires
        Frame();
        camera.StepMode();
        CDrawRequestQueue::GetInstance()->Clear();
        Manager().Draw();
      }
      EXPECT_FALSE(std::isnan(camera.GetGoalX()));
      NextCase();
      camera.Reset();
    }
  }
}

}  // namespace

namespace {

// The in-game states over a generated stage with a checkpoint flag: a player touches it, every player goes
// out, and the reload starts them side by side at the flag, which shows their character.
class CBoxPlayer : public ingametest::CTestPlayer {
 public:
  CBoxPlayer() {
    bodyRect_[0] = -20.0f;
    bodyRect_[1] = -40.0f;
    bodyRect_[2] = 20.0f;
    bodyRect_[3] = 40.0f;
  }
  void Update() override {
    ingametest::CTestPlayer::Update();
    CIngameCollManager::GetInstance()->AddBodyBox(this, nullptr, kCollPlayerBody, GetX() - 20.0f, GetY() - 40.0f,
                                                  GetX() + 20.0f, GetY() + 40.0f, nullptr);
  }
};

class CheckpointReloadTest : public ingametest::IngameFixture {
 protected:
  void SetUp() override {
    IngameFixture::SetUp();
    Register();
  }
  void Register() {
    CActPlayerFactory::Entries().RegisterRange(300, 303, [] { return std::make_shared<CBoxPlayer>(); });
    StageObjects::RegisterEntries();
  }
  static const CActObjCheckPoint* Flag() {
    const CActObjCheckPoint* found = nullptr;
    CActManager::GetInstance()->ForEachActor([&found](CActBase& actor) {
      if (auto* flag = dynamic_cast<CActObjCheckPoint*>(&actor)) found = flag;
    });
    return found;
  }
};

TEST_F(CheckpointReloadTest, ADeathAfterTheFlagReloadsThePlayersAtIt) {
  WriteStage(1, 1, {ingametest::stMap{0, 30, 12, 0, 0, {{300, 2, 9}, {269, 15, 9}}}});
  StartGame(2);
  Run().character[0] = 2;
  Run().character[1] = 1;
  ASSERT_TRUE(RunUntil("CStateIngameAction", 5)) << StateName();
  ASSERT_NE(Flag(), nullptr);
  EXPECT_EQ(Flag()->GetAnimation(), CActObjCheckPoint::kUntaken);
  EXPECT_EQ(Run().checkpointReached, 0);
  Players()[1]->SetPosition(620.0f, 350.0f);  // the flag stands at (620, 380)
  Frame();
  EXPECT_EQ(Run().checkpointReached, 1);
  EXPECT_EQ(Run().checkpointOwner, 1);
  EXPECT_EQ(Flag()->GetAnimation(), CActObjCheckPoint::kTakenFirst + 1);
  for (ingametest::CTestPlayer* p : Players()) p->out = true;
  ASSERT_TRUE(RunUntil("CStateIngameDead", 5)) << StateName();
  ASSERT_TRUE(RunUntil("CStateIngameRelease", 200)) << StateName();
  ASSERT_TRUE(RunUntil("CStateIngameAction", 10)) << StateName();
  ASSERT_EQ(Players().size(), 2u);
  EXPECT_EQ(Players()[0]->GetX(), 620.0f);
  EXPECT_EQ(Players()[0]->GetY(), 360.0f);
  EXPECT_EQ(Players()[1]->GetX(), 660.0f);
  ASSERT_NE(Flag(), nullptr);
  EXPECT_EQ(Flag()->GetAnimation(), CActObjCheckPoint::kTakenFirst + 1) << "rebuilt as taken";
  EXPECT_EQ(Run().checkpointReached, 1);
}

}  // namespace
