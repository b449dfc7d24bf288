// The first boss in both versions: the machine with its numbers (wake, talks, music, the pendulums each fight
// spawns, the messages that end the fights, items at the breaks, the defeat and the extra item, the clear),
// the attack scripts' shots and movements, players' powerlessness against it and what a big shell can do,
// its set-up and draw, and its fields in the dump.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "src/bosses/CActEnemyBossQuobble.h"
#include "src/bosses/CActEnemyBossQuobbleUra.h"
#include "src/enemies/KedamaRules.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActMap.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using Quobble = CActEnemyBossQuobble;
using enemytest::stShot;
using objtest::Requests;
using objtest::Sounds;

constexpr int32_t kNormal = 120;
constexpr int32_t kUra = 100;

class BossQuobbleTest : public bosstest::BossFixture {
 protected:
  void SetUp() override {
    BossFixture::SetUp();
    frame_ = 0;
    CCameraObject::GetInstance()->SetLookAt(640.0f, 1100.0f);
  }
  // The boss of an id standing at (x, y), made by the factory and attached.
  std::shared_ptr<Quobble> AddBoss(int32_t id, float x, float y, float speed = 0.0f) {
    stPlacement p;
    p.id = id;
    p.x = x - 20.0f;
    p.y = y - 20.0f;
    p.speed = speed;
    auto boss = std::dynamic_pointer_cast<Quobble>(CActEnemyFactory::CreateEnemy(p));
    if (boss) Manager().AttachActor(boss);
    return boss;
  }
  // A boss put straight into a state (its next frame is that state's first).
  std::shared_ptr<Quobble> BossIn(int32_t id, int32_t state, float x, float y) {
    auto boss = AddBoss(id, x, y);
    boss->SetState(state);
    return boss;
  }
  // Frames until the boss is in `state` (at most `limit`); the frames it took, or -1.
  int Until(const Quobble& boss, int32_t state, int limit) {
    return BossFixture::Until([&] { return boss.GetState() == state; }, limit);
  }
  static int CountActors(int32_t kind, int32_t id) {
    int n = 0;
    Manager().ForEachActor([&](CActBase& a) { n += a.GetKind() == kind && a.GetId() == id && !a.IsKilled(); });
    return n;
  }
  static std::vector<CActPlaced*> Placed(int32_t kind, int32_t id) {
    std::vector<CActPlaced*> found;
    Manager().ForEachActor([&](CActBase& a) {
      if (a.GetKind() == kind && a.GetId() == id && !a.IsKilled()) found.push_back(dynamic_cast<CActPlaced*>(&a));
    });
    return found;
  }
  // Every pendulum goes, as if beaten (without its message).
  static void ClearPendulums() {
    Manager().ForEachActor([](CActBase& a) {
      if (a.GetKind() == kActorEnemy && a.GetId() >= 410) a.Kill();
    });
  }
};

