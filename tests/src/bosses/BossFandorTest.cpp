// The boss Fandor and its alternate version with their numbers (hit points by player count, talks, the breaks'
// message to the minions), their attack scripts (frames, shots, runs, minions, rabbits), the stomp rule, and
// the two kinds of minion (scripts, bursts, the boss's message).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "src/bosses/CActEnemyBoss.h"
#include "src/bosses/CActEnemyBossFandor.h"
#include "src/bosses/CActEnemyBossFandorUra.h"
#include "src/bosses/CActEnemyZakoFandor.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using enemytest::stShot;
using objtest::Sounds;

constexpr int32_t kLeft = 0x8000;

// The alternate boss with its attack step set from outside, to start a script in the middle.
class CProbeUra : public CActEnemyBossFandorUra {
 public:
  // The next frame runs `step` at step frame 0.
  void StartStep(int32_t step) {
    attackStep_ = step;
    stepFrames_ = -1;
  }
};

class BossFandorTest : public bosstest::BossFixture {
 protected:
  void SetUp() override {
    BossFixture::SetUp();
    VeskMath::SetRandSeed(7);
  }

  // An enemy of the id made by the factory so that it stands at (x, y), listed with the actor manager.
  template <class T = CActEnemyBase>
  std::shared_ptr<T> Make(int32_t id, float x, float y, int32_t mode = 0) {
    stPlacement p;
    p.id = id;
    p.x = x - 20.0f;
    p.y = y - 20.0f;
    p.mode = mode;
    auto made = std::dynamic_pointer_cast<T>(CActEnemyFactory::SpawnEnemy(p));
    EXPECT_NE(made, nullptr) << id;
    return made;
  }
  std::shared_ptr<CProbeUra> MakeProbe(float x, float y) {
    auto boss = std::make_shared<CProbeUra>();
    boss->SetKind(kActorEnemy);
    boss->SetId(105);
    boss->SetPosition(x, y);
    boss->SetOldPosition(x, y);
    boss->Setup(nullptr);
    Manager().AttachActor(boss);
    return boss;
  }
  void Step(int n = 1) { Run(n); }
  // Frames from a fight state's start: the first frame of the state is frame 1, as its step frames count.
  void StartFight(CActEnemyBoss& boss, int32_t state) {
    boss.SetState(state);
    frame_ = 0;
    recorder_->shots.clear();
  }
  static std::vector<CActEnemyBase*> Enemies(int32_t id) {
    std::vector<CActEnemyBase*> found;
    Manager().ForEachActor([&](CActBase& a) {
      if (a.GetKind() == kActorEnemy && a.GetId() == id && !a.IsKilled()) {
        found.push_back(dynamic_cast<CActEnemyBase*>(&a));
      }
    });
    return found;
  }
  std::vector<stShot> ShotsAt(int frame) const {
    std::vector<stShot> at;
    for (const stShot& s : recorder_->shots) {
      if (s.frame == frame) at.push_back(s);
    }
    return at;
  }
  std::vector<int> ShotFrames() const {
    std::vector<int> frames;
    for (const stShot& s : recorder_->shots) frames.push_back(s.frame);
    return frames;
  }
  static void ExpectShot(const stShot& s, int32_t pattern, int32_t kind, float speed, int32_t angle, int32_t lifetime,
                         float acceleration, int32_t intValue, float floatValue = 0.0f) {
    EXPECT_EQ(s.pattern, pattern);
    EXPECT_EQ(s.kind, kind);
    EXPECT_FLOAT_EQ(s.speed, speed);
    EXPECT_EQ(s.angle, angle);
    EXPECT_EQ(s.lifetime, lifetime);
    EXPECT_FLOAT_EQ(s.acceleration, acceleration);
    EXPECT_EQ(s.intValue, intValue);
    EXPECT_FLOAT_EQ(s.floatValue, floatValue);
  }
};

