// The three-fairy fight: the group boss and its two companions, normal and alternate. The turn-taking (a
// fight state ends only once the boss is beaten and both companions have reported), the shared defeat with its
// talks and breaks, each step's flight, poses and volleys from their tables, the fade and the step draws, the
// beaten limits, the withdrawn body box, and the companions' commands, reports, rests and sinking.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "src/bosses/CActEnemyBossTrifelkin.h"
#include "src/bosses/CActEnemyBossTrifelkinUra.h"
#include "src/bosses/CActEnemyBossTrifelkin_Pirlo.h"
#include "src/bosses/CActEnemyBossTrifelkin_PirloUra.h"
#include "src/bosses/CActEnemyBossTrifelkin_Vesk.h"
#include "src/bosses/CActEnemyBossTrifelkin_VeskUra.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using enemytest::stShot;
using objtest::Requests;
using Boss = CActEnemyBossTrifelkin;
using Companion = CActEnemyTrifelkinCompanion;

// The boss with its step, step counter and alpha set from outside, in a fight state already begun.
class CProbeBoss : public CActEnemyBossTrifelkin {
 public:
  explicit CProbeBoss(const stKind& kind) : CActEnemyBossTrifelkin(kind) {}
  void Force(int32_t state, int32_t step, int32_t frames, int32_t alpha) {
    state_ = state;
    stateFrames_ = 2;
    attackStep_ = step;
    stepFrames_ = frames;
    alpha_ = alpha;
    hitPoints_ = maxHitPoints_ = kHitPoints;
    invincible_ = 0;
  }
};

class CProbeCompanion : public CActEnemyTrifelkinCompanion {
 public:
  explicit CProbeCompanion(const stKind& kind) : CActEnemyTrifelkinCompanion(kind) {}
  void Force(int32_t command, int32_t step, int32_t frames, int32_t alpha) {
    mode_ = command;
    flightStep_ = step;
    flightFrames_ = frames;
    alpha_ = alpha;
    activeState_ = kActivityAwake;
  }
};

class TrifelkinTest : public bosstest::BossFixture {
 protected:
  void SetUp() override {
    BossFixture::SetUp();
    CCameraObject::GetInstance()->SetLookAt(800.0f, 900.0f);
    VeskMath::SetRandSeed(1);
  }
  template <class T>
  static std::shared_ptr<T> Probe(const typename T::stKind& kind, int32_t id, float x, float y) {
    auto made = std::make_shared<T>(kind);
    made->SetKind(kActorEnemy);
    made->SetId(id);
    made->SetHomePosition(x, y);
    made->SetPosition(x, y);
    made->SetOldPosition(x, y);
    made->Setup(nullptr);
    Manager().AttachActor(made);
    return made;
  }
  int StateAfter(Boss& boss, int32_t state, int limit) {
    return Until([&] { return boss.GetState() == state; }, limit);
  }
  static int CountObjects(int32_t id) {
    int n = 0;
    Manager().ForEachActor([&](CActBase& a) { n += a.GetKind() == kActorObject && a.GetId() == id; });
    return n;
  }
  // `points` of damage settled at the end of a frame, and the next frame, whose script sees them.
  void Hurt(CActEnemyBase& enemy, int32_t points) {
    enemy.AddDamage(points, 2);
    Run(2);
  }
};

struct stGroup {
  const char* name;
  int32_t boss, first, second;
  int32_t bossDamage[2];    // the hits that beat the boss in states 7 and 9
  int32_t firstDamage[2];   // the first companion under commands 1 and 5
  int32_t secondDamage[2];  // the second companion
  std::vector<int32_t> closingTalks;
};

const stGroup kGroups[] = {
    {"normal", 131, 132, 133, {3, 3}, {3, 3}, {3, 3}, {11, 24}},
    {"alternate", 111, 112, 113, {4, 5}, {4, 5}, {5, 5}, {11}},
};

