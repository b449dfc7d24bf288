#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "src/objects/CActObjNearBikkuri.h"
#include "src/objects/CActObjNobiToge.h"
#include "src/objects/CActObjSlip.h"
#include "src/objects/CActObjStop.h"
#include "src/objects/CActObjToge.h"
#include "src/objects/CActObjTogeBall.h"
#include "src/objects/CActObjYorraHole.h"
#include "src/stage/CActMap.h"
#include "src/stage/CDrawRequestQueue.h"
#include "tests/src/objects/SolidFaceTestSupport.h"

namespace {

using objtest::CBodyPlayer;
using Damage = std::vector<std::pair<int32_t, int32_t>>;

// The small body circle a player registers in the late list, here from an actor of its own that notes the
// damage it is dealt.
class CHurtCircle : public CActBase {
 public:
  void Update() override {
    CIngameCollManager::GetInstance()->AddLateCircle(this, nullptr, group, position_.x, position_.y, radius);
  }
  void AddDamage(int32_t amount, int32_t kind) override { damage.push_back({amount, kind}); }

  int32_t group = kCollPlayerBody;
  float radius = 8.0f;
  Damage damage;
};

class SpikesTest : public objtest::FaceFixture {
 protected:
  template <class T>
  std::shared_ptr<T> Object(int32_t id, int32_t mode = 0, int32_t int1 = 0, int32_t int2 = 0) {
    stPlacement p = At(id, 10, 10);
    p.mode = mode;
    p.int1 = int1;
    p.int2 = int2;
    return Place<T>(p);
  }
  std::shared_ptr<CHurtCircle> Circle(float x, float y) {
    auto circle = std::make_shared<CHurtCircle>();
    circle->SetPosition(x, y);
    Manager().AttachActor(circle);
    return circle;
  }
};

// Every face pushes a player out; only the spiked face hurts, by the previous position: 1 of kind 1, 99 for
// deadly spikes (placement int1 1).
TEST_F(SpikesTest, ASpikeBlockHurtsFromItsSpikedFaceOnly) {
  const int32_t ids[] = {164, 165, 166, 167, 168, 169, 170, 171};
  int n = 0;
  for (int32_t int1 : {0, 1, 2}) {
    for (int32_t mode : {8, 2, 4, 6, 3}) {
      for (const objtest::stApproach& a : objtest::Approaches()) {
        SCOPED_TRACE(testing::Message() << "int1 " << int1 << " mode " << mode << " face " << a.face);
        auto spikes = Object<CActObjToge>(ids[n++ % 8], mode, int1);
        ASSERT_NE(spikes, nullptr);
        auto player = Arrive(a);
        Frame();
        EXPECT_EQ(player->events, std::vector<int32_t>{a.pushEvent});
        if (a.face == objtest::FaceOfMode(mode)) {
          EXPECT_EQ(player->damage, (Damage{{int1 == 1 ? 99 : 1, 1}}));
        } else {
          EXPECT_TRUE(player->damage.empty());
        }
        EXPECT_TRUE(spikes->TestFlag(kFlagTerrain));
        Restart();
      }
    }
  }
}

// The deadly look is the second row of the sheet; the picture turns by the face.
TEST_F(SpikesTest, TheSpikeBlockLooksByItsKindAndFace) {
  auto ordinary = Object<CActObjToge>(164, 4, 0);
  auto deadly = Object<CActObjToge>(164, 6, 1);
  EXPECT_EQ(ordinary->GetSprite()->CurrentEntry()->sourceY, 0.0f);
  EXPECT_EQ(ordinary->GetSprite()->GetAngle(), 0xbffd);
  EXPECT_EQ(deadly->GetSprite()->CurrentEntry()->sourceY, 41.0f);
  EXPECT_EQ(deadly->GetSprite()->CurrentEntry()->cellHeight, 39.0f);
  EXPECT_EQ(deadly->GetSprite()->GetAngle(), 0x3fff);
  EXPECT_TRUE(deadly->GetSprite()->IsRotated());
}

// The ball hurts a small body circle of group 1 that touches its radius-17 circle: 99 at mode 2, else 1. A
// circle of another group, one just out of reach, and a player's body box are not hurt.
TEST_F(SpikesTest, TheBallHurtsTheSmallBodyCircle) {
  struct stRow {
    int32_t id, mode;
    float distance;  // from the ball's centre to the circle's, radius 8
    int32_t group;
    Damage damage;
    int32_t row;  // the picture's row
  };
  const stRow rows[] = {
      {215, 0, 25.0f, kCollPlayerBody, {{1, 1}}, 0},  {216, 1, 10.0f, kCollPlayerBody, {{1, 1}}, 1},
      {217, 2, 25.0f, kCollPlayerBody, {{99, 1}}, 2}, {215, 7, 0.0f, kCollPlayerBody, {{1, 1}}, 0},
      {215, 2, 25.5f, kCollPlayerBody, {}, 2},        {215, 2, 0.0f, kCollActorBody, {}, 2},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " at " << row.distance);
    auto ball = Object<CActObjTogeBall>(row.id, row.mode);
    ASSERT_NE(ball, nullptr);
    auto circle = Circle(420.0f + row.distance, 420.0f);
    circle->group = row.group;
    auto player = AddPlayer(420.0f, 420.0f);
    Frame();
    EXPECT_EQ(circle->damage, row.damage);
    EXPECT_TRUE(player->damage.empty());
    EXPECT_EQ(ball->GetAnimation(), row.row);
    EXPECT_EQ(ball->GetActorFlags(), 0u);
    EXPECT_EQ(ball->GetX(), 420.0f);
    Restart();
  }
}

