// The boss Yorra and its alternate version: the machine with its numbers (waking, talks 19 and 20, hit points
// by players, breaks, the defeat, the clear), the three attack scripts (holes, candidate points, rings, the
// rest while the minion reports, the minion's orders), the halo turning in the update, and a boss with
// nobody in play.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/bosses/CActEnemyBossYorra.h"
#include "src/bosses/CActEnemyBossYorraUra.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/CActManager.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using enemytest::stShot;
using objtest::Requests;
using Yorra = CActEnemyBossYorra;

struct stPoint {
  float x, y;
};

class BossYorraTest : public bosstest::BossFixture {
 protected:
  void SetUp() override {
    BossFixture::SetUp();
    CCameraObject::GetInstance()->SetLookAt(640.0f, 900.0f);
    VeskMath::SetRandSeed(7);
  }
  // Made by the factory as a stage places it, standing at (x, y).
  static std::shared_ptr<Yorra> AddBoss(int32_t id, float x, float y) { return Place<Yorra>(id, x, y); }
  // Into a fight state; the next frame is its first.
  void StartFight(Yorra& boss, int32_t state) {
    boss.SetState(state);
    recorder_->shots.clear();
    frame_ = 0;
  }
  // Frames until the attack step is `step` (at most `limit`); the frames it took, -1 if never.
  int Until(Yorra& boss, int32_t step, int limit) {
    return BossFixture::Until([&] { return boss.GetAttackStep() == step; }, limit);
  }
  static std::vector<stPoint> Holes() {
    std::vector<stPoint> holes;
    Manager().ForEachActor([&](CActBase& a) {
      if (a.GetKind() == kActorObject && a.GetId() == Yorra::kHoleId) holes.push_back({a.GetX(), a.GetY()});
    });
    return holes;
  }
  static std::vector<std::pair<int32_t, int32_t>> IntsSent() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const stActMessage& m : Manager().GetQueuedMessages()) {
      if (m.flags == CActManager::kMessageInt) out.push_back({m.targetId, m.intValue});
    }
    return out;
  }
};

// From waiting to the clear: it wakes within 900 across and 330 up or down, asks for talk 19, fights three
// times with the hit points of one player, breaks with items, bursts, asks for talk 20 and then the clear.
TEST_F(BossYorraTest, TheMachineRunsWithItsNumbers) {
  struct stWake {
    float dx, dy;
    bool wakes;
  } cases[] = {{900.0f, 330.0f, true}, {901.0f, 0.0f, false}, {-900.0f, -330.0f, true}, {100.0f, 331.0f, false}};
  for (const stWake& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy));
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    auto boss = AddBoss(127, 600.0f, 900.0f);
    AddMortal(600.0f + c.dx, 900.0f + c.dy);
    Run(2);
    EXPECT_EQ(boss->GetState() != kBossWait, c.wakes);
  }
  Manager().DetachAll();
  CPlayerMonitor::GetInstance()->Clear();
  Requests().clear();
  auto boss = AddBoss(127, 600.0f, 900.0f);
  auto player = AddMortal(300.0f, 1000.0f);
  Run(2);
  EXPECT_EQ(boss->GetState(), kBossFight1);
  EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameTalk"});
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 19);
  Run(1);
  EXPECT_EQ(boss->GetHitPoints(), 5);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 20);
  EXPECT_TRUE(boss->TestFlag(kFlagWalkerBody)) << "a big fuzzball strikes it and is struck back";
  const int32_t points[] = {10, 10};
  const int32_t breaks[] = {kBossBreak1, kBossBreak2};
  for (int f = 0; f < 2; ++f) {
    boss->AddDamage(boss->GetHitPoints(), 1);
    Run(2);
    EXPECT_EQ(boss->GetState(), breaks[f]);
    Run(1);
    int items = 0;
    Manager().ForEachActor([&](CActBase& a) { items += a.GetKind() == kActorObject && a.GetId() == 247; });
    EXPECT_EQ(items, f + 1) << "one power-up a break for the one player";
    Run(59);
    EXPECT_EQ(boss->GetState(), breaks[f] + 1) << "the break lasts 60 frames";
    Run(1);
    EXPECT_EQ(boss->GetHitPoints(), points[f]);
  }
  boss->AddDamage(boss->GetHitPoints(), 1);
  Run(2);
  EXPECT_EQ(boss->GetState(), kBossBurst);
  EXPECT_EQ(player->GetNoDamage(), 1);
  Run(60);
  EXPECT_EQ(boss->GetState(), kBossClosingTalk);
  Requests().clear();
  Run(1);
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 20);
  EXPECT_EQ(boss->GetState(), kBossClear);
  Run(2);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"CStateIngameTalk", "CStateIngameClear", "CStateIngameClear"}));
}

