#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "src/objects/CActObjBaneUp.h"
#include "src/objects/CActObjJimenBane.h"
#include "src/objects/CActObjKabeBane.h"
#include "src/stage/CDrawRequestQueue.h"
#include "tests/src/objects/SolidFaceTestSupport.h"

namespace {

using objtest::CBodyPlayer;
using objtest::Sounds;

class SpringsTest : public objtest::FaceFixture {
 protected:
  std::shared_ptr<CActObjBaneUp> Block(int32_t id, int32_t row, int32_t mode, float speed, int32_t look = 0) {
    stPlacement p = At(id, 10, row);
    p.mode = mode;
    p.speed = speed;
    p.int1 = look;
    return Place<CActObjBaneUp>(p);
  }
};

struct stLaunch {
  int32_t event;
  int32_t angle;
  CVector2 impulse;  // for speed 1
};

stLaunch LaunchOfFace(objtest::eFace face) {
  switch (face) {
    case objtest::kFromAbove:
      return {kEventBounce, -0x4000, CVector2(0.0f, -1.0f)};
    case objtest::kFromRight:
      return {kEventFlingRight, 0, CVector2(1.0f, 0.0f)};
    case objtest::kFromLeft:
      return {kEventFlingLeft, 0x8000, CVector2(-1.0f, 0.0f)};
    case objtest::kFromBelow:
      return {kEventFlingDown, 0x4000, CVector2(0.0f, 1.0f)};
  }
  return {};
}

// A player arriving at a spring block is pushed out by every face; only at the spring face is it also
// launched: the effect at the box's top-left corner with the angle, the sound, the impulse set before the
// event. Modes other than 2, 4 and 6 throw upward and leave the picture unturned.
TEST_F(SpringsTest, ABlockLaunchesFromItsSpringFaceOnly) {
  const int32_t ids[] = {161, 162, 163, 207, 208, 209, 210, 211, 212};
  int n = 0;
  for (int32_t mode : {8, 2, 4, 6, 0, 5, -7}) {
    for (const objtest::stApproach& a : objtest::Approaches()) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " face " << a.face);
      const float speed = 12.5f;
      auto block = Block(ids[n++ % 9], 10, mode, speed);
      ASSERT_NE(block, nullptr);
      auto player = Arrive(a);
      Frame();
      const bool fires = a.face == objtest::FaceOfMode(mode);
      const stLaunch launch = LaunchOfFace(a.face);
      if (fires) {
        EXPECT_EQ(player->events, (std::vector<int32_t>{a.pushEvent, launch.event}));
        EXPECT_EQ(player->springImpulse.x, launch.impulse.x * speed);
        EXPECT_EQ(player->springImpulse.y, launch.impulse.y * speed);
        EXPECT_EQ(Sounds(), std::vector<int32_t>{CActObjBaneUp::kSound});
        EXPECT_EQ(Effects(), (std::vector<stEffect>{{19, 400.0f, 400.0f, launch.angle, 0}}));
      } else {
        EXPECT_EQ(player->events, std::vector<int32_t>{a.pushEvent});
        EXPECT_TRUE(Sounds().empty());
        EXPECT_TRUE(Effects().empty());
      }
      EXPECT_TRUE(block->TestFlag(kFlagTerrain));
      const int32_t turn[] = {0, 0x3fff, 0xbffd, 0x7ffe};
      EXPECT_EQ(block->GetSprite()->GetAngle(), turn[objtest::FaceOfMode(mode)]);
      Restart();
    }
  }
}

// Placement int1 picks one of three looks; others show the first.
TEST_F(SpringsTest, TheBlockLooksByPlacementInt1) {
  const float sourceX[] = {40.0f, 160.0f, 280.0f, 40.0f, 40.0f};
  const int32_t looks[] = {0, 1, 2, 3, -1};
  for (int i = 0; i < 5; ++i) {
    auto block = Block(161, 10, 8, 1.0f, looks[i]);
    const stAnimEntry* e = block->GetSprite()->CurrentEntry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->sourceX, sourceX[i]) << looks[i];
    EXPECT_EQ(e->sourceY, 80.0f);
  }
}