// The whole fight of each group: woken, talk 10, two fight states that end only once the boss and both
// companions are beaten (in any order), items after the first only, protection, the defeat, the closing talks
// and the clear. The companions rest after the first pattern and sink after the second.
TEST_F(TrifelkinTest, EachGroupFightsTwiceAndFallsOnlyWhenAllThreeAreBeaten) {
  for (const stGroup& g : kGroups) {
    SCOPED_TRACE(g.name);
    TearDown();
    SetUp();
    auto boss = Place<Boss>(g.boss, 900.0f, 1000.0f);
    auto first = Place<Companion>(g.first, 1445.0f, 1245.0f);
    auto second = Place<Companion>(g.second, 165.0f, 1245.0f);
    ASSERT_TRUE(boss && first && second);
    auto player = AddMortal(100.0f, 1400.0f);
    Run(1);
    EXPECT_EQ(boss->GetState(), kBossWait) << "800 away";
    EXPECT_EQ(first->GetCommand(), Companion::kWaiting);
    player->SetPosition(300.0f, 1400.0f);
    EXPECT_EQ(StateAfter(*boss, kBossFight1, 3), 2) << "woken 600 away, the talk asked for, then the fight";
    EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 10);
    Run(2);
    EXPECT_EQ(boss->GetHitPoints(), 900);
    EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 20);
    EXPECT_EQ(first->GetCommand(), Companion::kFirstPattern) << "started by the boss's message";
    EXPECT_EQ(second->GetCommand(), Companion::kFirstPattern);

    for (int fight = 0; fight < 2; ++fight) {
      SCOPED_TRACE(fight);
      const int32_t state = fight == 0 ? kBossFight1 : kBossFight2;
      // One point short of each limit: nobody is beaten.
      Hurt(*boss, g.bossDamage[fight] - 1);
      Hurt(*first, g.firstDamage[fight] - 1);
      Hurt(*second, g.secondDamage[fight] - 1);
      Run(61);
      EXPECT_NE(boss->GetAttackStep(), Boss::kBeatenStep);
      EXPECT_EQ(first->GetCommand(), fight == 0 ? Companion::kFirstPattern : Companion::kSecondPattern);
      // The last point each: the boss waits in step 10 until both companions have reported.
      Hurt(*boss, 1);
      EXPECT_EQ(boss->GetAttackStep(), Boss::kBeatenStep);
      Run(100);
      EXPECT_EQ(boss->GetState(), state) << "the companions have not reported";
      Hurt(*first, 1);
      EXPECT_EQ(first->GetCommand(), fight == 0 ? Companion::kResting : Companion::kSinking);
      const float y = first->GetY();
      Run(100);
      EXPECT_FLOAT_EQ(first->GetY(), fight == 0 ? y : y + 100.0f) << "resting, or sinking by 1 a frame";
      EXPECT_EQ(boss->GetState(), state) << "one report is not enough";
      EXPECT_EQ(boss->GetMode(), 10);
      Hurt(*second, 1);
      EXPECT_EQ(StateAfter(*boss, state + 1, 3), 1) << "the report arrives next frame, the state ends at once";
      if (fight == 0) {
        Run(1);
        EXPECT_EQ(CountObjects(CActEnemyBoss::kItemObjectId), 1) << "items after the first fight state";
        EXPECT_EQ(boss->GetAnimation(), 4);
        EXPECT_EQ(StateAfter(*boss, kBossFight2, 70), 59);
        Run(1);
        EXPECT_EQ(boss->GetMode(), 0) << "the first reports are cleared";
        EXPECT_EQ(boss->GetSpeed(), 0.0f);
        Run(1);
        EXPECT_EQ(first->GetCommand(), Companion::kSecondPattern);
        EXPECT_EQ(second->GetCommand(), Companion::kSecondPattern);
      }
    }
    EXPECT_EQ(player->GetNoDamage(), 1) << "protected when the script ended the second fight state";
    const int items = CountObjects(CActEnemyBoss::kItemObjectId);
    Run(1);
    EXPECT_EQ(boss->GetAnimation(), 4);
    EXPECT_EQ(StateAfter(*boss, kBossBurst, 70), 59) << "the second break, then the defeat";
    EXPECT_EQ(CountObjects(CActEnemyBoss::kItemObjectId), items) << "no items after the second";
    EXPECT_EQ(boss->GetAlpha(), 200);
    Run(1);
    EXPECT_EQ(boss->GetAlpha(), 255);
    EXPECT_EQ(StateAfter(*boss, kBossClosingTalk, 70), 59);
    std::vector<int32_t> talks;
    while (boss->GetState() != kBossClear && talks.size() < 4) {
      Run(1);
      talks.push_back(CIngameConstant::GetInstance()->talkNumber);
    }
    EXPECT_EQ(talks, g.closingTalks);
    Requests().clear();
    Run(3);
    EXPECT_EQ(Requests(), std::vector<std::string>(3, "CStateIngameClear"));
    // The first companion sinks to the floor line and stays there.
    Run(800);
    EXPECT_FLOAT_EQ(first->GetY(), CActEnemyTrifelkinCompanion::kSinkFloor);
  }
}