// Hit points by fight and by the number of players (0 counts as one); the alternate version's second fight
// has fewer than its third, the normal one the same.
TEST_F(BossYorraTest, HitPointsByFightAndPlayers) {
  struct stCase {
    int32_t id, state, players, points;
  } cases[] = {
      {127, kBossFight1, 0, 5},  {127, kBossFight1, 2, 7},  {127, kBossFight1, 4, 11}, {127, kBossFight2, 1, 10},
      {127, kBossFight2, 3, 16}, {127, kBossFight3, 3, 16}, {127, kBossFight3, 4, 19}, {107, kBossFight1, 3, 9},
      {107, kBossFight2, 2, 12}, {107, kBossFight2, 4, 16}, {107, kBossFight3, 2, 13}, {107, kBossFight3, 4, 19},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " state " + std::to_string(c.state) + " players " + std::to_string(c.players));
    Manager().DetachAll();
    CIngameConstant::GetInstance()->playerCount = c.players;
    auto boss = AddBoss(c.id, 600.0f, 900.0f);
    StartFight(*boss, c.state);
    Run(1);
    EXPECT_EQ(boss->GetHitPoints(), c.points);
  }
}

// The first fight: a hole where it stands at 60, the fade from 80 by 3, three candidate points at 10 with a
// hole at each, out at one of them at 30, in by 5 a frame, then the two rings and back to step 1 at 600.
TEST_F(BossYorraTest, FirstFightTravelsByHolesAndFiresTwoRings) {
  for (int32_t id : {127, 107}) {
    SCOPED_TRACE(id);
    Manager().DetachAll();
    auto boss = AddBoss(id, 600.0f, 900.0f);
    AddMortal(300.0f, 1000.0f);
    StartFight(*boss, kBossFight1);
    Run(59);
    EXPECT_TRUE(Holes().empty());
    Run(1);
    ASSERT_EQ(Holes().size(), 1u);
    EXPECT_FLOAT_EQ(Holes()[0].x, 600.0f - 20.0f + 20.0f);
    EXPECT_FLOAT_EQ(Holes()[0].y, 900.0f - 35.0f + 20.0f);
    EXPECT_EQ(boss->GetAttackStep(), 1);
    Run(19);
    EXPECT_EQ(boss->GetAlpha(), 255) << "the counter ran on from 60; the fade starts at 80";
    Run(1);
    EXPECT_EQ(boss->GetAlpha(), 252);
    EXPECT_EQ(Until(*boss, 2, 100), 84) << "255 / 3 frames to 0";
    EXPECT_EQ(boss->GetAlpha(), 0);
    Run(10);
    const std::vector<stPoint> holes = Holes();
    ASSERT_EQ(holes.size(), 4u);
    const float xs[] = {100.0f, 500.0f, id == 127 ? 900.0f : 920.0f};
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(boss->GetCandidateX(i), xs[i]);
      EXPECT_GE(boss->GetCandidateY(i), 660.0f);
      EXPECT_LE(boss->GetCandidateY(i), 960.0f);
      EXPECT_FLOAT_EQ(holes[i + 1].x, xs[i] + 20.0f) << "a hole at the point itself, before the factory's offset";
      EXPECT_FLOAT_EQ(holes[i + 1].y, boss->GetCandidateY(i) + 20.0f);
    }
    Run(20);
    bool atOne = false;
    for (int i = 0; i < 3; ++i) {
      atOne |= boss->GetX() == boss->GetCandidateX(i) && boss->GetY() == boss->GetCandidateY(i);
    }
    EXPECT_TRUE(atOne);
    EXPECT_EQ(boss->GetAlpha(), 5);
    EXPECT_EQ(Until(*boss, 3, 60), 50);
    EXPECT_EQ(boss->GetAlpha(), 255);
    recorder_->shots.clear();
    Run(150);
    const std::vector<stShot> first = ShotsOfKind(15), second = ShotsOfKind(16);
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 8u);
    for (int k = 0; k < 5; ++k) {
      const stShot& s = first[k];
      EXPECT_EQ(s.angle, 13107 * (k + 1));
      EXPECT_EQ(s.pattern, 2);
      EXPECT_FLOAT_EQ(s.speed, 2.0f);
      EXPECT_EQ(s.lifetime, 1500);
      EXPECT_FLOAT_EQ(s.acceleration, 0.0f);
      EXPECT_EQ(s.intValue, 500);
      EXPECT_FLOAT_EQ(s.floatValue, 300.0f);
      EXPECT_FLOAT_EQ(s.x, boss->GetX() - 25.0f);
      EXPECT_FLOAT_EQ(s.y, boss->GetY() - 25.0f);
    }
    EXPECT_EQ(first[0].frame, second[0].frame - 100);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(second[k].angle, 8191 * (k + 1));
      EXPECT_FLOAT_EQ(second[k].speed, 3.0f);
      EXPECT_EQ(second[k].intValue, 200);
      EXPECT_FLOAT_EQ(second[k].floatValue, 300.0f);
    }
    EXPECT_EQ(Until(*boss, 1, 600), (id == 127 ? 600 : 400) - 150);
    EXPECT_EQ(recorder_->shots.size(), 13u);
  }
}

