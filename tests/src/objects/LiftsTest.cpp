#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "src/objects/CActObjLift.h"
#include "src/objects/CActObjLiftRakka.h"
#include "src/objects/CActObjLiftReturn.h"
#include "src/objects/CActObjLiftShuttle.h"
#include "src/objects/CActObjLift_Kumo.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "tests/src/objects/ObjectTestSupport.h"
#include "tests/src/stage/PlayerTestSupport.h"

namespace {

using objtest::CBodyPlayer;

constexpr int32_t kRight = 0;
constexpr int32_t kDown = 0x4000;

// Every lift here stands at tile (10, 10): position (420, 420), its box 400..440 high.
constexpr float kLiftX = 420.0f;
constexpr float kLiftY = 420.0f;
constexpr float kLiftTop = 400.0f;
// A test body is 40 x 80 about its position: standing on the lift it is 40 above the top.
constexpr float kStandY = kLiftTop - 40.0f;

class LiftsTest : public objtest::ObjectFixture {
 protected:
  static stPlacement Lift(int32_t id, int32_t mode, float speed, int32_t width, int32_t period = 0) {
    stPlacement p = At(id, 10, 10);
    p.mode = mode;
    p.speed = speed;
    p.int2 = width;
    p.int1 = period;
    return p;
  }
  // A body pressing down 1 a frame onto whatever it stands on, moved by what it is carried by.
  std::shared_ptr<CBodyPlayer> Rider(float x, float y) {
    auto rider = AddPlayer(x, y);
    rider->moves = true;
    rider->velocity = CVector2(0.0f, 1.0f);
    return rider;
  }
};

// What the draw queue holds on the lifts' layer after one draw, with the view at (100, 50).
struct stPiece {
  float sourceX, sourceY, width, x;
};

std::vector<stPiece> Pieces() {
  const CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  std::vector<stPiece> out;
  for (size_t i = 0; i < queue.GetLayerSize(CActObjLift::kLayer); ++i) {
    const stDrawRequest* r = queue.GetLayerRequest(CActObjLift::kLayer, i);
    EXPECT_EQ(r->imageSlot, 33);
    EXPECT_EQ(r->colour, 0xFFFFFFFFu);
    EXPECT_EQ(r->depth, 32767.0f);
    EXPECT_EQ(r->source.height, 40.0f);
    EXPECT_EQ(r->source.width, r->destination.width);
    EXPECT_EQ(r->destination.height, 40.0f);
    EXPECT_EQ(r->destination.y, kLiftY - 50.0f - 20.0f);
    out.push_back({r->source.x, r->source.y, r->source.width, r->destination.x});
  }
  return out;
}

// Widths 0 and 1 (and a negative one) are one 120-unit piece, 2 the two ends, 3 one middle piece between
// them; each lift class has its own row of pictures. The box follows the width.
TEST_F(LiftsTest, WidthsDrawTheirPiecesAndSizeTheBox) {
  CCameraObject::GetInstance()->Reset();
  CCameraObject::GetInstance()->SetPosition(100.0f, 50.0f);
  const float sx = kLiftX - 100.0f;
  struct stRow {
    int32_t id, width;
    float half;  // of the box
    std::vector<float> sourceX, width_, x;
  };
  const float row280 = 280.0f;
  const std::vector<stRow> rows = {
      {144, 0, 60, {0}, {120}, {sx - 60}},
      {144, 1, 60, {0}, {120}, {sx - 60}},
      {144, -7, 60, {0}, {120}, {sx - 60}},
      {144, 2, 40, {0, 80}, {40, 40}, {sx - 40, sx}},
      {144, 3, 60, {0, 40, 80}, {40, 40, 40}, {sx - 60, sx - 20, sx + 20}},
      {144, 4, 80, {0, 40, 40, 80}, {40, 40, 40, 40}, {sx - 80, sx - 40, sx, sx + 40}},
  };
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.width);
    queue.Clear();
    auto lift = std::dynamic_pointer_cast<CActObjLift>(Make(Lift(row.id, 0, 0.0f, row.width)));
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(lift->GetBodyRect()[0], -row.half);
    EXPECT_EQ(lift->GetBodyRect()[2], row.half);
    EXPECT_EQ(lift->GetBodyRect()[1], -20.0f);
    EXPECT_EQ(lift->GetBodyRect()[3], 20.0f);
    lift->Draw();
    const std::vector<stPiece> got = Pieces();
    ASSERT_EQ(got.size(), row.sourceX.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].sourceX, row.sourceX[i]) << i;
      EXPECT_EQ(got[i].sourceY, row280) << i;
      EXPECT_EQ(got[i].width, row.width_[i]) << i;
      EXPECT_EQ(got[i].x, row.x[i]) << i;
    }
  }
  // The picture row of each class.
  for (auto [id, sourceY] : {std::pair{140, 200.0f}, {141, 200.0f}, {142, 240.0f}, {143, 320.0f}}) {
    queue.Clear();
    Make(Lift(id, 0, 0.0f, 3))->Draw();
    const std::vector<stPiece> got = Pieces();
    ASSERT_EQ(got.size(), 3u) << id;
    for (const stPiece& p : got) EXPECT_EQ(p.sourceY, sourceY) << id;
  }
}