// Reports may come before the boss is beaten: they stay and end the state the frame the boss reaches step 10.
// The second fight state needs its own: the boss beaten alone does not end it.
TEST_F(TrifelkinTest, EarlyReportsEndTheStateAtOnceButEachStateNeedsItsOwn) {
  auto boss = Place<Boss>(131, 700.0f, 1000.0f);
  auto first = Place<Companion>(132, 1445.0f, 1245.0f);
  auto second = Place<Companion>(133, 165.0f, 1245.0f);
  AddMortal(300.0f, 1400.0f);
  Run(4);
  Hurt(*first, 3);
  Hurt(*second, 3);
  Run(200);
  EXPECT_EQ(boss->GetState(), kBossFight1);
  EXPECT_EQ(boss->GetMode(), 10);
  EXPECT_EQ(boss->GetSpeed(), 10.0f);
  boss->AddDamage(3, 2);
  Run(1);  // settled after the script
  EXPECT_EQ(StateAfter(*boss, kBossBreak1, 1), 1) << "beaten with both reports in: the state ends in that frame";
  EXPECT_EQ(StateAfter(*boss, kBossFight2, 70), 60);
  Run(2);
  Hurt(*boss, 3);
  Run(300);
  EXPECT_EQ(boss->GetState(), kBossFight2);
  EXPECT_EQ(boss->GetAttackStep(), Boss::kBeatenStep);
  EXPECT_EQ(boss->GetAnimation(), 4) << "pose 4 in every frame of step 10 in state 9";
}

// The limits: the normal boss is beaten by three points in both states, the alternate by four, then five.
TEST_F(TrifelkinTest, BeatenLimitsAndTheBurstOnce) {
  struct stCase {
    const Boss::stKind* kind;
    int32_t state;
    int32_t points;
  };
  const stCase cases[] = {{&Boss::kKind, kBossFight1, 3},
                          {&Boss::kKind, kBossFight2, 3},
                          {&CActEnemyBossTrifelkinUra::kUraKind, kBossFight1, 4},
                          {&CActEnemyBossTrifelkinUra::kUraKind, kBossFight2, 5}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind->self) + " state " + std::to_string(c.state));
    TearDown();
    SetUp();
    auto boss = Probe<CProbeBoss>(*c.kind, c.kind->self, 600.0f, 600.0f);
    boss->Force(c.state, 3, 5, 100);
    Hurt(*boss, c.points - 1);
    EXPECT_EQ(boss->GetAttackStep(), 3);
    boss->Force(c.state, 3, 5, 100);
    objtest::Sounds().clear();
    const int sparks = EffectCount(CActEnemyBoss::kBurstSparkEffect);
    Hurt(*boss, c.points);
    EXPECT_EQ(boss->GetAttackStep(), Boss::kBeatenStep);
    EXPECT_EQ(boss->GetStepFrames(), 7) << "the counter is not reset";
    EXPECT_EQ(boss->GetAlpha(), 200);
    EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1);
    EXPECT_EQ(EffectCount(CActEnemyBoss::kBurstSparkEffect) - sparks, 11);
    Run(5);
    EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1) << "the burst plays once";
    EXPECT_EQ(boss->GetState(), c.state) << "no report, no end";
  }
}

// A boss in step 10 has withdrawn its body box: a player landing on it neither hurts it nor bounces.
TEST_F(TrifelkinTest, TheBeatenBossCannotBeStompedAgain) {
  auto boss = Probe<CProbeBoss>(Boss::kKind, 131, 600.0f, 600.0f);
  boss->Force(kBossFight1, 3, 5, 100);
  auto player = AddMortal(640.0f, 535.0f);  // feet at 575, above the boss's centre
  Run(1);
  EXPECT_EQ(player->Count(kEventStomped), 1);
  EXPECT_EQ(boss->GetHitPoints(), 899);
  player->events.clear();
  boss->Force(kBossFight1, Boss::kBeatenStep, 5, 100);
  Run(70);
  EXPECT_EQ(player->Count(kEventStomped), 0);
  EXPECT_EQ(boss->GetHitPoints(), 900);
}

