// The rabbits: attack timings, turning at ledges, hopping, one-hit deaths, every rabbit id with hostile
// placement values running and drawing, and each coloured rabbit's own behaviour played on a floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "src/enemies/CActEnemyJumpUsagi.h"
#include "src/enemies/CActEnemyUsagi.h"
#include "src/enemies/StageEnemies.h"
#include "src/enemies/UsagiAttacks.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActMap.h"
#include "src/stage/CCameraObject.h"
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

// ---- Each rabbit's own behaviour, played on a floor beside a player.

class RabbitBehaviourTest : public RabbitsTest {
 protected:
  void SetUp() override {
    RabbitsTest::SetUp();
    shots_ = std::make_shared<enemytest::CShotRecorder>();
    shots_->frame = &frame_;
    GamePorts::SetBulletPool(shots_);
  }
  void TearDown() override {
    GamePorts::SetBulletPool(nullptr);
    RabbitsTest::TearDown();
  }
  // Everything of one row gone.
  void NextRow() {
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    shots_->shots.clear();
    frame_ = 0;
  }
  // A rabbit whose centre stands at (x, y), made by the factory and attached.
  std::shared_ptr<CActEnemyBase> Rabbit(int32_t id, float x, float y, float speed, int32_t mode = 0,
                                        int32_t int1 = 0, int32_t int2 = 0, float float2 = 0.0f) {
    stPlacement p;
    p.id = id;
    p.x = x - 20.0f;
    p.y = y - 20.0f;
    p.speed = speed;
    p.mode = mode;
    p.int1 = int1;
    p.int2 = int2;
    p.float2 = float2;
    auto e = std::dynamic_pointer_cast<CActEnemyBase>(CActEnemyFactory::CreateEnemy(p));
    if (e) Manager().AttachActor(e);
    return e;
  }
  // Solid tiles with their tops at y 400 from x1 up to x2.
  void Floor(float x1, float x2) {
    for (float x = x1; x < x2; x += 40.0f) Tile(x, kFloorTop);
  }
  void Tile(float x, float y) {
    Manager().AttachActor(CActMap::Make(1, CActMap::kSolidClass, x, y, 0.0f, 0.0f, 40.0f, 40.0f));
  }
  void Step() {
    ++frame_;
    Frame();
  }
  // The thrown projectiles (id 400) listed now.
  static std::vector<CActEnemyBase*> Projectiles() {
    std::vector<CActEnemyBase*> out;
    Manager().ForEachActor([&](CActBase& a) {
      auto* e = dynamic_cast<CActEnemyBase*>(&a);
      if (e && e->GetId() == UsagiAttacks::kProjectileId && !e->IsKilled()) out.push_back(e);
    });
    return out;
  }

  static constexpr float kFloorTop = 400.0f;
  static constexpr float kRest = 380.0f;        // a rabbit's centre standing on the floor
  // Where a standing rabbit is between its move and the push-out: gravity's 0.4 into the floor.
  static constexpr float kSunk = kRest + 0.4f;
  static constexpr float kPlayerRest = 360.0f;  // the player's
  std::shared_ptr<enemytest::CShotRecorder> shots_;
  int frame_ = 0;
};

// The black walker looks for the nearest player only every 20 frames while it stands, and then walks
// toward it; at the end of a floor it hops over the gap where the plain walker falls.
TEST_F(RabbitBehaviourTest, BlackWalkerTurnsEveryTwentyFramesAndHopsAtLedges) {
  {
    SCOPED_TRACE("turns");
    Floor(0.0f, 1200.0f);
    auto r = Rabbit(23, 600.0f, kRest, 1.0f);
    auto p = AddPlayer(200.0f, kPlayerRest);
    std::vector<int> turns;
    float speed = r->GetSpeed();
    for (int f = 1; f <= 100; ++f) {
      if (f == 45) p->SetPosition(1000.0f, kPlayerRest);  // now on its right: it notices at 60
      Step();
      if (r->GetSpeed() != speed) turns.push_back(f);
      speed = r->GetSpeed();
      ASSERT_FLOAT_EQ(std::fabs(speed), 1.0f);
      ASSERT_EQ(r->GetAnimation(), speed > 0.0f ? 0 : 1) << f;
    }
    EXPECT_EQ(turns, (std::vector<int>{20, 60}));
    EXPECT_FLOAT_EQ(r->GetY(), kRest);
    NextRow();
  }
  struct stRow {
    int32_t id;
    bool crosses;
  } const rows[] = {{23, true}, {20, false}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.id);
    Floor(200.0f, 520.0f);
    Floor(600.0f, 1000.0f);
    auto r = Rabbit(row.id, 480.0f, kRest, 2.0f);
    AddPlayer(900.0f, kPlayerRest);
    float highest = kRest, lowestVY = 0.0f;
    for (int f = 0; f < 120; ++f) {
      Step();
      highest = std::min(highest, r->GetY());
      lowestVY = std::min(lowestVY, r->GetVY());
    }
    if (row.crosses) {
      EXPECT_FLOAT_EQ(lowestVY, -10.0f);
      EXPECT_LT(highest, kRest - 100.0f);
      EXPECT_GT(r->GetX(), 600.0f);
      EXPECT_FLOAT_EQ(r->GetY(), kRest);
    } else {
      EXPECT_GT(r->GetY(), kFloorTop + 100.0f);
    }
    NextRow();
  }
}