// Waking, the opening talk, three fights ended by their pendulums' messages (the second by both), the breaks
// with their items and the extra one, the defeat with items, the stage music back before the last talk, and
// the clear asked for without a sound.
TEST_F(BossQuobbleTest, TheNormalFightRunsToTheClearOnThePendulumsMessages) {
  auto boss = AddBoss(kNormal, 300.0f, 1380.0f, -1.0f);
  ASSERT_NE(boss, nullptr);
  auto player = AddMortal(510.0f, 1390.0f);
  Run(3);
  EXPECT_EQ(boss->GetState(), kBossWait) << "210 away";
  player->SetPosition(500.0f, 1411.0f);
  Run(3);
  EXPECT_EQ(boss->GetState(), kBossWait) << "31 below";
  player->SetPosition(500.0f, 1410.0f);
  Run(1);
  EXPECT_EQ(boss->GetState(), kBossOpeningTalk);
  player->SetPosition(2000.0f, 1410.0f);  // out of the items' way
  Run(1);
  EXPECT_EQ(boss->GetState(), kBossFight1);
  EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameTalk"});
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 1);
  EXPECT_EQ(boss->GetHitPoints(), Quobble::kSetupHitPoints) << "999 until the first fight";
  Run(1);
  EXPECT_EQ(boss->GetHitPoints(), 1);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 20);
  EXPECT_EQ(CountActors(kActorEnemy, 410), 1);

  // The first fight: the int message.
  Manager().SendInt(kNormal, Quobble::kMessage);
  EXPECT_EQ(Until(*boss, kBossBreak1, 3), 1) << "delivered at the next frame's start, read by its script";
  ClearPendulums();
  Run(1);
  EXPECT_EQ(CountActors(kActorObject, CActEnemyBoss::kItemObjectId), 1) << "the break's items";
  EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1);
  EXPECT_EQ(CountActors(kActorObject, Quobble::kBreakItemId), 0);
  EXPECT_EQ(Until(*boss, kBossFight2, 80), 59) << "a break of 60 frames";
  EXPECT_EQ(boss->GetMode(), 0) << "the message cleared";
  ASSERT_EQ(CountActors(kActorObject, Quobble::kBreakItemId), 1) << "the extra item as the first break ends";
  const CActPlaced* item = Placed(kActorObject, Quobble::kBreakItemId)[0];
  EXPECT_EQ(item->GetMode(), 2);
  EXPECT_EQ(item->GetSpeed(), -1.0f);
  EXPECT_EQ(item->GetPlacementInt1(), 0);

  // The second fight: the int alone is not enough; with the float it ends.
  Run(1);
  EXPECT_EQ(CountActors(kActorEnemy, 410), 2);
  Manager().SendInt(kNormal, Quobble::kMessage);
  Run(5);
  EXPECT_EQ(boss->GetState(), kBossFight2) << "one pendulum beaten";
  Manager().SendFloat(kNormal, 10.0f);
  EXPECT_EQ(Until(*boss, kBossBreak2, 3), 1);
  ClearPendulums();
  const int itemsBefore = CountActors(kActorObject, CActEnemyBoss::kItemObjectId);
  EXPECT_EQ(Until(*boss, kBossFight3, 80), 60);
  EXPECT_EQ(CountActors(kActorObject, CActEnemyBoss::kItemObjectId), itemsBefore + 1);
  EXPECT_EQ(CountActors(kActorObject, Quobble::kBreakItemId), 1) << "no extra item at the second break";
  EXPECT_EQ(boss->GetSpeed(), 10.0f) << "the float stays";

  // The third fight: the int again; the players are not protected on a message's end.
  Run(1);
  EXPECT_EQ(CountActors(kActorEnemy, 411), 1);
  Manager().SendInt(kNormal, Quobble::kMessage);
  EXPECT_EQ(Until(*boss, kBossBurst, 3), 1);
  EXPECT_EQ(player->GetNoDamage(), 0);
  const int itemsAtBurst = CountActors(kActorObject, CActEnemyBoss::kItemObjectId);
  Sounds().clear();
  Run(1);
  EXPECT_EQ(CountActors(kActorObject, CActEnemyBoss::kItemObjectId), itemsAtBurst + 1) << "items at the defeat";
  EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1);
  EXPECT_EQ(Until(*boss, kBossClosingTalk, 70), 59);
  Requests().clear();
  Run(1);
  EXPECT_EQ(boss->GetState(), kBossSecondClosingTalk);
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 2);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 20);
  Run(1);
  EXPECT_EQ(boss->GetState(), kBossClear);
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 3);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), Quobble::kStageMusic) << "before the third talk";
  Sounds().clear();
  Requests().clear();
  Run(3);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"CStateIngameClear", "CStateIngameClear", "CStateIngameClear"}));
  EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 0) << "no sound at the clear";
}

