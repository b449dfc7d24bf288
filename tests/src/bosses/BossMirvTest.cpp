// The fairy fought alone, normal and alternate: the whole fight (talks, the big fairies, hit points by fight
// state, the breaks, the alternate's late fight states that last 60 frames, the clear), the step carried from
// one fight state into the next and ended at or past its length, each step's flight and volleys from their
// tables, the fade and its draws, and a body box that does not depend on the alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/bosses/CActEnemyBossMirv.h"
#include "src/bosses/CActEnemyBossMirvUra.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using enemytest::stShot;
using objtest::Requests;
using Mirv = CActEnemyBossMirv;

class CProbeMirv : public CActEnemyBossMirv {
 public:
  explicit CProbeMirv(const stKind& kind) : CActEnemyBossMirv(kind) {}
  void Force(int32_t state, int32_t step, int32_t frames, int32_t alpha) {
    state_ = state;
    stateFrames_ = 100;
    attackStep_ = step;
    stepFrames_ = frames;
    alpha_ = alpha;
    hitPoints_ = maxHitPoints_ = 50;
    invincible_ = 0;
  }
};

class MirvTest : public bosstest::BossFixture {
 protected:
  void SetUp() override {
    BossFixture::SetUp();
    CCameraObject::GetInstance()->SetLookAt(600.0f, 700.0f);
    VeskMath::SetRandSeed(1);
  }
  static std::shared_ptr<Mirv> Place(int32_t id, float x, float y) { return BossFixture::Place<Mirv>(id, x, y); }
  static std::shared_ptr<CProbeMirv> Probe(const Mirv::stKind& kind, float x, float y) {
    auto made = std::make_shared<CProbeMirv>(kind);
    made->SetKind(kActorEnemy);
    made->SetId(&kind == &Mirv::kKind ? Mirv::kId : CActEnemyBossMirvUra::kId);
    made->SetPosition(x, y);
    made->SetOldPosition(x, y);
    made->Setup(nullptr);
    Manager().AttachActor(made);
    return made;
  }
  int StateAfter(Mirv& boss, int32_t state, int limit) {
    return Until([&] { return boss.GetState() == state; }, limit);
  }
  // The enemies of an id as (home x, home y, speed, placement int 2).
  static std::vector<std::vector<float>> Enemies(int32_t id) {
    std::vector<std::vector<float>> out;
    Manager().ForEachActor([&](CActBase& a) {
      if (a.GetKind() != kActorEnemy || a.GetId() != id) return;
      auto& e = static_cast<CActEnemyBase&>(a);
      out.push_back({e.GetHomeX(), e.GetHomeY(), e.GetSpeed(), float(e.GetPlacementInt2())});
    });
    return out;
  }
  static int Count(int32_t kind, int32_t id) {
    int n = 0;
    Manager().ForEachActor([&](CActBase& a) { n += a.GetKind() == kind && a.GetId() == id; });
    return n;
  }
};