// A huge width is cut to 256 tiles: the box is 10240 wide, and of the middle pieces only those whose left edge
// lies between -100 and the view width + 200 are queued (x = sx - 5120 + 40 i for i = 118 .. 150); the two
// ends always are.
TEST_F(LiftsTest, AHugeWidthIsCutAndOnlyVisibleMiddlePiecesAreDrawn) {
  CCameraObject::GetInstance()->Reset();
  CCameraObject::GetInstance()->SetPosition(100.0f, 50.0f);
  ASSERT_EQ(CCameraObject::GetInstance()->GetViewWidth(), 1024.0f);
  for (int32_t width : {256, 257, std::numeric_limits<int32_t>::max()}) {
    CDrawRequestQueue::GetInstance()->Clear();
    auto lift = Make(Lift(144, 0, 0.0f, width));
    EXPECT_EQ(lift->GetBodyRect()[2], 5120.0f);
    lift->Draw();
    const std::vector<stPiece> got = Pieces();
    ASSERT_EQ(got.size(), 2u + 33u);
    EXPECT_EQ(got.front().x, 320.0f - 5120.0f);
    EXPECT_EQ(got[1].x, 320.0f - 5120.0f + 40.0f * 118.0f);
    EXPECT_EQ(got[33].x, 320.0f - 5120.0f + 40.0f * 150.0f);
    EXPECT_EQ(got.back().x, 320.0f + 5120.0f - 40.0f);
  }
}

