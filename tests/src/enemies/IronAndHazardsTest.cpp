// The iron balls, the lightning bolt, Kettra's bottle and the ceiling dropper: falling and orbiting, rolling,
// bouncing, turning and bursting, the bolt's warning and strike, the bottle's fuse and blast, the dropper's
// cycle, what touching them does to players, and every id with hostile placement values running and drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "src/bosses/StageBosses.h"
#include "src/enemies/CActBulletPool.h"
#include "src/enemies/CActEnemyKettraBin.h"
#include "src/enemies/CActEnemyPlombix.h"
#include "src/enemies/CActEnemyTekkyuu.h"
#include "src/enemies/CActEnemyTekkyuuMoving.h"
#include "src/enemies/CActEnemyThunder.h"
#include "src/enemies/StageEnemies.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActMap.h"
#include "src/stage/CCameraObject.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

constexpr float kLookX = 500.0f;
constexpr float kLookY = 500.0f;
constexpr int32_t kSolidTile = 1;

// A player body that also registers the small hurt circle every player has.
class CHurtPlayer : public objtest::CBodyPlayer {
 public:
  void Update() override {
    CBodyPlayer::Update();
    CIngameCollManager::GetInstance()->AddLateCircle(this, nullptr, kCollPlayerBody, GetX(), GetY(), 5.0f);
  }
};

// The rolling ball with its fall speed reachable.
class CRollingBall : public CActEnemyTekkyuuMoving {
 public:
  void SetFall(float vy) { vy_ = vy; }
};

class IronAndHazardsTest : public enemytest::EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    pool_ = std::make_shared<CActBulletPool>();
    GamePorts::SetBulletPool(pool_);
    pool_->Init();
    CActEnemyFactory::Entries().Clear();
    StageEnemies::RegisterEntries();
    StageBosses::RegisterEntries();
    CCameraObject::GetInstance()->SetLookAt(kLookX, kLookY);
    VeskMath::SetRandSeed(7);
    Manager();  // spawned enemies attach to the manager only once it exists
  }
  void TearDown() override {
    Manager().DetachAll();
    GamePorts::SetBulletPool(nullptr);
    pool_.reset();
    CActEnemyFactory::Entries().Clear();
    EnemyFixture::TearDown();
  }
  // Spawned so that it stands at (x, y).
  template <class T>
  std::shared_ptr<T> Spawn(int32_t id, float x, float y, int32_t mode = 0, float speed = 0.0f, int32_t int1 = 0,
                           int32_t int2 = 0) {
    stPlacement p;
    p.id = id;
    const CActEnemyFactory::stOffset offset = CActEnemyFactory::OffsetOf(id);
    p.x = x - offset.x;
    p.y = y - offset.y;
    p.mode = mode;
    p.speed = speed;
    p.int1 = int1;
    p.int2 = int2;
    return std::dynamic_pointer_cast<T>(CActEnemyFactory::SpawnEnemy(p));
  }
  std::shared_ptr<CHurtPlayer> AddHurtPlayer(float x, float y) {
    auto p = std::make_shared<CHurtPlayer>();
    p->SetKind(kActorPlayer);
    p->SetPlayerIndex(CPlayerMonitor::GetInstance()->GetPlayerCount());
    p->SetPosition(x, y);
    p->SetOldPosition(x, y);
    CIngameConstant* run = CIngameConstant::GetInstance();
    run->present[p->GetPlayerIndex()] = 1;
    run->playerCount = p->GetPlayerIndex() + 1;
    CPlayerMonitor::GetInstance()->AddPlayer(p.get());
    Manager().AttachActor(p);
    return p;
  }
  // Solid terrain from (x1, y1) to (x2, y2).
  void Solid(float x1, float y1, float x2, float y2) {
    Manager().AttachActor(CActMap::Make(1, kSolidTile, x1, y1, 0.0f, 0.0f, x2 - x1, y2 - y1));
  }
  // One frame as the in-game task runs it: the bullet pool's recycling, then the frame of play.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      pool_->Recycle();
      Frame();
    }
  }
  // The first request of an image slot queued on layer 5 by the last draw, or null.
  static const stDrawRequest* Drawn(int32_t slot) {
    for (size_t n = 0; n < Queue().GetLayerSize(5); ++n) {
      const stDrawRequest* r = Queue().GetLayerRequest(5, n);
      if (r && r->imageSlot == slot) return r;
    }
    return nullptr;
  }
  static int Hits(const objtest::CBodyPlayer& p, int32_t amount) {
    int n = 0;
    for (const auto& d : p.damage) n += d.first == amount && d.second == 1;
    return n;
  }

  std::shared_ptr<CActBulletPool> pool_;
};

