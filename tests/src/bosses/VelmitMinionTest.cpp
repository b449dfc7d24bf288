// The floating minion beside Yorra and its alternate version: the states its mode value and the boss's
// messages set (roam, knock-out at 99 or 98 with the report, sinking and rising, getting up, hover and dash on
// the direction of their first frame, swoop), the alternate version's differences, the sliding shell that is
// the only thing to take its hit points, and hostile mode values.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "src/bosses/CActEnemyZakoVelmit.h"
#include "src/bosses/CActEnemyZakoVelmitUra.h"
#include "src/enemies/CActEnemyKedamaGreen.h"
#include "src/enemies/KedamaRules.h"
#include "src/stage/CActManager.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using Velmit = CActEnemyZakoVelmit;

class VelmitMinionTest : public enemytest::StageEnemyFixture {
 protected:
  void SetUp() override {
    StageEnemyFixture::SetUp();
    CCameraObject::GetInstance()->SetLookAt(640.0f, 900.0f);
  }
  std::shared_ptr<Velmit> AddMinion(int32_t id, float x, float y, int32_t mode, float speed = 0.0f) {
    stPlacement p;
    p.id = id;
    p.x = x - 20.0f;
    p.y = y - 20.0f;
    p.mode = mode;
    p.speed = speed;
    auto m = std::dynamic_pointer_cast<Velmit>(CActEnemyFactory::CreateEnemy(p));
    if (m) Manager().AttachActor(m);
    return m;
  }
  // The floats sent this frame, as (target, value).
  static std::vector<std::pair<int32_t, float>> FloatsSent() {
    std::vector<std::pair<int32_t, float>> out;
    for (const stActMessage& m : Manager().GetQueuedMessages()) {
      if (m.flags == CActManager::kMessageFloat) out.push_back({m.targetId, m.floatValue});
    }
    return out;
  }
  // Frames until its state is `state` (at most `limit`); the frames it took, -1 if never.
  int Until(Velmit& m, int32_t state, int limit) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (m.GetMode() == state) return n;
    }
    return -1;
  }
};

// Roaming it homes in at 1.2 for 600 frames, then 0.8, bobbing; a hit to 99 knocks it out with the burst and
// the report to its boss; it sinks to 1000, blinks on frame 20 and gets up after 600 frames with 100 points.
TEST_F(VelmitMinionTest, RoamsIsKnockedOutSinksAndGetsUp) {
  struct stCase {
    int32_t id, boss;
  } cases[] = {{130, 127}, {110, 107}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.id);
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    auto m = AddMinion(c.id, 600.0f, 900.0f, Velmit::kRoam);
    AddMortal(200.0f, 900.0f);
    Frame();
    EXPECT_FLOAT_EQ(m->GetSpeed(), 1.2f);
    EXPECT_EQ(m->GetAnimation(), 1) << "the player to the left";
    // Toward the player at 1.2; the alternate one sways 3 x cos b sideways besides (b starts at 0).
    EXPECT_NEAR(m->GetX(), 600.0f - 1.2f + (c.id == 110 ? 3.0f : 0.0f), 0.001f);
    EXPECT_TRUE(m->TestFlag(kFlagNoPlayerShot) && m->TestFlag(kFlagNoArm) && m->TestFlag(kFlagNoTerrain) &&
                m->TestFlag(kFlagWalkerBody));
    Frames(600);
    EXPECT_FLOAT_EQ(m->GetSpeed(), 0.8f);
    m->SetPosition(600.0f, 960.0f);
    const int sparks = EffectCount(49), rings = EffectCount(47);
    m->AddDamage(1, 1);
    Frame();
    EXPECT_EQ(m->GetHitPoints(), 99);
    Frame();
    EXPECT_EQ(m->GetMode(), Velmit::kRoamDown);
    EXPECT_EQ(EffectCount(49) - sparks, 11);
    EXPECT_EQ(EffectCount(47) - rings, 6);
    EXPECT_EQ(FloatsSent(), (std::vector<std::pair<int32_t, float>>{{c.boss, 10.0f}}));
    const float y = m->GetY();
    Frames(19);
    EXPECT_FLOAT_EQ(m->GetY(), y + 19.0f) << "sinking 1 a frame";
    EXPECT_EQ(m->GetAnimation(), 2);
    Frame();
    EXPECT_EQ(m->GetAnimation(), 4) << "the blink on frame 20 only";
    Frame();
    EXPECT_EQ(m->GetAnimation(), 2);
    Frames(100);
    EXPECT_GE(m->GetY(), 1000.0f);
    EXPECT_LT(m->GetY(), 1001.0f) << "it stops at 1000";
    EXPECT_EQ(Until(*m, Velmit::kRoam, 600), 601 - 121) << "up once the counter passes 600";
    EXPECT_EQ(m->GetHitPoints(), 100);
    EXPECT_EQ(FloatsSent(), (std::vector<std::pair<int32_t, float>>{{c.boss, 0.0f}}));
  }
}