// The whole fight of each version: woken within 700, talk 8, three big fairies once, fight states of 3, 3, 3
// (alternate 3, 4, 5) hit points, a break with items after each of the first two, the defeat with the players
// protected, talk 9 and the clear. The alternate's later states last at least 60 frames; the normal boss keeps
// its step into the next state, the alternate fades in again.
TEST_F(MirvTest, EachVersionFightsThreeTimesToTheClear) {
  struct stCase {
    int32_t id;
    int32_t points[3];
    bool lasts60;
  };
  const stCase cases[] = {{Mirv::kId, {3, 3, 3}, false}, {CActEnemyBossMirvUra::kId, {3, 4, 5}, true}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.id);
    TearDown();
    SetUp();
    auto boss = Place(c.id, 900.0f, 700.0f);
    ASSERT_TRUE(boss);
    EXPECT_EQ(boss->GetHitPoints(), 1);
    auto player = AddMortal(100.0f, 1000.0f);
    Run(2);
    EXPECT_EQ(boss->GetState(), kBossWait) << "800 away";
    player->SetPosition(250.0f, 1000.0f);
    EXPECT_EQ(StateAfter(*boss, kBossFight1, 3), 2);
    EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 8);
    Run(1);
    EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 21);
    const std::vector<std::vector<float>> fairies = Enemies(Mirv::kBigFairyId);
    ASSERT_EQ(fairies.size(), 3u);
    const float at[3][2] = {{80.0f, 640.0f}, {1080.0f, 640.0f}, {600.0f, 440.0f}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(fairies[i][0], at[i][0]);
      EXPECT_FLOAT_EQ(fairies[i][1], at[i][1]);
      EXPECT_FLOAT_EQ(fairies[i][3], 8.0f) << "placement int 2";
    }
    for (int fight = 0; fight < 3; ++fight) {
      SCOPED_TRACE(fight);
      const int32_t state = kBossFight1 + 2 * fight;
      if (fight > 0) Run(1);
      EXPECT_EQ(boss->GetHitPoints(), c.points[fight]);
      Run(5);
      boss->AddDamage(c.points[fight], 1);
      const int expected = c.lasts60 && fight > 0 ? 60 - boss->GetStateFrames() : 2;
      const int32_t next = fight < 2 ? state + 1 : kBossBurst;
      EXPECT_EQ(StateAfter(*boss, next, 70), expected) << "settled, then the test of the next frame";
      const int32_t step = boss->GetAttackStep(), frames = boss->GetStepFrames();
      if (fight < 2) {
        Run(1);
        EXPECT_EQ(Count(kActorObject, CActEnemyBoss::kItemObjectId), fight + 1) << "items at each break";
        EXPECT_EQ(boss->GetAnimation(), 4);
        EXPECT_EQ(StateAfter(*boss, state + 2, 70), 59);
        if (c.lasts60) {
          EXPECT_EQ(boss->GetAttackStep(), 0) << "the alternate fades in again";
        } else {
          EXPECT_EQ(boss->GetAttackStep(), step) << "kept from the fight state before";
          EXPECT_EQ(boss->GetStepFrames(), frames);
        }
      }
    }
    EXPECT_EQ(player->GetNoDamage(), 1);
    EXPECT_EQ(Count(kActorEnemy, Mirv::kBigFairyId), 3) << "spawned once, never removed";
    EXPECT_EQ(StateAfter(*boss, kBossClosingTalk, 70), 60);
    EXPECT_EQ(boss->GetAlpha(), 255);
    Run(1);
    EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 9);
    EXPECT_EQ(boss->GetState(), kBossClear);
    Requests().clear();
    Run(2);
    EXPECT_EQ(Requests(), std::vector<std::string>(2, "CStateIngameClear"));
  }
}

// A step counter carried from a longer fight state past the new length ends the step at once, instead of
// never (the length is reached or passed).
TEST_F(MirvTest, ACarriedCounterPastTheLengthEndsTheStep) {
  auto boss = Probe(Mirv::kKind, 600.0f, 600.0f);
  boss->Force(kBossFight2, 2, 450, 0);
  VeskMath::SetRandSeed(5);
  const int32_t drawn = VeskMath::RandInt(1, 4);
  VeskMath::SetRandSeed(5);
  Run(1);
  EXPECT_EQ(boss->GetAttackStep(), drawn == 2 ? 1 : drawn);
  EXPECT_LE(boss->GetStepFrames(), 1);
}

// In the normal version the first volley of state 9 comes when the carried counter next reaches a multiple
// of 50; the still bullet of kind 8.
TEST_F(MirvTest, TheSecondStatesFirstVolleyWaitsForTheCarriedCounter) {
  auto boss = Probe(Mirv::kKind, 600.0f, 600.0f);
  boss->Force(kBossFight2, 3, 120, 0);
  Run(29);
  EXPECT_TRUE(Shots().empty());
  Run(1);
  ASSERT_EQ(Shots().size(), 1u);
  const stShot& s = Shots()[0];
  EXPECT_EQ(s.pattern, 6);
  EXPECT_EQ(s.kind, 8);
  EXPECT_FLOAT_EQ(s.x, boss->GetX() - 20.0f);
  EXPECT_FLOAT_EQ(s.speed, 0.0f);
  EXPECT_EQ(s.angle, 0);
  EXPECT_EQ(s.lifetime, 900);
  EXPECT_FLOAT_EQ(s.acceleration, 0.0f);
  EXPECT_EQ(s.intValue, 0);
  EXPECT_EQ(boss->GetAlpha(), 100);
}