// Every step of both kinds in both fight states: one frame from each side of the arena (the two tests of each
// axis, the pose a step's first frame shows), and the volley fired at its first counter after the start.
TEST_F(TrifelkinTest, StepsFlyToTheirPointsAndFireTheirVolleys) {
  const Boss::stKind& normal = Boss::kKind;
  const Boss::stKind& ura = CActEnemyBossTrifelkinUra::kUraKind;
  struct stCase {
    const Boss::stKind* kind;
    int32_t state, step;
    float fromLeftDx, fromLeftDy, fromRightDx, fromRightDy;  // from (100, 100) and from (1500, 1400)
    int32_t poseLeft, poseRight;                             // the pose after the step's first frame
    int32_t volleyAt;                                        // the first volley counter after 1
    std::vector<int32_t> kinds;
    std::vector<int32_t> angles;  // 99999: random
    float speed;
    int32_t moveInt;
  };
  const int32_t r = 99999;
  const stCase cases[] = {
      {&normal, kBossFight1, 1, 1, 1, -1, -1, 3, 2, 300, {33, 32, 32}, {0, -1000, 1000}, 1.0f, 100},
      {&normal, kBossFight1, 2, 2, 2, -1, -2, 2, 3, 350, {30, 31, 31}, {0, -1000, 1000}, 1.0f, 100},
      {&normal, kBossFight1, 3, 1, 1, -1, -1, 1, 1, 350, {31, 33, 33}, {0, -1000, 1000}, 1.0f, 100},
      {&normal, kBossFight1, 4, 1, 1, -1, -1, 1, 1, 350, {32, 30, 30}, {0, -1000, 1000}, 1.0f, 100},
      {&normal, kBossFight2, 1, 1, 1, -1, -1, 3, 3, 300, {33, 32, 32}, {0, -4000, 4000}, 0.5f, 100},
      {&normal, kBossFight2, 2, 2, 2, -2, -2, 2, 2, 350, {30, 31, 31}, {0, -4000, 4000}, 0.5f, 100},
      {&normal, kBossFight2, 3, 1, 1, -1, -1, 3, 3, 350, {31, 33, 33}, {0, -4000, 4000}, 0.5f, 100},
      {&normal, kBossFight2, 4, 1, 1, -1, -1, 3, 3, 350, {32, 30, 30}, {0, -4000, 4000}, 0.5f, 100},
      {&ura, kBossFight1, 1, 2, 2, -2, -2, 3, 2, 520, {33, 32, 32}, {0, -1000, 1000}, 2.0f, 200},
      {&ura, kBossFight1, 2, 2, 2, -1, -2, 2, 3, 520, {33, 32, 32}, {0, -1000, 1000}, 2.0f, 200},
      {&ura, kBossFight1, 3, 1, 1, -1, -1, 1, 1, 520, {33, 32, 32}, {0, -1000, 1000}, 2.0f, 200},
      {&ura, kBossFight1, 4, 1, 1, -1, -1, 1, 1, 520, {33, 32, 32}, {0, -1000, 1000}, 2.0f, 200},
      {&ura, kBossFight2, 1, 2, 2, -2, -2, 3, 3, 420, {32, 32}, {r, r}, 2.0f, 200},
      {&ura, kBossFight2, 2, 2, 2, -2, -2, 3, 3, 420, {32, 32}, {r, r}, 2.0f, 200},
      {&ura, kBossFight2, 3, 2, 2, -2, -2, 3, 3, 420, {32, 32}, {r, r}, 2.0f, 200},
      {&ura, kBossFight2, 4, 2, 2, -2, -2, 3, 3, 420, {32, 32}, {r, r}, 2.0f, 200},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind->self) + " state " + std::to_string(c.state) + " step " +
                 std::to_string(c.step));
    TearDown();
    SetUp();
    auto left = Probe<CProbeBoss>(*c.kind, c.kind->self, 100.0f, 100.0f);
    auto right = Probe<CProbeBoss>(*c.kind, c.kind->self, 1500.0f, 1400.0f);
    left->Force(c.state, c.step, -1, 0);
    right->Force(c.state, c.step, -1, 0);
    Run(1);
    EXPECT_FLOAT_EQ(left->GetX(), 100.0f + c.fromLeftDx);
    EXPECT_FLOAT_EQ(left->GetY(), 100.0f + c.fromLeftDy);
    EXPECT_FLOAT_EQ(right->GetX(), 1500.0f + c.fromRightDx);
    EXPECT_FLOAT_EQ(right->GetY(), 1400.0f + c.fromRightDy);
    EXPECT_EQ(left->GetAnimation(), c.poseLeft);
    EXPECT_EQ(right->GetAnimation(), c.poseRight);
    const bool normalKind = c.kind == &normal;
    EXPECT_EQ(Shots().size(), normalKind ? 6u : 0u) << "a volley at counter 0 in the normal kind only";
    EXPECT_EQ(left->GetAlpha(), normalKind ? 170 : 10);

    right->Kill();
    recorder_->shots.clear();
    left->Force(c.state, c.step, c.volleyAt - 2, 50);
    Run(1);
    EXPECT_TRUE(Shots().empty());
    EXPECT_EQ(left->GetAlpha(), 47) << "fading out after the first 20 frames";
    VeskMath::SetRandSeed(7);
    const int32_t first = VeskMath::RandInt(0, 5000), second = VeskMath::RandInt(0, 5000);
    VeskMath::SetRandSeed(7);
    Run(1);
    const std::vector<stShot> shots = Shots();
    ASSERT_EQ(shots.size(), c.kinds.size());
    for (size_t i = 0; i < shots.size(); ++i) {
      const stShot& s = shots[i];
      EXPECT_EQ(s.pattern, 6);
      EXPECT_EQ(s.kind, c.kinds[i]);
      EXPECT_FLOAT_EQ(s.x, left->GetX() - 20.0f);
      EXPECT_FLOAT_EQ(s.y, left->GetY() - 20.0f);
      EXPECT_FLOAT_EQ(s.speed, c.speed);
      const int32_t angle = c.angles[i] != r ? c.angles[i] : i == 0 ? -first : second;
      EXPECT_EQ(s.angle, angle);
      EXPECT_EQ(s.lifetime, 1200);
      EXPECT_FLOAT_EQ(s.acceleration, 0.01f);
      EXPECT_EQ(s.intValue, c.moveInt);
      EXPECT_FLOAT_EQ(s.floatValue, 0.0f);
    }
    EXPECT_EQ(left->GetAlpha(), c.kind->volleyAlpha);
  }
}