// A report that comes while the boss fades or travels waits for the bullet step, which rests at once; the
// rest lasts 300 frames (alternate 390) where the boss is, and a report still held rests it again.
TEST_F(BossYorraTest, AReportWaitsForAStepThatReactsAndRestsIt) {
  for (int32_t id : {127, 107}) {
    SCOPED_TRACE(id);
    Manager().DetachAll();
    auto boss = AddBoss(id, 600.0f, 900.0f);
    AddMortal(300.0f, 1000.0f);
    StartFight(*boss, kBossFight1);
    Run(1);
    boss->ReceiveFloat(0.0f);
    EXPECT_EQ(Until(*boss, 1, 100), 59);
    boss->ReceiveFloat(Yorra::kReport);
    // Steps 1 and 2 do not react: the fade from 80 (85 frames), the way in (80 frames); the bullet step rests
    // on the frame it begins.
    EXPECT_EQ(Until(*boss, Yorra::kRestStep, 400), 20 + 84 + 80);
    EXPECT_EQ(boss->GetAlpha(), 255);
    const float x = boss->GetX(), y = boss->GetY();
    const int rest = id == 127 ? 300 : 390;
    EXPECT_EQ(Until(*boss, 0, 500), rest);
    EXPECT_EQ(boss->GetX(), x);
    EXPECT_EQ(boss->GetY(), y);
    EXPECT_TRUE(recorder_->shots.empty());
    Run(1);
    EXPECT_EQ(boss->GetAttackStep(), Yorra::kRestStep) << "the report is still held";
    boss->ReceiveFloat(0.0f);
    EXPECT_EQ(Until(*boss, 0, 500), rest);
    EXPECT_EQ(Until(*boss, 1, 100), 60) << "no report: the hole and the fade again";
  }
}