// Every step's first frame from each side (the two tests of each axis in order, the pose shown).
TEST_F(MirvTest, StepsFlyToTheirPoints) {
  const Mirv::stKind& normal = Mirv::kKind;
  const Mirv::stKind& ura = CActEnemyBossMirvUra::kUraKind;
  struct stCase {
    const Mirv::stKind* kind;
    int32_t state, step;
    float leftDx, leftDy, rightDx, rightDy;  // from (50, 50) and from (1300, 1300)
    int32_t poseLeft, poseRight;
  };
  const stCase cases[] = {
      {&normal, kBossFight1, 1, 2, 2, -2, -2, 2, 2}, {&normal, kBossFight2, 2, 2, 2, -2, -2, 3, 3},
      {&normal, kBossFight3, 3, 2, 2, -2, -2, 3, 3}, {&normal, kBossFight3, 4, 2, 2, -2, -2, 3, 3},
      {&ura, kBossFight1, 1, 3, 3, -3, -3, 2, 3},    {&ura, kBossFight1, 2, 3, 3, -3, -3, 3, 3},
      {&ura, kBossFight1, 4, 3, 3, -3, -3, 2, 3},    {&ura, kBossFight1, 5, 3, 3, -3, -3, 2, 3},
      {&ura, kBossFight2, 3, 3, 3, -3, -3, 2, 3},    {&ura, kBossFight3, 2, 3, 3, -3, -3, 2, 3},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " step " + std::to_string(c.step) + (c.kind == &ura ? " alternate" : ""));
    TearDown();
    SetUp();
    auto left = Probe(*c.kind, 50.0f, 50.0f);
    auto right = Probe(*c.kind, 1300.0f, 1300.0f);
    left->Force(c.state, c.step, 1, 0);
    right->Force(c.state, c.step, 1, 0);
    Run(1);
    EXPECT_FLOAT_EQ(left->GetX(), 50.0f + c.leftDx);
    EXPECT_FLOAT_EQ(left->GetY(), 50.0f + c.leftDy);
    EXPECT_FLOAT_EQ(right->GetX(), 1300.0f + c.rightDx);
    EXPECT_FLOAT_EQ(right->GetY(), 1300.0f + c.rightDy);
    EXPECT_EQ(left->GetAnimation(), c.poseLeft);
    EXPECT_EQ(right->GetAnimation(), c.poseRight);
  }
}