// The black hopper moves toward the nearest player every frame; its speed and facing stay as placed.
TEST_F(RabbitBehaviourTest, BlackHopperMovesTowardTheNearestPlayer) {
  Floor(0.0f, 1200.0f);
  auto r = Rabbit(43, 600.0f, kRest, 2.0f, 0, 6);
  auto p = AddPlayer(200.0f, kPlayerRest);
  for (int f = 1; f <= 60; ++f) {
    if (f == 31) p->SetPosition(1000.0f, kPlayerRest);
    const float x = r->GetX();
    Step();
    const float toward = f <= 30 ? -2.0f : 2.0f;
    ASSERT_FLOAT_EQ(r->GetVX(), toward) << f;
    ASSERT_FLOAT_EQ(r->GetX() - x, toward) << f;
    ASSERT_FLOAT_EQ(r->GetSpeed(), 2.0f);
    ASSERT_FLOAT_EQ(r->GetFacing(), 1.0f);
    ASSERT_EQ(r->GetAnimation() % 2, toward > 0.0f ? 0 : 1) << f;
  }
}

// The thrown projectile leaves at 8 upward, slows by 0.15 a frame, falls at most 6.1 a frame, and flies
// through walls at its sideways speed.
TEST_F(RabbitBehaviourTest, ThrownProjectileFliesItsArcThroughWalls) {
  for (float speed : {3.0f, -3.0f}) {
    SCOPED_TRACE(speed);
    // A wall of tiles on either side, in the way.
    for (float y = 0.0f; y < 600.0f; y += 40.0f) {
      Tile(480.0f, y);
      Tile(280.0f, y);
    }
    stPlacement placed;
    placed.id = UsagiAttacks::kProjectileId;
    placed.x = 380.0f;
    placed.y = 280.0f;
    placed.speed = speed;
    placed.int1 = 1;
    auto e = std::dynamic_pointer_cast<CActEnemyBase>(CActEnemyFactory::SpawnEnemy(placed));
    ASSERT_TRUE(e);
    float vy = 0.0f, top = 300.0f;
    for (int f = 1; f <= 150; ++f) {
      const float x = e->GetX(), y = e->GetY();
      Step();
      ASSERT_FALSE(e->IsKilled()) << f;
      ASSERT_FLOAT_EQ(e->GetX() - x, speed) << f;
      const float nowVY = e->GetY() - y;
      if (f == 1) {
        ASSERT_NEAR(nowVY, -7.85f, 1e-4f);
      } else if (vy < 6.0f) {
        ASSERT_NEAR(nowVY - vy, 0.15f, 1e-4f) << f;
      } else {
        ASSERT_NEAR(nowVY, vy, 1e-3f) << f;
      }
      vy = nowVY;
      top = std::min(top, e->GetY());
    }
    // The last step of 0.15 from just under 6.
    EXPECT_NEAR(vy, 6.1f, 1e-3f);
    // About 8 x 8 / (2 x 0.15) above where it was thrown.
    EXPECT_NEAR(300.0f - top, 205.0f, 6.0f);
    NextRow();
  }
}