// The alternate one wakes farther off, spawns its own pendulums, has no third talk and keeps the boss music.
TEST_F(BossQuobbleTest, TheAlternateFightHasItsOwnPendulumsAndTwoTalks) {
  auto boss = AddBoss(kUra, 300.0f, 1380.0f);
  ASSERT_NE(boss, nullptr);
  AddMortal(690.0f, 1100.0f);
  Run(2);
  ASSERT_EQ(boss->GetState(), kBossFight1);
  Run(1);
  EXPECT_EQ(CountActors(kActorEnemy, 415), 1);
  const int32_t ends[] = {kBossBreak1, kBossBreak2, kBossBurst};
  const int32_t spawned[] = {415, 416, 0};
  for (int i = 0; i < 3; ++i) {
    Manager().SendIntFloat(kUra, Quobble::kMessage, 10.0f);
    EXPECT_EQ(Until(*boss, ends[i], 3), 1);
    ClearPendulums();
    if (spawned[i] == 0) break;
    EXPECT_GT(Until(*boss, ends[i] + 1, 80), 0);
    Run(1);
    EXPECT_EQ(CountActors(kActorEnemy, spawned[i]), i == 0 ? 2 : 1);
  }
  EXPECT_EQ(CountActors(kActorObject, Quobble::kBreakItemId), 1);
  EXPECT_GT(Until(*boss, kBossClosingTalk, 70), 0);
  Run(1);
  EXPECT_EQ(boss->GetState(), kBossClear) << "no second closing talk";
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 2);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 20);
}

// Wake distances: both axes, bounds included.
TEST_F(BossQuobbleTest, EachVersionWakesWithinItsBox) {
  struct stCase {
    int32_t id;
    float dx, dy;
    bool wakes;
  };
  const stCase cases[] = {
      {kNormal, 200.0f, 30.0f, true}, {kNormal, -200.0f, -30.0f, true}, {kNormal, 201.0f, 10.0f, false},
      {kNormal, 50.0f, 31.0f, false}, {kUra, 400.0f, 300.0f, true},     {kUra, -400.0f, 10.0f, true},
      {kUra, 401.0f, 10.0f, false},   {kUra, 10.0f, 301.0f, false},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.dx) + " " + std::to_string(c.dy));
    TearDown();
    SetUp();
    auto boss = AddBoss(c.id, 1000.0f, 1000.0f);
    AddMortal(1000.0f + c.dx, 1000.0f + c.dy);
    Run(1);
    EXPECT_EQ(boss->GetState() != kBossWait, c.wakes);
  }
}

// Nobody in play: it waits for ever, safely.
TEST_F(BossQuobbleTest, WithNoPlayerItWaits) {
  for (int32_t id : {kNormal, kUra}) {
    auto boss = AddBoss(id, 1000.0f, 1000.0f);
    AddMortal(1000.0f, 1000.0f, true);
    Run(200);
    EXPECT_EQ(boss->GetState(), kBossWait);
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
  }
}

// The pendulums each fight state spawns on its first frame: id, placement point (plus 20 where they stand),
// mode; nothing more on later frames.
TEST_F(BossQuobbleTest, EachFightSpawnsItsPendulums) {
  struct stPendulum {
    int32_t id;
    float x, y;
    int32_t mode;
  };
  struct stCase {
    int32_t boss, state;
    std::vector<stPendulum> pendulums;
  };
  const stCase cases[] = {
      {kNormal, kBossFight1, {{410, 640.0f, 1080.0f, 0}}},
      {kNormal, kBossFight2, {{410, 640.0f, 1000.0f, 1}, {410, 640.0f, 1320.0f, 2}}},
      {kNormal, kBossFight3, {{411, 640.0f, 1000.0f, 0}}},
      {kUra, kBossFight1, {{415, 640.0f, 920.0f, 0}}},
      {kUra, kBossFight2, {{415, 640.0f, 840.0f, 1}, {415, 640.0f, 1160.0f, 2}}},
      {kUra, kBossFight3, {{416, 620.0f, 1000.0f, 0}}},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.boss) + " state " + std::to_string(c.state));
    TearDown();
    SetUp();
    AddMortal(100.0f, 100.0f);
    auto boss = BossIn(c.boss, c.state, 300.0f, 1380.0f);
    Run(5);
    int total = 0;
    for (const stPendulum& want : c.pendulums) {
      bool found = false;
      for (CActPlaced* p : Placed(kActorEnemy, want.id)) {
        if (p->GetHomeX() == want.x + 20.0f && p->GetHomeY() == want.y + 20.0f && p->GetMode() == want.mode) {
          found = true;
        }
      }
      EXPECT_TRUE(found) << want.id << " at " << want.x << ", " << want.y << " mode " << want.mode;
    }
    for (int32_t id : {410, 411, 415, 416}) total += CountActors(kActorEnemy, id);
    EXPECT_EQ(total, static_cast<int>(c.pendulums.size()));
  }
}