// One frame of a body against each lift from above, the side and below (none of the bodies move themselves).
// The solid lifts land it (event 2), push it out to the side (3) or under (1; carried down by a lift that
// moves down); the one-way lifts only land it. A body with flag 4 is left alone. Landing on a lift other than
// the shuttle starts it.
TEST_F(LiftsTest, BodiesArePushedOutOrPassThrough) {
  struct stRow {
    int32_t id;
    int32_t mode;
    float x, y;
    bool noTerrain;
    float wantX, wantY;
    std::vector<int32_t> events;
    CVector2 carry;
    int32_t animation;
  };
  const std::vector<stRow> rows = {
      // From above: on top, carried by the lift's motion (the returning lift pulls riders down by 5).
      {144, kRight, 420, 370, false, 420, kStandY, {kEventLanded}, {2, 0}, 1},
      {143, kRight, 420, 370, false, 420, kStandY, {kEventLanded}, {0, 5}, 1},
      {140, kRight, 420, 370, false, 420, kStandY, {kEventLanded}, {0, 0}, 0},
      {142, kRight, 420, 370, false, 420, kStandY, {kEventLanded}, {0, 0.1f}, 1},
      {145, kRight, 420, 370, false, 420, kStandY, {kEventLanded}, {2, 0}, 1},
      // From the left: the right edge 370 is within 15 of the lift's left 360.
      {144, kRight, 350, 430, false, 340, 430, {kEventPushedSide}, {0, 0}, 0},
      {143, kRight, 350, 430, false, 340, 430, {kEventPushedSide}, {0, 0}, 0},
      {142, kRight, 350, 430, false, 350, 430, {}, {0, 0}, 0},
      {145, kRight, 350, 430, false, 350, 430, {}, {0, 0}, 0},
      // From the right.
      {144, kRight, 490, 430, false, 500, 430, {kEventPushedSide}, {0, 0}, 0},
      // From below: under the box; a lift about to move down carries the body down with it.
      {144, kRight, 420, 470, false, 420, 480, {kEventCeiling}, {0, 0}, 0},
      {144, kDown, 420, 470, false, 420, 480, {kEventCeiling}, {0, 2}, 0},
      {142, kRight, 420, 470, false, 420, 470, {}, {0, 0}, 0},
      {145, kRight, 420, 470, false, 420, 470, {}, {0, 0}, 0},
      // Flag 4: neither pushed, carried nor starting anything.
      {144, kRight, 420, 370, true, 420, 370, {}, {0, 0}, 0},
      {142, kRight, 420, 370, true, 420, 370, {}, {0, 0}, 0},
      {144, kRight, 420, 470, true, 420, 470, {}, {0, 0}, 0},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.id << " at " << row.x << ", " << row.y);
    auto lift = Place<CActObject>(Lift(row.id, row.mode, 2.0f, 3));
    ASSERT_NE(lift, nullptr);
    auto body = AddPlayer(row.x, row.y);
    body->noTerrain = row.noTerrain;
    Frame();
    EXPECT_EQ(body->GetX(), row.wantX);
    EXPECT_EQ(body->GetY(), row.wantY);
    EXPECT_EQ(body->events, row.events);
    EXPECT_FLOAT_EQ(body->Carry().x, row.carry.x);
    EXPECT_FLOAT_EQ(body->Carry().y, row.carry.y);
    EXPECT_EQ(lift->GetAnimation(), row.animation);
    EXPECT_TRUE(lift->TestFlag(kFlagTerrain));
    EXPECT_TRUE(lift->TestFlag(kFlagNoNeighbour));
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    CPlayerMonitor::GetInstance()->Init();
  }
}

// The lift waits until ridden. In the frame the rider lands it gets the would-be motion while the lift stays;
// from the next frame on both move 3 a frame along the angle, for ever, even after the rider leaves.
TEST_F(LiftsTest, TheLiftStartsWhenFirstRiddenAndMovesOnTheNextFrame) {
  auto lift = Place<CActObjLift>(Lift(144, kRight, 3.0f, 3));
  Frames(5);
  EXPECT_EQ(lift->GetX(), kLiftX);
  auto rider = Rider(kLiftX, kStandY);
  Frame();
  EXPECT_EQ(lift->GetX(), kLiftX);
  EXPECT_EQ(lift->GetAnimation(), CActObjLift::kMoving);
  EXPECT_EQ(rider->Carry().x, 3.0f);
  EXPECT_EQ(rider->GetY(), kStandY);
  for (int frame = 1; frame <= 20; ++frame) {
    Frame();
    EXPECT_EQ(lift->GetX(), kLiftX + 3.0f * static_cast<float>(frame));
    EXPECT_EQ(rider->GetX(), lift->GetX());
    EXPECT_EQ(rider->GetY(), kStandY);
  }
  rider->moves = false;
  rider->SetPosition(0.0f, 0.0f);
  const float x = lift->GetX();
  Frames(10);
  EXPECT_EQ(lift->GetX(), x + 30.0f);
  EXPECT_EQ(lift->GetY(), kLiftY);
}