TEST_F(BossFandorTest, HitPointsOfEachFightByPlayerCount) {
  struct stCase {
    int32_t id;
    int32_t points[3][4];
  };
  const stCase cases[] = {
      {125, {{5, 7, 9, 12}, {5, 7, 9, 12}, {5, 8, 11, 15}}},
      {105, {{7, 9, 11, 13}, {7, 9, 11, 13}, {8, 10, 14, 16}}},
  };
  for (const stCase& c : cases) {
    for (int32_t players = 1; players <= 4; ++players) {
      CIngameConstant::GetInstance()->playerCount = players;
      for (int fight = 0; fight < 3; ++fight) {
        SCOPED_TRACE(std::to_string(c.id) + ", " + std::to_string(players) + " players, fight " +
                     std::to_string(fight));
        auto boss = Make<CActEnemyBoss>(c.id, 400.0f, 300.0f);
        EXPECT_EQ(boss->GetHitPoints(), 999) << "until a fight sets them";
        EXPECT_EQ(boss->GetInvincibleFrames(), 30);
        boss->SetState(kBossFight1 + 2 * fight);
        Step();
        EXPECT_EQ(boss->GetHitPoints(), c.points[fight][players - 1]);
        Manager().DetachAll();
      }
    }
  }
}

// Woken 2000 away, whatever the height; the opening talk 14, the boss music; the normal one asks for two
// closing talks, the alternate one for one.
TEST_F(BossFandorTest, WakesTalksAndClears) {
  struct stCase {
    int32_t id;
    std::vector<int32_t> closing;
  };
  for (const stCase& c : {stCase{125, {15, 16}}, stCase{105, {15}}}) {
    SCOPED_TRACE(c.id);
    auto player = AddMortal(2401.0f, 1300.0f);
    auto boss = Make<CActEnemyBoss>(c.id, 400.0f, 300.0f);
    Step(2);
    EXPECT_EQ(boss->GetState(), kBossWait) << "2001 away";
    player->SetPosition(2400.0f, 1300.0f);
    Step();
    EXPECT_EQ(boss->GetState(), kBossOpeningTalk);
    Step();
    EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 14);
    EXPECT_EQ(boss->GetState(), kBossFight1);
    Step();
    EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 20);
    boss->SetState(kBossClosingTalk);
    std::vector<int32_t> talks;
    for (int i = 0; i < 3 && boss->GetState() != kBossClear; ++i) {
      Step();
      talks.push_back(CIngameConstant::GetInstance()->talkNumber);
    }
    EXPECT_EQ(talks, c.closing);
    EXPECT_EQ(boss->GetState(), kBossClear);
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
  }
}

// Each break drops the items and tells the minions of its own id to burst; the other id's minions stay.
TEST_F(BossFandorTest, BreaksBurstTheMinionsOfItsOwnId) {
  struct stCase {
    int32_t boss, own, other;
  };
  for (const stCase& c : {stCase{125, 412, 414}, stCase{105, 414, 412}}) {
    SCOPED_TRACE(c.boss);
    AddMortal(300.0f, 300.0f);
    auto boss = Make<CActEnemyBoss>(c.boss, 400.0f, 300.0f);
    for (float x : {500.0f, 600.0f}) Make(c.own, x, 300.0f, 3);
    Make(c.other, 700.0f, 300.0f, 3);
    boss->SetState(kBossBreak1);
    Step();
    EXPECT_EQ(EffectCount(CActEnemyBoss::kBurstSparkEffect), 11);
    int items = 0;
    Manager().ForEachActor([&](CActBase& a) { items += a.GetKind() == kActorObject && a.GetId() == 247; });
    EXPECT_EQ(items, 1);
    Step();
    EXPECT_TRUE(Enemies(c.own).empty()) << "both burst on the same frame";
    EXPECT_EQ(Enemies(c.other).size(), 1u);
    EXPECT_EQ(EffectCount(8), 12) << "six sparks each";
    // With no minion left the message reaches nobody.
    boss->SetState(kBossBreak2);
    Step(2);
    EXPECT_EQ(boss->GetState(), kBossBreak2);
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    CEffectManager::GetInstance()->InitPool();
  }
}