// Motion kind 0 falls 0.4 faster a frame up to 8 and rests on the ground it lands on.
TEST_F(IronAndHazardsTest, FixedBallFallsUnderGravityAndRests) {
  Solid(0.0f, 700.0f, 1000.0f, 740.0f);
  auto ball = Spawn<CActEnemyTekkyuu>(34, 500.0f, 400.0f);
  ASSERT_NE(ball, nullptr);
  struct stRow {
    int frame;
    float y, vy;
  } const rows[] = {{1, 400.4f, 0.4f},  {2, 401.2f, 0.8f},  {10, 422.0f, 4.0f}, {20, 484.0f, 8.0f},
                    {44, 676.0f, 8.0f}, {45, 682.0f, 0.0f}, {120, 682.0f, 0.0f}};
  int frame = 0;
  for (const stRow& row : rows) {
    Step(row.frame - frame);
    frame = row.frame;
    EXPECT_NEAR(ball->GetY(), row.y, 1e-3f) << row.frame;
    EXPECT_NEAR(ball->GetVY(), row.vy, 1e-4f) << row.frame;
    EXPECT_EQ(ball->GetX(), 500.0f);
  }
}

// Motion kind 1 steps `speed` along its orbit angle, which turns by placement int 1 a frame; terrain leaves it
// alone. A mode-0 ball turns its sprite by the same step; in modes 1 and 2 the picture change stops the turn.
TEST_F(IronAndHazardsTest, OrbitingBallCirclesThroughTerrain) {
  Solid(400.0f, 522.0f, 600.0f, 560.0f);  // 4 below the ball: its first step down would land on it
  struct stRow {
    int32_t mode, turn;
    int frames;
    float x, y;
    int32_t spriteAngle;
    bool turned;
  } const rows[] = {
      {0, 0x4000, 1, 500.0f, 505.0f, 0x4000, true},     {0, 0x4000, 2, 495.0f, 505.0f, 0x8000, true},
      {0, 0x4000, 3, 495.0f, 500.0f, 0xC000, true},     {0, 0x4000, 4, 500.0f, 500.0f, 0x10000, true},
      {0, -0x4000, 1, 500.0f, 495.0f, -0x4000, true},   {0, -0x4000, 2, 495.0f, 495.0f, -0x8000, true},
      {2, 0x4000, 2, 495.0f, 505.0f, 0, false},         {1, 0x4000, 4, 500.0f, 500.0f, 0, false},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " turn " << row.turn << " frames " << row.frames);
    auto ball = Spawn<CActEnemyTekkyuu>(35, 500.0f, 500.0f, row.mode, 5.0f, row.turn, 1);
    ASSERT_NE(ball, nullptr);
    Step(row.frames);
    EXPECT_NEAR(ball->GetX(), row.x, 1e-3f);
    EXPECT_NEAR(ball->GetY(), row.y, 1e-3f);
    EXPECT_EQ(ball->GetOrbitAngle(), row.turn * row.frames);
    EXPECT_EQ(ball->GetSprite()->GetAngle(), row.spriteAngle);
    EXPECT_EQ(ball->GetSprite()->IsRotated(), row.turned);
    EXPECT_EQ(ball->GetAnimation(), row.mode);
    ball->Kill();
    Step();
  }
}