// Below y 1080 it rises 6 a frame whatever its state.
TEST_F(VelmitMinionTest, BelowTheLineItRises) {
  auto m = AddMinion(130, 600.0f, 1200.0f, Velmit::kIdle);
  Frame();
  EXPECT_FLOAT_EQ(m->GetY(), 1194.0f);
  Frames(19);
  EXPECT_FLOAT_EQ(m->GetY(), 1080.0f);
  Frames(5);
  EXPECT_FLOAT_EQ(m->GetY(), 1080.0f);
}

// Sent 3 it takes its full points and hovers, then dashes, each along the direction it measured on its
// first frame, however the player moves; a hit during the hover knocks the normal one out only as the dash
// begins, the alternate one at once (at 98).
TEST_F(VelmitMinionTest, HoverAndDashKeepTheirFirstDirection) {
  auto m = AddMinion(130, 600.0f, 900.0f, Velmit::kHoverStart);
  auto player = AddMortal(900.0f, 900.0f);
  Frame();
  EXPECT_EQ(m->GetMode(), Velmit::kHover);
  EXPECT_EQ(m->GetHitPoints(), 100);
  Frame();
  player->SetPosition(300.0f, 600.0f);
  Frames(118);
  EXPECT_FLOAT_EQ(m->GetX(), 600.0f) << "still until frame 120";
  Frames(10);
  EXPECT_GT(m->GetX(), 600.0f) << "toward where the player was";
  EXPECT_EQ(m->GetAnimation(), 0);
  m->AddDamage(1, 1);
  Frames(2);
  EXPECT_EQ(m->GetMode(), Velmit::kHover) << "a hover does not knock it out";
  EXPECT_EQ(Until(*m, Velmit::kDash, 400), 501 - 131);
  Frame();
  EXPECT_EQ(m->GetMode(), Velmit::kDashDown) << "its lowered points knock it out as the dash begins";
  EXPECT_EQ(m->GetAnimation(), 2);
  EXPECT_EQ(Until(*m, Velmit::kHoverStart, 700), 601);
  EXPECT_EQ(FloatsSent(), (std::vector<std::pair<int32_t, float>>{{127, 0.0f}}));

  // The dash: measured on its first frame, then 3 a frame that way.
  Manager().DetachAll();
  CPlayerMonitor::GetInstance()->Clear();
  auto dash = AddMinion(130, 600.0f, 900.0f, Velmit::kDash);
  auto p2 = AddMortal(300.0f, 900.0f);
  Frame();
  EXPECT_EQ(dash->GetAnimation(), 1);
  p2->SetPosition(1000.0f, 900.0f);
  Frames(119);
  const float x = dash->GetX();
  Frame();
  EXPECT_NEAR(dash->GetX(), x - 3.0f, 0.01f) << "still toward the left";
  EXPECT_EQ(Until(*dash, Velmit::kHover, 400), 401 - 121);

  // The alternate one is knocked out in the hover at 98, and gets up straight into the hover after 500.
  Manager().DetachAll();
  CPlayerMonitor::GetInstance()->Clear();
  auto ura = AddMinion(110, 600.0f, 900.0f, Velmit::kHover);
  AddMortal(300.0f, 900.0f);
  ura->AddDamage(1, 1);
  Frames(3);
  EXPECT_EQ(ura->GetMode(), Velmit::kHover);
  ura->AddDamage(1, 1);
  Frames(2);
  EXPECT_EQ(ura->GetMode(), Velmit::kDashDown);
  EXPECT_EQ(FloatsSent(), (std::vector<std::pair<int32_t, float>>{{107, 10.0f}}));
  EXPECT_EQ(Until(*ura, Velmit::kHover, 600), 501);
  EXPECT_EQ(ura->GetHitPoints(), 100);
}