// The normal boss's first fight against a player on its left: the run, five aimed shots, the minion, the run
// back across the middle.
TEST_F(BossFandorTest, FirstFightRunsShootsAndCallsAMinion) {
  AddMortal(100.0f, 300.0f);
  auto boss = Make<CActEnemyBoss>(125, 1000.0f, 300.0f);
  StartFight(*boss, kBossFight1);
  Step(9);
  EXPECT_EQ(boss->GetVX(), 0.0f) << "it runs from step frame 10";
  Step();
  EXPECT_EQ(boss->GetVX(), -3.0f);
  EXPECT_EQ(boss->GetAnimation(), 9);
  Step(170);
  EXPECT_EQ(boss->GetX(), 1000.0f - 3.0f * 170.0f) << "stopped on step frame 180";
  EXPECT_EQ(EffectCount(35), 1);
  Step(160);
  const auto minions = Enemies(412);
  ASSERT_EQ(minions.size(), 1u) << "called on step frame 120 of step 2 (frame 340)";
  EXPECT_TRUE(minions[0]->GetMode() == 0 || minions[0]->GetMode() == 1);
  EXPECT_FLOAT_EQ(minions[0]->GetX(), boss->GetX() + 20.0f) << "placed at (x, y - 30)";
  minions[0]->Kill();  // its shots would mix with the boss's
  EXPECT_EQ(SoundCount(39), 1);
  Step(140);
  EXPECT_EQ(ShotFrames(), (std::vector<int>{180, 190, 200, 210, 220})) << "step 1 starts on the frame step 0 ends";
  for (const stShot& s : recorder_->shots) {
    ExpectShot(s, 6, 26, 6.2f, 0, 600, -0.04f, 100);
    EXPECT_FLOAT_EQ(s.x, 1000.0f - 3.0f * 170.0f - 25.0f) << "from its position less 25";
  }
  EXPECT_EQ(SoundCount(44), 5);
  // Step 3 from frame 460: left of x 600, it runs right.
  Step(1);
  EXPECT_EQ(boss->GetVX(), 3.0f);
  EXPECT_EQ(boss->GetAnimation(), 8);
}

// The second fight's cycle: a minion of mode 2, two volleys of four to the player's side, the fan centred on
// +500, and the cycle again from frame 491.
TEST_F(BossFandorTest, SecondFightVolleysAndTheUnevenFan) {
  AddMortal(100.0f, 300.0f);
  auto boss = Make<CActEnemyBoss>(125, 1000.0f, 300.0f);
  StartFight(*boss, kBossFight2);
  Step();
  ASSERT_EQ(Enemies(412).size(), 1u);
  EXPECT_EQ(Enemies(412)[0]->GetMode(), 2);
  Enemies(412)[0]->Kill();  // its shots would mix with the boss's
  Step(19);
  EXPECT_EQ(boss->GetVX(), -4.0f) << "right of x 600 it runs left";
  Step(471);
  EXPECT_EQ(ShotFrames(), (std::vector<int>{120, 130, 140, 150, 220, 230, 240, 250, 340, 340, 340, 340, 340}));
  for (int f : {120, 250}) ExpectShot(ShotsAt(f)[0], 1, 26, 6.2f, kLeft, 600, -0.04f, 100);
  std::vector<int32_t> offsets;
  for (const stShot& s : ShotsAt(340)) {
    ExpectShot(s, 6, 26, 6.2f, s.angle, 600, -0.04f, 100);
    offsets.push_back(s.angle);
  }
  EXPECT_EQ(offsets, (std::vector<int32_t>{-1500, -500, 500, 1500, 2500}));
  EXPECT_EQ(SoundCount(44), 4) << "only the first volley sounds";
  EXPECT_EQ(SoundCount(43), 1);
  EXPECT_EQ(boss->GetStepFrames(), 1) << "the cycle starts again";
  EXPECT_EQ(Enemies(412).size(), 1u);
}