// Each fight state's volleys: the counters in a step's first 600 frames and what each fires.
TEST_F(MirvTest, VolleysFollowTheirTables) {
  const Mirv::stKind& normal = Mirv::kKind;
  const Mirv::stKind& ura = CActEnemyBossMirvUra::kUraKind;
  struct stCase {
    const Mirv::stKind* kind;
    int32_t state, step;
    std::vector<int32_t> at;
    std::vector<int32_t> kinds;
    std::vector<int32_t> angles;  // kRandom: drawn
    int32_t pattern;
    float offset, speed;
    int32_t lifetime;
    float acceleration;
    int32_t moveInt;
    float moveFloat;
    int32_t alpha;  // after a volley; -1: as it was
  };
  constexpr int32_t kRandom = 99999;
  const std::vector<int32_t> fan = {0, -1000, 1000};
  std::vector<int32_t> ring15, ring18, ring23;
  for (int32_t k = 1; k <= 15; ++k) ring15.push_back(4369 * k);
  for (int32_t k = 1; k <= 18; ++k) ring18.push_back(3640 * k);
  for (int32_t k = 1; k <= 23; ++k) ring23.push_back(2849 * k);
  const stCase cases[] = {
      {&normal, kBossFight1, 1, {200, 400}, {33, 32, 32}, fan, 6, 20, 1.0f, 1200, 0.01f, 100, 0.0f, 100},
      {&normal, kBossFight1, 4, {200, 400}, {32, 30, 30}, fan, 6, 20, 1.0f, 1200, 0.01f, 100, 0.0f, 100},
      {&ura,
       kBossFight1,
       1,
       {200, 220, 240, 260, 280, 300},
       {33, 32, 32},
       fan,
       6,
       20,
       2.0f,
       1200,
       0.01f,
       200,
       0.0f,
       100},
      {&ura,
       kBossFight1,
       3,
       {200, 220, 240, 260, 280, 300},
       std::vector<int32_t>(15, 11),
       ring15,
       2,
       25,
       2.0f,
       1200,
       0.0f,
       120,
       320.0f,
       100},
      {&ura,
       kBossFight1,
       5,
       {200, 220, 240, 260, 280, 300, 320, 340, 360, 380, 400},
       {33, 32, 32},
       fan,
       6,
       20,
       2.0f,
       1200,
       0.01f,
       200,
       0.0f,
       100},
      {&ura, kBossFight2, 2, {20, 40, 60}, {6}, {kRandom}, 3, 20, 0.0f, 1800, 0.003f, 800, 0.0f, 100},
      {&ura, kBossFight3, 1, {200}, std::vector<int32_t>(18, 10), ring18, 2, 25, 1.8f, 1800, 0.0f, 20, 300.0f, -1},
      {&ura, kBossFight3, 2, {200}, std::vector<int32_t>(23, 12), ring23, 3, 25, 0.5f, 1800, 0.002f, 400, 180.0f, -1},
      {&ura,
       kBossFight3,
       4,
       {207, 216, 225, 234, 243, 252, 261, 270, 279, 288, 297, 306, 315, 324, 333, 342},
       {3, 3, 3},
       {kRandom, kRandom, kRandom},
       3,
       25,
       3.0f,
       1800,
       0.002f,
       400,
       180.0f,
       -1},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " step " + std::to_string(c.step) + (c.kind == &ura ? " alternate" : ""));
    TearDown();
    SetUp();
    auto boss = Probe(*c.kind, 600.0f, 600.0f);
    boss->Force(c.state, c.step, 0, 50);
    std::vector<int32_t> at;
    const int limit = c.at.back() + 1;
    for (int n = 0; n < limit && boss->GetAttackStep() == c.step; ++n) {
      const size_t before = Shots().size();
      const int32_t alpha = boss->GetAlpha();
      // The random angles of the volley, drawn again from the same seed.
      VeskMath::SetRandSeed(100 + n);
      std::vector<int32_t> random;
      for (int k = 0; k < 3; ++k) random.push_back(VeskMath::RandInt(0, 65535));
      VeskMath::SetRandSeed(100 + n);
      Run(1);
      if (Shots().size() == before) continue;
      at.push_back(boss->GetStepFrames());
      ASSERT_EQ(Shots().size() - before, c.kinds.size());
      for (size_t k = 0; k < c.kinds.size(); ++k) {
        const stShot& s = Shots()[before + k];
        EXPECT_EQ(s.pattern, c.pattern);
        EXPECT_EQ(s.kind, c.kinds[k]);
        EXPECT_FLOAT_EQ(s.x, boss->GetX() - c.offset);
        EXPECT_FLOAT_EQ(s.y, boss->GetY() - c.offset);
        EXPECT_EQ(s.angle, c.angles[k] != kRandom ? c.angles[k] : random[k]);
        EXPECT_FLOAT_EQ(s.speed, c.speed);
        EXPECT_EQ(s.lifetime, c.lifetime);
        EXPECT_FLOAT_EQ(s.acceleration, c.acceleration);
        EXPECT_EQ(s.intValue, c.moveInt);
        EXPECT_FLOAT_EQ(s.floatValue, c.moveFloat);
      }
      EXPECT_EQ(boss->GetAlpha(), c.alpha >= 0 ? c.alpha : alpha > 20 ? alpha - 2 : alpha);
    }
    EXPECT_EQ(at, c.at);
  }
}

