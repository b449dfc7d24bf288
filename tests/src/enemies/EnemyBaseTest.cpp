// The enemy base as a mob uses it: the stomp rule, the damage settled once a frame with its invincibility,
// the kill zone, the nearest-player queries, activity by distance from the camera, the reset and the draws.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/math/VeskMath.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectBase.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using enemytest::CTestMob;

class EnemyBaseTest : public enemytest::EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    CCameraObject::GetInstance()->SetLookAt(kLookX, kLookY);
  }
  // One frame with hits landing during the collisions, as bullets and stomps deliver them.
  void FrameWithHits(CActBase& target, const std::vector<std::pair<int32_t, int32_t>>& hits) {
    Manager().Update();
    CIngameCollManager::GetInstance()->Resolve();
    for (const auto& hit : hits) target.AddDamage(hit.first, hit.second);
    Manager().AfterCollisionPass();
  }
  static constexpr float kLookX = 600.0f, kLookY = 400.0f;
};

// The enemy's box runs from y 100 to 140 (centre line 120); a player's box bottom less than 10 below the
// centre line stomps, from 10 below it hurts the player. Only another actor's box of group 1 counts.
TEST_F(EnemyBaseTest, APlayerBoxBottomAboveTheCentreLinePlusTenStomps) {
  struct stRow {
    const char* what;
    float bottom;
    int32_t group, shape;
    bool self;
    int stomps, hurts;
  } const rows[] = {
      {"well above", 110.0f, kCollPlayerBody, kShapeBox, false, 1, 0},
      {"just above the threshold", 129.9f, kCollPlayerBody, kShapeBox, false, 1, 0},
      {"at the threshold", 130.0f, kCollPlayerBody, kShapeBox, false, 0, 1},
      {"below", 150.0f, kCollPlayerBody, kShapeBox, false, 0, 1},
      {"an enemy's body", 110.0f, kCollActorBody, kShapeBox, false, 0, 0},
      {"a hurt circle", 110.0f, kCollPlayerBody, kShapeCircle, false, 0, 0},
      {"its own box", 110.0f, kCollPlayerBody, kShapeBox, true, 0, 0},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    auto mob = AddMob(500.0f, 120.0f);
    auto player = AddPlayer(500.0f, row.bottom - 40.0f);
    CCollision own, tested;
    own.SetBox(kCollActorBody, mob.get(), &CActEnemyBase::EnemyBodyHit, CVector2(480.0f, 100.0f),
               CVector2(520.0f, 140.0f), nullptr);
    CActBase* owner = row.self ? static_cast<CActBase*>(mob.get()) : player.get();
    if (row.shape == kShapeBox) {
      tested.SetBox(row.group, owner, nullptr, CVector2(480.0f, row.bottom - 80.0f), CVector2(520.0f, row.bottom),
                    nullptr);
    } else {
      tested.SetCircle(row.group, owner, nullptr, CVector2(500.0f, row.bottom), 5.0f);
    }
    CActEnemyBase::EnemyBodyHit(&tested, &own);
    const std::vector<int32_t> stompEvents = {kEventLanded, kEventStomped};
    EXPECT_EQ(player->events, row.stomps ? stompEvents : std::vector<int32_t>());
    EXPECT_EQ(mob->GetDamage(), row.stomps);
    EXPECT_EQ((mob->GetEventBits() & CActEnemyBase::kEventBitHit) != 0, row.stomps == 1);
    const std::vector<std::pair<int32_t, int32_t>> contact = {{1, 1}};
    EXPECT_EQ(player->damage, row.hurts ? contact : decltype(contact)());
    Manager().DetachAll();
    CPlayerMonitor::DestroyInstance();
  }
}

// The same through the collision manager: a player standing on a one-hit mob kills it in one frame, and
// the mob is gone the frame after.
TEST_F(EnemyBaseTest, AStompInPlayKillsAOneHitMobWhichGoesTheNextFrame) {
  auto mob = AddMob(500.0f, 120.0f);
  mob->ResetPositionOneHit();
  auto player = AddPlayer(500.0f, 125.0f - 40.0f);  // its box bottom 125
  Frame();
  EXPECT_EQ(player->Count(kEventStomped), 1);
  EXPECT_TRUE(mob->IsDead());
  EXPECT_EQ(mob->GetActiveState(), CActEnemyBase::kActivityDead);
  EXPECT_EQ(mob->GetHitPoints(), 0);
  EXPECT_EQ(SoundCount(CActEnemyBase::kStompSound), 1);
  EXPECT_FALSE(mob->IsKilled());
  Frame();
  EXPECT_TRUE(mob->IsKilled());
}