// The end tests: the first and last fights on the int alone; the second only once the float has come as well;
// an int left from the first fight is cleared by the break and cannot end the second.
TEST_F(BossQuobbleTest, MessagesEndTheFightsAsEachNeeds) {
  struct stCase {
    int32_t boss, state;
    bool sendInt, sendFloat;
    int32_t after;  // the state two frames later
  };
  const stCase cases[] = {
      {kNormal, kBossFight1, true, false, kBossBreak1}, {kNormal, kBossFight1, false, true, kBossFight1},
      {kNormal, kBossFight2, true, false, kBossFight2}, {kNormal, kBossFight2, false, true, kBossFight2},
      {kNormal, kBossFight2, true, true, kBossBreak2},  {kNormal, kBossFight3, true, false, kBossBurst},
      {kUra, kBossFight1, true, false, kBossBreak1},    {kUra, kBossFight2, true, false, kBossFight2},
      {kUra, kBossFight2, true, true, kBossBreak2},     {kUra, kBossFight3, true, false, kBossBurst},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.boss) + " state " + std::to_string(c.state) + (c.sendInt ? " int" : "") +
                 (c.sendFloat ? " float" : ""));
    TearDown();
    SetUp();
    AddMortal(100.0f, 100.0f);
    auto boss = BossIn(c.boss, c.state, 300.0f, 1380.0f);
    Run(3);
    if (c.sendInt) Manager().SendInt(c.boss, Quobble::kMessage);
    if (c.sendFloat) Manager().SendFloat(c.boss, 10.0f);
    Run(2);
    EXPECT_EQ(boss->GetState(), c.after);
  }
  // The int of the first fight does not carry over the break.
  auto boss = BossIn(kNormal, kBossFight1, 300.0f, 1380.0f);
  Run(2);
  boss->ReceiveInt(Quobble::kMessage);
  ASSERT_EQ(Until(*boss, kBossFight2, 70), 61);
  boss->ReceiveFloat(10.0f);
  Run(3);
  EXPECT_EQ(boss->GetState(), kBossFight2);
}

// Stomps and the players' shots do nothing: no bounce, no damage, its shots flag up; only damage from
// elsewhere (a big shell's body) passes the hit-point test, and only then does the last fight protect the
// players.
TEST_F(BossQuobbleTest, PlayersCannotHurtItButOtherDamageEndsAFight) {
  auto boss = BossIn(kNormal, kBossFight1, 600.0f, 1000.0f);
  auto player = AddMortal(600.0f, 945.0f);  // feet 15 above its centre: a stomp for most bosses
  Run(3);
  EXPECT_EQ(player->Count(kEventStomped), 0);
  EXPECT_TRUE(player->damage.empty());
  EXPECT_EQ(boss->GetHitPoints(), 1);
  EXPECT_TRUE(boss->TestFlag(kFlagNoPlayerShot));
  EXPECT_TRUE(boss->TestFlag(kFlagNoArm));
  EXPECT_FALSE(boss->TestFlag(kFlagNoTerrain));
  EXPECT_FALSE(boss->TestFlag(kFlagWalkerBody));
  EXPECT_EQ(boss->GetState(), kBossFight1);

  struct stCase {
    int32_t state, next;
    bool protects;
  };
  for (const stCase& c : {stCase{kBossFight1, kBossBreak1, false}, stCase{kBossFight2, kBossBreak2, false},
                          stCase{kBossFight3, kBossBurst, true}}) {
    SCOPED_TRACE(c.state);
    TearDown();
    SetUp();
    auto p = AddMortal(100.0f, 100.0f);
    auto b = BossIn(kNormal, c.state, 600.0f, 1000.0f);
    Run(2);
    b->AddDamage(1, 1);
    EXPECT_EQ(Until(*b, c.next, 3), 2);
    EXPECT_EQ(p->GetNoDamage(), c.protects ? 1 : 0);
  }
}

