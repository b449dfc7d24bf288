// The rabbits: attack timings, turning at ledges, hopping, one-hit deaths, and every rabbit id with hostile
// placement values running and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "enemies/CActEnemyJumpUsagi.h"
#include "enemies/CActEnemyUsagi.h"
#include "enemies/StageEnemies.h"
#include "enemies/UsagiAttacks.h"
#include "stage/CActEnemyFactory.h"
#include "stage/CCameraObject.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

class RabbitsTest : public enemytest::StageEnemyFixture {
 protected:
  template <class T>
  std::shared_ptr<T> Place(int32_t id, float x, float y, float speed, int32_t int1 = 0) {
    stPlacement p;
    p.id = id;
    p.x = x - 20.0f;
    p.y = y - 20.0f;
    p.speed = speed;
    p.int1 = int1;
    auto e = std::dynamic_pointer_cast<T>(CActEnemyFactory::CreateEnemy(p));
    if (e) Manager().AttachActor(e);
    return e;
  }
};

std::vector<int32_t> Fired(bool (*advance)(int32_t&, int32_t), int32_t period, int frames) {
  std::vector<int32_t> at;
  int32_t counter = 0;
  for (int f = 1; f <= frames; ++f) {
    if (advance(counter, period)) at.push_back(f);
  }
  return at;
}