// The last fight state of the normal version throws a fuzzball from the boss every 200 frames, its speed drawn
// from -2 to 2; they stay after the fight.
TEST_F(MirvTest, TheLastStateThrowsFuzzballs) {
  auto boss = Probe(Mirv::kKind, 600.0f, 600.0f);
  boss->Force(kBossFight3, 3, 199, 50);
  VeskMath::SetRandSeed(9);
  const int32_t speed = VeskMath::RandInt(-2, 2);
  VeskMath::SetRandSeed(9);
  Run(1);
  const std::vector<std::vector<float>> thrown = Enemies(Mirv::kFuzzballId);
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_FLOAT_EQ(thrown[0][0], boss->GetX());
  EXPECT_FLOAT_EQ(thrown[0][1], boss->GetY());
  EXPECT_FLOAT_EQ(thrown[0][2], float(speed));
  EXPECT_EQ(boss->GetAlpha(), 48) << "a throw leaves the alpha as it was";
  EXPECT_TRUE(Shots().empty());
}

// Step 0 fades by 2 (the alternate's first state by 4), then draws 1..3 (the alternate's first state 1..5);
// the alternate's first point is followed by a draw from 2..5.
TEST_F(MirvTest, TheFadeAndTheDraws) {
  struct stCase {
    const Mirv::stKind* kind;
    int32_t state;
    int frames;
    int32_t lo, hi;
  };
  const stCase cases[] = {{&Mirv::kKind, kBossFight1, 128, 1, 3},
                          {&CActEnemyBossMirvUra::kUraKind, kBossFight1, 64, 1, 5},
                          {&CActEnemyBossMirvUra::kUraKind, kBossFight3, 128, 1, 3}};
  for (const stCase& c : cases) {
    TearDown();
    SetUp();
    auto boss = Probe(*c.kind, 600.0f, 600.0f);
    boss->Force(c.state, 0, 0, 255);
    Run(c.frames - 1);
    EXPECT_EQ(boss->GetAttackStep(), 0);
    VeskMath::SetRandSeed(4);
    const int32_t step = VeskMath::RandInt(c.lo, c.hi);
    VeskMath::SetRandSeed(4);
    Run(1);
    EXPECT_EQ(boss->GetAttackStep(), step);
  }
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    TearDown();
    SetUp();
    auto boss = Probe(CActEnemyBossMirvUra::kUraKind, 600.0f, 600.0f);
    boss->Force(kBossFight1, 1, 599, 0);
    VeskMath::SetRandSeed(seed);
    const int32_t step = VeskMath::RandInt(2, 5);
    VeskMath::SetRandSeed(seed);
    Run(1);
    EXPECT_EQ(boss->GetAttackStep(), step) << seed;
  }
}

// Faded out of sight, the boss still has its body box: a stomp lands.
TEST_F(MirvTest, StompedWhileFadedOut) {
  auto boss = Probe(Mirv::kKind, 600.0f, 600.0f);
  boss->Force(kBossFight1, 0, 0, 3);
  auto player = AddMortal(600.0f, 535.0f);  // feet at 575, above the boss's centre
  Run(1);
  EXPECT_EQ(boss->GetAlpha(), 1);
  EXPECT_EQ(player->Count(kEventStomped), 1);
  EXPECT_EQ(boss->GetHitPoints(), 49);
}

// The alternate draws the aim marker over its sprite; the normal one the sprite alone.
TEST_F(MirvTest, OnlyTheAlternateDrawsTheAimMarker) {
  auto normal = Place(Mirv::kId, 700.0f, 700.0f);
  Queue().Clear();
  normal->Draw();
  EXPECT_EQ(Queue().GetSpriteCount(), 1u);
  auto ura = Place(CActEnemyBossMirvUra::kId, 700.0f, 700.0f);
  Queue().Clear();
  ura->Draw();
  EXPECT_EQ(Queue().GetSpriteCount(), 2u);
}

}  // namespace