// Hits of one frame are summed and settled once; while the invincibility lasts no later hit counts. It ends
// in the update in which the counter reaches the class's frames, before that frame's collisions, so with 0
// frames the very next frame's hit counts again.
TEST_F(EnemyBaseTest, HitsOfAFrameSettleOnceAndTheInvincibilityIgnoresLaterOnes) {
  struct stRow {
    int32_t invincibility;
    int firstCountingFrame;  // after the first hit's frame
  } const rows[] = {{0, 1}, {1, 1}, {3, 3}, {10, 10}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.invincibility);
    auto mob = AddMob(500.0f, 300.0f);
    mob->SetPoints(20, 20);
    mob->SetInvincibility(row.invincibility);
    objtest::Sounds().clear();
    CEffectManager::GetInstance()->InitPool();
    FrameWithHits(*mob, {{2, 2}, {3, 2}});
    EXPECT_EQ(mob->GetHitPoints(), 15);
    EXPECT_TRUE(mob->IsInvincible());
    EXPECT_EQ(EffectCount(CActEnemyBase::kHitEffect), 1);
    EXPECT_EQ(EffectCount(CActEnemyBase::kHitSparkEffect), 1);
    EXPECT_EQ(SoundCount(CActEnemyBase::kStompSound), 1);
    for (int frame = 1; frame <= row.firstCountingFrame; ++frame) {
      FrameWithHits(*mob, {{1, 2}});
      EXPECT_EQ(mob->GetHitPoints(), frame < row.firstCountingFrame ? 15 : 14) << frame;
    }
    EXPECT_EQ(mob->GetInvincibleCounter(), 0) << "a counted hit starts it again";
    Manager().DetachAll();
  }
}

// Healing adds up to the maximum, damage subtracts; the enemy dies and turns invincible only when the damage
// exceeds the healing of the same frame. Effects and sound come with any damage.
TEST_F(EnemyBaseTest, HealingAndDamageOfOneFrameSettleTogether) {
  struct stRow {
    int32_t points, maxPoints, healing, damage;
    int32_t after;
    bool dead, invincible;
  } const rows[] = {
      {5, 10, 3, 2, 6, false, false},  // healing 3, damage 2: up 3, down 2, no hit taken
      {9, 10, 3, 2, 8, false, false},  // healing held at the maximum first
      {1, 10, 2, 2, 1, false, false},  // equal: no hit
      {1, 10, 1, 2, 0, true, true},    // more damage than healing
      {1, 10, 0, 1, 0, true, true},   {3, 10, 4, 0, 7, false, false},  // healing alone: no effect, no sound
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.points << " +" << row.healing << " -" << row.damage);
    auto mob = AddMob(500.0f, 300.0f);
    mob->SetPoints(row.points, row.maxPoints);
    objtest::Sounds().clear();
    CEffectManager::GetInstance()->InitPool();
    std::vector<std::pair<int32_t, int32_t>> hits;
    if (row.healing) hits.push_back({row.healing, 3});
    if (row.damage) hits.push_back({row.damage, 1});
    FrameWithHits(*mob, hits);
    EXPECT_EQ(mob->GetHitPoints(), row.after);
    EXPECT_EQ(mob->IsDead(), row.dead);
    EXPECT_EQ(mob->IsInvincible(), row.invincible);
    EXPECT_EQ(EffectCount(CActEnemyBase::kHitEffect), row.damage > 0 ? 1 : 0);
    EXPECT_EQ(SoundCount(CActEnemyBase::kStompSound), row.damage > 0 ? 1 : 0);
    EXPECT_EQ(mob->GetDamage(), 0);
    EXPECT_EQ(mob->GetHealing(), 0);
    Manager().DetachAll();
  }
}

// Only kinds 0 to 3 count; an event 7 alone (a hit that dealt nothing) still sounds.
TEST_F(EnemyBaseTest, OnlyTheFourDamageKindsCountAndAHitEventSounds) {
  auto mob = AddMob(500.0f, 300.0f);
  mob->SetPoints(5, 5);
  FrameWithHits(*mob, {{1, 4}, {1, -1}, {2, 7}});
  EXPECT_EQ(mob->GetHitPoints(), 5);
  EXPECT_TRUE(objtest::Sounds().empty());
  Manager().Update();
  mob->OnEvent(kEventPlayerAttack);
  Manager().AfterCollisionPass();
  EXPECT_EQ(SoundCount(CActEnemyBase::kStompSound), 1);
  EXPECT_EQ(mob->GetHitPoints(), 5);
}

