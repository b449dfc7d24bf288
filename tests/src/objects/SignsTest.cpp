// The key, the map-move door, the secret, the talk trigger and the signboard: their pictures, what a
// player's touch does, and what each one writes into the per-run state and asks of the in-game states.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/objects/CActObjKey.h"
#include "src/objects/CActObjMapMoveDoor.h"
#include "src/objects/CActObjSecret.h"
#include "src/objects/CActObjTalkModeSwitch.h"
#include "src/objects/CActObjTatehuda.h"
#include "src/shell/SaveData.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CStateIngameClear.h"
#include "src/stage/IngameStates.h"
#include "tests/src/objects/ObjectTestSupport.h"

namespace {

using objtest::CBodyPlayer;
using objtest::Requests;
using objtest::Sounds;

class SignsTest : public objtest::ObjectFixture {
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
  // Placed at tile (10, 9): the object stands at (420, 380).
  template <class T>
  std::shared_ptr<T> PlaceAt(int32_t id, int32_t mode, int32_t int1 = 0, int32_t int2 = 0) {
    stPlacement p = At(id, 10, 9);
    p.mode = mode;
    p.int1 = int1;
    p.int2 = int2;
    return Place<T>(p);
  }
  // The record the object registered in a collision list this frame, or null.
  static const CCollision* RecordOf(const CActBase* owner, int32_t list) {
    const CIngameCollManager& coll = *CIngameCollManager::GetInstance();
    for (size_t n = 0; n < coll.GetListCount(list); ++n) {
      const CCollision* r = coll.GetListEntry(list, n);
      if (r->owner == owner) return r;
    }
    return nullptr;
  }
  // One update pass, with the boxes left in the lists to be looked at.
  void UpdateOnly() {
    CIngameCollManager::GetInstance()->Reset();
    Manager().Update();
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
  static CDrawRequestQueue& Queue() { return *CDrawRequestQueue::GetInstance(); }
};

// The key is turned by its direction code (a quarter turn is 0x3FFF here); every other code leaves it
// upright. Its box is a plain body (group 3) with no callback, so a player standing on it gets nothing.
TEST_F(SignsTest, TheKeyIsATurnedMarkerWithABodyBox) {
  struct stRow {
    int32_t direction, angle;
  };
  for (const stRow& row : {stRow{8, 0}, stRow{6, 0x3FFF}, stRow{2, 0x7FFE}, stRow{4, 0xBFFD}, stRow{5, 0},
                           stRow{0, 0}, stRow{-6, 0}}) {
    SCOPED_TRACE(row.direction);
    auto key = PlaceAt<CActObjKey>(183, row.direction);
    ASSERT_NE(key, nullptr);
    auto player = AddPlayer(420.0f, 380.0f);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(key->GetSprite()->IsRotated());
    EXPECT_EQ(key->GetSprite()->GetAngle(), row.angle);
    EXPECT_TRUE(player->events.empty());
    EXPECT_TRUE(Requests().empty());
    UpdateOnly();
    const CCollision* box = RecordOf(key.get(), CCollManager::kListBodies);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->group, kCollActorBody);
    EXPECT_EQ(box->hit, nullptr);
    EXPECT_EQ(box->a.x, 400.0f);
    EXPECT_EQ(box->a.y, 360.0f);
    EXPECT_EQ(box->b.x, 440.0f);
    EXPECT_EQ(box->b.y, 400.0f);
    Queue().Clear();
    key->Draw();
    ASSERT_EQ(Queue().GetLayerSize(5), 1u);
    const stDrawRequest* picture = Queue().GetLayerRequest(5, 0);
    EXPECT_EQ(picture->imageSlot, 33);
    EXPECT_EQ(picture->source.x, 80.0f);
    EXPECT_EQ(picture->source.y, 0.0f);
    EXPECT_EQ(picture->source.width, 40.0f);
    EXPECT_EQ(picture->angle, row.angle);
    Queue().Clear();
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
  }
}

// The signboard shows one board per direction (4 left, 6 right, 8 up, everything else down), turned at
// angle 0 until its first change of board; a message that changes its mode value changes the board. No box:
// a player at the sign gets nothing, and nothing is written on screen.
TEST_F(SignsTest, TheSignShowsTheBoardOfItsDirection) {
  struct stRow {
    int32_t direction, row;
    float sourceX;
  };
  for (const stRow& row : {stRow{2, 0, 320.0f}, stRow{5, 0, 320.0f}, stRow{4, 1, 384.0f}, stRow{6, 2, 448.0f},
                           stRow{8, 3, 512.0f}, stRow{-8, 0, 320.0f}}) {
    SCOPED_TRACE(row.direction);
    auto sign = PlaceAt<CActObjTatehuda>(266, row.direction);
    ASSERT_NE(sign, nullptr);
    EXPECT_TRUE(sign->GetSprite()->IsRotated());
    auto player = AddPlayer(420.0f, 380.0f);
    player->holdUp = true;
    Frame();
    EXPECT_EQ(sign->GetAnimation(), row.row);
    EXPECT_EQ(sign->GetSprite()->IsRotated(), row.row == 0);  // a change of board unturns it
    UpdateOnly();
    EXPECT_EQ(RecordOf(sign.get(), CCollManager::kListBodies), nullptr);
    EXPECT_EQ(RecordOf(sign.get(), CCollManager::kListTerrain), nullptr);
    Queue().Clear();
    Manager().Draw();
    ASSERT_EQ(Queue().GetLayerSize(0), 1u);
    const stDrawRequest* board = Queue().GetLayerRequest(0, 0);
    EXPECT_EQ(board->imageSlot, 33);
    EXPECT_EQ(board->source.x, row.sourceX);
    EXPECT_EQ(board->source.y, 120.0f);
    EXPECT_EQ(board->destination.x, 420.0f - 32.0f);
    EXPECT_EQ(board->destination.y, 380.0f - 25.0f);
    EXPECT_EQ(Queue().GetTextCount(), 0u);
    EXPECT_TRUE(player->events.empty());
    EXPECT_TRUE(Requests().empty());
    Queue().Clear();
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
  }
  auto sign = PlaceAt<CActObjTatehuda>(266, 2);
  Frame();
  Manager().SendInt(266, 6);
  Frames(2);
  EXPECT_EQ(sign->GetAnimation(), CActObjTatehuda::kRight);
}

// Up held in the door: the map, the shared start at the target tile and the per-player starts cleared, the
// map move asked for, and again every frame while up stays held; the door itself ignores every event.
TEST_F(SignsTest, TheDoorAsksForTheMapMoveEveryFrameUpIsHeld) {
  auto door = PlaceAt<CActObjMapMoveDoor>(260, 4, 12, 5);
  auto player = AddPlayer(440.0f, 380.0f);
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->position.playerStartsExist = 1;
  Frames(3);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(run->position.playerStartsExist, 1);
  player->holdUp = true;
  Frames(2);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"CStateIngameMapMove", "CStateIngameMapMove"}));
  EXPECT_EQ(player->events, (std::vector<int32_t>{kEventDoorEntered, kEventDoorEntered}));
  EXPECT_EQ(run->position.mapId, 4);
  EXPECT_EQ(run->position.startX, 480.0f);
  EXPECT_EQ(run->position.startY, 200.0f);
  EXPECT_EQ(run->position.playerStartsExist, 0);
  door->OnEvent(kEventKilled);
  door->OnEvent(kEventMobTouch);
  EXPECT_EQ(door->GetEventBits(), 0u);
}

