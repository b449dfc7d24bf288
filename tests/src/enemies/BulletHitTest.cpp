// The hit rules, called as the collision manager calls them: (tested record, the bullet's own record).
#include <vector>

#include "src/enemies/BulletHitRules.h"
#include "tests/src/enemies/BulletTestSupport.h"

namespace {

using bullettest::BulletFixture;
using bullettest::CTestEnemy;
using bullettest::CTestPlayer;
using bullettest::kLookX;
using bullettest::kLookY;

// Checks what a bullet does when it meets an actor, a player or a tile. A test fires a bullet
// through the fixture, builds the record it meets with Box or Circle, and hands both to the
// bullet's own rule through Hit, which makes no overlap test itself. Results are read from the
// bullet (killed, angle, bounce count) and from the test actors, which keep lists of damage,
// impulses and events. The play mode in CIngameConstant is shared state that decides whether a
// player's shot or bomb affects players. The last test goes through the collision pass instead of
// calling the rule directly.
CCollision Box(CActBase* owner, int32_t group, float x1, float y1, float x2, float y2) {
  CCollision c;
  c.SetBox(group, owner, nullptr, CVector2(x1, y1), CVector2(x2, y2), nullptr);
  return c;
}

// The shape matters to the rules: an enemy shot reacts to a player's circle but ignores a box of
// the same group.
CCollision Circle(CActBase* owner, int32_t group, float x, float y, float r) {
  CCollision c;
  c.SetCircle(group, owner, nullptr, CVector2(x, y), r);
  return c;
}

class BulletHitTest : public BulletFixture {
 protected:
  // The bullet's own record as its update registers it.
  CCollision Own(CActBullet& b) {
    // The hit radius doubles as half the side of a box: kind 27, with radius 15, gives a 30 x 30
    // square centred on the bullet.
    const float r = b.GetHitRadius();
    if (b.IsBox()) {
      return Box(&b, b.GetCollisionGroup(), b.GetX() - r, b.GetY() - r, b.GetX() + r, b.GetY() + r);
    }
    return Circle(&b, b.GetCollisionGroup(), b.GetX(), b.GetY(), r);
  }
  // The bullet's record is rebuilt from its current position on each call, because a bounce may
  // have moved it since the last one. The tested record comes in by value, so the rule gets a
  // pointer to a copy and a test can pass the same const box again.
  void Hit(CActBullet& b, CCollision tested) {
    CCollision own = Own(b);
    BulletHitRules::CallbackOf(b.GetHitRule())(&tested, &own);
  }
  // The tile serves as the owner whose class the rule looks up; the box that is hit is given
  // separately and need not match the tile's own 40 x 40 extent.
  std::shared_ptr<CActMap> Tile(int32_t tileClass) {
    return CActMap::Make(1, tileClass, kLookX, kLookY, -20.0f, -20.0f, 20.0f, 20.0f);
  }
};

// Shape, group and rule are independent of each other: kind 29 uses the player shot's rule while
// registering in the enemy shot group. The kinds 0, -7 and 1000000 must behave exactly like kind 1
// here, so an odd kind from data still yields a working bullet.
TEST_F(BulletHitTest, KindsChooseShapeGroupAndRule) {
  struct stCase {
    int32_t kind;
    bool box;
    int32_t group;
    CActBullet::eHitRule rule;
    float radius;
  } cases[] = {
      {1, false, kCollEnemyShot, CActBullet::kHitEnemyShot, 6},
      {27, true, kCollPlayerShot, CActBullet::kHitPlayerShot, 15},
      {28, true, kCollPlayerShot, CActBullet::kHitPlayerSpin, 18},
      {29, true, kCollEnemyShot, CActBullet::kHitPlayerShot, 15},
      {40, true, kCollPlayerShot, CActBullet::kHitPlayerBomb, 13},
      {42, true, kCollPlayerShot, CActBullet::kHitBlast, 35},
      {43, true, kCollPlayerShot, CActBullet::kHitBlast, 45},
      {60, false, kCollEnemyShot, CActBullet::kHitEnemyShot, 40},
      {0, false, kCollEnemyShot, CActBullet::kHitEnemyShot, 6},
      {-7, false, kCollEnemyShot, CActBullet::kHitEnemyShot, 6},
      {1000000, false, kCollEnemyShot, CActBullet::kHitEnemyShot, 6},
  };
  for (const auto& c : cases) {
    auto b = Fire(1, c.kind, kLookX, kLookY, 0.0f, 0);
    EXPECT_EQ(b->IsBox(), c.box) << c.kind;
    EXPECT_EQ(b->GetCollisionGroup(), c.group) << c.kind;
    EXPECT_EQ(b->GetHitRule(), c.rule) << c.kind;
    EXPECT_FLOAT_EQ(b->GetHitRadius(), c.radius) << c.kind;
  }
}

TEST_F(BulletHitTest, EnemyShotHurtsOnlyAHurtCircle) {
  CTestPlayer player;
  auto b = Fire(1, 3, kLookX, kLookY, 0.0f, 0);
  // The box covers the bullet completely, so only its shape can be the reason that nothing
  // happens.
  Hit(*b, Box(&player, kCollPlayerBody, kLookX - 20, kLookY - 20, kLookX + 20, kLookY + 20));
  EXPECT_TRUE(player.damage.empty());
  EXPECT_FALSE(b->IsKilled());
  Hit(*b, Circle(&player, kCollPlayerBody, kLookX, kLookY, 5));
  // The pair is the damage and the damage kind, 1 and 2, which a bullet has unless they are set
  // otherwise.
  EXPECT_EQ(player.damage, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
  EXPECT_TRUE(b->IsKilled());
}

// One bullet meets all three actors in turn. It has to survive the shooter and the flagged actor,
// or the hit on the target would prove nothing.
TEST_F(BulletHitTest, PlayerShotDamagesEnemiesNeverItsShooterNorFlaggedActors) {
  auto shooter = std::make_shared<CTestEnemy>();
  auto shielded = std::make_shared<CTestEnemy>();
  auto target = std::make_shared<CTestEnemy>();
  shielded->SetFlag(kFlagNoPlayerShot);
  auto b = Fire(1, 27, kLookX, kLookY, 8.0f, 0);
  b->SetIgnoredActor(shooter);
  // A template without an owner; each hit below fills in the owner, so the three differ in nothing
  // but who is hit.
  const CCollision body = Box(nullptr, kCollActorBody, kLookX - 10, kLookY - 10, kLookX + 10, kLookY + 10);
  CCollision t = body;
  t.owner = shooter.get();
  Hit(*b, t);
  t.owner = shielded.get();
  Hit(*b, t);
  EXPECT_TRUE(shooter->damage.empty());
  EXPECT_TRUE(shielded->damage.empty());
  EXPECT_FALSE(b->IsKilled());
  t.owner = target.get();
  Hit(*b, t);
  EXPECT_EQ(target->damage, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
  EXPECT_TRUE(target->events.empty()) << "only the timed switches hear event 7";
  EXPECT_TRUE(b->IsKilled());
}

// Ids 146 and 148 get the attack event on top of the damage. Id 147 lies between them and gets the
// damage alone, so the rule must not treat the ids as a range.
TEST_F(BulletHitTest, TimedSwitchesAlsoHearTheyWereHit) {
  for (int32_t id : {146, 148, 147}) {
    auto sw = std::make_shared<CTestEnemy>();
    sw->SetId(id);
    auto b = Fire(1, 29, kLookX, kLookY, 8.0f, 0);
    Hit(*b, Box(sw.get(), kCollActorBody, kLookX - 10, kLookY - 10, kLookX + 10, kLookY + 10));
    EXPECT_EQ(sw->damage.size(), 1u) << id;
    EXPECT_EQ(sw->events, id == 147 ? std::vector<int32_t>{} : std::vector<int32_t>{kEventPlayerAttack}) << id;
  }
}

TEST_F(BulletHitTest, PlayerShotStopsAtSolidTilesAndPassesPlatformsWallsAndKillZone) {
  const struct {
    int32_t tileClass;
    bool stops;
  } cases[] = {{1, true}, {3, true}, {4, true}, {2, false}, {5, false}, {6, false}, {0, false}};
  // Each tile class gets a fresh bullet, since a stopping tile kills the one that hit it.
  for (const auto& c : cases) {
    auto tile = Tile(c.tileClass);
    auto b = Fire(1, 27, kLookX, kLookY, 8.0f, 0);
    Hit(*b, Box(tile.get(), kCollSolid, kLookX - 20, kLookY - 20, kLookX + 20, kLookY + 20));
    EXPECT_EQ(b->IsKilled(), c.stops) << c.tileClass;
  }
  // A solid object stops it only while it counts as ground; an item block always.
  auto object = std::make_shared<CTestEnemy>();
  object->SetKind(kActorObject);
  auto b = Fire(1, 27, kLookX, kLookY, 8.0f, 0);
  Hit(*b, Box(object.get(), kCollSolid, kLookX - 20, kLookY - 20, kLookX + 20, kLookY + 20));
  EXPECT_FALSE(b->IsKilled());
  // The same box now stops the same bullet: the flag on the owner decides, not the collision group
  // alone.
  object->SetFlag(kFlagTerrain);
  Hit(*b, Box(object.get(), kCollSolid, kLookX - 20, kLookY - 20, kLookX + 20, kLookY + 20));
  EXPECT_TRUE(b->IsKilled());
  auto c = Fire(1, 27, kLookX, kLookY, 8.0f, 0);
  Hit(*c, Box(object.get(), kCollItemBlock, kLookX - 20, kLookY - 20, kLookX + 20, kLookY + 20));
  EXPECT_TRUE(c->IsKilled());
}

// Outside battle play a shot passes through another player and lives on. With play mode 1 it
// pushes the player along its flight, sends the knockback event and is used up.
TEST_F(BulletHitTest, PlayersPushEachOtherOnlyInBattlePlayAndAGuardHalvesIt) {
  CTestPlayer other;
  other.SetPosition(kLookX + 10, kLookY);
  const CCollision body = Box(&other, kCollPlayerBody, kLookX - 10, kLookY - 20, kLookX + 30, kLookY + 20);
  auto b = Fire(1, 27, kLookX, kLookY, 8.0f, 0x8000);  // flying left
  Hit(*b, body);
  EXPECT_TRUE(other.impulses.empty());
  EXPECT_FALSE(b->IsKilled());

  CIngameConstant::GetInstance()->playMode = 1;
  Manager().Update();  // sets the velocity: vx < 0
  Hit(*b, body);
  ASSERT_EQ(other.impulses.size(), 1u);
  // The sign follows the flight to the left; the size is 8.
  EXPECT_FLOAT_EQ(other.impulses[0].first, -8.0f);
  EXPECT_EQ(other.events, std::vector<int32_t>{kEventShotKnockback});
  EXPECT_TRUE(b->IsKilled());

  other.SetGuarding(true);
  auto c = Fire(1, 27, kLookX, kLookY, 8.0f, 0);
  Hit(*c, body);
  ASSERT_EQ(other.impulses.size(), 2u);
  // The guard halves the push from 8 to 4, and it is positive because this shot was fired at angle
  // 0, to the right.
  EXPECT_FLOAT_EQ(other.impulses[1].first, 4.0f);
}

// The push depends on which side of the blast the player stands, not on any flight direction: 20
// to the left gives a negative impulse, 20 to the right a positive one.
TEST_F(BulletHitTest, BlastPushesPlayersAwayFromItsCentreAndHitsEverythingItOverlaps) {
  CIngameConstant::GetInstance()->playMode = 1;
  CTestPlayer left, right;
  left.SetPosition(kLookX - 20, kLookY + 10);
  right.SetPosition(kLookX + 20, kLookY + 10);
  auto e1 = std::make_shared<CTestEnemy>();
  auto e2 = std::make_shared<CTestEnemy>();
  auto blast = Fire(9, 42, kLookX, kLookY, 8.0f, 0, 1);
  Hit(*blast, Box(&left, kCollPlayerBody, kLookX - 30, kLookY, kLookX - 10, kLookY + 20));
  Hit(*blast, Box(&right, kCollPlayerBody, kLookX + 10, kLookY, kLookX + 30, kLookY + 20));
  // The blast has already met two players by now and must still damage both enemies; stopping at
  // the first target would break this.
  Hit(*blast, Box(e1.get(), kCollActorBody, kLookX - 5, kLookY - 5, kLookX + 5, kLookY + 5));
  Hit(*blast, Box(e2.get(), kCollActorBody, kLookX - 5, kLookY - 5, kLookX + 5, kLookY + 5));
  ASSERT_EQ(left.impulses.size(), 1u);
  ASSERT_EQ(right.impulses.size(), 1u);
  EXPECT_LT(left.impulses[0].first, 0.0f);
  EXPECT_GT(right.impulses[0].first, 0.0f);
  EXPECT_EQ(e1->damage.size(), 1u);
  EXPECT_EQ(e2->damage.size(), 1u);
  // No update has run, so it is the hits and not the lifetime of 1 that killed it.
  EXPECT_TRUE(blast->IsKilled());
}

// A bounce turns the shot by half a turn, places it outside the solid and counts up. A guard
// allows one bounce until the next update, so that several solids touched in the same frame don't
// use up all the bounces at once.
TEST_F(BulletHitTest, SpinShotBouncesOffSolidsOnceAFrameAndVanishesAtTheThird) {
  auto tile = Tile(1);
  auto b = Fire(1, 28, kLookX, kLookY, 8.0f, 0x4000 + 0x1000);  // down and to the left
  const CCollision floor = Box(tile.get(), kCollSolid, kLookX - 20, kLookY + 5, kLookX + 20, kLookY + 45);
  Hit(*b, floor);
  EXPECT_EQ(b->GetBounceCount(), 1);
  // 0x5000 + 0x8000 = 0xD000: the shot goes back the way it came, it is not mirrored at the floor,
  // which would give 0xB000.
  EXPECT_EQ(b->GetAngle(), 0xC000 + 0x1000);  // now flying up: moved above the floor
  // The floor's top is at +5 and the radius is 18, so the centre ends at -13 and the lower edge
  // just touches the floor.
  EXPECT_FLOAT_EQ(b->GetY(), kLookY + 5 - 18);
  Hit(*b, floor);
  EXPECT_EQ(b->GetBounceCount(), 1) << "one bounce a frame";
  Manager().Update();  // a new frame clears the guard
  Hit(*b, floor);
  EXPECT_EQ(b->GetBounceCount(), 2);
  EXPECT_FALSE(b->IsKilled());
  Manager().Update();
  Hit(*b, Box(nullptr, kCollItemBlock, 0, 0, 1, 1));  // no owner: nothing
  // An item block counts as a solid for the bounce, and this third one ends the shot.
  Hit(*b, Box(tile.get(), kCollItemBlock, kLookX - 20, kLookY - 60, kLookX + 20, kLookY - 20));
  EXPECT_EQ(b->GetBounceCount(), 3);
  EXPECT_TRUE(b->IsKilled());
  // Platforms let it through.
  auto platform = Tile(2);
  auto c = Fire(1, 28, kLookX, kLookY, 8.0f, 0x4000);
  Hit(*c, Box(platform.get(), kCollSolid, kLookX - 20, kLookY + 5, kLookX + 20, kLookY + 45));
  EXPECT_EQ(c->GetBounceCount(), 0);
}

// A bomb that hits something dies and leaves a blast of kind 42 at its position. The sprite entry
// follows the firing angle: 0xC800, up and to the right, gives 1, and 0xB000, up and to the left,
// gives 0.
TEST_F(BulletHitTest, BombExplodesOnceIntoABlastWhereItWas) {
  auto tile = Tile(1);
  auto bomb = Fire(7, 38, kLookX, kLookY, 8.0f, 0xC800);
  EXPECT_EQ(bomb->GetSprite().GetEntry(), 1);
  const size_t before = pool_->UsedCount();
  Hit(*bomb, Box(tile.get(), kCollTerrainLike, kLookX - 20, kLookY - 20, kLookX + 20, kLookY + 20));
  EXPECT_FALSE(bomb->IsKilled()) << "group 2 does nothing";
  Hit(*bomb, Box(tile.get(), kCollSolid, kLookX - 20, kLookY - 20, kLookX + 20, kLookY + 20));
  // A bomb may touch two solids in one pass. The second hit finds it already killed and must not
  // make another blast.
  Hit(*bomb, Box(tile.get(), kCollSolid, kLookX - 20, kLookY - 20, kLookX + 20, kLookY + 20));
  EXPECT_TRUE(bomb->IsKilled());
  // The killed bomb still counts as used until it is recycled, so the blast is the only addition.
  ASSERT_EQ(pool_->UsedCount(), before + 1) << "one blast";
  std::shared_ptr<CActBullet> blast;
  for (int i = 0; i < CActBulletPool::kSize; ++i) {
    if (pool_->At(i)->GetBulletKind() == 42 && !pool_->At(i)->IsKilled()) blast = pool_->At(i);
  }
  ASSERT_TRUE(blast);
  EXPECT_FLOAT_EQ(blast->GetX(), kLookX);
  EXPECT_FLOAT_EQ(blast->GetY(), kLookY);
  auto other = Fire(7, 38, kLookX, kLookY, 8.0f, 0xB000);
  EXPECT_EQ(other->GetSprite().GetEntry(), 0);
}

// The same bomb and the same body are used twice, so the change of play mode alone makes it go
// off.
TEST_F(BulletHitTest, BombSkipsPlayersOutsideBattlePlay) {
  CTestPlayer player;
  auto bomb = Fire(7, 39, kLookX, kLookY, 8.0f, 0);
  const CCollision body = Box(&player, kCollPlayerBody, kLookX - 20, kLookY - 20, kLookX + 20, kLookY + 20);
  Hit(*bomb, body);
  EXPECT_FALSE(bomb->IsKilled());
  CIngameConstant::GetInstance()->playMode = 1;
  Hit(*bomb, body);
  EXPECT_TRUE(bomb->IsKilled());
}

// Two reversals are allowed and the third kills. The angle wraps at 0x10000: 0x1000 becomes
// 0x9000, and 0x9000 + 0x8000 = 0x11000 becomes 0x1000 again.
TEST_F(BulletHitTest, BounceAndVanishEvents) {
  auto b = Fire(1, 5, kLookX, kLookY, 1.0f, 0x1000);
  b->OnEvent(kEventBulletReverse);
  EXPECT_EQ(b->GetAngle(), 0x9000);
  b->OnEvent(kEventBulletReverse);
  EXPECT_EQ(b->GetAngle(), 0x1000);
  EXPECT_FALSE(b->IsKilled());
  b->OnEvent(kEventBulletReverse);
  EXPECT_TRUE(b->IsKilled());
}

// Through the whole frame: a player's shot flies into an enemy body and a solid wall behind it.
TEST_F(BulletHitTest, ShotsMeetBodiesThroughTheCollisionPass) {
  auto enemy = std::make_shared<CTestEnemy>();
  enemy->SetPosition(kLookX + 40, kLookY);
  auto b = Fire(1, 27, kLookX, kLookY, 10.0f, 0);
  // With speed 10 and radius 15 the shot's right edge is at +25 after one frame and at +35 after
  // two, past the body's left side at +30, so four frames are enough.
  for (int i = 0; i < 4 && !b->IsKilled(); ++i) {
    // The test enemy is not listed with the manager, so its body is registered by hand, before
    // each frame whose collision pass should see it.
    CIngameCollManager::GetInstance()->AddBodyBox(enemy.get(), nullptr, kCollActorBody, kLookX + 30, kLookY - 10,
                                                  kLookX + 50, kLookY + 10, nullptr);
    Frame();
  }
  EXPECT_EQ(enemy->damage.size(), 1u);
  EXPECT_TRUE(b->IsKilled());
}

}  // namespace
