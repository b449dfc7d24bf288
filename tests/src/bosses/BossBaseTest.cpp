// The boss base: the shared machine with a test boss's numbers (waking, talks, fights with their hit points by
// player count, breaks with their burst and items, the defeat, the clear), the state change's resets, the
// event rule, the four body callbacks, and the fields the hash and the dump see.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "src/bosses/CActEnemyBoss.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using objtest::Requests;
using objtest::Sounds;

stBossParams TestParams() {
  stBossParams p;
  p.wakeDx = 300.0f;
  p.talks[0] = 1;
  p.talks[1] = 2;
  p.talks[2] = 3;
  p.music = 21;
  p.fights = 3;
  p.hitPoints[0][0] = 1;
  p.hitPoints[0][1] = 4;
  p.hitPoints[1][0] = 2;
  p.hitPoints[2][0] = 3;
  p.breakFrames = 30;
  p.dropsItems = true;
  return p;
}

// Stands where it is and shows its body with the chosen callback; counts its attack frames.
class CTestBoss : public CActEnemyBoss {
 public:
  explicit CTestBoss(const stBossParams& p = TestParams()) : CActEnemyBoss(p) {}
  void Setup(void* param) override {
    CActEnemyBoss::Setup(param);
    invincibleFrames_ = 30;
  }
  void UpdateAttack() override {
    ++attacks;
    ++stepFrames_;
    AddBodyBox(hit, kCollActorBody);
  }
  void SetPoints(int32_t points) { SetHitPoints(points); }
  void (*hit)(CCollision*, CCollision*) = &CActEnemyBoss::BossBodyHit;
  int attacks = 0;
  // "lost S->N" and "break end S": the state the hook saw, so the order against the change shows.
  std::vector<std::string> hooks;

 protected:
  void OnFightLost(int32_t next) override {
    hooks.push_back("lost " + std::to_string(GetState()) + "->" + std::to_string(next));
  }
  void OnBreakEnd() override { hooks.push_back("break end " + std::to_string(GetState())); }
};

class BossBaseTest : public bosstest::BossFixture {
 protected:
  std::shared_ptr<CTestBoss> AddBoss(float x, float y, const stBossParams& p = TestParams()) {
    auto boss = std::make_shared<CTestBoss>(p);
    boss->SetKind(kActorEnemy);
    boss->SetId(120);
    boss->SetPosition(x, y);
    boss->SetOldPosition(x, y);
    boss->Setup(nullptr);
    Manager().AttachActor(boss);
    return boss;
  }
  // Frames until the boss's state is `state` (at most `limit`); the frames it took.
  int FramesUntil(CTestBoss& boss, int32_t state, int limit = 400) {
    return Until([&] { return boss.GetState() == state; }, limit);
  }
  static int CountObjects(int32_t id) {
    int n = 0;
    Manager().ForEachActor([&](CActBase& a) { n += a.GetKind() == kActorObject && a.GetId() == id; });
    return n;
  }
};

// The whole way through: it waits until a player is near, asks for each talk with its number, fights three
// times with the hit points of one player, breaks between (a burst, items for the players in play), bursts
// at the end, protects the players and asks for the clear every frame from then on.
TEST_F(BossBaseTest, TheMachineRunsFromWaitingToTheClear) {
  auto boss = AddBoss(1000.0f, 300.0f);
  auto player = AddMortal(500.0f, 320.0f);
  Frames(5);
  EXPECT_EQ(boss->GetState(), kBossWait) << "500 away: still waiting";
  player->SetPosition(710.0f, 320.0f);
  player->SetOldPosition(710.0f, 320.0f);
  Frame();
  EXPECT_EQ(boss->GetState(), kBossOpeningTalk) << "290 away wakes it";
  Frame();
  EXPECT_EQ(boss->GetState(), kBossFight1) << "the talk is asked for and the fight follows at once";
  EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameTalk"});
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 1);
  EXPECT_EQ(boss->attacks, 0);
  Frame();
  EXPECT_EQ(boss->attacks, 1);
  EXPECT_EQ(boss->GetHitPoints(), 1);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 21);

  // One damaging hit ends a fight of 1 point on the next frame's test.
  boss->AddDamage(1, 1);
  Frame();
  EXPECT_EQ(boss->GetState(), kBossFight1) << "damage settles after the collisions";
  Sounds().clear();
  const int effectsBefore = EffectCount(CActEnemyBoss::kBurstSparkEffect);
  Frame();
  EXPECT_EQ(boss->GetState(), kBossBreak1);
  Frame();  // the break's first frame
  EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1);
  EXPECT_EQ(EffectCount(CActEnemyBoss::kBurstSparkEffect) - effectsBefore, 11);
  EXPECT_EQ(EffectCount(CActEnemyBoss::kBurstRingEffect), 6);
  EXPECT_EQ(EffectCount(CActEnemyBoss::kBurstStarEffect), 6);
  EXPECT_EQ(CountObjects(CActEnemyBoss::kItemObjectId), 1) << "one item for the one player in play";
  // The break lasts its 30 frames: the state changes on the frame its frames reach 30.
  EXPECT_EQ(FramesUntil(*boss, kBossFight2), 29);
  const int attacks = boss->attacks;
  Frame();
  EXPECT_EQ(boss->attacks, attacks + 1);
  EXPECT_EQ(boss->GetHitPoints(), 2);

  boss->AddDamage(2, 1);
  EXPECT_GT(FramesUntil(*boss, kBossBreak2, 3), 0);
  EXPECT_GT(FramesUntil(*boss, kBossFight3, 40), 0);
  Frame();
  EXPECT_EQ(boss->GetHitPoints(), 3);
  boss->AddDamage(3, 1);
  EXPECT_GT(FramesUntil(*boss, kBossBurst, 3), 0);
  EXPECT_EQ(player->GetNoDamage(), 1) << "the last fight over: players are safe";
  EXPECT_EQ(FramesUntil(*boss, kBossClosingTalk, 70), 60);
  Requests().clear();
  Frame();
  EXPECT_EQ(boss->GetState(), kBossSecondClosingTalk);
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 2);
  Frame();
  EXPECT_EQ(boss->GetState(), kBossClear);
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 3);
  Sounds().clear();
  Requests().clear();
  Frames(3);
  EXPECT_EQ(Count(Requests(), "CStateIngameClear"), 3) << "asked for on every frame";
  EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1) << "the sound only on the first";
  EXPECT_FALSE(boss->IsKilled()) << "a beaten boss stays";
  // A lost fight is told before the change, a break's end after it.
  EXPECT_EQ(boss->hooks,
            (std::vector<std::string>{"lost 7->8", "break end 9", "lost 9->10", "break end 11", "lost 11->22"}));
}