// A big green shell kicked into it strikes its body: the hit point goes and the fight ends.
TEST_F(BossQuobbleTest, ABigShellSlidingIntoItEndsTheFight) {
  CCameraObject::GetInstance()->SetLookAt(400.0f, 300.0f);
  for (float x = 0.0f; x < 1200.0f; x += 40.0f) {
    Manager().AttachActor(CActMap::Make(1, CActMap::kSolidClass, x, 400.0f, 0.0f, 0.0f, 40.0f, 40.0f));
  }
  AddMortal(100.0f, 100.0f);
  auto boss = BossIn(kNormal, kBossFight1, 600.0f, 340.0f);
  stPlacement p;
  p.id = 62;
  p.x = 200.0f - 40.0f;
  p.y = 360.0f - 40.0f;
  p.speed = 1.0f;
  auto shell = CActEnemyFactory::CreateEnemy(p);
  ASSERT_NE(shell, nullptr);
  Manager().AttachActor(shell);
  Run(2);
  shell->OnEvent(kEventPlayerAttack);
  Run(1);
  shell->OnEvent(KedamaRules::kEventKickRight);
  EXPECT_GT(Until(*boss, kBossBreak1, 60), 0) << "the shell at " << shell->GetX();
}

// The shots of every fight state of both versions, from their frames, with every value the bullet factory
// takes; aimed shots from 20 up and left of the boss, rings from 25; sound 44 with the volleys that have it.
TEST_F(BossQuobbleTest, ScriptsFireTheirVolleysOnTheirFrames) {
  struct stSpec {
    int32_t pattern, kind;
    float speed;
    int32_t angle, lifetime;
    float acceleration;
    int32_t intValue;
    float floatValue;
  };
  struct stVolley {
    int first, every;
    bool sound;
    std::vector<stSpec> shots;
  };
  std::vector<stSpec> normalRing, uraSpread;
  for (int32_t k = 1; k <= 16; ++k) normalRing.push_back({1, 36, 1.5f, 4095 * k, 99999, 0.0f, 0, 0.0f});
  for (int32_t k = 1; k <= 16; ++k) uraSpread.push_back({3, 9, 5.0f, 5461 * k, 2400, -0.07f, 120, 50.0f});
  struct stCase {
    int32_t boss, state;
    int frames;
    float offset;     // aimed 20, rings 25
    bool beforeMove;  // shots made before the frame's movement
    std::vector<stVolley> volleys;
  };
  const stCase cases[] = {
      {kNormal, kBossFight1, 500, 20.0f, false, {{90, 120, true, {{6, 34, 1.5f, 0, 99999, 0.0f, 0, 0.0f}}}}},
      {kNormal, kBossFight2, 650, 25.0f, true, {{1, 300, false, normalRing}}},
      {kNormal,
       kBossFight3,
       400,
       20.0f,
       false,
       {{90, 190, true, {{6, 35, 2.0f, 3000, 99999, 0.0f, 0, 0.0f}, {6, 35, 2.0f, -3000, 99999, 0.0f, 0, 0.0f}}}}},
      {kUra,
       kBossFight1,
       500,
       20.0f,
       false,
       {{90,
         120,
         true,
         {{6, 34, 4.0f, 0, 99999, 0.0f, 0, 0.0f},
          {6, 35, 1.0f, -8000, 99999, 0.0f, 0, 0.0f},
          {6, 35, 1.0f, 8000, 99999, 0.0f, 0, 0.0f},
          {6, 35, 1.0f, -16000, 99999, 0.0f, 0, 0.0f},
          {6, 35, 1.0f, 16000, 99999, 0.0f, 0, 0.0f}}}}},
      {kUra, kBossFight2, 500, 25.0f, true, {{1, 160, false, uraSpread}}},
      {kUra,
       kBossFight3,
       480,
       20.0f,
       false,
       {{90, 140, true, {{6, 15, 0.2f, 0, 9999, 0.01f, 990, 0.0f}}},
        {90,
         230,
         false,
         {{6, 35, 1.0f, 4000, 99999, 0.0f, 0, 0.0f},
          {6, 35, 1.0f, -4000, 99999, 0.0f, 0, 0.0f},
          {6, 35, 1.0f, 5000, 9999, 0.05f, 50, 0.0f},
          {6, 35, 1.0f, -5000, 9999, 0.05f, 50, 0.0f},
          {6, 35, 1.0f, 7000, 9999, 0.05f, 90, 0.0f},
          {6, 35, 1.0f, -7000, 9999, 0.05f, 90, 0.0f}}}}},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.boss) + " state " + std::to_string(c.state));
    TearDown();
    SetUp();
    AddMortal(200.0f, 1300.0f);
    auto boss = BossIn(c.boss, c.state, 700.0f, 1300.0f);
    std::vector<std::pair<float, float>> at{{boss->GetX(), boss->GetY()}};
    int sounds = 0;
    for (int n = 1; n <= c.frames; ++n) {
      Sounds().clear();
      Run(1);
      sounds += SoundCount(Quobble::kShotSound);
      at.emplace_back(boss->GetX(), boss->GetY());
    }
    std::vector<stShot> expected;
    int volleysWithSound = 0;
    for (int n = 1; n <= c.frames; ++n) {
      for (const stVolley& v : c.volleys) {
        if (n < v.first || n % v.every != 0) continue;
        volleysWithSound += v.sound;
        const auto& [x, y] = at[c.beforeMove ? n - 1 : n];
        for (const stSpec& s : v.shots) {
          expected.push_back({n, s.pattern, s.kind, x - c.offset, y - c.offset, s.speed, s.angle, s.lifetime,
                              s.acceleration, s.intValue, s.floatValue});
        }
      }
    }
    EXPECT_EQ(sounds, volleysWithSound);
    ASSERT_EQ(recorder_->shots.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const stShot& got = recorder_->shots[i];
      const stShot& want = expected[i];
      SCOPED_TRACE("shot " + std::to_string(i) + " at frame " + std::to_string(want.frame));
      EXPECT_EQ(got.frame, want.frame);
      EXPECT_EQ(got.pattern, want.pattern);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.speed, want.speed);
      EXPECT_EQ(got.angle, want.angle);
      EXPECT_EQ(got.lifetime, want.lifetime);
      EXPECT_EQ(got.acceleration, want.acceleration);
      EXPECT_EQ(got.intValue, want.intValue);
      EXPECT_EQ(got.floatValue, want.floatValue);
    }
  }
}