// The second fight: the minion is sent 3 on the first frame and again, with the report cleared, after the
// wait; a hole at 30, four candidate points at 100, out at 130 without a fade; a ring of 13 at 50 and a
// shower of single bullets.
TEST_F(BossYorraTest, SecondFightSendsTheMinionAndShowers) {
  struct stCase {
    int32_t id, minion, wait, showers, firstShower, showerEvery, end, rest;
  } cases[] = {{127, 130, 120, 16, 150, 10, 550, 400}, {107, 110, 60, 13, 152, 8, 370, 430}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.id);
    Manager().DetachAll();
    auto boss = AddBoss(c.id, 600.0f, 900.0f);
    AddMortal(300.0f, 1000.0f);
    StartFight(*boss, kBossFight2);
    boss->ReceiveFloat(Yorra::kReport);
    Run(1);
    EXPECT_EQ(IntsSent(), (std::vector<std::pair<int32_t, int32_t>>{{c.minion, 3}}));
    EXPECT_EQ(boss->GetSpeed(), 0.0f) << "a fight starts without a report";
    boss->ReceiveFloat(Yorra::kReport);
    EXPECT_EQ(Until(*boss, 1, 200), c.wait - 1) << "step 0 does not react";
    EXPECT_EQ(IntsSent(), (std::vector<std::pair<int32_t, int32_t>>{{c.minion, 3}}));
    EXPECT_EQ(boss->GetSpeed(), 0.0f) << "cleared as step 0 ends";
    EXPECT_EQ(Until(*boss, 2, 40), 30);
    EXPECT_EQ(Holes().size(), 1u);
    EXPECT_EQ(boss->GetAlpha(), 255);
    Run(100);
    ASSERT_EQ(Holes().size(), 5u);
    const float xs[] = {100.0f, 400.0f, 700.0f, 1000.0f};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(boss->GetCandidateX(i), xs[i]);
      EXPECT_GE(boss->GetCandidateY(i), 560.0f);
      EXPECT_LE(boss->GetCandidateY(i), 960.0f);
    }
    EXPECT_EQ(Until(*boss, 3, 40), 30) << "already at 255: out and on in the same frame";
    recorder_->shots.clear();
    Run(c.end - 1);
    const std::vector<stShot> ring = ShotsOfKind(15), shower = ShotsOfKind(20);
    ASSERT_EQ(ring.size(), 13u);
    EXPECT_EQ(ring[12].angle, 5041 * 13);
    EXPECT_EQ(ring[0].lifetime, 1800);
    ASSERT_EQ(shower.size(), static_cast<size_t>(c.showers));
    EXPECT_EQ(shower[1].frame - shower[0].frame, c.showerEvery);
    EXPECT_EQ(shower[0].frame - ring[0].frame, c.firstShower - 50);
    const stShot& s = shower[0];
    EXPECT_EQ(s.pattern, 6);
    EXPECT_FLOAT_EQ(s.speed, 0.0f);
    EXPECT_EQ(s.angle, 0);
    EXPECT_EQ(s.lifetime, 1800);
    EXPECT_FLOAT_EQ(s.acceleration, 0.02f);
    EXPECT_EQ(s.intValue, 300);
    EXPECT_EQ(boss->GetAttackStep(), 3);
    Run(1);
    EXPECT_EQ(boss->GetAttackStep(), 1);
    boss->ReceiveFloat(Yorra::kReport);
    Run(1);
    EXPECT_EQ(boss->GetAttackStep(), Yorra::kRestStep);
    EXPECT_EQ(Until(*boss, 0, 500), c.rest);
  }
}