// Far from the camera a resting ball freezes and hurts nobody; an orbiting one goes on circling and hurting.
TEST_F(IronAndHazardsTest, OnlyTheRestingBallSleepsAwayFromTheCamera) {
  const float far = kLookX + 3000.0f;
  auto resting = Spawn<CActEnemyTekkyuu>(34, far, 400.0f, 0, 0.0f, 0, 0);
  auto orbiting = Spawn<CActEnemyTekkyuu>(36, far, 800.0f, 0, 2.0f, 0x1000, 1);
  auto nearResting = AddHurtPlayer(far + 10.0f, 400.0f);
  auto nearOrbiting = AddHurtPlayer(far, 800.0f);
  Step(10);
  EXPECT_EQ(resting->GetY(), 400.0f);
  EXPECT_EQ(resting->GetActiveState(), CActPlaced::kActivityAsleep);
  EXPECT_TRUE(nearResting->damage.empty());
  EXPECT_EQ(orbiting->GetOrbitAngle(), 10 * 0x1000);
  EXPECT_NE(orbiting->GetY(), 800.0f);
  EXPECT_EQ(Hits(*nearOrbiting, 1), 10);
}

// A player's hurt circle within reach of a ball's damage circle takes 99 in mode 2 and 1 otherwise, once a
// frame; a body on top of a ball out of the circle's reach takes nothing. The dropper hurts any player body
// it touches, from above too. None of them is stomped.
TEST_F(IronAndHazardsTest, ContactHurtsAndNothingIsStomped) {
  struct stRow {
    const char* what;
    int32_t id, mode;
    float dx, dy;  // the player from the enemy
    int32_t amount;
  } const rows[] = {
      {"fixed ball, mode 0", 34, 0, 20.0f, 0.0f, 1},
      {"fixed ball, mode 1", 35, 1, 0.0f, 22.0f, 1},
      {"fixed ball, mode 2", 36, 2, -22.0f, 0.0f, 99},
      {"fixed ball, mode 7", 34, 7, 20.0f, 0.0f, 1},
      {"fixed ball, out of reach", 34, 2, 24.0f, 0.0f, 0},
      {"rolling ball, mode 0", 37, 0, 30.0f, 0.0f, 1},
      {"rolling ball, mode 2", 39, 2, 0.0f, -30.0f, 99},
      {"rolling ball, out of reach", 38, 2, 32.0f, 0.0f, 0},
      {"fixed ball, player standing on it", 34, 2, 0.0f, -55.0f, 0},
      {"rolling ball, player standing on it", 37, 2, 0.0f, -75.0f, 0},
      {"dropper, player standing on it", 31, 0, 20.0f, -55.0f, 1},
      {"dropper, beside it", 31, 0, 60.0f, 0.0f, 1},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    CPlayerMonitor::GetInstance()->Clear();
    auto enemy = Spawn<CActEnemyBase>(row.id, 500.0f, 500.0f, row.mode);
    ASSERT_NE(enemy, nullptr);
    // The ball sinks 0.4 in its first frame; the player is placed where it will be.
    const float sink = row.id == 31 ? 0.0f : 0.4f;
    auto player = AddHurtPlayer(500.0f + row.dx, 500.0f + sink + row.dy);
    Step();
    EXPECT_EQ(Hits(*player, row.amount), row.amount == 0 ? 0 : 1);
    EXPECT_EQ(player->damage.size(), row.amount == 0 ? 0u : 1u);
    EXPECT_EQ(player->Count(kEventLanded) + player->Count(kEventStomped), 0);
    EXPECT_FALSE(enemy->IsDead());
    EXPECT_EQ(enemy->GetHitPoints(), 1);
    enemy->Kill();
    player->Kill();
    Step();
  }
}

// Players' shots pass through the balls and the dropper; one sets the bottle off.
TEST_F(IronAndHazardsTest, PlayersShotsPassThroughAllButTheBottle) {
  struct stRow {
    int32_t id;
    bool setOff;
  } const rows[] = {{34, false}, {37, false}, {31, false}, {417, true}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.id);
    auto enemy = Spawn<CActEnemyBase>(row.id, 500.0f, 500.0f);
    ASSERT_NE(enemy, nullptr);
    auto shot = pool_->CreateBullet({1, 27, 0.0f, 99999}, enemy->GetX() - 25.0f, enemy->GetY() - 25.0f, 0);
    ASSERT_NE(shot, nullptr);
    Step();
    EXPECT_EQ(enemy->IsDead(), row.setOff);
    EXPECT_EQ(shot->IsKilled(), row.setOff) << "a shot that hits vanishes";
    EXPECT_EQ(SoundCount(CActEnemyBase::kStompSound), 0);
    enemy->Kill();
    shot->Kill();
    Step();
  }
}