// Where the scripts take it: the normal one right to past 960, then left past 620 and up past 1160, then
// still; the alternate one drifts to its targets by its step and stays there, then turns back at the cycle's
// middle. No speeds are used.
TEST_F(BossQuobbleTest, ScriptsMoveItWhereTheySay) {
  struct stCase {
    int32_t boss, state;
    float x, y;
    int frames;
    float endX, endY, tolerance;
  };
  const stCase cases[] = {
      {kNormal, kBossFight1, 900.0f, 1380.0f, 40, 962.0f, 1380.0f, 0.0f},
      {kNormal, kBossFight1, 1000.0f, 1380.0f, 40, 1000.0f, 1380.0f, 0.0f},
      {kNormal, kBossFight2, 700.0f, 1200.0f, 60, 618.0f, 1158.0f, 0.0f},
      {kNormal, kBossFight2, 500.0f, 1000.0f, 60, 500.0f, 1000.0f, 0.0f},
      {kNormal, kBossFight3, 500.0f, 700.0f, 100, 500.0f, 700.0f, 0.0f},
      // From below it settles a step short of the target, from above on it.
      {kUra, kBossFight1, 950.0f, 1300.0f, 100, 959.0f, 1300.0f, 0.0f},
      {kUra, kBossFight1, 980.0f, 1300.0f, 100, 960.0f, 1300.0f, 0.0f},
      {kUra, kBossFight1, 950.0f, 1300.0f, 600, 958.0f, 1300.0f, 0.0f},
      {kUra, kBossFight1, 950.0f, 1300.0f, 700, 858.0f, 1300.0f, 0.0f},
      {kUra, kBossFight2, 900.0f, 1380.0f, 400, 959.0f, 1080.0f, 0.0f},
      {kUra, kBossFight2, 900.0f, 1380.0f, 700, 858.0f, 1080.0f, 0.0f},
      {kUra, kBossFight3, 900.0f, 1100.0f, 200, 960.0f, 1080.0f, 0.7f},
      {kUra, kBossFight3, 900.0f, 1100.0f, 900, 960.0f - 0.7f * 101.0f, 1080.0f, 0.7f},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.boss) + " state " + std::to_string(c.state) + " for " + std::to_string(c.frames));
    TearDown();
    SetUp();
    AddMortal(100.0f, 100.0f);
    auto boss = BossIn(c.boss, c.state, c.x, c.y);
    Run(c.frames);
    EXPECT_NEAR(boss->GetX(), c.endX, c.tolerance + 0.01f);
    EXPECT_NEAR(boss->GetY(), c.endY, c.tolerance + 0.01f);
    EXPECT_EQ(boss->GetVX(), 0.0f);
    EXPECT_EQ(boss->GetVY(), 0.0f);
  }
}