// The alternate kind's volleys come only inside their windows: 520..680 every 40 in state 7, 420..600 every
// 30 in state 9.
TEST_F(TrifelkinTest, AlternateVolleysOnlyInTheirWindows) {
  struct stCase {
    int32_t state;
    std::vector<int32_t> counters;
  };
  const stCase cases[] = {{kBossFight1, {520, 560, 600, 640, 680}}, {kBossFight2, {420, 450, 480, 510, 540, 570, 600}}};
  for (const stCase& c : cases) {
    TearDown();
    SetUp();
    auto boss = Probe<CProbeBoss>(CActEnemyBossTrifelkinUra::kUraKind, 111, 700.0f, 700.0f);
    boss->Force(c.state, 3, 0, 0);
    std::vector<int32_t> fired;
    for (int n = 0; n < 790; ++n) {
      const size_t before = Shots().size();
      Run(1);
      if (Shots().size() != before) fired.push_back(boss->GetStepFrames());
    }
    EXPECT_EQ(fired, c.counters) << "state " << c.state;
  }
}

// Step 0 fades the boss out (3 a frame, the alternate's first state 5); at 0 it draws a step from 1 to 3,
// which runs in the same frame: the normal kind fires that step's volley at once.
TEST_F(TrifelkinTest, TheFadeEndsInADrawnStepThatStartsAtOnce) {
  struct stCase {
    const Boss::stKind* kind;
    int32_t state;
    int frames;  // to fade from 255 to 0
    size_t shots;
  };
  const stCase cases[] = {{&Boss::kKind, kBossFight1, 85, 3},
                          {&Boss::kKind, kBossFight2, 85, 3},
                          {&CActEnemyBossTrifelkinUra::kUraKind, kBossFight1, 51, 0}};
  for (const stCase& c : cases) {
    TearDown();
    SetUp();
    auto boss = Probe<CProbeBoss>(*c.kind, c.kind->self, 700.0f, 700.0f);
    boss->Force(c.state, 0, 0, 255);
    Run(c.frames - 1);
    EXPECT_EQ(boss->GetAttackStep(), 0);
    EXPECT_EQ(boss->GetAlpha(), 255 - (c.frames - 1) * c.kind->fights[c.state == kBossFight1 ? 0 : 1].fade);
    VeskMath::SetRandSeed(3);
    const int32_t step = VeskMath::RandInt(1, 3);
    VeskMath::SetRandSeed(3);
    Run(1);
    EXPECT_EQ(boss->GetAttackStep(), step);
    EXPECT_EQ(boss->GetStepFrames(), 0);
    EXPECT_EQ(Shots().size(), c.shots);
    EXPECT_EQ(boss->GetAlpha(), c.shots ? 170 : 10);
  }
}

// A step ends when its counter reaches the length; a draw of the same step gives its replacement (1 -> 2,
// 2 -> 1, 3 -> 4, 4 -> 2), any other draw stands.
TEST_F(TrifelkinTest, AStepEndsAtItsLengthAndADrawOfItselfIsReplaced) {
  const int32_t replacement[5] = {0, 2, 1, 4, 2};
  for (int32_t step = 1; step <= 4; ++step) {
    for (bool same : {true, false}) {
      TearDown();
      SetUp();
      uint32_t seed = 1;
      for (;; ++seed) {
        VeskMath::SetRandSeed(seed);
        if ((VeskMath::RandInt(1, 4) == step) == same) break;
      }
      VeskMath::SetRandSeed(seed);
      const int32_t drawn = VeskMath::RandInt(1, 4);
      auto boss = Probe<CProbeBoss>(Boss::kKind, 131, 700.0f, 700.0f);
      boss->Force(kBossFight1, step, 1698, 0);
      Run(1);
      EXPECT_EQ(boss->GetAttackStep(), step);
      VeskMath::SetRandSeed(seed);
      Run(1);
      const int32_t expected = same ? replacement[step] : drawn;
      EXPECT_EQ(boss->GetAttackStep(), expected) << "step " << step;
      EXPECT_EQ(boss->GetStepFrames(), 0);
    }
  }
}

// The normal kind draws the aim marker over its sprite; the alternate draws the sprite alone.
TEST_F(TrifelkinTest, OnlyTheNormalBossDrawsTheAimMarker) {
  auto normal = Place<Boss>(131, 700.0f, 700.0f);
  Queue().Clear();
  normal->Draw();
  EXPECT_EQ(Queue().GetSpriteCount(), 2u);
  auto ura = Place<Boss>(111, 700.0f, 700.0f);
  Queue().Clear();
  ura->Draw();
  EXPECT_EQ(Queue().GetSpriteCount(), 1u);
}