// A landing above 2 bounces back at 0.7 of the speed; exactly 2 or less stops; a ceiling stops the rise.
TEST_F(IronAndHazardsTest, RollingBallLandingBouncesOrStops) {
  struct stRow {
    int32_t code;
    float before, after;
  } const rows[] = {{kEventLanded, 8.0f, -5.6f},  {kEventLanded, 2.0f, 0.0f},   {kEventLanded, 2.5f, -1.75f},
                    {kEventLanded, 0.4f, 0.0f},   {kEventLanded, -3.0f, 0.0f},  {kEventCeiling, -6.0f, 0.0f},
                    {kEventPushedSide, 3.0f, 3.0f}};
  for (const stRow& row : rows) {
    CRollingBall ball;
    ball.Setup(nullptr);
    ball.SetFall(row.before);
    ball.OnEvent(row.code);
    EXPECT_NEAR(ball.GetVY(), row.after, 1e-5f) << row.code << " at " << row.before;
  }
}

// On the ground it rolls at its speed; a wall pushes it back, reverses the roll and the spin (speed x 300).
TEST_F(IronAndHazardsTest, RollingBallTurnsAtAWall) {
  Solid(0.0f, 600.0f, 1000.0f, 640.0f);
  Solid(700.0f, 400.0f, 740.0f, 600.0f);
  auto ball = Spawn<CActEnemyTekkyuuMoving>(37, 500.0f, 562.0f, 1, 3.0f);
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->GetSpin(), 900);
  EXPECT_EQ(ball->GetAnimation(), 1);
  EXPECT_TRUE(ball->GetSprite()->IsRotated());
  Step(54);
  EXPECT_NEAR(ball->GetX(), 662.0f, 1e-3f);
  EXPECT_EQ(ball->GetSpeed(), 3.0f);
  Step();
  EXPECT_NEAR(ball->GetX(), 662.0f, 1e-3f) << "pushed back out of the wall";
  EXPECT_EQ(ball->GetSpeed(), -3.0f);
  EXPECT_EQ(ball->GetSpin(), -900);
  Step(10);
  EXPECT_NEAR(ball->GetX(), 632.0f, 1e-3f);
  EXPECT_NEAR(ball->GetY(), 562.0f, 1e-3f);
  EXPECT_EQ(ball->GetVY(), 0.0f);
}

// Dropped from height it bounces lower and lower and comes to rest.
TEST_F(IronAndHazardsTest, RollingBallBouncesToRest) {
  Solid(0.0f, 600.0f, 1000.0f, 640.0f);
  auto ball = Spawn<CActEnemyTekkyuuMoving>(38, 500.0f, 300.0f);
  float deepest = 0.0f;
  int bounces = 0;
  bool rising = false;
  for (int i = 0; i < 200; ++i) {
    Step();
    if (ball->GetVY() < 0.0f && !rising) ++bounces;
    rising = ball->GetVY() < 0.0f;
    deepest = std::max(deepest, ball->GetY());
  }
  EXPECT_GE(bounces, 3);
  EXPECT_LE(deepest, 562.0f + 1e-3f);
  EXPECT_NEAR(ball->GetY(), 562.0f, 1e-3f);
  EXPECT_EQ(ball->GetVY(), 0.0f);
  EXPECT_FALSE(ball->IsDead());
}