// The third fight: the minion is told to stay (8), then to swoop (9) after 120 frames; a hole at 60, then
// the boss waits out of the arena, where nothing can reach it, until the report brings it in at the base
// line; then rings every 120 frames (alternate: a spiral, and a wisp summoned in the pause).
TEST_F(BossYorraTest, ThirdFightHidesUntilTheMinionReports) {
  for (int32_t id : {127, 107}) {
    SCOPED_TRACE(id);
    const int32_t minion = id == 127 ? 130 : 110;
    const float x = id == 127 ? 400.0f : 640.0f;
    Manager().DetachAll();
    auto boss = AddBoss(id, 600.0f, 900.0f);
    AddMortal(300.0f, 1000.0f);
    StartFight(*boss, kBossFight3);
    Run(1);
    EXPECT_EQ(IntsSent(), (std::vector<std::pair<int32_t, int32_t>>{{minion, 8}}));
    EXPECT_EQ(Until(*boss, 1, 200), 119);
    EXPECT_EQ(IntsSent(), (std::vector<std::pair<int32_t, int32_t>>{{minion, 9}}));
    EXPECT_EQ(Until(*boss, 2, 100), 60);
    EXPECT_EQ(Holes().size(), 1u);
    Run(500);
    EXPECT_EQ(boss->GetX(), x);
    EXPECT_EQ(boss->GetY(), -60.0f);
    EXPECT_TRUE(recorder_->shots.empty());
    boss->ReceiveFloat(Yorra::kReport);
    Run(1);
    EXPECT_EQ(boss->GetAttackStep(), 11) << "already at full alpha: out and firing in one frame";
    EXPECT_EQ(boss->GetX(), x);
    EXPECT_EQ(boss->GetY(), 960.0f);
    if (id == 127) {
      ASSERT_EQ(recorder_->shots.size(), 21u);
      EXPECT_EQ(boss->GetSpin(), 2578);
      for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(recorder_->shots[k].kind, 18);
        EXPECT_EQ(recorder_->shots[k].angle, 2578 + 5461 * (k + 1));
        EXPECT_FLOAT_EQ(recorder_->shots[k].floatValue, 100.0f);
      }
      for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(recorder_->shots[12 + k].kind, 13);
        EXPECT_EQ(recorder_->shots[12 + k].angle, 2578 + 7281 * (k + 1));
        EXPECT_EQ(recorder_->shots[12 + k].intValue, -500);
        EXPECT_FLOAT_EQ(recorder_->shots[12 + k].floatValue, 130.0f);
      }
      Run(400);
      EXPECT_EQ(recorder_->shots.size(), 4u * 21u) << "at 0, 120, 240 and 360";
      EXPECT_EQ(boss->GetAttackStep(), 11);
      Run(1);
      EXPECT_EQ(boss->GetAttackStep(), 12) << "once the counter passes 400";
      EXPECT_EQ(Until(*boss, 11, 400), 301);
      EXPECT_EQ(recorder_->shots.size(), 4u * 21u) << "the pause fires nothing";
      Run(120);
      EXPECT_EQ(recorder_->shots.size(), 5u * 21u);
      EXPECT_EQ(boss->GetSpin(), 5 * 2578) << "the spin runs on through the pauses";
    } else {
      EXPECT_TRUE(recorder_->shots.empty());
      Run(300);
      const std::vector<stShot> spiral = ShotsOfKind(15);
      ASSERT_EQ(spiral.size(), 31u) << "120 to 300, every 6th";
      EXPECT_EQ(spiral[0].angle, 5578);
      EXPECT_EQ(spiral[30].angle, 31 * 5578);
      EXPECT_EQ(spiral[0].intValue, 700);
      EXPECT_FLOAT_EQ(spiral[0].floatValue, 360.0f);
      EXPECT_EQ(EffectCount(Yorra::kFlashEffect), 1);
      EXPECT_EQ(Until(*boss, 12, 200), 151);
      Run(150);
      int wisps = 0;
      Manager().ForEachActor([&](CActBase& a) {
        auto* e = dynamic_cast<CActEnemyBase*>(&a);
        if (!e || a.GetId() != Yorra::kWispId) return;
        ++wisps;
        EXPECT_EQ(e->GetMode(), 3);
        EXPECT_FLOAT_EQ(e->GetSpeed(), 2.0f);
        EXPECT_EQ(e->GetPlacementInt1(), 360);
      });
      EXPECT_EQ(wisps, 1);
    }
  }
}

// The halo turns 300 on every frame in every state, in the update; a draw changes nothing of the boss.
TEST_F(BossYorraTest, TheHaloTurnsInTheUpdateAndDrawingChangesNothing) {
  auto boss = AddBoss(127, 600.0f, 900.0f);
  Run(3);
  EXPECT_EQ(boss->GetState(), kBossWait) << "nobody in play: it waits";
  EXPECT_EQ(boss->GetHaloAngle(), 900);
  boss->SetState(kBossBreak1);
  Run(2);
  EXPECT_EQ(boss->GetHaloAngle(), 1500);
  std::string before, after;
  boss->DumpState(&before);
  boss->Draw();
  boss->Draw();
  boss->DumpState(&after);
  EXPECT_EQ(before, after);
  // A fight with nobody in play runs its script safely.
  StartFight(*boss, kBossFight3);
  Run(400);
  EXPECT_EQ(boss->GetY(), -60.0f);
}

}  // namespace