// Two players on the secret in one frame: collected once (one sound, six sparks fanned out a quarter turn
// apart), the secret gone and the stage's secret marked found; a clear then records it in both saves.
TEST_F(SignsTest, TheSecretIsCollectedOnceAndTheClearRecordsIt) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->position.world = 1;
  run->position.stage = 2;
  auto secret = PlaceAt<CActObjSecret>(272, 0);
  ASSERT_NE(secret, nullptr);
  auto first = AddPlayer(420.0f, 380.0f);
  auto second = AddPlayer(425.0f, 385.0f);
  Frame();
  EXPECT_EQ(Sounds(), std::vector<int32_t>{CActObjSecret::kFoundSound});
  const std::vector<stEffect> sparks = Effects();
  ASSERT_EQ(sparks.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(sparks[k].kind, 24);
    EXPECT_EQ(sparks[k].a, 0x5FFF + k * 0x3FFF);
    EXPECT_EQ(sparks[k].c, 3);
    EXPECT_EQ(sparks[k].x, 420.0f);
    EXPECT_EQ(sparks[k].y, 380.0f);
  }
  EXPECT_TRUE(secret->IsKilled());
  EXPECT_EQ(run->score.secretFound, 1);
  EXPECT_TRUE(first->events.empty());
  EXPECT_TRUE(second->events.empty());
  Frames(3);
  EXPECT_EQ(Sounds().size(), 1u);

  const int32_t s = IngameStageIndex();
  ASSERT_GE(s, 0);
  GetSaveData().slots[1].holeFound[s] = 0;
  GetSaveData().global.stageHoleFound[s] = 0;
  WriteStageClearResults(false);
  EXPECT_EQ(GetSaveData().slots[1].holeFound[s], 1);
  EXPECT_EQ(GetSaveData().global.stageHoleFound[s], 1);
}