// Two rolling balls whose circles (26 each) meet burst together, each with its effects and sound, and are gone
// the frame after; a fixed ball's circle bursts nothing.
TEST_F(IronAndHazardsTest, RollingBallsBurstAgainstEachOther) {
  auto left = Spawn<CActEnemyTekkyuuMoving>(37, 400.0f, 300.0f, 0, 2.0f);
  auto right = Spawn<CActEnemyTekkyuuMoving>(39, 500.0f, 300.0f, 2, -2.0f);
  auto fixedBall = Spawn<CActEnemyTekkyuu>(34, 300.0f, 300.0f, 0, 0.0f, 0, 1);
  auto alone = Spawn<CActEnemyTekkyuuMoving>(38, 300.0f, 300.0f, 0, 0.0f);
  Step(11);
  EXPECT_FALSE(left->IsDead());
  EXPECT_FALSE(right->IsDead());
  EXPECT_EQ(SoundCount(CActEnemyTekkyuuMoving::kBurstSound), 0);
  Step();  // 12 frames: 52 apart
  EXPECT_TRUE(left->IsDead());
  EXPECT_TRUE(right->IsDead());
  EXPECT_EQ(SoundCount(CActEnemyTekkyuuMoving::kBurstSound), 2);
  EXPECT_EQ(EffectCount(75), 2);
  EXPECT_EQ(EffectCount(3), 2);
  Step();
  EXPECT_TRUE(left->IsKilled());
  EXPECT_TRUE(right->IsKilled());
  EXPECT_FALSE(alone->IsDead());
  EXPECT_FALSE(fixedBall->IsDead());
  // A burst ball told again makes no second burst.
  alone->OnEvent(kEventIronBall);
  alone->OnEvent(kEventIronBall);
  EXPECT_EQ(SoundCount(CActEnemyTekkyuuMoving::kBurstSound), 3);
}

// The bolt warns for 29 frames, strikes frames 30 to 41 (damage to every player in its 80-wide column however
// far below, two sparks a frame heading down) and is killed in frame 41; the camera does not matter.
TEST_F(IronAndHazardsTest, ThunderWarnsThenStrikesItsColumn) {
  const float x = 600.0f;
  auto inColumn = AddHurtPlayer(x, 500.0f);
  auto farBelow = AddHurtPlayer(x - 59.0f, 4000.0f);
  auto beside = AddHurtPlayer(x + 60.0f, 500.0f);
  auto bolt = Spawn<CActEnemyThunder>(413, x, 200.0f);
  auto farBolt = Spawn<CActEnemyThunder>(413, x + 5000.0f, 200.0f);
  ASSERT_NE(bolt, nullptr);
  for (int frame = 1; frame <= 41; ++frame) {
    Step();
    const bool strike = frame >= 30;
    EXPECT_EQ(bolt->GetAnimation(), strike ? 1 : 0) << frame;
    EXPECT_EQ(Hits(*inColumn, 1), strike ? frame - 29 : 0) << frame;
    EXPECT_EQ(EffectCount(CActEnemyThunder::kSparkEffect), strike ? 4 * (frame - 29) : 0) << frame;
    EXPECT_EQ(bolt->IsKilled(), frame == 41) << frame;
    EXPECT_EQ(farBolt->IsKilled(), frame == 41) << frame;
  }
  EXPECT_EQ(Hits(*farBelow, 1), 12);
  EXPECT_TRUE(beside->damage.empty());
  CEffectManager::GetInstance()->ForEachLive([](const CEffectBase& e) {
    if (e.GetKind() != CActEnemyThunder::kSparkEffect) return;
    EXPECT_GE(e.GetParamA(), 15000);
    EXPECT_LE(e.GetParamA(), 17600);
  });
  const size_t before = Manager().GetActorCount();
  Step();
  EXPECT_EQ(Manager().GetActorCount(), before - 2);
  EXPECT_EQ(Hits(*inColumn, 1), 12);
}

// The bolt hangs from the top of the screen at its x: a 10-wide line while it warns, full width when it
// strikes. Events change nothing, not even the kill zone's.
TEST_F(IronAndHazardsTest, ThunderDrawsFromTheTopOfTheScreen) {
  auto bolt = Spawn<CActEnemyThunder>(413, 600.0f, 900.0f);
  const float sx = 600.0f - CCameraObject::GetInstance()->GetX();
  struct stRow {
    int frames;
    float left, width;
  } const rows[] = {{5, sx - 5.0f, 10.0f}, {24, sx - 5.0f, 10.0f}, {5, sx - 273.0f, 546.0f}};  // frames 5, 29, 34
  for (const stRow& row : rows) {
    Step(row.frames);
    Queue().Clear();
    Manager().Draw();
    const stDrawRequest* r = Drawn(CActEnemyThunder::kImage);
    ASSERT_NE(r, nullptr) << row.frames;
    EXPECT_EQ(r->destination.x, row.left);
    EXPECT_EQ(r->destination.y, -40.0f);
    EXPECT_EQ(r->destination.width, row.width);
    EXPECT_EQ(r->destination.height, 717.0f);
    EXPECT_EQ(r->source.width, 546.0f);
    Queue().Clear();
  }
  bolt->OnEvent(kEventKilled);
  bolt->OnEvent(kEventPlayerAttack);
  EXPECT_EQ(bolt->GetEventBits(), 0u);
  bolt->AfterCollision();
  EXPECT_FALSE(bolt->IsDead());
}