// The alternate script's frames run in a cycle: they come back to 0 at its end, and that frame fires nothing.
TEST_F(BossQuobbleTest, TheAlternateCycleStartsAgain) {
  struct stCase {
    int32_t state;
    int cycle;
  };
  for (const stCase& c : {stCase{kBossFight1, 1200}, stCase{kBossFight2, 1200}, stCase{kBossFight3, 1600}}) {
    SCOPED_TRACE(c.state);
    TearDown();
    SetUp();
    AddMortal(100.0f, 100.0f);
    auto boss = BossIn(kUra, c.state, 700.0f, 1100.0f);
    Run(c.cycle - 1);
    EXPECT_EQ(boss->GetScriptFrames(), c.cycle - 1);
    recorder_->shots.clear();
    Run(1);
    EXPECT_EQ(boss->GetScriptFrames(), 0);
    EXPECT_TRUE(recorder_->shots.empty());
    Run(1);
    EXPECT_EQ(boss->GetScriptFrames(), 1);
    EXPECT_EQ(static_cast<CActEnemyBossQuobbleUra&>(*boss).GetTargetX(), 960) << "the cycle's first target again";
  }
}

// Set-up: its sheet and table, body, hit points, invincibility, and the picture chosen by the speed's sign.
TEST_F(BossQuobbleTest, SetUpTakesItsOwnValues) {
  struct stCase {
    int32_t id;
    float speed;
    int32_t animation;
  };
  for (const stCase& c : {stCase{kNormal, 1.0f, 0}, stCase{kNormal, -1.0f, 1}, stCase{kNormal, 0.0f, 1},
                          stCase{kUra, 2.0f, 0}, stCase{kUra, -2.0f, 1}}) {
    SCOPED_TRACE(std::to_string(c.id) + " speed " + std::to_string(c.speed));
    auto boss = AddBoss(c.id, 500.0f, 500.0f, c.speed);
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->GetAnimation(), c.animation);
    EXPECT_EQ(boss->GetHitPoints(), 999);
    EXPECT_EQ(boss->GetInvincibleFrames(), 60);
    EXPECT_EQ(boss->GetFacing(), 1.0f);
    const float* r = boss->GetBodyRect();
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{-20.0f, -30.0f, 20.0f, 30.0f}));
    const CSpriteAct* sprite = boss->GetSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetImage(), 35);
    ASSERT_EQ(sprite->GetCount(), 2);
    CSpriteAct copy = *sprite;
    for (int32_t k = 0; k < 2; ++k) {
      copy.SetEntry(k);
      const stAnimEntry* a = copy.CurrentEntry();
      EXPECT_EQ(a->frameCount, 6);
      EXPECT_EQ(a->sourceX, k == 0 ? 0.0f : 240.0f);
      EXPECT_EQ(a->sourceY, 0.0f);
      EXPECT_EQ(a->duration, 7.0f);
      EXPECT_EQ(a->cellWidth, 40.0f);
      EXPECT_EQ(a->cellHeight, 65.0f);
      EXPECT_EQ(a->pivotX, 20.0f);
      EXPECT_EQ(a->pivotY, 33.0f);
      EXPECT_EQ(a->depth, 32767);
      EXPECT_EQ(a->loop, 1);
    }
    Manager().DetachAll();
  }
}