// The glow brightens by 2 a frame from 0 to 140, then swings between 20 and 140, turning 400 a frame; a
// placed mode of 1 only starts it dimming. Drawn over the item: slot 50, 92 x 92 around its screen position,
// at the glow's angle and alpha. Carried motion moves it once.
TEST_F(SignsTest, TheSecretGlowsAndMovesOnlyWhenCarried) {
  struct stRow {
    int32_t mode, frames, alpha;
  };
  for (const stRow& row : {stRow{0, 1, 2}, stRow{0, 70, 140}, stRow{0, 71, 138}, stRow{0, 130, 20},
                           stRow{0, 131, 22}, stRow{1, 1, -2}, stRow{1, 2, 0}, stRow{1, 72, 140}}) {
    SCOPED_TRACE(std::to_string(row.mode) + " " + std::to_string(row.frames));
    auto secret = PlaceAt<CActObjSecret>(272, row.mode);
    Frames(row.frames);
    EXPECT_EQ(secret->GetGlowAlpha(), row.alpha);
    EXPECT_EQ(secret->GetGlowAngle(), 400 * row.frames);
    Manager().DetachAll();
  }
  CCameraObject::GetInstance()->SetPosition(100.0f, 50.0f);
  auto secret = PlaceAt<CActObjSecret>(272, 0);
  Frames(10);
  secret->SetCarryVelocity(3.0f, -2.0f);
  Frames(2);
  EXPECT_EQ(secret->GetX(), 423.0f);
  EXPECT_EQ(secret->GetY(), 378.0f);
  EXPECT_EQ(secret->GetOldX(), 423.0f);
  Queue().Clear();
  secret->Draw();
  ASSERT_EQ(Queue().GetLayerSize(5), 2u);
  const stDrawRequest* item = Queue().GetLayerRequest(5, 0);
  EXPECT_EQ(item->imageSlot, 33);
  EXPECT_EQ(item->source.x, 1560.0f);
  EXPECT_EQ(item->destination.x, 423.0f - 100.0f - 26.0f);
  const stDrawRequest* glow = Queue().GetLayerRequest(5, 1);
  EXPECT_EQ(glow->imageSlot, 50);
  EXPECT_EQ(glow->source.x, 389.0f);
  EXPECT_EQ(glow->source.y, 92.0f);
  EXPECT_EQ(glow->source.width, 92.0f);
  EXPECT_EQ(glow->destination.x, 423.0f - 100.0f - 46.0f);
  EXPECT_EQ(glow->destination.y, 378.0f - 50.0f - 46.0f);
  EXPECT_EQ(glow->destination.width, 92.0f);
  EXPECT_EQ(glow->angle, 400 * 12);
  EXPECT_EQ(glow->colour, 24u << 24 | 0x00FFFFFFu);
}

// Two players walking into the talk trigger in one frame start one talk scene, of the trigger's mode
// value; the spent trigger registers no box any more, and one made again by a new load works again. It is
// never drawn.
TEST_F(SignsTest, TheTalkTriggerStartsOneTalkPerLoad) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->talkNumber = 0;
  auto trigger = PlaceAt<CActObjTalkModeSwitch>(273, 7);
  ASSERT_NE(trigger, nullptr);
  auto first = AddPlayer(300.0f, 380.0f);
  auto second = AddPlayer(300.0f, 380.0f);
  Frame();
  EXPECT_TRUE(Requests().empty());
  first->SetPosition(420.0f, 360.0f);
  second->SetPosition(425.0f, 360.0f);
  Frame();
  EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameTalk"});
  EXPECT_EQ(run->talkNumber, 7);
  EXPECT_EQ(trigger->GetAnimation(), CActObjTalkModeSwitch::kUsed);
  run->talkNumber = 0;
  Frames(5);
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(run->talkNumber, 0);
  UpdateOnly();
  EXPECT_EQ(RecordOf(trigger.get(), CCollManager::kListTerrain), nullptr);
  Queue().Clear();
  trigger->Draw();
  EXPECT_EQ(Queue().GetSpriteCount(), 0u);

  trigger->Kill();
  auto again = PlaceAt<CActObjTalkModeSwitch>(273, 9);
  Frame();
  EXPECT_EQ(Requests(), (std::vector<std::string>{"CStateIngameTalk", "CStateIngameTalk"}));
  EXPECT_EQ(run->talkNumber, 9);
}

}  // namespace