// Kettra's bottle: made at (her x - 25, her y) plus the factory's 20, it falls, bounces lower each time and
// rests, not turning (speed 0).
TEST_F(IronAndHazardsTest, BottleDropsBouncesAndRests) {
  Solid(0.0f, 600.0f, 1000.0f, 640.0f);
  stPlacement p;
  p.id = 417;
  p.x = 525.0f - 25.0f;
  p.y = 380.0f;
  auto bottle = std::dynamic_pointer_cast<CActEnemyKettraBin>(CActEnemyFactory::SpawnEnemy(p));
  ASSERT_NE(bottle, nullptr);
  EXPECT_EQ(bottle->GetX(), 520.0f);
  EXPECT_EQ(bottle->GetY(), 400.0f);
  EXPECT_EQ(bottle->GetSpin(), 0);
  Step(32);
  EXPECT_NEAR(bottle->GetY(), 400.0f + 84.0f + 12 * 8.0f, 1e-3f);
  Step();  // lands at 8: bounces at 5.6
  EXPECT_NEAR(bottle->GetY(), 585.0f, 1e-3f);
  EXPECT_NEAR(bottle->GetVY(), -5.6f, 1e-4f);
  Step();
  EXPECT_NEAR(bottle->GetY(), 585.0f - 5.2f, 1e-3f);
  Step(84);  // 118 frames
  EXPECT_NEAR(bottle->GetY(), 585.0f, 1e-3f);
  EXPECT_EQ(bottle->GetVY(), 0.0f);
  EXPECT_EQ(bottle->GetX(), 520.0f);
  EXPECT_EQ(bottle->GetSprite()->GetAngle(), 0);
  EXPECT_FALSE(bottle->IsDead());
}

// The fuse: 120 awake frames, dead in the 121st, exploded in the 122nd: the blast (45 around it) hurts the
// enemies it overlaps with one bullet damage, with sound 5 and its effects. Asleep, the fuse does not burn.
TEST_F(IronAndHazardsTest, BottleFuseEndsInABlastThatHurtsEnemies) {
  Solid(0.0f, 600.0f, 1000.0f, 640.0f);
  auto bottle = Spawn<CActEnemyKettraBin>(417, 500.0f, 585.0f);
  auto asleep = Spawn<CActEnemyKettraBin>(417, 500.0f + 5000.0f, 585.0f);
  struct stRow {
    float dx;
    bool hurt;
  } const rows[] = {{40.0f, true}, {-60.0f, true}, {64.0f, true}, {66.0f, false}, {-100.0f, false}};
  std::vector<std::shared_ptr<enemytest::CTestMob>> mobs;
  for (const stRow& row : rows) mobs.push_back(AddMob(500.0f + row.dx, 585.0f));
  Step(120);
  EXPECT_FALSE(bottle->IsDead());
  EXPECT_EQ(bottle->GetAnimationCounter(), 120.0f);
  Step();
  EXPECT_TRUE(bottle->IsDead());
  EXPECT_FALSE(bottle->IsKilled());
  EXPECT_EQ(SoundCount(CActEnemyKettraBin::kBlastSound), 0);
  Step();
  EXPECT_TRUE(bottle->IsKilled());
  EXPECT_EQ(SoundCount(CActEnemyKettraBin::kBlastSound), 1);
  EXPECT_EQ(EffectCount(26), 3);
  EXPECT_EQ(EffectCount(53), 1);
  EXPECT_EQ(EffectCount(17), 10);
  Step(2);
  for (size_t i = 0; i < mobs.size(); ++i) {
    EXPECT_EQ(mobs[i]->GetHitPoints(), rows[i].hurt ? 4 : 5) << rows[i].dx;
  }
  EXPECT_EQ(asleep->GetAnimationCounter(), 0.0f);
  EXPECT_FALSE(asleep->IsDead());
}