// Sent 8 it stays put with full points; sent 9 it swoops toward the player, is knocked out at 98, and gets
// up with 99 so one more hit knocks it out again. The alternate one stays down longer, keeps its counter and
// does not tell the boss it got up.
TEST_F(VelmitMinionTest, IdleAndSwoop) {
  struct stCase {
    int32_t id, downFor;
    bool tellsUp;
  } cases[] = {{130, 1200, true}, {110, 1600, false}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.id);
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    auto m = AddMinion(c.id, 600.0f, 800.0f, Velmit::kIdle, 1.2f);
    AddMortal(300.0f, 1000.0f);
    m->AddDamage(5, 1);
    Frames(3);
    EXPECT_EQ(m->GetHitPoints(), 100);
    EXPECT_FLOAT_EQ(m->GetX(), 600.0f);
    m->ReceiveInt(Velmit::kSwoop);
    Frame();
    EXPECT_LT(m->GetX(), 600.0f);
    m->AddDamage(1, 1);
    Frames(3);
    EXPECT_EQ(m->GetMode(), Velmit::kSwoop) << "99 is not enough";
    m->AddDamage(1, 1);
    Frames(2);
    EXPECT_EQ(m->GetMode(), Velmit::kSwoopDown);
    const float x = m->GetX();
    EXPECT_EQ(Until(*m, Velmit::kSwoop, 2000), c.downFor + 1);
    EXPECT_FLOAT_EQ(m->GetX(), x) << "it floats still while down";
    EXPECT_EQ(m->GetHitPoints(), 99);
    EXPECT_EQ(FloatsSent().size(), c.tellsUp ? 1u : 0u);
    EXPECT_EQ(m->GetFrameCounter(), c.tellsUp ? 0 : c.downFor + 1);
    m->AddDamage(1, 1);
    Frames(2);
    EXPECT_EQ(m->GetMode(), Velmit::kSwoopDown);
  }
}

// A sliding shell strikes it: one point off the minion, and the shell, struck back, is gone. Stomps and
// touches do nothing to it; touching it hurts the player.
TEST_F(VelmitMinionTest, OnlyASlidingShellTakesItsPoints) {
  auto m = AddMinion(130, 600.0f, 1000.0f, Velmit::kIdle);
  auto player = AddPlayer(300.0f, 1000.0f);
  stPlacement p;
  p.id = 3;
  p.x = 500.0f - 20.0f;
  p.y = 1000.0f - 20.0f;
  auto shell = CActEnemyFactory::CreateEnemy(p);
  ASSERT_TRUE(shell);
  Manager().AttachActor(shell);
  shell->OnEvent(kEventPlayerAttack);
  shell->OnEvent(KedamaRules::kEventKickRight);
  m->ReceiveInt(Velmit::kRoam);
  int frames = 0;
  while (!shell->IsKilled() && frames < 60) {
    Frame();
    ++frames;
  }
  EXPECT_LT(frames, 60);
  EXPECT_EQ(m->GetMode(), Velmit::kRoamDown);
  EXPECT_EQ(m->GetHitPoints(), 99);

  player->SetPosition(m->GetX(), m->GetY() - 30.0f);
  player->damage.clear();
  Frame();
  EXPECT_EQ(player->damage, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}})) << "from above it hurts as well";
  EXPECT_EQ(m->GetHitPoints(), 99);
}

// Any mode value loads and runs; one that names no state leaves it floating where it is.
TEST_F(VelmitMinionTest, ModesThatNameNoStateDoNothing) {
  for (int32_t mode : {2, 7, 11, -1, 2147483647}) {
    SCOPED_TRACE(mode);
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    auto m = AddMinion(130, 600.0f, 900.0f, mode, 1e30f);
    AddMortal(300.0f, 900.0f);
    m->AddDamage(50, 1);
    Frames(30);
    EXPECT_FLOAT_EQ(m->GetX(), 600.0f);
    EXPECT_FLOAT_EQ(m->GetY(), 900.0f);
    EXPECT_EQ(m->GetMode(), mode);
  }
}

}  // namespace