// The returning lift sinks 0.1 a frame faster each frame per rider (twice as fast with two), never faster
// than 5; its riders stay on it; left alone it rises 1 a frame back to its placed height and no higher.
TEST_F(LiftsTest, TheReturningLiftSinksByItsRidersAndRisesBackHome) {
  for (int riders : {1, 2}) {
    SCOPED_TRACE(riders);
    auto lift = Place<CActObjLiftReturn>(Lift(143, 0, 0.0f, 3));
    std::vector<std::shared_ptr<CBodyPlayer>> bodies;
    for (int i = 0; i < riders; ++i) bodies.push_back(Rider(400.0f + 40.0f * static_cast<float>(i), kStandY));
    Frame();
    EXPECT_EQ(lift->GetY(), kLiftY);
    float expectY = kLiftY;
    for (int frame = 1; frame <= 60; ++frame) {
      Frame();
      const float speed = std::min(0.1f * static_cast<float>(riders * frame), 5.0f);
      EXPECT_NEAR(lift->GetVY(), speed, 1e-4f) << frame;
      expectY += speed;
      EXPECT_NEAR(lift->GetY(), expectY, 1e-3f) << frame;
      for (auto& b : bodies) EXPECT_NEAR(b->GetY(), lift->GetY() - 60.0f, 1e-3f) << frame;
    }
    for (auto& b : bodies) {
      b->moves = false;
      b->SetPosition(0.0f, 0.0f);
    }
    Frame();  // the riders' last report keeps it sinking once more
    const float low = lift->GetY();
    for (int frame = 1; frame < 400; ++frame) {
      Frame();
      EXPECT_GE(lift->GetY(), kLiftY);
      if (lift->GetY() > kLiftY) {
        EXPECT_NEAR(lift->GetY(), low - static_cast<float>(frame), 1e-3f) << frame;
      }
    }
    EXPECT_EQ(lift->GetY(), kLiftY);
    EXPECT_EQ(lift->GetAnimation(), CActObjLift::kWaiting);
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    CPlayerMonitor::GetInstance()->Init();
  }
}

// The shuttle turns its acceleration round after N frames and then every 2N (frames N, 3N, 5N ...), whether
// ridden or not; with speed 0 it never moves.
TEST_F(LiftsTest, TheShuttleReversesOnItsTimer) {
  for (auto [id, period] : {std::pair{140, 1}, {141, 5}, {140, 7}}) {
    SCOPED_TRACE(period);
    auto lift = Place<CActObjLiftShuttle>(Lift(id, kRight, 100.0f, 3, period));
    std::vector<int> reversals;
    float facing = lift->GetFacing();
    for (int frame = 1; frame <= 6 * period; ++frame) {
      Frame();
      if (lift->GetFacing() != facing) reversals.push_back(frame);
      facing = lift->GetFacing();
    }
    EXPECT_EQ(reversals, (std::vector<int>{period, 3 * period, 5 * period}));
    Manager().DetachAll();
  }
  // Speed 0: the motion is cut to nothing every frame, the lift's and the riders'.
  auto still = Place<CActObjLiftShuttle>(Lift(140, 0x2000, 0.0f, 3, 4));
  auto rider = Rider(kLiftX, kStandY);
  Frames(50);
  EXPECT_EQ(still->GetX(), kLiftX);
  EXPECT_EQ(still->GetY(), kLiftY);
  EXPECT_EQ(rider->GetX(), kLiftX);
  EXPECT_EQ(rider->GetY(), kStandY);
  EXPECT_EQ(still->GetAnimation(), CActObjLift::kWaiting);
}

// Acceleration 0.1 along the angle up to the speed; the riders get the next frame's motion, also at most the
// speed. Out to the right for 100 frames, then back the other way for 200.
TEST_F(LiftsTest, TheShuttleAcceleratesToItsSpeedAndSwingsAboutHome) {
  auto lift = Place<CActObjLiftShuttle>(Lift(140, kRight, 0.25f, 3, 100));
  const float vx[3] = {0.1f, 0.2f, 0.25f}, rx[3] = {0.2f, 0.25f, 0.25f};
  for (int i = 0; i < 3; ++i) {
    Frame();
    EXPECT_NEAR(lift->GetVX(), vx[i], 1e-6f) << i;
    EXPECT_NEAR(lift->GetRiderX(), rx[i], 1e-6f) << i;
    EXPECT_NEAR(lift->GetVY(), 0.0f, 1e-6f);
  }
  Frames(97);
  EXPECT_NEAR(lift->GetX(), kLiftX + 0.1f + 0.2f + 0.25f * 98.0f, 1e-3f);
  // Back: 0.15, 0.05, -0.05, -0.15, then 96 frames at -0.25.
  Frames(100);
  EXPECT_NEAR(lift->GetX(), kLiftX + 24.8f - 24.0f, 1e-3f);
}