// An enemy's body touching the bottle sets it off at once; a player's body does not.
TEST_F(IronAndHazardsTest, BottleGoesOffAtAnEnemysTouch) {
  struct stRow {
    const char* what;
    bool enemy;
    float dx;
    bool setOff;
  } const rows[] = {{"enemy overlapping", true, 34.0f, true},
                    {"enemy edge to edge", true, 35.0f, false},
                    {"player overlapping", false, 0.0f, false}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    auto bottle = Spawn<CActEnemyKettraBin>(417, 500.0f, 500.0f);
    std::shared_ptr<CActBase> other;
    if (row.enemy) {
      other = AddMob(500.0f + row.dx, 500.4f);
    } else {
      other = AddHurtPlayer(500.0f + row.dx, 500.4f);
    }
    Step();
    EXPECT_EQ(bottle->IsDead(), row.setOff);
    Step();
    EXPECT_EQ(bottle->IsKilled(), row.setOff);
    EXPECT_EQ(SoundCount(CActEnemyKettraBin::kBlastSound), row.setOff ? 1 : 0);
    bottle->Kill();
    other->Kill();
    Step();
    objtest::Sounds().clear();
  }
}

// A ring closes in on the bottle as the fuse burns: 120 - t wide around it, turned 2300 more every frame;
// drawing turns nothing.
TEST_F(IronAndHazardsTest, BottleRingClosesIn) {
  auto bottle = Spawn<CActEnemyKettraBin>(417, 500.0f, 300.0f);
  struct stRow {
    int frames;
    int32_t angle;
    float size;
  } const rows[] = {{1, 2300, 119.0f}, {6, 7 * 2300, 113.0f}, {93, 100 * 2300, 20.0f}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.frames);
    Step(row.frames);
    Queue().Clear();
    Manager().Draw();
    Manager().Draw();
    EXPECT_EQ(bottle->GetRingAngle(), row.angle);
    const stDrawRequest* ring = Drawn(CActEnemyKettraBin::kRingImage);
    ASSERT_NE(ring, nullptr);
    const CCameraObject* camera = CCameraObject::GetInstance();
    const int32_t t = static_cast<int32_t>(bottle->GetAnimationCounter());
    EXPECT_EQ(ring->destination.width, row.size);
    EXPECT_EQ(ring->destination.height, row.size);
    EXPECT_EQ(ring->destination.x, bottle->GetX() - camera->GetX() - 60.0f + static_cast<float>(t / 2));
    EXPECT_EQ(ring->angle, row.angle);
    EXPECT_EQ(ring->type, 1);
    Queue().Clear();
  }
}

// The dropper waits until a living player is within 160 across, then drops with sound 59.
TEST_F(IronAndHazardsTest, DropperDropsWhenAPlayerPassesBelow) {
  struct stRow {
    float dx;
    bool dead, drops;
  } const rows[] = {{160.0f, false, true}, {-150.0f, false, true}, {161.0f, false, false}, {100.0f, true, false}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.dx);
    CPlayerMonitor::GetInstance()->Clear();
    objtest::Sounds().clear();
    auto dropper = Spawn<CActEnemyPlombix>(31, 500.0f, 300.0f);
    ASSERT_NE(dropper, nullptr);
    auto player = AddMortal(500.0f + row.dx, 700.0f, row.dead);
    Step(3);
    EXPECT_EQ(dropper->GetMode(), row.drops ? CActEnemyPlombix::kFalling : CActEnemyPlombix::kWaiting);
    EXPECT_EQ(SoundCount(CActEnemyPlombix::kDropSound), row.drops ? 1 : 0);
    EXPECT_EQ(dropper->GetY() > 300.0f, row.drops);
    dropper->Kill();
    player->Kill();
    Step();
  }
}