// With a second solid block on top, the lower block's spring face is covered: a player that was above it and
// now touches only the lower block is neither launched nor pushed onto it. Alone, the same block fires.
TEST_F(SpringsTest, AStackedBlockDoesNotFireThroughTheOneAbove) {
  for (bool stacked : {true, false}) {
    SCOPED_TRACE(stacked);
    auto lower = Block(161, 10, 8, 9.0f);
    std::shared_ptr<CActObjBaneUp> upper;
    if (stacked) upper = Block(161, 9, 8, 9.0f);
    // From y 300 straight to 441: the box (401..481) overlaps the lower block only.
    auto player = Arrive({objtest::kFromAbove, CVector2(420.0f, 300.0f), CVector2(0.0f, 141.0f), 0});
    Frame();
    if (stacked) {
      EXPECT_TRUE(lower->TestFlag(kFlagSolidAbove));
      EXPECT_TRUE(player->events.empty());
      EXPECT_TRUE(Sounds().empty());
    } else {
      EXPECT_EQ(player->events, (std::vector<int32_t>{kEventLanded, kEventBounce}));
      EXPECT_EQ(player->springImpulse.y, -9.0f);
    }
    Restart();
  }
}

// The floor spring draws nothing at rest, launches a player who comes down on its strip (previous position at
// or above the strip's top) and shows its firing picture for 9 frames, unturned from then on.
TEST_F(SpringsTest, TheFloorSpringFiresAndShowsItForNineFrames) {
  stPlacement p = At(186, 10, 10);
  p.speed = 15.0f;
  p.mode = 6;
  auto spring = Place<CActObjJimenBane>(p);
  ASSERT_NE(spring, nullptr);
  EXPECT_EQ(spring->GetSprite()->CurrentEntry()->cellWidth, 0.0f);
  // Box bottom from 435 to 445 crosses the strip (439..440).
  auto player = Arrive({objtest::kFromAbove, CVector2(420.0f, 395.0f), CVector2(0.0f, 10.0f), 0});
  Frame();
  EXPECT_EQ(player->events, std::vector<int32_t>{kEventBounce});
  EXPECT_EQ(player->springImpulse.y, -15.0f);
  EXPECT_EQ(player->springImpulse.x, 0.0f);
  EXPECT_EQ(Effects(), (std::vector<stEffect>{{19, 400.0f, 439.0f, -0x4000, 0}}));
  EXPECT_EQ(Sounds(), std::vector<int32_t>{CActObjBaneUp::kSound});
  EXPECT_EQ(spring->GetAnimation(), CActObjJimenBane::kFiring);
  EXPECT_FALSE(spring->GetSprite()->IsRotated());
  EXPECT_EQ(spring->GetSprite()->CurrentEntry()->cellWidth, 40.0f);
  EXPECT_EQ(spring->GetActorFlags(), 0u);
  player->moves = false;
  player->SetPosition(1000.0f, 0.0f);
  for (int frame = 2; frame <= 9; ++frame) {
    Frame();
    EXPECT_EQ(spring->GetAnimation(), CActObjJimenBane::kFiring) << frame;
  }
  Frame();
  EXPECT_EQ(spring->GetAnimation(), CActObjJimenBane::kResting);
  EXPECT_EQ(spring->GetFiringCounter(), 0);
  EXPECT_EQ(player->events.size(), 1u);
}

// Standing on the strip, a player is launched again every frame, the firing picture running on; speed 0 gives
// the events without motion; a player whose previous position is below the strip's top is left alone.
TEST_F(SpringsTest, TheFloorSpringFiresOnEveryFrameOfContact) {
  struct stRow {
    float speed;
    float startY;
    int events;
  };
  // At y 400 the box (360..440) reaches into the strip (439..440); at 440 it does too, but from below its top.
  for (const stRow& row : {stRow{6.0f, 400.0f, 20}, stRow{0.0f, 400.0f, 20}, stRow{6.0f, 440.0f, 0}}) {
    SCOPED_TRACE(row.startY);
    stPlacement p = At(186, 10, 10);
    p.speed = row.speed;
    auto spring = Place<CActObjJimenBane>(p);
    auto player = AddPlayer(420.0f, row.startY);
    Frames(20);
    EXPECT_EQ(player->Count(kEventBounce), row.events);
    EXPECT_EQ(static_cast<int>(player->events.size()), row.events);
    if (row.events) {
      EXPECT_EQ(player->springImpulse.x, 0.0f);
      EXPECT_EQ(player->springImpulse.y, -row.speed);
      EXPECT_EQ(spring->GetAnimation(), CActObjJimenBane::kFiring);
    }
    Restart();
  }
}