// The kill zone (event 4) kills only an awake enemy.
TEST_F(EnemyBaseTest, TheKillZoneKillsOnlyAnAwakeEnemy) {
  for (int32_t state : {CActPlaced::kActivityNew, CActPlaced::kActivityAsleep, CActPlaced::kActivityAwake}) {
    SCOPED_TRACE(state);
    auto mob = AddMob(kLookX, kLookY, state);
    mob->OnEvent(kEventKilled);
    mob->AfterCollision();
    EXPECT_EQ(mob->IsDead(), state == CActPlaced::kActivityAwake);
    Manager().DetachAll();
  }
}

// Wakes inside 1000 x 800 of the look-at point, sleeps outside 1400 x 1200; a new enemy inside the sleep
// box stays new.
TEST_F(EnemyBaseTest, ActivityFollowsTheWakeAndSleepBoxes) {
  struct stRow {
    int32_t state;
    float dx, dy;
    int32_t after;
  } const rows[] = {
      {CActPlaced::kActivityAsleep, 1200.0f, 0.0f, CActPlaced::kActivityAsleep},
      {CActPlaced::kActivityAsleep, 1000.0f, 0.0f, CActPlaced::kActivityAwake},
      {CActPlaced::kActivityAsleep, -1000.0f, 800.0f, CActPlaced::kActivityAwake},
      {CActPlaced::kActivityAsleep, 0.0f, 801.0f, CActPlaced::kActivityAsleep},
      {CActPlaced::kActivityAwake, 1400.0f, 0.0f, CActPlaced::kActivityAwake},
      {CActPlaced::kActivityAwake, 1401.0f, 0.0f, CActPlaced::kActivityAsleep},
      {CActPlaced::kActivityAwake, 0.0f, -1201.0f, CActPlaced::kActivityAsleep},
      {CActPlaced::kActivityNew, 1200.0f, 0.0f, CActPlaced::kActivityNew},
      {CActPlaced::kActivityNew, 1401.0f, 0.0f, CActPlaced::kActivityAsleep},
      {CActEnemyBase::kActivityDead, 5000.0f, 0.0f, CActEnemyBase::kActivityDead},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.state << " at " << row.dx << ", " << row.dy);
    auto mob = std::make_shared<CTestMob>();
    mob->SetPosition(kLookX + row.dx, kLookY + row.dy);
    mob->SetState(row.state);
    mob->UpdateActivity();
    EXPECT_EQ(mob->GetActiveState(), row.after);
  }
  // Walking out: awake at 1000, still awake at 1400, asleep beyond.
  auto mob = AddMob(kLookX + 1200.0f, kLookY, CActPlaced::kActivityAsleep, 0.0f);
  Frame();
  EXPECT_EQ(mob->GetActiveState(), CActPlaced::kActivityAsleep);
  mob->SetPosition(kLookX + 1000.0f, kLookY);
  Frame();
  EXPECT_EQ(mob->GetActiveState(), CActPlaced::kActivityAwake);
  mob->SetPosition(kLookX + 1400.0f, kLookY);
  Frame();
  EXPECT_EQ(mob->GetActiveState(), CActPlaced::kActivityAwake);
  mob->SetPosition(kLookX + 1400.5f, kLookY);
  Frame();
  EXPECT_EQ(mob->GetActiveState(), CActPlaced::kActivityAsleep);
}