// The falling lift hangs until ridden (riders feel 0.1 of pull), then falls 0.1 a frame faster each frame up
// to its speed and keeps falling far below where any stage ends.
TEST_F(LiftsTest, TheFallingLiftFallsForEverOnceRidden) {
  auto lift = Place<CActObjLiftRakka>(Lift(142, 0, 3.0f, 3));
  Frames(10);
  EXPECT_EQ(lift->GetY(), kLiftY);
  EXPECT_FLOAT_EQ(lift->GetRiderY(), 0.1f);
  auto rider = Rider(kLiftX, kStandY);
  Frame();
  EXPECT_EQ(lift->GetY(), kLiftY);
  EXPECT_EQ(lift->GetAnimation(), CActObjLift::kMoving);
  for (int frame = 1; frame <= 40; ++frame) {
    Frame();
    EXPECT_NEAR(lift->GetVY(), std::min(0.1f * static_cast<float>(frame), 3.0f), 1e-4f) << frame;
    EXPECT_NEAR(rider->GetY(), lift->GetY() - 60.0f, 1e-3f) << frame;
  }
  rider->moves = false;
  rider->SetPosition(0.0f, 0.0f);
  Frames(2000);
  const float y = lift->GetY();
  EXPECT_GT(y, kLiftY + 6000.0f);
  Frame();
  EXPECT_NEAR(lift->GetY() - y, 3.0f, 1e-2f);
}

// The cloud drifts from the first frame, carrying its rider the same way; it draws its one picture.
TEST_F(LiftsTest, TheCloudDriftsAtOnceAndCarriesItsRider) {
  auto cloud = Place<CActObjLift_Kumo>(Lift(145, kDown + 0x4000, 2.0f, 0));
  EXPECT_EQ(cloud->GetBodyRect()[0], -120.0f);
  EXPECT_EQ(cloud->GetBodyRect()[2], 120.0f);
  Frame();
  EXPECT_FLOAT_EQ(cloud->GetX(), kLiftX - 2.0f);
  auto rider = Rider(cloud->GetX() + 100.0f, kStandY);
  Frames(11);
  EXPECT_FLOAT_EQ(cloud->GetX(), kLiftX - 24.0f);
  EXPECT_FLOAT_EQ(rider->GetX(), kLiftX + 100.0f - 2.0f - 20.0f);
  EXPECT_NEAR(rider->GetY(), kStandY, 1e-3f);
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  queue.Clear();
  CCameraObject::GetInstance()->SetPosition(100.0f, 50.0f);
  cloud->Draw();
  ASSERT_EQ(queue.GetLayerSize(5), 1u);
  const stDrawRequest* r = queue.GetLayerRequest(5, 0);
  EXPECT_EQ(r->imageSlot, 33);
  EXPECT_EQ(r->source.x, 1040.0f);
  EXPECT_EQ(r->source.y, 280.0f);
  EXPECT_EQ(r->source.width, 280.0f);
  EXPECT_EQ(r->source.height, 80.0f);
  EXPECT_FLOAT_EQ(r->destination.x, cloud->GetX() - 100.0f - 140.0f);
  EXPECT_FLOAT_EQ(r->destination.y, kLiftY - 50.0f - 40.0f);
}