// ---- the companions

struct stCompanionCase {
  const char* name;
  const Companion::stKind* kind;
  int32_t id;
  int32_t startAlpha;
  int32_t limits[2];
  bool reportsFloat;
  bool knowsHeld;
};
const stCompanionCase kCompanions[] = {
    {"first", &CActEnemyBossTrifelkin_Vesk::kKind, 132, 0, {897, 897}, false, true},
    {"first alternate", &CActEnemyBossTrifelkin_VeskUra::kKind, 112, 255, {896, 895}, false, true},
    {"second", &CActEnemyBossTrifelkin_Pirlo::kKind, 133, 0, {897, 897}, true, false},
    {"second alternate", &CActEnemyBossTrifelkin_PirloUra::kKind, 113, 255, {895, 895}, true, false},
};

// Waiting: step 1, the alpha it starts with, a body box that stomps lower the hit points; commands the
// companion does not know change nothing.
TEST_F(TrifelkinTest, CompanionsWaitWithTheirBodyBoxAndIgnoreUnknownCommands) {
  for (const stCompanionCase& c : kCompanions) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto companion = Place<Companion>(c.id, 600.0f, 600.0f);
    ASSERT_TRUE(companion);
    EXPECT_EQ(companion->GetActiveState(), CActPlaced::kActivityAsleep);
    Run(1);
    EXPECT_EQ(companion->GetFlightStep(), 1);
    EXPECT_EQ(companion->GetAlpha(), c.startAlpha);
    EXPECT_EQ(companion->GetFlightFrames(), 1);
    auto player = AddMortal(600.0f, 545.0f);  // feet at 585: above the centre plus 10
    Run(1);
    EXPECT_EQ(player->Count(kEventStomped), 1);
    EXPECT_EQ(companion->GetHitPoints(), 899);
    Run(1);
    EXPECT_EQ(companion->GetHitPoints(), 898) << "no invincibility: a stomp in every frame the test passes";
    player->SetPosition(600.0f, 575.0f);  // feet at 615: too low, and no harm either
    player->events.clear();
    Run(1);
    EXPECT_TRUE(player->events.empty());
    EXPECT_TRUE(player->damage.empty());
    player->SetPosition(2000.0f, 575.0f);
    for (int32_t command : {2, 4, 7, 9, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
      companion->ReceiveInt(command);
      Run(3);
      EXPECT_FLOAT_EQ(companion->GetX(), 600.0f) << command;
      EXPECT_FLOAT_EQ(companion->GetY(), 600.0f) << command;
      EXPECT_EQ(companion->GetHitPoints(), 898) << command;
    }
    companion->ReceiveInt(Companion::kHeld);
    Run(2);
    EXPECT_EQ(companion->GetHitPoints(), c.knowsHeld ? 100 : 898);
    if (c.knowsHeld) {
      EXPECT_EQ(companion->GetFlightFrames(), 0);
    }
  }
}

// Beaten at its limit under each command: the burst once, the report to its boss (an int or a float 10), and
// then rest (full hit points, alpha 200, no body box) or sinking.
TEST_F(TrifelkinTest, CompanionsReportOnceAtTheirLimitsThenRestOrSink) {
  for (const stCompanionCase& c : kCompanions) {
    for (int pattern = 0; pattern < 2; ++pattern) {
      SCOPED_TRACE(std::string(c.name) + (pattern ? " second pattern" : " first pattern"));
      TearDown();
      SetUp();
      auto boss = Place<Boss>(c.kind->boss, 3000.0f, 300.0f);  // nobody near: it waits and only listens
      auto companion = Probe<CProbeCompanion>(*c.kind, c.id, 600.0f, 600.0f);
      const int32_t command = pattern ? Companion::kSecondPattern : Companion::kFirstPattern;
      companion->Force(command, 3, 100, 0);
      Hurt(*companion, 900 - c.limits[pattern] - 1);
      EXPECT_EQ(companion->GetCommand(), command);
      objtest::Sounds().clear();
      const int sparks = EffectCount(CActEnemyBoss::kBurstSparkEffect);
      Hurt(*companion, 1);
      EXPECT_EQ(companion->GetCommand(), pattern ? Companion::kSinking : Companion::kResting);
      EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1);
      EXPECT_EQ(EffectCount(CActEnemyBoss::kBurstSparkEffect) - sparks, 11);
      Run(1);  // the report arrives
      EXPECT_EQ(boss->GetMode(), c.reportsFloat ? 0 : 10);
      EXPECT_EQ(boss->GetSpeed(), c.reportsFloat ? 10.0f : 0.0f);
      EXPECT_EQ(boss->GetState(), kBossWait);
      Run(5);
      EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1) << "reported and burst once";
      EXPECT_EQ(companion->GetAlpha(), 200);
      if (!pattern) {
        EXPECT_EQ(companion->GetHitPoints(), 900) << "rests at full hit points";
      }
      auto player = AddMortal(companion->GetX(), companion->GetY() - 55.0f);
      Run(3);
      EXPECT_EQ(player->Count(kEventStomped), 0) << "out of reach";
    }
  }
}