// The wake distances, with and without the vertical one, and nobody in play.
TEST_F(BossBaseTest, ItWakesOnlyWithinItsDistances) {
  struct stCase {
    float dx, dy, wakeDy;
    bool dead;
    bool wakes;
  };
  const stCase cases[] = {
      {300.0f, 0.0f, -1.0f, false, true},    {301.0f, 0.0f, -1.0f, false, false},
      {100.0f, 500.0f, -1.0f, false, true},  {100.0f, 500.0f, 200.0f, false, false},
      {100.0f, 150.0f, 200.0f, false, true}, {100.0f, 10.0f, -1.0f, true, false},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.wakeDy));
    TearDown();
    SetUp();
    stBossParams p = TestParams();
    p.wakeDy = c.wakeDy;
    auto boss = AddBoss(1000.0f, 300.0f, p);
    AddMortal(1000.0f - c.dx, 300.0f - c.dy, c.dead);
    Frame();
    EXPECT_EQ(boss->GetState() != kBossWait, c.wakes);
  }
}

// Hit points by player count; a count of 0 counts as one, one above four keeps what the boss had.
TEST_F(BossBaseTest, FightHitPointsFollowThePlayerCount) {
  const int32_t counts[] = {0, 1, 2, 3, 4, 5};
  const int32_t expected[] = {1, 1, 4, 7, 9, 1};
  for (size_t i = 0; i < 6; ++i) {
    TearDown();
    SetUp();
    CIngameConstant::GetInstance()->playerCount = counts[i];
    stBossParams p = TestParams();
    p.hitPoints[0][2] = 7;
    p.hitPoints[0][3] = 9;
    auto boss = AddBoss(1000.0f, 300.0f, p);
    AddMortal(900.0f, 300.0f);
    Frames(3);
    ASSERT_EQ(boss->GetState(), kBossFight1);
    EXPECT_EQ(boss->GetHitPoints(), expected[i]) << counts[i] << " players";
  }
}

// Fewer fight states: after the last one the defeat comes; items only for players in play.
TEST_F(BossBaseTest, ABossWithOneFightBurstsAfterItAndItemsGoToPlayersInPlay) {
  stBossParams p = TestParams();
  p.fights = 2;
  auto boss = AddBoss(1000.0f, 300.0f, p);
  AddMortal(900.0f, 300.0f);
  AddMortal(950.0f, 300.0f);
  AddMortal(960.0f, 300.0f, true);
  Frames(3);
  boss->AddDamage(1, 1);
  EXPECT_GT(FramesUntil(*boss, kBossBreak1, 3), 0);
  Frame();
  EXPECT_EQ(CountObjects(CActEnemyBoss::kItemObjectId), 2) << "two players in play, one out";
  EXPECT_GT(FramesUntil(*boss, kBossFight2, 40), 0);
  Frame();
  boss->AddDamage(5, 1);
  EXPECT_GT(FramesUntil(*boss, kBossBurst, 3), 0) << "the second fight was the last";
}

