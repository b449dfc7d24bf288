// The will-o'-wisp's shot timing, patterns and burn-out, the spring fuzzball's fling and halo, and that both
// survive hostile placement values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "src/bosses/StageBosses.h"
#include "src/enemies/CActEnemyBaneKedama.h"
#include "src/enemies/CActEnemyHitodama.h"
#include "src/enemies/StageEnemies.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CCameraObject.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using enemytest::CShotRecorder;
using enemytest::stShot;

class WispAndSpringTest : public enemytest::EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    recorder_ = std::make_shared<CShotRecorder>();
    recorder_->frame = &frame_;
    GamePorts::SetBulletPool(recorder_);
    CActEnemyFactory::Entries().Clear();
    StageEnemies::RegisterEntries();
    StageBosses::RegisterEntries();
    CCameraObject::GetInstance()->SetLookAt(500.0f, 500.0f);
    Manager();  // spawned enemies attach to the manager only once it exists
  }
  void TearDown() override {
    GamePorts::SetBulletPool(nullptr);
    CActEnemyFactory::Entries().Clear();
    EnemyFixture::TearDown();
  }
  template <class T>
  std::shared_ptr<T> Spawn(int32_t id, float x, float y, int32_t mode, float speed, int32_t int1, int32_t int2,
                           float float2) {
    stPlacement p;
    p.id = id;
    const CActEnemyFactory::stOffset offset = CActEnemyFactory::OffsetOf(id);
    p.x = x - offset.x;
    p.y = y - offset.y;
    p.mode = mode;
    p.speed = speed;
    p.int1 = int1;
    p.int2 = int2;
    p.float2 = float2;
    return std::dynamic_pointer_cast<T>(CActEnemyFactory::SpawnEnemy(p));
  }
  void Run(int n) {
    for (int i = 0; i < n; ++i) {
      ++frame_;
      Frame();
    }
  }
  std::vector<int> ShotFrames() const {
    std::vector<int> frames;
    for (const stShot& s : recorder_->shots) frames.push_back(s.frame);
    return frames;
  }
  std::shared_ptr<CShotRecorder> recorder_;
  int frame_ = 0;
};

// The counter is 1 on the first awake frame, so the frame number is the count until the first restart.
TEST_F(WispAndSpringTest, WispShotTimingByMode) {
  struct stRow {
    int32_t mode, int1, int2;
    float float2;
    int frames;
    std::vector<int> shots;
  } const rows[] = {
      {0, 0, 0, 0.0f, 160, {50, 100, 150}},
      {0, 70, 0, 0.0f, 150, {70, 140}},
      {1, 100, 30, 0.0f, 240, {100, 105, 110, 115, 120, 125, 130, 231, 236}},
      {7, 10, 10, 0.0f, 40, {10, 15, 20, 31, 36}},
      {6, 0, 0, 0.0f, 125, {40, 80, 120}},
      {4, 0, 0, 0.0f, 130, {60, 121}},
      {4, 0, 25, 0.0f, 60, {25, 51}},
      {9, 10, 10, 0.0f, 100, {}},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.mode);
    recorder_->shots.clear();
    frame_ = 0;
    auto wisp = Spawn<CActEnemyHitodama>(9, 500.0f, 500.0f, row.mode, 2.0f, row.int1, row.int2, row.float2);
    ASSERT_NE(wisp, nullptr);
    Run(row.frames);
    EXPECT_EQ(ShotFrames(), row.shots);
    wisp->Kill();
    Frame();
  }
}

// Each mode's bullet: pattern, kind, where it starts, speed = the wisp's speed, angle, lifetime, extras.
TEST_F(WispAndSpringTest, WispShotArgumentsByMode) {
  struct stRow {
    int32_t mode, int1, int2;
    float float2;
    int32_t pattern, kind;
    float dx, dy;
    int32_t angle, lifetime;
    float acceleration;
    int32_t intValue;
  } const rows[] = {
      {1, 5, 0, 1234.0f, 1, 7, -26.0f, -24.0f, 1234, 99999, 0.0f, 0},
      {2, 5, 0, 0.0f, 1, 7, -26.0f, -24.0f, 750, 99999, 0.0f, 0},
      {2, 5, 0, 300.0f, 1, 7, -26.0f, -24.0f, 300, 99999, 0.0f, 0},
      {7, 5, 0, -4000.0f, 1, 7, -26.0f, -24.0f, -4000, 99999, 0.0f, 0},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.mode);
    recorder_->shots.clear();
    auto wisp = Spawn<CActEnemyHitodama>(10, 400.0f, 450.0f, row.mode, 3.5f, row.int1, row.int2, row.float2);
    Run(5);
    ASSERT_EQ(recorder_->shots.size(), 1u);
    const stShot& s = recorder_->shots[0];
    EXPECT_EQ(s.pattern, row.pattern);
    EXPECT_EQ(s.kind, row.kind);
    EXPECT_EQ(s.x, 400.0f + row.dx);
    EXPECT_EQ(s.y, 450.0f + row.dy);
    EXPECT_EQ(s.speed, 3.5f);
    EXPECT_EQ(s.angle, row.angle);
    EXPECT_EQ(s.lifetime, row.lifetime);
    EXPECT_EQ(s.acceleration, row.acceleration);
    EXPECT_EQ(s.intValue, row.intValue);
    wisp->Kill();
    Frame();
  }
}