// The step counter runs from construction: a command 1 after the step's length changes the step in that very
// frame, and a volley of the every-N kind fires at the new counter 0.
TEST_F(TrifelkinTest, TheCompanionsCounterRunsFromConstruction) {
  auto companion = Place<Companion>(132, 1445.0f, 1245.0f);
  Run(1100);
  EXPECT_EQ(companion->GetFlightStep(), 1);
  EXPECT_TRUE(Shots().empty());
  companion->ReceiveInt(Companion::kFirstPattern);
  Run(1);
  EXPECT_NE(companion->GetFlightStep(), 1) << "1 draws 2 instead of itself";
  EXPECT_EQ(companion->GetFlightFrames(), 0);
  EXPECT_EQ(Shots().size(), 2u);
  EXPECT_EQ(companion->GetAlpha(), 170);
}

// Each companion's volleys from its tables: the frame in the step they come, the bullets (a pair of pattern 2
// both ways or a ring of pattern 1 below its limit), their numbers, and the alpha after.
TEST_F(TrifelkinTest, CompanionVolleysFollowTheirTables) {
  struct stCase {
    int companion;  // index in kCompanions
    int32_t command, step;
    std::vector<int32_t> at;  // the counters of the volleys in the step's first 1000 frames
    int32_t kind;
    size_t count;
    int32_t angleStep;  // rings: k x step; pairs: 0 and 32768
    float speed;
    int32_t lifetime;
    float acceleration;
    int32_t moveInts[2];
    float moveFloat;
    int32_t alpha;
  };
  const stCase cases[] = {
      {0, 1, 1, {0, 200, 400, 600, 800, 1000}, 10, 2, 0, 2.0f, 1200, 0.0f, {100, 100}, 120.0f, 170},
      {0, 1, 3, {0, 200, 400, 600, 800, 1000}, 12, 2, 0, 2.0f, 1200, 0.0f, {100, 100}, 120.0f, 170},
      {0, 5, 4, {0, 150, 300, 450, 600, 750, 900}, 11, 2, 0, 2.0f, 1200, 0.0f, {100, 100}, 520.0f, 170},
      {1, 1, 1, {500, 520, 540, 560, 580, 600}, 13, 2, 0, 2.0f, 1200, 0.0f, {100, -100}, 320.0f, 170},
      {1, 1, 2, {}, 12, 2, 0, 2.0f, 1200, 0.0f, {100, -100}, 320.0f, 170},
      {1, 5, 4, {510, 540, 570, 600, 630, 660, 690}, 12, 2, 0, 2.0f, 1900, 0.0f, {60, 60}, 520.0f, 170},
      {2, 1, 2, {0, 400, 800}, 50, 6, 10922, 1.2f, 99999, 0.0f, {0, 0}, 0.0f, 170},
      {2, 5, 2, {0, 700}, 50, 13, 5041, 1.2f, 99999, 0.0f, {0, 0}, 0.0f, 240},
      {3, 1, 1, {400}, 50, 15, 4369, 1.2f, 99999, 0.0f, {0, 0}, 0.0f, 240},
      {3, 1, 2, {0, 400}, 50, 18, 3640, 1.5f, 99999, 0.0f, {0, 0}, 0.0f, 170},
      {3, 1, 3, {0, 400}, 50, 19, 3449, 1.2f, 99999, 0.0f, {0, 0}, 0.0f, 170},
      {3, 1, 4, {0, 400}, 50, 20, 3276, 1.7f, 99999, 0.0f, {0, 0}, 0.0f, 240},
      {3, 5, 1, {0, 700}, 50, 27, 2427, 3.2f, 2000, -0.01f, {160, 160}, 0.0f, 240},
      {3, 5, 2, {500}, 51, 25, 2621, 3.2f, 2000, -0.01f, {160, 160}, 0.0f, 240},
      {3, 5, 3, {600}, 51, 27, 2427, 3.2f, 2000, -0.01f, {160, 160}, 0.0f, 240},
      {3, 5, 4, {500}, 50, 30, 2184, 3.2f, 2000, -0.01f, {160, 160}, 0.0f, 240},
  };
  for (const stCase& c : cases) {
    const stCompanionCase& who = kCompanions[c.companion];
    SCOPED_TRACE(std::string(who.name) + " command " + std::to_string(c.command) + " step " + std::to_string(c.step));
    TearDown();
    SetUp();
    auto companion = Probe<CProbeCompanion>(*who.kind, who.id, 700.0f, 700.0f);
    companion->Force(c.command, c.step, -1, 0);
    std::vector<int32_t> at;
    int32_t alphaAfter = -1;
    for (int n = 0; n <= 1000 && companion->GetFlightStep() == c.step; ++n) {
      const size_t before = Shots().size();
      Run(1);
      if (Shots().size() == before || companion->GetFlightStep() != c.step) continue;
      at.push_back(companion->GetFlightFrames());
      alphaAfter = companion->GetAlpha();
      ASSERT_EQ(Shots().size() - before, c.count);
      for (size_t k = 0; k < c.count; ++k) {
        const stShot& s = recorder_->shots[before + k];
        const bool ring = c.angleStep != 0;
        EXPECT_EQ(s.pattern, ring ? 1 : 2);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_FLOAT_EQ(s.x, companion->GetX() - (ring ? 25.0f : 20.0f));
        EXPECT_EQ(s.angle, ring ? int32_t(k + 1) * c.angleStep : int32_t(k) * 32768);
        EXPECT_FLOAT_EQ(s.speed, c.speed);
        EXPECT_EQ(s.lifetime, c.lifetime);
        EXPECT_FLOAT_EQ(s.acceleration, c.acceleration);
        EXPECT_EQ(s.intValue, c.moveInts[ring ? 0 : k]);
        EXPECT_FLOAT_EQ(s.floatValue, c.moveFloat);
      }
    }
    EXPECT_EQ(at, c.at);
    if (!c.at.empty()) {
      EXPECT_EQ(alphaAfter, c.alpha);
    }
  }
}