// The last fight: three minions, the leap's ring of eight, the run's four shots, the jump's ring of six.
TEST_F(BossFandorTest, ThirdFightMinionsAndRings) {
  AddMortal(100.0f, 300.0f);
  auto boss = Make<CActEnemyBoss>(125, 1000.0f, 300.0f);
  StartFight(*boss, kBossFight3);
  Step(20);
  std::vector<int32_t> modes;
  for (CActEnemyBase* m : Enemies(412)) {
    modes.push_back(m->GetMode());
    m->Kill();  // their shots would mix with the boss's
  }
  EXPECT_EQ(modes, (std::vector<int32_t>{3, 4, 5}));
  Step(20);
  EXPECT_EQ(boss->GetVX(), -3.0f);
  EXPECT_EQ(boss->GetAnimation(), 5);
  Step(60);
  const std::vector<stShot> ring = ShotsAt(100);
  ASSERT_EQ(ring.size(), 8u);
  for (size_t k = 0; k < ring.size(); ++k) ExpectShot(ring[k], 1, 36, 2.2f, 8191 * int32_t(k + 1), 99999, 0.0f, 0);
  Step(320);
  std::vector<int> side;
  for (int f = 300; f <= 330; f += 10) side.push_back(int(ShotsAt(f).size()));
  EXPECT_EQ(side, (std::vector<int>{1, 1, 1, 1})) << "step 2 from frame 220: shots on its frames 80 to 110";
  const std::vector<stShot> six = ShotsAt(420);
  ASSERT_EQ(six.size(), 6u);
  for (size_t k = 0; k < six.size(); ++k) ExpectShot(six[k], 1, 26, 2.2f, 10922 * int32_t(k + 1), 99999, 0.0f, 0);
}

// A stomp costs a hit point; another within the 30 invincible frames bounces the player and costs nothing.
TEST_F(BossFandorTest, StompsAndTheInvincibleFrames) {
  auto player = AddMortal(1000.0f, 100.0f);
  auto boss = Make<CActEnemyBoss>(125, 1000.0f, 300.0f);
  StartFight(*boss, kBossFight3);
  Step();
  ASSERT_EQ(boss->GetHitPoints(), 5);
  const auto stompAgain = [&] {
    player->SetPosition(boss->GetX(), boss->GetY() - 50.0f);
    player->SetOldPosition(boss->GetX(), boss->GetY() - 50.0f);
    player->events.clear();
    Step();
  };
  stompAgain();
  EXPECT_EQ(boss->GetHitPoints(), 4);
  stompAgain();
  EXPECT_EQ(boss->GetHitPoints(), 4);
  EXPECT_EQ(std::count(player->events.begin(), player->events.end(), kEventStomped), 1);
  Step(30);
  stompAgain();
  EXPECT_EQ(boss->GetHitPoints(), 3);
}

// On the alternate first fight's change to step 1: effect 35 twice and the first pair of shots.
TEST_F(BossFandorTest, AlternateFirstFightTransitionFrame) {
  AddMortal(100.0f, 300.0f);
  auto boss = Make<CActEnemyBoss>(105, 1000.0f, 300.0f);
  StartFight(*boss, kBossFight1);
  Step(149);
  EXPECT_EQ(EffectCount(35), 0);
  Step();
  EXPECT_EQ(EffectCount(35), 2);
  const std::vector<stShot> pair = ShotsAt(150);
  ASSERT_EQ(pair.size(), 2u);
  ExpectShot(pair[0], 6, 26, 6.2f, -6000, 1300, -0.04f, 100);
  ExpectShot(pair[1], 6, 26, 6.2f, 6000, 1300, -0.04f, 100);
  Step(100);
  EXPECT_EQ(recorder_->shots.size(), 14u) << "seven pairs";
}