// The aim marker shows in the first and last fights only; drawing changes nothing.
TEST_F(BossQuobbleTest, TheAimMarkerShowsInTheFirstAndLastFights) {
  struct stCase {
    int32_t state;
    int markers;
  };
  for (const stCase& c : {stCase{kBossWait, 0}, stCase{kBossFight1, 1}, stCase{kBossBreak1, 0}, stCase{kBossFight2, 0},
                          stCase{kBossFight3, 1}, stCase{kBossClear, 0}}) {
    SCOPED_TRACE(c.state);
    TearDown();
    SetUp();
    AddMortal(100.0f, 1000.0f);
    auto boss = AddBoss(kUra, 900.0f, 1000.0f);
    boss->SetState(c.state);
    Run(2);
    std::string before, after;
    boss->DumpState(&before);
    Queue().Clear();
    boss->Draw();
    boss->DumpState(&after);
    EXPECT_EQ(before, after);
    int markers = 0, sprites = 0;
    for (int32_t layer = 0; layer < CDrawRequestQueue::kLayerCount; ++layer) {
      for (size_t i = 0; i < Queue().GetLayerSize(layer); ++i) {
        const stDrawRequest* r = Queue().GetLayerRequest(layer, i);
        if (r->imageSlot == CActEnemyBase::kAimImage) {
          ++markers;
          EXPECT_EQ(r->colour >> 24, 100u);
        }
        sprites += r->imageSlot == Quobble::kSheet;
      }
    }
    EXPECT_EQ(markers, c.markers);
    EXPECT_EQ(sprites, 1);
    Queue().Clear();
  }
}

// The script's frames, and the alternate one's targets, are in the dump (and so in the frame hash).
TEST_F(BossQuobbleTest, ItsFieldsAreDumped) {
  AddMortal(100.0f, 100.0f);
  auto boss = BossIn(kUra, kBossFight2, 700.0f, 1100.0f);
  Run(4);
  std::string dump;
  boss->DumpState(&dump);
  EXPECT_NE(dump.find("bstate 9"), std::string::npos) << dump;
  EXPECT_NE(dump.find("sframes 4"), std::string::npos) << dump;
  EXPECT_NE(dump.find("tx 960"), std::string::npos) << dump;
  EXPECT_NE(dump.find("ty 1080"), std::string::npos) << dump;
}

}  // namespace