// Each axis is minimised on its own from 4000 and the index follows |dy|. One rule for every player: only a
// distance above 0 counts, so a player 0 that is dead or level with the enemy is skipped like the others.
TEST_F(EnemyBaseTest, TheNearestPlayerAxisQueryMinimisesEachAxis) {
  struct stPlayerAt {
    float dx, dy;
    bool dead;
  };
  struct stRow {
    const char* what;
    std::vector<stPlayerAt> players;
    float absDX, absDY;
    int32_t index;
  } const rows[] = {
      {"the example", {{300, 10, false}, {-100, -50, false}}, 100, 10, 0},
      {"index from |dy|", {{100, 50, false}, {300, 10, false}}, 100, 10, 1},
      {"player 0 dead", {{0, 0, true}, {100, 50, false}}, 100, 50, 1},
      {"player 0 level on x", {{0, 30, false}, {200, 50, false}}, 200, 30, 0},
      {"player 0 on the enemy", {{0, 0, false}, {200, 50, false}}, 200, 50, 1},
      {"a tie keeps the lower index", {{-70, 20, false}, {70, -20, false}}, 70, 20, 0},
      {"out of reach", {{5000, 4000, false}}, 4000, 4000, 0},
      {"everyone dead", {{10, 10, true}, {20, 20, true}}, 4000, 4000, 0},
      {"nobody", {}, 4000, 4000, 0},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    auto mob = AddMob(500.0f, 300.0f);
    for (const stPlayerAt& p : row.players) AddMortal(500.0f + p.dx, 300.0f + p.dy, p.dead);
    mob->FindNearestPlayerAxis();
    EXPECT_EQ(mob->GetNearestAbsDX(), row.absDX);
    EXPECT_EQ(mob->GetNearestAbsDY(), row.absDY);
    EXPECT_EQ(mob->GetNearestIndex(), row.index);
    Manager().DetachAll();
    CPlayerMonitor::DestroyInstance();
  }
}

// The straight-line search stores the angle in the nearest angle; the aim search in the aim angle. With no
// player at all both keep what they had.
TEST_F(EnemyBaseTest, AimingStoresItsOwnAngle) {
  auto mob = AddMob(500.0f, 300.0f);
  EXPECT_EQ(mob->AimAtNearestPlayer(), 0);
  EXPECT_EQ(mob->GetNearestDistance(), 5000.0f);
  AddMortal(500.0f, 900.0f);
  AddMortal(400.0f, 300.0f);
  EXPECT_EQ(mob->AimAtNearestPlayer(), 0x8000);
  EXPECT_EQ(mob->GetAimAngle(), 0x8000);
  EXPECT_EQ(mob->GetNearestAngle(), 0);
  EXPECT_EQ(mob->GetNearestIndex(), 1);
  EXPECT_EQ(mob->GetNearestDistance(), 100.0f);
  EXPECT_EQ(mob->FindNearestPlayer(), 0x8000);
  EXPECT_EQ(mob->GetNearestAngle(), 0x8000);
}

// One turned quad: image 49, (0, 574) 128 x 128, centred on the enemy on screen, depth 32817, the angle to
// the nearest player, white with the alpha. Drawing stores nothing.
TEST_F(EnemyBaseTest, TheAimMarkerIsOneTurnedQuadAndDrawingStoresNothing) {
  CCameraObject::GetInstance()->SetPosition(100.0f, 50.0f);
  auto mob = AddMob(500.0f, 300.0f);
  AddMortal(500.0f, 420.0f);
  const std::string before = [&] {
    std::string s;
    mob->DumpState(&s);
    return s;
  }();
  struct stRow {
    int32_t alpha;
    uint32_t colour;
  } const rows[] = {{128, 0x80FFFFFFu}, {0, 0x00FFFFFFu}, {255, 0xFFFFFFFFu}, {300, 0xFFFFFFFFu}, {-4, 0x00FFFFFFu}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.alpha);
    Queue().Clear();
    mob->DrawAimMarker(row.alpha);
    ASSERT_EQ(Queue().GetLayerSize(CActEnemyBase::kAimLayer), 1u);
    const stDrawRequest* quad = Queue().GetLayerRequest(CActEnemyBase::kAimLayer, 0);
    EXPECT_EQ(quad->type, 1);
    EXPECT_EQ(quad->imageSlot, 49);
    EXPECT_EQ(quad->source.x, 0.0f);
    EXPECT_EQ(quad->source.y, 574.0f);
    EXPECT_EQ(quad->source.width, 128.0f);
    EXPECT_EQ(quad->source.height, 128.0f);
    EXPECT_EQ(quad->destination.x, 500.0f - 64.0f - 100.0f);
    EXPECT_EQ(quad->destination.y, 300.0f - 64.0f - 50.0f);
    EXPECT_EQ(quad->destination.width, 128.0f);
    EXPECT_EQ(quad->depth, 32817.0f);
    EXPECT_EQ(quad->angle, 0x4000);
    EXPECT_EQ(quad->colour, row.colour);
  }
  std::string after;
  mob->DumpState(&after);
  EXPECT_EQ(after, before);
}