// Step 3 of the alternate first fight: from x 1280 or beyond it stands and fires left; from x 80 or less it
// stands and fires right; elsewhere it backs off from x 680 and fires by where it ends.
TEST_F(BossFandorTest, AlternateBacksOffAndFiresAlongTheFloor) {
  struct stCase {
    float x;
    float endX;
    int32_t angle;
  };
  const stCase cases[] = {{1300.0f, 1300.0f, kLeft},
                          {60.0f, 60.0f, 0},
                          {700.0f, 700.0f + 3.0f * 200.0f, kLeft},
                          {600.0f, 600.0f - 3.0f * 200.0f, 0}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.x);
    AddMortal(c.x, 100.0f);
    auto boss = MakeProbe(c.x, 300.0f);
    StartFight(*boss, kBossFight1);
    Step();
    boss->StartStep(3);
    Step(201);
    EXPECT_FLOAT_EQ(boss->GetX(), c.endX);
    Step(100);
    ASSERT_EQ(recorder_->shots.size(), 7u);
    for (const stShot& s : recorder_->shots) ExpectShot(s, 1, 26, 6.2f, c.angle, 1300, 0.04f, 100);
    EXPECT_EQ(boss->GetAnimation(), c.angle == 0 ? 2 : 3);
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
  }
}

// The alternate second fight: the ten-shot fans and the two rabbits from (1400, 1400) at -2.
TEST_F(BossFandorTest, AlternateSecondFightFansAndRabbits) {
  AddMortal(100.0f, 300.0f);
  auto boss = Make<CActEnemyBoss>(105, 1000.0f, 300.0f);
  StartFight(*boss, kBossFight2);
  Step(770);
  for (int f : {340, 480}) {
    const std::vector<stShot> fan = ShotsAt(f);
    ASSERT_EQ(fan.size(), 10u);
    for (size_t k = 0; k < fan.size(); ++k)
      ExpectShot(fan[k], 6, 13, 1.2f, -22500 + 5000 * int32_t(k), 600, 0.04f, 100);
  }
  int spray = 0;
  for (int f = 136; f <= 184; f += 8) spray += int(ShotsAt(f).size());
  EXPECT_EQ(spray, 7);
  const auto rabbits = Enemies(20);
  ASSERT_EQ(rabbits.size(), 2u);
  for (CActEnemyBase* r : rabbits) {
    EXPECT_EQ(r->GetSpeed(), -2.0f);
    EXPECT_EQ(r->GetHomeX(), 1420.0f);
    EXPECT_EQ(r->GetHomeY(), 1420.0f);
  }
  EXPECT_EQ(boss->GetStepFrames(), 0);
}

// The alternate last fight: sixteen curving shots from the leap, then the run's slow three.
TEST_F(BossFandorTest, AlternateThirdFightCurvesAndSlowShots) {
  AddMortal(100.0f, 300.0f);
  auto boss = Make<CActEnemyBoss>(105, 1000.0f, 300.0f);
  StartFight(*boss, kBossFight3);
  Step(20);
  ASSERT_EQ(Enemies(414).size(), 3u);
  for (CActEnemyBase* m : Enemies(414)) m->Kill();  // their shots would mix with the boss's
  Step(120);
  const std::vector<stShot> curve = ShotsAt(140);
  ASSERT_EQ(curve.size(), 16u);
  for (size_t k = 0; k < curve.size(); ++k)
    ExpectShot(curve[k], 2, 36, 2.2f, 4095 * int32_t(k + 1), 2300, 0.0f, 700, 140.0f);
  // Step 2 from 220, step 3 from 610 (rabbits at -3 on its frames 0, 120, 240, 360), step 4 from 990.
  Step(990 + 120 - 140);
  EXPECT_EQ(Enemies(20).size(), 4u);
  const std::vector<stShot> slow = ShotsAt(1110);
  ASSERT_EQ(slow.size(), 3u);
  const int32_t aim = slow[1].angle;
  ExpectShot(slow[0], 1, 15, 0.0f, aim - 7000, 900, 0.005f, 600);
  ExpectShot(slow[2], 1, 15, 0.0f, aim + 7000, 900, 0.005f, 600);
}