// The whole cycle under a ceiling and over a floor: drop (frame 1), land (36), rest 120 frames, climb 3 a
// frame until the head meets the ceiling (back at 222), wait 30 more, drop again (252).
TEST_F(IronAndHazardsTest, DropperRestsAndClimbsBack) {
  Solid(400.0f, 200.0f, 700.0f, 240.0f);
  Solid(0.0f, 500.0f, 1000.0f, 540.0f);
  auto dropper = Spawn<CActEnemyPlombix>(31, 500.0f, 260.0f);
  AddHurtPlayer(600.0f, 460.0f);
  std::vector<int> drops;
  int landed = 0, climbed = 0, back = 0;
  for (int frame = 1; frame <= 260; ++frame) {
    const int32_t before = dropper->GetMode();
    const float y = dropper->GetY();
    Step();
    if (before == CActEnemyPlombix::kWaiting && dropper->GetMode() == CActEnemyPlombix::kFalling) drops.push_back(frame);
    if (before == CActEnemyPlombix::kFalling && dropper->GetMode() == CActEnemyPlombix::kResting) landed = frame;
    if (climbed == 0 && before == CActEnemyPlombix::kResting && dropper->GetY() < y) climbed = frame;
    if (before == CActEnemyPlombix::kResting && dropper->GetMode() == CActEnemyPlombix::kWaiting) back = frame;
    if (landed != 0 && climbed == 0) {
      EXPECT_EQ(dropper->GetY(), 460.0f) << frame;
    }
  }
  EXPECT_EQ(drops, (std::vector<int>{1, 252}));
  EXPECT_EQ(landed, 36);
  EXPECT_EQ(climbed, 156);
  EXPECT_EQ(back, 222);
  EXPECT_EQ(SoundCount(CActEnemyPlombix::kDropSound), 2);
  EXPECT_GT(dropper->GetY(), 260.0f);
}

// A side push turns the facing; when that changes the picture the timer starts again, so a resting dropper
// rests 120 frames anew.
TEST_F(IronAndHazardsTest, DropperSidePushRestartsTheTimerOnlyWithANewPicture) {
  struct stRow {
    float speed;
    int32_t animation;  // after the push
    float timer;
  } const rows[] = {{1.0f, 1, 0.0f}, {-1.0f, 0, 0.0f}, {0.0f, 1, 50.0f}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.speed);
    auto dropper = Spawn<CActEnemyPlombix>(31, 500.0f, 300.0f, CActEnemyPlombix::kResting, row.speed);
    Step(50);
    ASSERT_EQ(dropper->GetAnimationCounter(), 50.0f);
    dropper->OnEvent(kEventPushedSide);
    EXPECT_EQ(dropper->GetFacing(), -1.0f);
    EXPECT_EQ(dropper->GetAnimation(), row.animation);
    EXPECT_EQ(dropper->GetAnimationCounter(), row.timer);
    dropper->Kill();
    Step();
  }
}

// Every id of these classes with hostile placement values runs 300 frames over terrain with a player, drawn
// every frame; every position stays a finite number.
TEST_F(IronAndHazardsTest, HostileValuesRunAndDraw) {
  Solid(0.0f, 700.0f, 1000.0f, 740.0f);
  Solid(600.0f, 300.0f, 640.0f, 700.0f);
  AddHurtPlayer(500.0f, 500.0f);
  const float floats[] = {0.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  const int32_t ints[] = {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1, 2};
  std::vector<std::shared_ptr<CActEnemyBase>> made;
  for (int32_t id : {31, 34, 35, 36, 37, 38, 39, 413, 417}) {
    for (int32_t mode = -1; mode <= 8; ++mode) {
      for (size_t k = 0; k < 6; ++k) {
        stPlacement p;
        p.id = id;
        p.x = 480.0f;
        p.y = 470.0f;
        p.mode = mode == 8 ? ints[k] : mode;
        p.int1 = ints[k];
        p.int2 = ints[(k + 2) % 6];
        p.int3 = ints[(k + 3) % 6];
        p.speed = floats[k];
        p.float2 = floats[(k + 1) % 6];
        made.push_back(CActEnemyFactory::SpawnEnemy(p));
        ASSERT_NE(made.back(), nullptr);
      }
    }
  }
  for (int i = 0; i < 300; ++i) {
    Step();
    Manager().Draw();
    Queue().Clear();
  }
  for (const auto& e : made) {
    EXPECT_TRUE(std::isfinite(e->GetX()) && std::isfinite(e->GetY())) << e->GetId();
    // The dropper only reads its speed's sign and the bolt not at all; the others move by it.
    if (e->GetId() != 31 && e->GetId() != 413) {
      EXPECT_TRUE(std::isfinite(e->GetSpeed())) << e->GetId();
    }
  }
}

}  // namespace