// The common draw shows the sprite only while awake.
TEST_F(EnemyBaseTest, TheCommonDrawShowsOnlyAnAwakeEnemy) {
  CCameraObject::GetInstance()->SetPosition(100.0f, 50.0f);
  for (int32_t state : {int32_t{CActPlaced::kActivityNew}, int32_t{CActPlaced::kActivityAsleep},
                        int32_t{CActPlaced::kActivityAwake}, CActEnemyBase::kActivityDead}) {
    SCOPED_TRACE(state);
    auto mob = AddMob(500.0f, 300.0f, state);
    Queue().Clear();
    mob->Draw();
    const size_t drawn = Queue().GetLayerSize(5);
    EXPECT_EQ(drawn, state == CActPlaced::kActivityAwake ? 1u : 0u);
    if (drawn) {
      EXPECT_EQ(Queue().GetLayerRequest(5, 0)->destination.x, 500.0f - 100.0f - 20.0f);
      EXPECT_EQ(Queue().GetLayerRequest(5, 0)->destination.y, 300.0f - 50.0f - 20.0f);
    }
    Manager().DetachAll();
  }
}

// Back home with motion, counters, pending damage and invincibility cleared; the one-hit version also sets
// one hit point and picks the animation by the speed's sign, the sprite following.
TEST_F(EnemyBaseTest, TheOneHitResetGoesHomeWithOneHitPoint) {
  for (float speed : {2.0f, 0.0f, -1.5f}) {
    SCOPED_TRACE(speed);
    auto mob = AddMob(500.0f, 300.0f, CActPlaced::kActivityAwake, speed);
    mob->SetPoints(7, 9);
    mob->ForceAnimation(1);
    mob->SetMotion(3.0f, -2.0f, -1.0f);
    FrameWithHits(*mob, {{3, 2}, {1, 3}});  // settled: invincible
    mob->AddDamage(2, 3);                   // pending healing
    mob->SetPosition(650.0f, 280.0f);
    mob->Die();
    mob->ResetPositionOneHit();
    EXPECT_EQ(mob->GetX(), 500.0f);
    EXPECT_EQ(mob->GetY(), 300.0f);
    EXPECT_EQ(mob->GetOldX(), 500.0f);
    EXPECT_EQ(mob->GetOldY(), 300.0f);
    EXPECT_EQ(mob->GetVX(), 0.0f);
    EXPECT_EQ(mob->GetVY(), 0.0f);
    EXPECT_EQ(mob->GetFacing(), 1.0f);
    EXPECT_FALSE(mob->IsDead());
    EXPECT_FALSE(mob->IsInvincible());
    EXPECT_EQ(mob->GetInvincibleCounter(), 0);
    EXPECT_EQ(mob->GetHealing(), 0);
    EXPECT_EQ(mob->GetHitPoints(), 1);
    EXPECT_EQ(mob->GetMaxHitPoints(), 1);
    const int32_t anim = speed > 0.0f ? 0 : 1;
    EXPECT_EQ(mob->GetAnimation(), anim);
    ASSERT_NE(mob->GetSprite(), nullptr);
    EXPECT_EQ(mob->GetSprite()->GetEntry(), anim) << "the picture agrees with the index";
    EXPECT_EQ(mob->GetSprite()->GetTime(), 0.0f);
    EXPECT_EQ(mob->GetStep(), 0);
    Manager().DetachAll();
  }
}

// The ledge feeler: solid terrain or a solid block whose owner counts as ground sends event 32.
TEST_F(EnemyBaseTest, TheLedgeFeelerNotesOnlyFlaggedSolidGround) {
  struct stRow {
    const char* what;
    int32_t group;
    bool flagged;
    bool noted;
  } const rows[] = {
      {"flagged solid", kCollSolid, true, true},
      {"flagged item block", kCollItemBlock, true, true},
      {"unflagged solid", kCollSolid, false, false},
      {"flagged terrain-like", kCollTerrainLike, true, false},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    auto mob = AddMob(500.0f, 300.0f);
    CTestMob ground;
    if (row.flagged) ground.SetFlag(kFlagTerrain);
    CCollision feeler, solid;
    feeler.SetBox(kCollAttack, mob.get(), &CActEnemyBase::FlaggedSolidTouch, CVector2(0, 0), CVector2(4, 4), nullptr);
    solid.SetBox(row.group, &ground, nullptr, CVector2(0, 0), CVector2(40, 40), nullptr);
    CActEnemyBase::FlaggedSolidTouch(&solid, &feeler);
    EXPECT_EQ((mob->GetEventBits() & CActEnemyBase::kEventBitLedge) != 0, row.noted);
    Manager().DetachAll();
  }
}

}  // namespace