// Mode 2's stream turns by the turn per shot; mode 6's shots accelerate and live 1000 frames.
TEST_F(WispAndSpringTest, WispTurningStreamAndAcceleratingShots) {
  Spawn<CActEnemyHitodama>(11, 500.0f, 500.0f, 2, 1.0f, 5, 10, 100.0f);
  Run(15);
  ASSERT_EQ(recorder_->shots.size(), 3u);
  EXPECT_EQ(recorder_->shots[0].angle, 100);
  EXPECT_EQ(recorder_->shots[1].angle, 200);
  EXPECT_EQ(recorder_->shots[2].angle, 300);
  recorder_->shots.clear();
  Spawn<CActEnemyHitodama>(9, 600.0f, 500.0f, 6, 1.0f, 0, 0, 0.0f);
  Run(40);
  ASSERT_FALSE(recorder_->shots.empty());
  const stShot& s = recorder_->shots.back();
  EXPECT_EQ(s.kind, 3);
  EXPECT_EQ(s.lifetime, 1000);
  EXPECT_EQ(s.acceleration, 0.05f);
  EXPECT_EQ(s.intValue, 60);
  EXPECT_EQ(s.x, 580.0f);
}

// Mode 5 aims from a random point of the square (x - 70, y - 70)..(x + 30, y + 30).
TEST_F(WispAndSpringTest, WispMode5AimsFromARandomPointOfTheSquare) {
  AddPlayer(700.0f, 500.0f);
  Spawn<CActEnemyHitodama>(9, 500.0f, 500.0f, 5, 2.0f, 0, 1, 0.0f);
  Run(60);
  ASSERT_GT(recorder_->shots.size(), 20u);
  for (const stShot& s : recorder_->shots) {
    EXPECT_EQ(s.pattern, 6);
    EXPECT_EQ(s.angle, 0);
    EXPECT_GE(s.x, 430.0f);
    EXPECT_LE(s.x, 530.0f);
    EXPECT_GE(s.y, 430.0f);
    EXPECT_LE(s.y, 530.0f);
  }
}

// A wisp burns out once its awake frames pass the mode's limit; a mode outside 0..7 never does.
TEST_F(WispAndSpringTest, WispBurnsOutAfterItsLifeLimit) {
  struct stRow {
    int32_t mode;
    int limit;
  } const rows[] = {{0, 3000}, {2, 3400}, {7, 3400}, {3, 10400}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.mode);
    auto wisp = Spawn<CActEnemyHitodama>(9, 500.0f, 500.0f, row.mode, 1.0f, 100000, 0, 0.0f);
    Run(row.limit);
    EXPECT_FALSE(wisp->IsKilled());
    Run(1);
    EXPECT_TRUE(wisp->IsKilled());
  }
  auto odd = Spawn<CActEnemyHitodama>(9, 500.0f, 500.0f, 8, 1.0f, 0, 0, 0.0f);
  Run(11000);
  EXPECT_FALSE(odd->IsKilled());
}

// Asleep, the wisp neither ages nor shoots.
TEST_F(WispAndSpringTest, WispAgesOnlyWhileAwake) {
  auto wisp = Spawn<CActEnemyHitodama>(9, 5000.0f, 500.0f, 0, 1.0f, 0, 0, 0.0f);
  Run(100);
  EXPECT_EQ(wisp->GetLifeCounter(), 0);
  EXPECT_TRUE(recorder_->shots.empty());
}