// Every lift with placement values from a broken stage file (extreme ints, huge and NaN floats) sets up, runs
// 200 frames with a body on it and draws a bounded picture every frame.
TEST_F(LiftsTest, ExtremePlacementsRunAndDraw) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct stValues {
    int32_t mode, int1, int2, int3;
    float speed, float2;
  };
  const stValues values[] = {
      {kMin, kMin, kMin, kMin, -1e30f, -1e30f}, {kMax, kMax, kMax, kMax, 1e30f, 1e30f},
      {kMax, kMin, kMax, 0, nan, nan},         {kMin, kMax, 3, kMin, inf, nan},
      {0x2000, -1, -1, 0, -inf, 0.0f},         {0x6000, 0, 256, 0, nan, 1e30f},
  };
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  for (int32_t id = 140; id <= 145; ++id) {
    for (const stValues& v : values) {
      SCOPED_TRACE(testing::Message() << id << " mode " << v.mode << " speed " << v.speed);
      stPlacement p = At(id, 10, 10);
      p.mode = v.mode;
      p.int1 = v.int1;
      p.int2 = v.int2;
      p.int3 = v.int3;
      p.speed = v.speed;
      p.float2 = v.float2;
      auto lift = Place<CActObject>(p);
      ASSERT_NE(lift, nullptr);
      Rider(kLiftX, kStandY);
      for (int frame = 0; frame < 200; ++frame) {
        Frame();
        queue.Clear();
        lift->Draw();
        EXPECT_LE(queue.GetSpriteCount(), 258u);
      }
      Manager().DetachAll();
      CPlayerMonitor::GetInstance()->Clear();
      CPlayerMonitor::GetInstance()->Init();
    }
  }
}

// The game's own player falling onto each lift lands on it, and then rides it: it keeps its place on the lift
// while the lift glides right, sinks under it or falls.
class LiftRideTest : public playertest::PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    CActObjectFactory::Entries().Clear();
    StageObjects::RegisterEntries();
  }
  void TearDown() override {
    CActObjectFactory::Entries().Clear();
    PlayerFixture::TearDown();
  }
};

TEST_F(LiftRideTest, ThePlayerLandsOnALiftAndRidesIt) {
  struct stRow {
    int32_t id, mode;
    float speed;
    bool glides, sinks;
  };
  for (const stRow& row : {stRow{144, kRight, 2.0f, true, false}, stRow{143, 0, 0.0f, false, true},
                           stRow{142, 0, 3.0f, false, true}, stRow{145, kRight, 1.0f, true, false}}) {
    SCOPED_TRACE(row.id);
    // Open air above a floor far below; the player starts above the lift.
    std::vector<std::string> rows(30, std::string(60, '.'));
    for (int r = 27; r < 30; ++r) rows[r] = std::string(60, '#');
    rows[2][5] = 'P';
    Build(rows);
    stPlacement p;
    p.id = row.id;
    p.x = 5 * 40.0f;
    p.y = 6 * 40.0f;
    p.mode = row.mode;
    p.speed = row.speed;
    p.int2 = 3;
    std::shared_ptr<CActObject> lift = CActObjectFactory::CreateObject(p);
    ASSERT_NE(lift, nullptr);
    Manager().AttachActor(lift);
    ASSERT_TRUE(Settle(120));
    EXPECT_EQ(lift->GetAnimation(), 1);
    const float startX = lift->GetX(), startY = lift->GetY();
    const float offset = P().GetX() - lift->GetX();
    for (int frame = 0; frame < 60; ++frame) {
      Frame();
      EXPECT_TRUE(P().IsOnGround()) << frame;
      EXPECT_NEAR(P().GetY(), playertest::StandingY(lift->GetY() - 20.0f), 1e-3f) << frame;
      EXPECT_NEAR(P().GetX() - lift->GetX(), offset, 1e-3f) << frame;
    }
    EXPECT_EQ(lift->GetX() > startX + 50.0f, row.glides);
    EXPECT_EQ(lift->GetY() > startY + 50.0f, row.sinks);
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    CPlayerMonitor::GetInstance()->Init();
    players_.clear();
  }
}

}  // namespace