// A wall spring throws every player whose box spans its line strictly, from whichever side, to the line's far
// end: mode 4 to the left, every other mode to the right, the moved box being what later records of the frame
// see (a floor spring under the player's old box does not fire).
TEST_F(SpringsTest, TheWallSpringThrowsThePlayerFromTheLinesEdge) {
  struct stRow {
    int32_t id, mode;
    CVector2 start;
    int32_t event;
    float endX;  // the player's position after the throw
    int32_t angle;
    float effectX;
  };
  const stRow rows[] = {
      // Line (400..415, 430): the player is set 20 right of its right end.
      {227, 6, CVector2(385.0f, 420.0f), kEventFlingRight, 435.0f, 0, 400.0f},
      {228, 8, CVector2(430.0f, 400.0f), kEventFlingRight, 435.0f, 0, 400.0f},
      // Line (425..440, 430): 20 left of its left end.
      {227, 4, CVector2(455.0f, 420.0f), kEventFlingLeft, 405.0f, 0x8000, 425.0f},
      {228, 4, CVector2(410.0f, 460.0f), kEventFlingLeft, 405.0f, 0x8000, 425.0f},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.mode << " from " << row.start.x);
    stPlacement p = At(row.id, 10, 10);
    p.mode = row.mode;
    p.speed = 7.0f;
    auto spring = Place<CActObjKabeBane>(p);
    ASSERT_NE(spring, nullptr);
    // A floor spring registered after the wall spring, under the player's box before the throw only.
    stPlacement under = At(186, row.event == kEventFlingRight ? 9 : 11, 10);
    auto floor = Place<CActObjJimenBane>(under);
    auto player = AddPlayer(row.start.x, row.start.y);
    Frame();
    EXPECT_EQ(player->events, std::vector<int32_t>{row.event});
    EXPECT_EQ(player->GetX(), row.endX);
    EXPECT_EQ(player->GetY(), row.start.y);
    EXPECT_EQ(player->springImpulse.x, row.event == kEventFlingRight ? 7.0f : -7.0f);
    EXPECT_EQ(player->springImpulse.y, 0.0f);
    EXPECT_EQ(Effects(), (std::vector<stEffect>{{19, row.effectX, 430.0f, row.angle, 0}}));
    EXPECT_EQ(spring->GetAnimation(), CActObjJimenBane::kFiring);
    EXPECT_EQ(floor->GetAnimation(), CActObjJimenBane::kResting);
    EXPECT_TRUE(spring->TestFlag(kFlagNoPlayerShot));
    EXPECT_TRUE(spring->TestFlag(kFlagNoArm));
    // The turn holds through the firing picture, and the picture goes back to rest after 9 frames.
    player->SetPosition(1000.0f, 0.0f);
    Frame();
    EXPECT_TRUE(spring->GetSprite()->IsRotated());
    EXPECT_EQ(spring->GetSprite()->GetAngle(), row.mode == 4 ? 0xbffd : 0x3fff);
    Frames(7);
    EXPECT_EQ(spring->GetAnimation(), CActObjJimenBane::kFiring);
    Frame();
    EXPECT_EQ(spring->GetAnimation(), CActObjJimenBane::kResting);
    Restart();
  }
}

// A box that only reaches the line's height (bottom at 430 or top at 430) is not thrown.
TEST_F(SpringsTest, TheWallSpringNeedsABoxAcrossItsLine) {
  for (float y : {390.0f, 470.0f}) {
    stPlacement p = At(227, 10, 10);
    p.mode = 6;
    auto spring = Place<CActObjKabeBane>(p);
    auto player = AddPlayer(405.0f, y);
    Frames(3);
    EXPECT_TRUE(player->events.empty()) << y;
    EXPECT_EQ(player->GetX(), 405.0f);
    Restart();
  }
}

TEST_F(SpringsTest, EveryIdRunsWithPlacementValuesAtTheLimits) {
  RunWithExtremePlacements({161, 162, 163, 186, 207, 208, 209, 210, 211, 212, 227, 228});
}

}  // namespace