// Only the nearest player within 37 is flung, away from the fuzzball, with event 24, every frame.
TEST_F(WispAndSpringTest, SpringFlingsTheNearestPlayerWithinReach) {
  struct stRow {
    float px, py;
    float strength;
    bool flung;
    float ix, iy;
  } const rows[] = {
      {530.0f, 460.0f, 8.0f, true, 8.0f, 0.0f},
      {500.0f, 497.0f, 5.0f, true, 0.0f, 5.0f},
      {500.0f, 498.0f, 5.0f, false, 0.0f, 0.0f},
      {520.0f, 460.0f, 0.0f, true, 0.0f, 0.0f},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.py);
    CPlayerMonitor::GetInstance()->Clear();
    auto player = AddPlayer(row.px, row.py);
    auto far = AddPlayer(row.px + 5.0f, row.py);
    auto spring = Spawn<CActEnemyBaneKedama>(15, 500.0f, 460.0f, 1, 0.0f, 0, 0, row.strength);
    ASSERT_NE(spring, nullptr);
    Run(3);
    EXPECT_EQ(player->Count(kEventBounce), row.flung ? 3 : 0);
    EXPECT_EQ(far->Count(kEventBounce), 0);
    if (row.flung) {
      EXPECT_NEAR(player->springImpulse.x, row.ix, 1e-3f);
      EXPECT_NEAR(player->springImpulse.y, row.iy, 1e-3f);
    }
    spring->Kill();
    player->Kill();
    far->Kill();
    Frame();
  }
}

// The halo turns 6000 per awake frame and stands still while asleep; drawing leaves it alone; the kill zone
// does nothing.
TEST_F(WispAndSpringTest, SpringHaloTurnsOnlyWhileAwake) {
  auto awake = Spawn<CActEnemyBaneKedama>(15, 500.0f, 460.0f, 1, 0.0f, 0, 0, 1.0f);
  auto asleep = Spawn<CActEnemyBaneKedama>(15, 5000.0f, 460.0f, 1, 0.0f, 0, 0, 1.0f);
  Run(4);
  Manager().Draw();
  Manager().Draw();
  EXPECT_EQ(awake->GetHaloRotation(), 24000);
  EXPECT_EQ(asleep->GetHaloRotation(), 0);
  awake->OnEvent(kEventKilled);
  awake->AfterCollision();
  EXPECT_FALSE(awake->IsDead());
}

// Mode 0 moves along the line; with period 0 at constant speed, with a swing in surges that never go back.
TEST_F(WispAndSpringTest, SpringMovesAlongItsLineOnlyInMode0) {
  auto drift = Spawn<CActEnemyBaneKedama>(15, 300.0f, 460.0f, 0, 1.5f, 0, 0x4000, 0.0f);
  auto still = Spawn<CActEnemyBaneKedama>(15, 400.0f, 460.0f, 3, 1.5f, 0, 0x4000, 0.0f);
  auto surge = Spawn<CActEnemyBaneKedama>(15, 600.0f, 460.0f, 0, 2.0f, 20, 0, 0.0f);
  auto swing = Spawn<CActEnemyBaneKedama>(15, 700.0f, 460.0f, 0, 0.5f, 40, 0, 0.0f);
  float lastSurge = 600.0f, minSwing = 700.0f, maxSwing = 700.0f;
  for (int i = 0; i < 160; ++i) {
    Run(1);
    EXPECT_GE(surge->GetX(), lastSurge);
    lastSurge = surge->GetX();
    minSwing = std::min(minSwing, swing->GetX());
    maxSwing = std::max(maxSwing, swing->GetX());
  }
  EXPECT_NEAR(drift->GetY(), 460.0f + 160 * 1.5f, 1e-2f);
  EXPECT_NEAR(drift->GetX(), 300.0f, 1e-2f);
  EXPECT_EQ(still->GetY(), 460.0f);
  EXPECT_GT(lastSurge, 600.0f);
  EXPECT_LT(swing->GetX(), 700.0f + 20.0f) << "it comes back";
  EXPECT_GT(maxSwing, 710.0f);
}

// Every registered id with hostile placement values runs 200 frames with a player and draws.
TEST_F(WispAndSpringTest, HostileValuesRunAndDraw) {
  AddPlayer(500.0f, 500.0f);
  const float floats[] = {0.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()};
  const int32_t ints[] = {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 5};
  for (int32_t id : {9, 10, 11, 15}) {
    for (int32_t mode = -1; mode <= 8; ++mode) {
      for (size_t k = 0; k < 5; ++k) {
        stPlacement p;
        p.id = id;
        p.x = 480.0f;
        p.y = 470.0f;
        p.mode = mode;
        p.int1 = ints[k];
        p.int2 = ints[(k + 2) % 5];
        p.int3 = ints[(k + 3) % 5];
        p.speed = floats[k];
        p.float2 = floats[(k + 1) % 5];
        ASSERT_NE(CActEnemyFactory::SpawnEnemy(p), nullptr);
      }
    }
  }
  for (int i = 0; i < 200; ++i) {
    Run(1);
    Manager().Draw();
  }
  SUCCEED();
}

}  // namespace
