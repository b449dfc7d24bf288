// The move patterns, as positions and speeds over frames.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/src/enemies/BulletTestSupport.h"

namespace {

using bullettest::BulletFixture;
using bullettest::CTestPlayer;
using bullettest::kLookX;
using bullettest::kLookY;

// Checks how each move pattern changes a bullet's speed, angle and position from update to update.
// The tests fire a bullet with chosen speed, acceleration, move int and move float, run the actor
// manager a counted number of times and compare with values worked out by hand. What the move int
// and move float mean depends on the pattern, and so does whether the speed changes before or
// after the step. The aimed pattern also reads the players listed in CPlayerMonitor, which is
// shared and has to be emptied again by the test.
class BulletMoveTest : public BulletFixture {
 protected:
  // Runs the bullet's update n times (the manager's passes, no collisions needed).
  void Run(int n) {
    for (int i = 0; i < n; ++i) Manager().Update();
  }
};

// One row: fire with these values, run this many updates, expect this speed.
struct stSpeedCase {
  const char* name;
  int32_t pattern;
  float speed, acceleration;
  int32_t moveInt;
  int updates;
  float expectSpeed;
};

// Straight shots: the speed changes for the first move-int updates (always with move int 0); the first
// update only sets off.
TEST_F(BulletMoveTest, StraightSpeedsOverFrames) {
  // The count includes the first update, which adds nothing. With move int 20 there are 19
  // additions: 2.0 + 19 x 0.1 = 3.9. With move int 0 it goes on: 6.0 - 120 x 0.05 = 0 at update
  // 121, and 40 more make it -2.0 at 161.
  const stSpeedCase cases[] = {
      {"first update moves by the speed", 1, 2.0f, 0.1f, 20, 1, 2.0f},
      {"second update adds once", 1, 2.0f, 0.1f, 20, 2, 2.1f},
      {"twentieth update adds the last time", 1, 2.0f, 0.1f, 20, 20, 3.9f},
      {"stays from then on", 1, 2.0f, 0.1f, 20, 60, 3.9f},
      {"alt pattern: the same", 3, 2.0f, 0.1f, 20, 60, 3.9f},
      {"move int 0 always accelerates: stops at 121", 1, 6.0f, -0.05f, 0, 121, 0.0f},
      {"then flies back", 1, 6.0f, -0.05f, 0, 161, -2.0f},
  };
  for (const auto& c : cases) {
    auto b = Fire(c.pattern, 1, kLookX, kLookY, c.speed, 0, 99999, c.acceleration, c.moveInt);
    ASSERT_TRUE(b);
    Run(c.updates);
    EXPECT_NEAR(b->GetSpeed(), c.expectSpeed, 1e-3f) << c.name;
    // Kill, sweep, recycle, in that order: the update takes the killed bullet off the manager's
    // list, and only then can the pool take it back. The next case starts with no bullet left
    // over.
    b->Kill();
    Manager().Update();
    pool_->Recycle();
  }
}

// Angles run over 0x10000 for a full turn, with y growing downwards: 0 is right, 0x4000 down,
// 0xC000 up.
TEST_F(BulletMoveTest, StraightPositionsAlongTheAngle) {
  auto right = Fire(1, 1, kLookX, kLookY, 2.0f, 0, 99999, 0.1f, 20);
  auto down = Fire(1, 1, kLookX, kLookY, 3.0f, 0x4000);
  auto up = Fire(3, 1, kLookX, kLookY, 3.0f, 0xC000);
  Run(1);
  EXPECT_NEAR(right->GetX(), kLookX + 2.0f, 1e-3f);
  EXPECT_NEAR(right->GetY(), kLookY, 1e-3f);
  EXPECT_NEAR(down->GetY(), kLookY + 3.0f, 1e-3f);
  EXPECT_NEAR(up->GetY(), kLookY - 3.0f, 1e-3f);
  Run(2);
  // From the second update on, the speed is raised before the step, so the third step is already
  // 2.2 long.
  EXPECT_NEAR(right->GetX(), kLookX + 2.0f + 2.1f + 2.2f, 1e-3f);
  EXPECT_NEAR(down->GetY(), kLookY + 9.0f, 1e-3f);
}

// Here the move int is the turn per update and the move float is the number of updates that turn.
// Update 1 doesn't turn, so 60 turns of 300 end with update 61 at 18000.
TEST_F(BulletMoveTest, CurveTurnsInUpdatesTwoToSixtyOneThenFliesStraight) {
  auto b = Fire(2, 1, kLookX, kLookY, 1.0f, 0, 99999, 0.0f, 300, 60.0f);
  Run(1);
  EXPECT_EQ(b->GetAngle(), 0);
  Run(1);
  EXPECT_EQ(b->GetAngle(), 300);
  Run(59);  // update 61
  EXPECT_EQ(b->GetAngle(), 60 * 300);
  Run(10);
  EXPECT_EQ(b->GetAngle(), 60 * 300);
}

// Unlike the straight patterns, the curve moves first and accelerates afterwards, from the first
// update on: steps of 2.0 and 2.5 make 4.5. The move int of 0 keeps it on a level line, so x shows
// the whole distance.
TEST_F(BulletMoveTest, CurveSpeedChangesEveryUpdateAfterTheVelocity) {
  auto b = Fire(2, 1, kLookX, kLookY, 2.0f, 0, 99999, 0.5f, 0, 10.0f);
  Run(1);
  EXPECT_NEAR(b->GetX(), kLookX + 2.0f, 1e-3f);
  EXPECT_NEAR(b->GetSpeed(), 2.5f, 1e-4f);
  Run(1);
  EXPECT_NEAR(b->GetX(), kLookX + 4.5f, 1e-3f);
}

// The dead player is the closest and the nearest living one is added last, so neither distance
// alone nor the order of adding gives the right target.
TEST_F(BulletMoveTest, AimedStaysForItsFirstUpdateThenFliesAtTheNearestLivingPlayer) {
  CTestPlayer near, far, dead;
  dead.dead = true;
  dead.SetPosition(kLookX + 10.0f, kLookY);
  near.SetPosition(kLookX, kLookY + 100.0f);  // straight below
  far.SetPosition(kLookX - 500.0f, kLookY);
  CPlayerMonitor::GetInstance()->AddPlayer(&dead);
  CPlayerMonitor::GetInstance()->AddPlayer(&far);
  CPlayerMonitor::GetInstance()->AddPlayer(&near);
  auto centre = Fire(6, 1, kLookX, kLookY, 4.0f, 0);
  // The firing angle is added to the aim: 0x4000 (down) + 0x4000 = 0x8000, to the left.
  auto offset = Fire(6, 1, kLookX, kLookY, 4.0f, 0x4000);  // a quarter turn further: left
  Run(1);
  EXPECT_FLOAT_EQ(centre->GetX(), kLookX);
  EXPECT_FLOAT_EQ(centre->GetY(), kLookY);
  EXPECT_EQ(centre->GetAimAngle(), 0x4000);
  Run(1);
  EXPECT_NEAR(centre->GetY(), kLookY + 4.0f, 1e-3f);
  EXPECT_NEAR(offset->GetX(), kLookX - 4.0f, 1e-3f);
  // The monitor is shared and was given the addresses of local players, so it has to be emptied
  // before they go out of scope.
  CPlayerMonitor::GetInstance()->Clear();
}

// Both dead players are 100 away, so the distance can't decide; the first one added lies to the
// left, which is angle 0x8000.
TEST_F(BulletMoveTest, AimedWithNoLivingPlayerAimsAtPlayerZero) {
  CTestPlayer first, second;
  first.dead = second.dead = true;
  first.SetPosition(kLookX - 100.0f, kLookY);
  second.SetPosition(kLookX, kLookY + 100.0f);
  CPlayerMonitor::GetInstance()->AddPlayer(&first);
  CPlayerMonitor::GetInstance()->AddPlayer(&second);
  auto b = Fire(6, 1, kLookX, kLookY, 1.0f, 0);
  Run(1);
  EXPECT_EQ(b->GetAimAngle(), 0x8000);
  CPlayerMonitor::GetInstance()->Clear();
}

// A smaller y is higher. The shot starts upwards at 8 and peaks at about update 18, so it loses
// roughly 0.44 per update; reaching a fall of 9 takes some 20 more, well within the 60 updates.
TEST_F(BulletMoveTest, LobRisesStopsAndFallsAtMostNine) {
  auto b = Fire(7, 1, kLookX, kLookY, 8.0f, 0xC000);
  int topAt = 0;
  float top = kLookY;
  float maxFall = 0.0f;
  for (int i = 1; i <= 60; ++i) {
    const float before = b->GetY();
    Run(1);
    if (b->GetY() < top) {
      top = b->GetY();
      topAt = i;
    }
    // The change in y is negative while rising, so this picks up the fastest fall alone.
    maxFall = std::max(maxFall, b->GetY() - before);
  }
  EXPECT_GE(topAt, 17);
  EXPECT_LE(topAt, 19);
  EXPECT_NEAR(maxFall, 9.0f, 1e-3f);
}

// If the loss is steady it is about 0.07 per update: 8 isn't quite used up after 114 updates and
// is after 115. The speed must then be exactly 0 and not turn negative.
TEST_F(BulletMoveTest, LobLosesItsHorizontalSpeedInHundredFifteenUpdates) {
  auto b = Fire(7, 1, kLookX, kLookY, 8.0f, 0);
  Run(114);
  EXPECT_GT(b->GetVX(), 0.0f);
  Run(1);
  EXPECT_EQ(b->GetVX(), 0.0f);
}

// The move int of 4 includes the first update, which adds nothing, so three additions of 0.5 give
// 1.5.
TEST_F(BulletMoveTest, FallChangesOnlyTheVerticalSpeedForMoveIntUpdates) {
  auto b = Fire(8, 1, kLookX, kLookY, 2.0f, 0, 99999, 0.5f, 4);
  Run(1);
  EXPECT_NEAR(b->GetVY(), 0.0f, 1e-4f);
  Run(3);  // updates 2..4 accelerate
  EXPECT_NEAR(b->GetVY(), 1.5f, 1e-4f);
  Run(3);
  EXPECT_NEAR(b->GetVY(), 1.5f, 1e-4f);
  EXPECT_NEAR(b->GetVX(), 2.0f, 1e-4f);
}

// Speed 8 and an angle are set, yet the bullet must not move. A lifetime of 5 lets it live through
// five updates; the sixth kills it.
TEST_F(BulletMoveTest, PatternsWithoutARoutineStayAndDieByTheirLifetime) {
  for (int32_t pattern : {0, 4, 5, 9, 10, -1, std::numeric_limits<int32_t>::max()}) {
    auto b = Fire(pattern, 1, kLookX, kLookY, 8.0f, 0x1234, 5);
    Run(5);
    EXPECT_FLOAT_EQ(b->GetX(), kLookX) << pattern;
    EXPECT_FALSE(b->IsKilled()) << pattern;
    Run(1);
    EXPECT_TRUE(b->IsKilled()) << pattern;
    pool_->Recycle();
  }
}

// Placement and message values of any size: nothing crashes, hangs or overflows, and every bullet ends.
TEST_F(BulletMoveTest, AnyValuesRunAndEnd) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const int32_t ints[] = {INT32_MIN, -1, 0, 1, 0xC001, INT32_MAX};
  const float floats[] = {nan, -inf, -1e30f, 0.0f, 1e30f, inf};
  int fired = 0;
  for (int32_t pattern : {1, 2, 3, 6, 7, 8, 9, INT32_MIN}) {
    for (int i = 0; i < 6; ++i) {
      // The remainder of a negative sum is negative and would index before the array, so it
      // becomes 0: INT32_MIN % 6 is -2.
      const int32_t kind = ints[(i + pattern) % 6 < 0 ? 0 : (i + pattern) % 6];
      if (Fire(pattern, kind, floats[i], floats[5 - i], floats[(i + 2) % 6], ints[i], ints[5 - i] == INT32_MIN ? 99999
                                                                                                            : ints[5 - i],
               floats[(i + 1) % 6], ints[(i + 3) % 6], floats[(i + 4) % 6])) {
        ++fired;
      }
      // A second bullet at the camera takes the kinds 38, 47, 56 and so on up to 83, with a
      // lifetime of 3.
      Fire(pattern, i * 9 + 38, kLookX, kLookY, floats[i], ints[i], 3, floats[(i + 1) % 6], ints[(i + 3) % 6],
           floats[(i + 4) % 6]);
    }
  }
  // Eight patterns times six value sets: no combination may be refused.
  EXPECT_EQ(fired, 48);
  for (int i = 0; i < 100; ++i) {
    pool_->Recycle();
    Manager().Update();
    CIngameCollManager::GetInstance()->Resolve();
    Manager().Draw();
  }
  // The update sweeps what the last frame killed, and the recycle after it returns those entries
  // before they are counted.
  pool_->Recycle();
  Manager().Update();
  pool_->Recycle();
  // Those thrown with a finite speed for 99999 frames leave the area; the rest end at once or by lifetime.
  EXPECT_LE(pool_->UsedCount(), 48u);
}

}  // namespace