// A state change resets its frames, the invincibility and the dead flag, not the attack step; the same state
// again changes nothing.
TEST_F(BossBaseTest, SetStateResetsWhatItShould) {
  auto boss = AddBoss(1000.0f, 300.0f);
  AddMortal(900.0f, 300.0f);
  Frames(3);
  ASSERT_EQ(boss->GetState(), kBossFight1);
  const int32_t steps = boss->GetStepFrames();
  boss->AddDamage(1, 1);
  Frame();  // settles: dead and invincible
  EXPECT_TRUE(boss->IsDead());
  EXPECT_TRUE(boss->IsInvincible());
  const int32_t frames = boss->GetStateFrames();
  boss->SetState(kBossFight1);
  EXPECT_EQ(boss->GetStateFrames(), frames);
  boss->SetState(kBossBreak1);
  EXPECT_EQ(boss->GetStateFrames(), 0);
  EXPECT_FALSE(boss->IsDead());
  EXPECT_FALSE(boss->IsInvincible());
  EXPECT_GE(boss->GetStepFrames(), steps);
}

// Outside a fight it has no body: nothing touches it; in a fight each callback does its own thing.
TEST_F(BossBaseTest, BodyCallbacks) {
  struct stCase {
    const char* name;
    void (*hit)(CCollision*, CCollision*);
    bool invincible;
    float playerY;  // the player's position: its box's bottom is 40 below
    int bossDamage;
    bool playerBounced, playerHurt;
  };
  const stCase cases[] = {
      {"stomp from above", &CActEnemyBoss::BossBodyHit, false, 240.0f, 1, true, false},
      {"from the side", &CActEnemyBoss::BossBodyHit, false, 300.0f, 0, false, false},
      {"stomp while invincible: bounce, no damage", &CActEnemyBoss::BossBodyHit, true, 240.0f, 0, true, false},
      {"guarded stomp", &CActEnemyBoss::GuardedBossBodyHit, false, 240.0f, 1, true, false},
      {"guarded while invincible: nothing", &CActEnemyBoss::GuardedBossBodyHit, true, 240.0f, 0, false, false},
      {"hurting from the side", &CActEnemyBoss::HurtingBodyHit, false, 300.0f, 0, false, true},
      {"hurting from above", &CActEnemyBoss::HurtingBodyHit, false, 240.0f, 0, false, true},
      {"harmless", &CActEnemyBoss::HarmlessBodyHit, false, 240.0f, 0, false, false},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto boss = AddBoss(1000.0f, 300.0f);
    boss->hit = c.hit;
    auto player = AddMortal(990.0f, -500.0f);  // near enough to wake it, far from its body
    Frames(3);
    ASSERT_EQ(boss->GetState(), kBossFight1);
    boss->SetPoints(10);
    if (c.invincible) {
      boss->AddDamage(1, 1);
      Frame();
      ASSERT_TRUE(boss->IsInvincible());
    }
    player->SetPosition(990.0f, c.playerY);
    player->SetOldPosition(990.0f, c.playerY);
    const int32_t points = boss->GetHitPoints();
    player->events.clear();
    player->damage.clear();
    Frame();
    EXPECT_EQ(points - boss->GetHitPoints(), c.bossDamage);
    const bool bounced = std::count(player->events.begin(), player->events.end(), kEventStomped) > 0;
    EXPECT_EQ(bounced, c.playerBounced);
    EXPECT_EQ(!player->damage.empty(), c.playerHurt);
  }
}

TEST_F(BossBaseTest, OutsideAFightNothingTouchesIt) {
  stBossParams p = TestParams();
  p.wakeDx = 0.0f;  // never wakes
  auto boss = AddBoss(1000.0f, 300.0f, p);
  auto player = AddMortal(990.0f, 240.0f);
  Frames(3);
  EXPECT_EQ(boss->GetState(), kBossWait);
  EXPECT_TRUE(player->events.empty());
  EXPECT_TRUE(player->damage.empty());
}

// A push from the side turns it and picks the picture by facing x speed.
TEST_F(BossBaseTest, EventsStopTheFallAndTurnIt) {
  auto boss = AddBoss(1000.0f, 300.0f);
  boss->ReceiveFloat(0.0f);
  boss->OnEvent(kEventPushedSide);
  EXPECT_EQ(boss->GetFacing(), -1.0f);
  EXPECT_EQ(boss->GetAnimation(), 1) << "speed 0 picks 1 whatever the facing";
  boss->ReceiveFloat(2.0f);
  boss->OnEvent(kEventPushedSide);
  EXPECT_EQ(boss->GetFacing(), 1.0f);
  EXPECT_EQ(boss->GetAnimation(), 0);
}

// The machine's fields are part of the dump (and so of the frame hash).
TEST_F(BossBaseTest, StateFieldsAreDumped) {
  auto boss = AddBoss(1000.0f, 300.0f);
  AddMortal(900.0f, 300.0f);
  Frames(4);
  std::string dump;
  CFieldDumper dumper(&dump);
  boss->VisitFields(dumper);
  EXPECT_NE(dump.find("bstate 7"), std::string::npos) << dump;
  EXPECT_NE(dump.find("bframes 2"), std::string::npos) << dump;
}

}  // namespace