// Where the yellow rabbits' projectiles start and how fast they go: in mode 0 at 3 the way the rabbit faces
// (the hopper's 10 higher), in mode 1 at a random whole speed (the hopper's 20 right of and below it); three
// throws 10 frames apart, then a pause of 20. They throw after their move.
TEST_F(RabbitBehaviourTest, YellowRabbitsThrowFromTheirPlaceAtTheirSpeed) {
  struct stRow {
    const char* what;
    int32_t id;
    float speed;
    int32_t mode;
    float dx, dy;       // the projectile's start less the rabbit's place
    float thrownSpeed;  // 0: any whole speed from -4 to 4
  } const rows[] = {
      {"walker facing right", 21, 0.5f, 0, 0.0f, 0.0f, 3.0f},
      {"walker facing left", 21, -0.5f, 0, 0.0f, 0.0f, -3.0f},
      {"hopper facing right", 41, 0.5f, 0, 0.0f, -10.0f, 3.0f},
      {"hopper facing left", 41, -0.5f, 0, 0.0f, -10.0f, -3.0f},
      {"walker, random speed", 21, 0.5f, 1, 0.0f, 0.0f, 0.0f},
      {"hopper, random speed", 41, 0.5f, 1, 20.0f, 20.0f, 0.0f},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    Floor(0.0f, 1200.0f);
    auto r = Rabbit(row.id, 600.0f, kRest, row.speed, row.mode, 0, 10);
    AddPlayer(100.0f, kPlayerRest);
    std::vector<int> thrownAt;
    for (int f = 1; f <= 70; ++f) {
      const size_t before = Projectiles().size();
      Step();
      const std::vector<CActEnemyBase*> now = Projectiles();
      if (now.size() == before) continue;
      ASSERT_EQ(now.size(), before + 1) << f;
      thrownAt.push_back(f);
      CActEnemyBase* thrown = now.back();
      EXPECT_FLOAT_EQ(thrown->GetHomeX(), r->GetX() + row.dx) << f;
      EXPECT_FLOAT_EQ(thrown->GetHomeY(), kSunk + row.dy) << f;
      EXPECT_EQ(thrown->GetPlacementInt1(), 1);
      if (row.thrownSpeed != 0.0f) {
        EXPECT_FLOAT_EQ(thrown->GetSpeed(), row.thrownSpeed);
      } else {
        EXPECT_EQ(thrown->GetSpeed(), std::floor(thrown->GetSpeed()));
        EXPECT_LE(std::fabs(thrown->GetSpeed()), 4.0f);
      }
    }
    EXPECT_EQ(thrownAt, (std::vector<int>{10, 20, 30, 60, 70}));
    NextRow();
  }
}

// The blue rabbits' shot: from 20 left of and above the walker after its move, from 20 left of and 30 above
// the hopper before its move; at 2, aimed by the placement's elevation and mirrored for a rabbit going left.
TEST_F(RabbitBehaviourTest, BlueRabbitsShootFromTheirPlaceWithMirroredElevation) {
  constexpr float kElevation = 4096.0f;
  struct stRow {
    const char* what;
    int32_t id;
    float speed;
    int firstShot;
    bool beforeMove;
    float dy;
    int32_t angle;
  } const rows[] = {
      {"walker going right", 22, 0.5f, 120, false, -20.0f, -4096},
      {"walker going left", 22, -0.5f, 120, false, -20.0f, 0x9000},
      {"hopper going right", 42, 0.5f, 110, true, -30.0f, -4096},
      {"hopper going left", 42, -0.5f, 110, true, -30.0f, 0x9000},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    Floor(0.0f, 1200.0f);
    auto r = Rabbit(row.id, 600.0f, kRest, row.speed, 0, 0, 0, kElevation);
    AddPlayer(100.0f, kPlayerRest);
    float fromX = 0.0f, fromY = 0.0f;
    for (int f = 1; f <= row.firstShot; ++f) {
      const float x = r->GetX(), y = r->GetY();
      Step();
      fromX = row.beforeMove ? x : r->GetX();
      fromY = row.beforeMove ? y : kSunk;
    }
    ASSERT_EQ(shots_->shots.size(), 1u);
    const enemytest::stShot& s = shots_->shots[0];
    EXPECT_EQ(s.frame, row.firstShot);
    EXPECT_EQ(s.pattern, 1);
    EXPECT_EQ(s.kind, 1);
    EXPECT_FLOAT_EQ(s.x, fromX - 20.0f);
    EXPECT_FLOAT_EQ(s.y, fromY + row.dy);
    EXPECT_FLOAT_EQ(s.speed, 2.0f);
    EXPECT_EQ(s.angle, row.angle);
    EXPECT_EQ(s.lifetime, 99999);
    NextRow();
  }
}

}  // namespace