TEST(RabbitAttacks, ThrowersThrowThreeTimesPerFivePeriods) {
  struct stCase {
    int32_t period;
    std::vector<int32_t> frames;
  } const cases[] = {
      {10, {10, 20, 30, 60, 70, 80}},
      {0, {10, 20, 30, 60, 70, 80}},
      {7, {7, 14, 21, 42, 49, 56, 77, 84, 91}},
      {-5, {1, 2, 3, 6, 7, 8, 11, 12, 13, 16, 17, 18}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> at = Fired(&UsagiAttacks::AdvanceThrow, c.period, 100);
    if (c.period == -5) at.resize(12);
    EXPECT_EQ(at, c.frames) << c.period;
  }
}

TEST(RabbitAttacks, SingleShooterFlashesTwentyBeforeEachShotFromFiftyOn) {
  struct stCase {
    int32_t period, fallback;
    std::vector<int32_t> flashes, shots;
  } const cases[] = {
      {120, 120, {100, 220, 340}, {120, 240, 360}},
      {0, 120, {100, 220, 340}, {120, 240, 360}},
      {0, 110, {90, 200, 310}, {110, 220, 330}},
      {25, 120, {30, 55, 80}, {50, 75, 100}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> flashes, shots;
    int32_t counter = 0;
    for (int f = 1; f <= 360; ++f) {
      const auto due = UsagiAttacks::AdvanceSingleShot(counter, c.period, c.fallback);
      if (due.flash && flashes.size() < 3) flashes.push_back(f);
      if (due.shot && shots.size() < 3) shots.push_back(f);
    }
    EXPECT_EQ(flashes, c.flashes) << c.period;
    EXPECT_EQ(shots, c.shots) << c.period;
  }
}

TEST(RabbitAttacks, RedRabbitsFireEveryTwoHundredAndTheAimedOneAlsoAtSixty) {
  struct stCase {
    bool aimed;
    std::vector<int32_t> flashes, fires;
  } const cases[] = {
      {false, {180, 380}, {200, 400}},
      {true, {40, 180, 380}, {60, 200, 400}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> flashes, fires;
    int32_t counter = 0;
    for (int f = 1; f <= 400; ++f) {
      const auto due = UsagiAttacks::AdvanceBurst(counter, c.aimed);
      if (due.flash) flashes.push_back(f);
      if (due.fire) fires.push_back(f);
    }
    EXPECT_EQ(flashes, c.flashes) << c.aimed;
    EXPECT_EQ(fires, c.fires) << c.aimed;
  }
}

TEST(RabbitAttacks, PlacementAnglesConvertWithoutOverflow) {
  EXPECT_EQ(UsagiAttacks::AngleOf(std::nanf("")), 0);
  EXPECT_EQ(UsagiAttacks::AngleOf(1e30f), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(UsagiAttacks::AngleOf(-1e30f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(UsagiAttacks::AngleOf(0x2000), 0x2000);
}

// Ledge turning: with placement int 1 of 1 or more a frame without the feeler's event reverses the speed;
// with 0 the rabbit walks on.
TEST_F(RabbitsTest, WalkerTurnsAtALedgeOnlyWhenPlacedSo) {
  struct stCase {
    int32_t int1;
    bool ground;
    float speed;
  } const cases[] = {{0, false, 2.0f}, {1, false, -2.0f}, {3, false, -2.0f}, {1, true, 2.0f}, {-1, false, 2.0f}};
  for (const auto& c : cases) {
    auto r = Place<CActEnemyUsagi>(20, 400.0f, 300.0f, 2.0f, c.int1);
    ASSERT_TRUE(r);
    Manager().Update();
    if (c.ground) r->OnEvent(kEventMobTouch);
    Manager().AfterCollisionPass();
    EXPECT_FLOAT_EQ(r->GetSpeed(), c.speed) << c.int1 << c.ground;
    Manager().DetachAll();
  }
}

// Landing and a head bump both throw the hopper up at placement int 1; a wall turns it.
TEST_F(RabbitsTest, HopperJumpsAgainOnLandingAndOnHeadBump) {
  struct stCase {
    int32_t code, int1;
    float vy, facing;
  } const cases[] = {{kEventLanded, 9, -9.0f, 1.0f},
                     {kEventCeiling, 9, -9.0f, 1.0f},
                     {kEventLanded, 0, 0.0f, 1.0f},
                     {kEventPushedSide, 9, 0.0f, -1.0f}};
  for (const auto& c : cases) {
    auto r = Place<CActEnemyJumpUsagi>(40, 400.0f, 300.0f, 2.0f, c.int1);
    ASSERT_TRUE(r);
    r->OnEvent(c.code);
    EXPECT_FLOAT_EQ(r->GetVY(), c.vy) << c.code;
    EXPECT_FLOAT_EQ(r->GetFacing(), c.facing) << c.code;
    Manager().DetachAll();
  }
}

// The plain hopper falls by 0.3 a frame, the coloured ones and the walker by 0.4.
TEST_F(RabbitsTest, GravityDiffersBetweenThePlainHopperAndTheOthers) {
  struct stCase {
    int32_t id;
    float vy;
  } const cases[] = {{20, 0.4f}, {40, 0.3f}, {41, 0.4f}, {44, 0.4f}};
  for (const auto& c : cases) {
    auto r = Place<CActEnemyBase>(c.id, 400.0f, 300.0f, 0.0f);
    ASSERT_TRUE(r);
    Manager().Update();
    EXPECT_FLOAT_EQ(r->GetVY(), c.vy) << c.id;
    EXPECT_FLOAT_EQ(r->GetY(), 300.0f + c.vy) << c.id;
    Manager().DetachAll();
  }
}

// One stomp kills every rabbit; it is gone the frame after.
TEST_F(RabbitsTest, OneHitKillsEveryRabbit) {
  for (int32_t id : {20, 21, 22, 23, 24, 40, 41, 42, 43, 44}) {
    auto r = Place<CActEnemyBase>(id, 400.0f, 300.0f, 1.0f);
    ASSERT_TRUE(r) << id;
    Manager().Update();
    r->AddDamage(1, 0);
    Manager().AfterCollisionPass();
    EXPECT_TRUE(r->IsDead()) << id;
    Manager().DetachAll();
  }
}

// Every rabbit id with hostile placement values runs 200 frames next to a player and draws.
TEST_F(RabbitsTest, EveryRabbitIdWithHostileValuesRunsAndDraws) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int32_t ints[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, 1, -1};
  const float floats[] = {1e30f, -1e30f, nan, 0.0f};
  for (int32_t id : {20, 21, 22, 23, 24, 40, 41, 42, 43, 44, 400}) {
    for (int32_t i : ints) {
      for (float f : floats) {
        AddPlayer(420.0f, 300.0f);
        stPlacement p;
        p.id = id;
        p.x = 380.0f;
        p.y = 280.0f;
        p.mode = i;
        p.int1 = i;
        p.int2 = i;
        p.int3 = i;
        p.speed = f;
        p.float2 = f;
        auto e = CActEnemyFactory::CreateEnemy(p);
        ASSERT_TRUE(e) << id;
        Manager().AttachActor(e);
        for (int n = 0; n < 200; ++n) {
          Frame();
          e->Draw();
        }
        Manager().DetachAll();
        CPlayerMonitor::GetInstance()->Clear();
      }
    }
  }
}

}  // namespace