// Solid blocks push a player out (the near-surprise block too while unseen, as a player is never within 0
// of it); the strip, the stop marker and the hole let it walk through. The solids and the marker are ground
// to the neighbour query, the strip and the hole are not.
TEST_F(SpikesTest, WhichBlocksStopAPlayer) {
  struct stRow {
    int32_t id;
    bool solid;
    bool ground;
  };
  for (const stRow& row : {stRow{151, true, true}, stRow{214, true, true}, stRow{191, false, false},
                           stRow{213, false, true}, stRow{150, false, false}}) {
    SCOPED_TRACE(row.id);
    auto object = Object<CActObject>(row.id);
    ASSERT_NE(object, nullptr);
    auto player = Arrive(objtest::Approaches()[objtest::kFromLeft]);
    Frames(6);
    if (row.solid) {
      EXPECT_EQ(player->Count(kEventPushedSide), 6);
      EXPECT_EQ(player->GetX(), 380.0f);
    } else {
      EXPECT_TRUE(player->events.empty());
      EXPECT_EQ(player->GetX(), 435.0f);
    }
    EXPECT_EQ(object->TestFlag(kFlagTerrain), row.ground);
    if (auto block = std::dynamic_pointer_cast<CActObjNearBikkuri>(object)) {
      EXPECT_EQ(block->GetAlpha(), 0);
    }
    Restart();
  }
}

// The near-surprise block brightens by 4 a frame (to 255) while a player is within placement int1 on both
// axes and its alpha has reached placement int2, and darkens by 2 a frame (to 0) otherwise.
TEST_F(SpikesTest, TheNearSurpriseBlockFadesByThePlayersDistance) {
  auto block = Object<CActObjNearBikkuri>(214, 75, 100, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetSprite()->GetImage(), CActMap::kCommonSheetSlot);
  EXPECT_EQ(block->GetSprite()->CurrentEntry(), &CActMap::AnimTable()[75]);
  Frame();
  EXPECT_EQ(block->GetAlpha(), 0);          // no player: nobody is near
  auto player = AddPlayer(520.0f, 320.0f);  // 100 away on both axes: near
  Frame();
  EXPECT_EQ(block->GetAlpha(), 4);
  EXPECT_EQ(block->GetSprite()->GetColour(), 0x04FFFFFFu);
  Frames(62);
  EXPECT_EQ(block->GetAlpha(), 252);
  Frame();
  EXPECT_EQ(block->GetAlpha(), 255);
  player->SetPosition(520.5f, 320.0f);
  Frame();
  EXPECT_EQ(block->GetAlpha(), 253);
  EXPECT_EQ(block->GetSprite()->GetColour(), 0xFDFFFFFFu);
  Frames(127);
  EXPECT_EQ(block->GetAlpha(), 0);
  Frame();
  EXPECT_EQ(block->GetAlpha(), 0);
}

// Below the threshold a block never brightens from 0; at or above it, it goes on.
TEST_F(SpikesTest, TheNearSurpriseThreshold) {
  struct stRow {
    int32_t threshold;
    int frames;
    int32_t alpha;
  };
  for (const stRow& row : {stRow{1, 10, 0}, stRow{0, 10, 40}, stRow{-5, 70, 255}}) {
    auto block = Object<CActObjNearBikkuri>(214, 75, 40, row.threshold);
    auto player = AddPlayer(420.0f, 420.0f);
    Frames(row.frames);
    EXPECT_EQ(block->GetAlpha(), row.alpha) << row.threshold;
    Restart();
  }
}

// A chip number outside the map-chip table shows nothing and does not read past it.
TEST_F(SpikesTest, TheNearSurpriseBlockOfAnUnknownChipDrawsNothing) {
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  for (int32_t mode : {-1, 400, 0x7fffffff}) {
    auto block = Object<CActObjNearBikkuri>(214, mode, 1000, -1);
    auto player = AddPlayer(420.0f, 420.0f);
    Frames(70);
    EXPECT_EQ(block->GetAlpha(), 255);
    EXPECT_EQ(block->GetSprite()->CurrentEntry(), nullptr) << mode;
    queue.Clear();
    block->Draw();
    EXPECT_EQ(queue.GetSpriteCount(), 0u) << mode;
    Restart();
  }
  auto shown = Object<CActObjNearBikkuri>(214, 399, 1000, -1);
  Frame();
  queue.Clear();
  shown->Draw();
  EXPECT_EQ(queue.GetSpriteCount(), 1u);
}

// The hole stays fully seen for 180 frames, fades by 4 a frame and removes itself in its 244th frame.
TEST_F(SpikesTest, TheHoleFadesAndGoes) {
  auto hole = Object<CActObjYorraHole>(150);
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(hole->GetAlpha(), 255);
  Frames(180);
  EXPECT_EQ(hole->GetAlpha(), 255);
  EXPECT_EQ(hole->GetSprite()->GetColour(), 0xFFFFFFFFu);
  Frame();
  EXPECT_EQ(hole->GetAlpha(), 251);
  EXPECT_EQ(hole->GetSprite()->GetColour(), 0xFBFFFFFFu);
  Frames(62);
  EXPECT_EQ(hole->GetAlpha(), 3);
  EXPECT_FALSE(hole->IsKilled());
  Frame();
  EXPECT_EQ(hole->GetAlpha(), 0);
  EXPECT_TRUE(hole->IsKilled());
}

TEST_F(SpikesTest, EveryIdRunsWithPlacementValuesAtTheLimits) {
  RunWithExtremePlacements({150, 151, 164, 165, 166, 167, 168, 169, 170, 171, 191, 213, 214, 215, 216, 217});
}

}  // namespace