// The first frame of a companion's step from each side: the two tests of each axis and the second pose shown.
TEST_F(TrifelkinTest, CompanionsFlyTowardTheirPoints) {
  struct stCase {
    int companion;
    int32_t command, step;
    float fromLeftDx, fromLeftDy, fromRightDx, fromRightDy;  // from (50, 50) and from (1550, 1400)
    int32_t pose;
  };
  const stCase cases[] = {
      {0, 1, 1, 1, 1, -1, -1, 1}, {0, 1, 2, 1, 1, -1, -1, 0}, {0, 5, 3, 1, 1, -1, -1, 0},
      {1, 1, 1, 2, 2, -2, -2, 1}, {1, 5, 4, 2, 2, -2, -2, 1}, {2, 1, 1, 1, 1, -1, -1, 1},
      {2, 5, 2, 1, 1, -1, -1, 0}, {3, 1, 3, 2, 2, -2, -2, 1}, {3, 5, 4, 2, 2, -2, -2, 1},
  };
  for (const stCase& c : cases) {
    const stCompanionCase& who = kCompanions[c.companion];
    SCOPED_TRACE(std::string(who.name) + " command " + std::to_string(c.command) + " step " + std::to_string(c.step));
    TearDown();
    SetUp();
    auto left = Probe<CProbeCompanion>(*who.kind, who.id, 50.0f, 50.0f);
    auto right = Probe<CProbeCompanion>(*who.kind, who.id, 1550.0f, 1400.0f);
    left->Force(c.command, c.step, 5, 0);
    right->Force(c.command, c.step, -1, 0);
    Run(1);
    EXPECT_FLOAT_EQ(left->GetX(), 50.0f + c.fromLeftDx);
    EXPECT_FLOAT_EQ(left->GetY(), 50.0f + c.fromLeftDy);
    EXPECT_FLOAT_EQ(right->GetX(), 1550.0f + c.fromRightDx);
    EXPECT_FLOAT_EQ(right->GetY(), 1400.0f + c.fromRightDy);
    EXPECT_EQ(left->GetAnimation(), 0) << "no pose after the step's first three frames";
    EXPECT_EQ(right->GetAnimation(), c.pose);
  }
}

// Resting: the first companion holds its counter at 0, the second keeps counting, so its step may change
// as soon as the second pattern starts.
TEST_F(TrifelkinTest, TheFirstRestHoldsTheCounterTheSecondKeepsIt) {
  auto first = Place<Companion>(132, 1445.0f, 1245.0f);
  auto second = Place<Companion>(133, 165.0f, 1245.0f);
  first->ReceiveInt(Companion::kResting);
  second->ReceiveInt(Companion::kResting);
  Run(1600);
  EXPECT_EQ(first->GetFlightFrames(), 0);
  EXPECT_EQ(second->GetFlightFrames(), 1600);
  EXPECT_EQ(second->GetAnimation(), 4);
  second->ReceiveInt(Companion::kSecondPattern);
  Run(1);
  EXPECT_EQ(second->GetFlightFrames(), 0) << "past its length: a new step at once";
}

}  // namespace