// The aim marker in the alternate boss's fight states only.
TEST_F(BossFandorTest, AlternateShowsItsAimWhileFighting) {
  AddMortal(100.0f, 300.0f);
  auto boss = Make<CActEnemyBoss>(105, 400.0f, 300.0f);
  struct stCase {
    int32_t state;
    uint32_t sprites;
  };
  for (const stCase& c :
       {stCase{kBossWait, 1}, stCase{kBossFight1, 2}, stCase{kBossBreak1, 1}, stCase{kBossFight3, 2}}) {
    boss->SetState(c.state);
    Queue().Clear();
    boss->Draw();
    EXPECT_EQ(Queue().GetSpriteCount(), c.sprites) << c.state;
  }
}

// Each minion script from its mode: how many shots, and the frame it bursts (0: it repeats).
TEST_F(BossFandorTest, MinionScripts) {
  struct stCase {
    int32_t id, mode;
    size_t shots;
    int burstFrame;
  };
  const stCase cases[] = {
      {412, 0, 0, 300}, {412, 1, 6, 300},  {412, 2, 22, 490}, {412, 3, 16, 0},   {412, 4, 14, 0},
      {412, 5, 2, 0},   {414, 0, 22, 640}, {414, 1, 18, 400}, {414, 2, 23, 850}, {414, 3, 14, 0},
      {414, 4, 4, 0},   {414, 5, 2, 0},    {412, 20, 0, 1},   {414, 99, 0, 0},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " mode " + std::to_string(c.mode));
    AddMortal(100.0f, 300.0f);
    auto minion = Make<CActEnemyZakoFandor>(c.id, 600.0f, 300.0f, c.mode);
    frame_ = 0;
    recorder_->shots.clear();
    int burst = 0;
    while (frame_ < 900 && burst == 0) {
      Step();
      if (minion->IsKilled()) burst = frame_;
    }
    EXPECT_EQ(burst, c.burstFrame);
    if (burst != 0) {
      EXPECT_EQ(EffectCount(8), 6);
    }
    if (c.burstFrame == 0) {
      EXPECT_TRUE(minion->TestFlag(kFlagNoPlayerShot) && minion->TestFlag(kFlagNoArm));
      // The shots of the first 700 frames of a script that repeats.
      size_t early = 0;
      for (const stShot& s : recorder_->shots) early += s.frame <= 700;
      EXPECT_EQ(early, c.shots);
    } else {
      EXPECT_EQ(recorder_->shots.size(), c.shots);
    }
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    CEffectManager::GetInstance()->InitPool();
  }
}

// The alternate minion in mode 0 keeps the pose of the angle it measured when it last turned.
TEST_F(BossFandorTest, AlternateMinionShootsWithThePoseOfItsLastTurn) {
  auto player = AddMortal(100.0f, 300.0f);
  auto minion = Make<CActEnemyZakoFandor>(414, 600.0f, 300.0f, 0);
  Step(2);
  EXPECT_EQ(minion->GetVX(), 2.0f) << "it backs away from the player on its left";
  player->SetPosition(1100.0f, 300.0f);
  Step(158);
  EXPECT_EQ(minion->GetAnimation(), 3) << "the player has crossed over, the pose has not";
}

// The minions keep the boss's event rule: a landing or a head bump stops the fall, a side push turns them (to
// picture 1, their speed value being 0) and leaves their horizontal speed alone.
TEST_F(BossFandorTest, MinionsShareTheBossEventRule) {
  AddMortal(100.0f, 300.0f);
  for (int32_t id : {412, 414}) {
    SCOPED_TRACE(id);
    auto minion = Make<CActEnemyZakoFandor>(id, 600.0f, 300.0f, 0);
    Step(5);
    ASSERT_GT(minion->GetVY(), 0.0f);
    minion->OnEvent(kEventLanded);
    EXPECT_EQ(minion->GetVY(), 0.0f);
    const float vx = minion->GetVX();
    minion->OnEvent(kEventPushedSide);
    EXPECT_EQ(minion->GetFacing(), -1.0f);
    EXPECT_EQ(minion->GetAnimation(), 1);
    EXPECT_EQ(minion->GetVX(), vx);
  }
}

}  // namespace
