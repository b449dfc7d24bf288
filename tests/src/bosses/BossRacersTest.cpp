// The racing bosses (Vesk 121, Pirlo 122 and their alternate versions 101 and 102): the machine with their
// numbers, the runner script (each fight's start, acceleration to the cap and the cap falling with the
// stamina, the stamina floor, the middle and far slow-downs, the alternate versions' extra slow-down, Pirlo's
// far setting, the axis each measures and runs along), the body that shows only from a fight's 60th frame,
// and the drawing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/bosses/CActEnemyBossRacer.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using objtest::Requests;
using Racer = CActEnemyBossRacer;

struct stRacerCase {
  const char* name;
  int32_t id;
  int32_t sheet;
  int32_t openingTalk, closingTalk;
  bool upwards;
  bool waitFacesLeft;
  bool hurtLeavingLastFight;
  bool fades;   // see-through while invincible
  bool marker;  // the aim marker in the fight and break states
};

const stRacerCase kRacers[] = {
    {"Vesk", 121, 37, 4, 5, false, true, true, true, false},
    {"VeskUra", 101, 37, 4, 5, false, true, true, true, true},
    {"Pirlo", 122, 36, 6, 7, true, false, false, false, false},
    {"PirloUra", 102, 36, 6, 7, true, false, false, false, true},
};

class BossRacersTest : public bosstest::BossFixture {
 protected:
  void Restart() {
    TearDown();
    SetUp();
  }

  std::shared_ptr<Racer> AddRacer(int32_t id, float x, float y, float speed = 1.0f) {
    stPlacement p;
    p.id = id;
    p.speed = speed;
    auto boss = std::dynamic_pointer_cast<Racer>(CActEnemyFactory::CreateEnemy(p));
    if (!boss) return nullptr;
    boss->SetPosition(x, y);
    boss->SetOldPosition(x, y);
    Manager().AttachActor(boss);
    return boss;
  }
  // The player put `behind` the boss along its axis (left of a runner, below a flier) and `across` it on
  // the other axis.
  static void Place(enemytest::CMortalPlayer& player, Racer& boss, float behind, float across = 0.0f) {
    const bool up = boss.GetRacerParams().upwards;
    const float x = up ? boss.GetX() + across : boss.GetX() - behind;
    const float y = up ? boss.GetY() + behind : boss.GetY() + across;
    player.SetPosition(x, y);
    player.SetOldPosition(x, y);
  }
  // A boss woken by a player at its side, in its first fight state after one frame of it.
  struct stFight {
    std::shared_ptr<Racer> boss;
    std::shared_ptr<enemytest::CMortalPlayer> player;
  };
  stFight StartFight(int32_t id) {
    stFight f;
    f.boss = AddRacer(id, 2000.0f, 2000.0f);
    f.player = AddMortal(1900.0f, 2000.0f);
    Frames(2);  // wakes, asks for its talk
    EXPECT_EQ(f.boss->GetState(), kBossFight1);
    return f;
  }
  // One stomp's worth of damage; the fight state is left on the next frame's test. Damage pending on a
  // fight's first frame would be cleared with the fight's start, so that frame runs first.
  void Catch(Racer& boss) {
    if (boss.GetStateFrames() == 0) Frame();
    boss.AddDamage(1, 0);
    Frame();
  }
  // Caught in every fight on the way until the boss is in `state`.
  void GoTo(Racer& boss, int32_t state) {
    for (int n = 0; n < 600 && boss.GetState() != state; ++n) {
      const int32_t s = boss.GetState();
      if (s == kBossFight1 || s == kBossFight2 || s == kBossFight3) Catch(boss);
      if (boss.GetState() != state) Frame();
    }
    ASSERT_EQ(boss.GetState(), state);
  }
  int FramesUntil(Racer& boss, int32_t state, int limit = 200) {
    return Until([&] { return boss.GetState() == state; }, limit);
  }
};

// Wait (Vesk facing left), wake within 400 across, the opening talk, the music, three fights of one hit
// point each with a 30-frame break between and no items, the defeat burst with the hurt picture, the closing
// talk and the clear.
TEST_F(BossRacersTest, TheMachineRunsWithEachRacersNumbers) {
  for (const stRacerCase& c : kRacers) {
    SCOPED_TRACE(c.name);
    Restart();
    auto boss = AddRacer(c.id, 2000.0f, 2000.0f);
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->GetAnimation(), 0) << "a placed speed above 0 picks the first picture";
    auto player = AddMortal(1500.0f, 2000.0f);
    Frames(3);
    EXPECT_EQ(boss->GetState(), kBossWait) << "500 away";
    EXPECT_EQ(boss->GetAnimation(), c.waitFacesLeft ? 1 : 0);
    player->SetPosition(1600.0f, 2000.0f);
    Frame();
    EXPECT_EQ(boss->GetState(), kBossOpeningTalk) << "400 away wakes it";
    Frame();
    EXPECT_EQ(boss->GetState(), kBossFight1);
    EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameTalk"});
    EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, c.openingTalk);
    Frame();
    EXPECT_EQ(boss->GetHitPoints(), 1);
    EXPECT_EQ(boss->GetAnimation(), 0);
    EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 21);

    for (int32_t fight = kBossFight1; fight <= kBossFight3; fight += 2) {
      SCOPED_TRACE(fight);
      ASSERT_EQ(boss->GetState(), fight);
      Catch(*boss);
      Frame();
      if (fight == kBossFight3) break;
      ASSERT_EQ(boss->GetState(), fight + 1);
      Frame();  // the break's first frame
      EXPECT_EQ(boss->GetAnimation(), Racer::kAnimHurt);
      EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), (fight - kBossFight1) / 2 + 1);
      EXPECT_EQ(FramesUntil(*boss, fight + 2), 29) << "the break lasts 30 frames";
      Frame();
      EXPECT_EQ(boss->GetAnimation(), 0) << "running again";
    }
    ASSERT_EQ(boss->GetState(), kBossBurst);
    EXPECT_EQ(boss->GetAnimation(), c.hurtLeavingLastFight ? Racer::kAnimHurt : 0)
        << "the picture as the last fight is lost";
    Frame();
    EXPECT_EQ(boss->GetAnimation(), Racer::kAnimHurt) << "the burst's first frame";
    EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 3);
    EXPECT_EQ(FramesUntil(*boss, kBossClosingTalk, 70), 59);
    Frame();
    EXPECT_EQ(boss->GetState(), kBossClear) << "no second closing talk";
    EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, c.closingTalk);
    Frame();
    EXPECT_EQ(Count(Requests(), "CStateIngameClear"), 1);
    int objects = 0;
    Manager().ForEachActor([&](CActBase& a) { objects += a.GetKind() == kActorObject; });
    EXPECT_EQ(objects, 0) << "no items";
  }
}

// Each fight state's first frame sets the minimum, the speed and the stamina of its row. With the player
// out of play the first frame's step is the far slow-down, which the row gives too.
TEST_F(BossRacersTest, EachFightStartsFromItsRow) {
  struct stRow {
    int32_t id, state;
    float start, minimum, stamina, farSlowDown;
  };
  const stRow rows[] = {
      {121, 7, 4.0f, 1.0f, 170.0f, 0.1f},  {121, 9, 4.0f, 1.0f, 250.0f, 0.1f}, {121, 11, 5.0f, 0.5f, 600.0f, 0.1f},
      {101, 7, 5.0f, 0.8f, 230.0f, 0.07f}, {101, 9, 6.0f, 0.8f, 350.0f, 0.1f}, {101, 11, 6.0f, 0.8f, 700.0f, 0.1f},
      {122, 7, 4.0f, 0.7f, 130.0f, 0.1f},  {122, 9, 4.0f, 0.7f, 180.0f, 0.1f}, {122, 11, 5.0f, 0.7f, 420.0f, 0.1f},
      {102, 7, 4.0f, 0.3f, 90.0f, 0.03f},  {102, 9, 6.0f, 0.3f, 150.0f, 0.1f}, {102, 11, 7.0f, 0.3f, 430.0f, 0.03f},
  };
  for (const stRow& r : rows) {
    SCOPED_TRACE(std::to_string(r.id) + " state " + std::to_string(r.state));
    Restart();
    stFight f = StartFight(r.id);
    f.player->dead = true;
    for (int32_t s = kBossFight1; s < r.state; s += 2) {
      Catch(*f.boss);
      ASSERT_GT(FramesUntil(*f.boss, s + 2, 40), 0);
    }
    Frame();
    ASSERT_EQ(f.boss->GetState(), r.state);
    ASSERT_EQ(f.boss->GetStateFrames(), 1);
    EXPECT_FLOAT_EQ(f.boss->GetMinSpeed(), r.minimum);
    EXPECT_FLOAT_EQ(f.boss->GetRunSpeed(), r.start - r.farSlowDown);
    EXPECT_FLOAT_EQ(f.boss->GetStamina(), r.stamina);
    EXPECT_EQ(f.boss->GetDamage(), 0);
  }
}

// Vesk in her first fight with a player 100 behind: 35 steps of 0.1 bring her from 4.0 to 7.5, where the
// falling cap (8.8 at the start) meets her speed; she keeps 7.5 while the cap falls on to 0.76, and the
// stamina stops one below its floor of -30.
TEST_F(BossRacersTest, CloseByVeskAcceleratesToTheCapAndKeepsHerSpeed) {
  stFight f = StartFight(121);
  std::vector<float> speeds;
  for (int n = 0; n < 300; ++n) {
    Place(*f.player, *f.boss, 100.0f);
    Frame();
    speeds.push_back(f.boss->GetRunSpeed());
  }
  EXPECT_NEAR(speeds[33], 7.4f, 1e-4f);
  EXPECT_NEAR(speeds[34], 7.5f, 1e-4f);
  EXPECT_NEAR(speeds[35], 7.5f, 1e-4f) << "the cap is reached";
  EXPECT_NEAR(speeds.back(), 7.5f, 1e-4f) << "the cap only stops the acceleration";
  EXPECT_FLOAT_EQ(f.boss->GetStamina(), -31.0f);
  EXPECT_NEAR(f.boss->GetStamina() * 0.04f + 2.0f, 0.76f, 1e-4f);
}

// Held close for long, each racer's stamina stops one below its floor; a normal racer never slows down, an
// alternate one settles just about the cap its spent stamina leaves.
TEST_F(BossRacersTest, HeldCloseTheStaminaStopsBelowItsFloorAndOnlyTheAlternatesSlow) {
  struct stRow {
    int32_t id;
    float floorMinusOne;
    float spentCap;       // (floor - 1) x factor + base of the first fight
    float extraSlowDown;  // 0: a normal racer
  };
  const stRow rows[] = {
      {121, -31.0f, 0.76f, 0.0f},
      {101, -31.0f, 1.45f, 0.03f},
      {122, -11.0f, 1.56f, 0.0f},
      {102, -11.0f, 0.86f, 0.02f},
  };
  for (const stRow& r : rows) {
    SCOPED_TRACE(r.id);
    Restart();
    stFight f = StartFight(r.id);
    float last = f.boss->GetRunSpeed();
    bool slowed = false;
    for (int n = 0; n < 1000; ++n) {
      Place(*f.player, *f.boss, 100.0f);
      Frame();
      slowed = slowed || f.boss->GetRunSpeed() < last;
      last = f.boss->GetRunSpeed();
    }
    EXPECT_FLOAT_EQ(f.boss->GetStamina(), r.floorMinusOne);
    EXPECT_EQ(slowed, r.extraSlowDown > 0.0f);
    if (r.extraSlowDown > 0.0f) {
      // Below the cap it gains 0.1, at or above it loses the extra slow-down: it hovers about the cap.
      EXPECT_GE(last, r.spentCap - r.extraSlowDown - 1e-3f);
      EXPECT_LE(last, r.spentCap + 0.1f + 1e-3f);
    }
  }
}

// A player in the middle distance slows the runner to its minimum and leaves the stamina; far behind, or
// with nobody in play, it slows to its far limit and crawls on (Pirlo at her far setting).
TEST_F(BossRacersTest, MiddleAndFarDistancesSlowTheRunner) {
  struct stRow {
    const char* name;
    int32_t id;
    float behind;     // < 0: the player is out of play
    float low, high;  // where the speed ends
  };
  const stRow rows[] = {
      {"Vesk middle", 121, 500.0f, 0.9f, 1.0f},      {"Vesk far", 121, 900.0f, 0.1f, 0.2f},
      {"Vesk nobody", 121, -1.0f, 0.1f, 0.2f},       {"VeskUra middle", 101, 500.0f, 0.7f, 0.8f},
      {"VeskUra far", 101, 900.0f, 0.03f, 0.1f},     {"Pirlo middle", 122, 300.0f, 0.6f, 0.7f},
      {"Pirlo far", 122, 500.0f, 0.05f, 0.05f},      {"Pirlo nobody", 122, -1.0f, 0.05f, 0.05f},
      {"PirloUra middle", 102, 300.0f, 0.26f, 0.3f}, {"PirloUra far", 102, 500.0f, 0.15f, 0.15f},
  };
  for (const stRow& r : rows) {
    SCOPED_TRACE(r.name);
    Restart();
    stFight f = StartFight(r.id);
    f.player->dead = r.behind < 0.0f;
    float stamina = 0.0f;
    for (int n = 0; n < 200; ++n) {
      if (r.behind >= 0.0f) Place(*f.player, *f.boss, r.behind);
      Frame();
      if (n == 0) stamina = f.boss->GetStamina();
    }
    EXPECT_GE(f.boss->GetRunSpeed(), r.low - 1e-4f);
    EXPECT_LE(f.boss->GetRunSpeed(), r.high + 1e-4f);
    EXPECT_EQ(f.boss->GetStamina(), stamina) << "only a close player tires it";
    const float x = f.boss->GetX(), y = f.boss->GetY();
    Frame();
    EXPECT_GT(f.boss->GetRunSpeed(), 0.0f);
    EXPECT_NEAR(f.boss->GetRacerParams().upwards ? y - f.boss->GetY() : f.boss->GetX() - x, f.boss->GetRunSpeed(),
                1e-3f)
        << "it crawls on";
  }
}

// The first step of a fight with the player at the band edges: close up to and at the near distance (the
// speed gains 0.1, the stamina loses 1), far from the far distance on (the alternate versions' far and middle
// slow-downs differ). Vesk measures across and Pirlo up and down, each axis by itself: a player 1000 above
// but close across is close to Vesk and far from Pirlo.
TEST_F(BossRacersTest, DistanceBandsAlongEachAxis) {
  struct stRow {
    int32_t id;
    float dx, dy;
    float speed, stamina;  // after the step
  };
  const stRow rows[] = {
      {121, -300.0f, 0.0f, 4.1f, 169.0f},     {121, -301.0f, 0.0f, 3.9f, 170.0f},
      {101, -799.0f, 0.0f, 4.9f, 230.0f},     {101, -800.0f, 0.0f, 4.93f, 230.0f},
      {122, 0.0f, 200.0f, 4.1f, 129.0f},      {122, 0.0f, 201.0f, 3.9f, 130.0f},
      {102, 0.0f, 399.0f, 3.96f, 90.0f},      {102, 0.0f, 400.0f, 3.97f, 90.0f},
      {121, -100.0f, -1000.0f, 4.1f, 169.0f}, {102, -100.0f, -1000.0f, 3.97f, 90.0f},
      {101, -1000.0f, 100.0f, 4.93f, 230.0f}, {122, -1000.0f, 100.0f, 4.1f, 129.0f},
  };
  for (const stRow& r : rows) {
    SCOPED_TRACE(std::to_string(r.id) + " " + std::to_string(r.dx) + " " + std::to_string(r.dy));
    Restart();
    stFight f = StartFight(r.id);
    f.player->SetPosition(f.boss->GetX() + r.dx, f.boss->GetY() + r.dy);
    Frame();
    EXPECT_FLOAT_EQ(f.boss->GetRunSpeed(), r.speed);
    EXPECT_FLOAT_EQ(f.boss->GetStamina(), r.stamina);
  }
}

// Vesk only ever runs right and Pirlo only up, wherever the player goes, through all three fights.
TEST_F(BossRacersTest, RunnersNeverTurnBack) {
  const float spots[][2] = {{-150, 0}, {150, 0}, {0, -150}, {0, 150}, {-600, 300}, {600, -300}, {40, 40}};
  for (const stRacerCase& c : kRacers) {
    SCOPED_TRACE(c.name);
    Restart();
    stFight f = StartFight(c.id);
    const float fixedX = f.boss->GetX(), fixedY = f.boss->GetY();
    float last = c.upwards ? -f.boss->GetY() : f.boss->GetX();
    for (int n = 0; n < 900; ++n) {
      const float* s = spots[(n / 37) % 7];
      f.player->SetPosition(f.boss->GetX() + s[0], f.boss->GetY() + s[1]);
      if (n % 250 == 249) f.boss->AddDamage(1, 0);
      Frame();
      const float now = c.upwards ? -f.boss->GetY() : f.boss->GetX();
      ASSERT_GE(now, last) << "frame " << n;
      last = now;
      ASSERT_EQ(c.upwards ? f.boss->GetX() : f.boss->GetY(), c.upwards ? fixedX : fixedY);
    }
    EXPECT_GT(last, c.upwards ? -fixedY : fixedX);
  }
}

// A player standing on the runner from the fight's first frame stomps it only on the 60th: before, it has no
// body. The stomp ends the fight state, and the next one shields it again for 59 frames.
TEST_F(BossRacersTest, TheBodyAppearsOnTheSixtiethFrameOfEachFight) {
  for (const stRacerCase& c : kRacers) {
    SCOPED_TRACE(c.name);
    Restart();
    stFight f = StartFight(c.id);
    for (int32_t fight = kBossFight1; fight <= kBossFight2; fight += 2) {
      SCOPED_TRACE(fight);
      int stompedAt = -1;
      for (int n = 0; n < 80 && stompedAt < 0; ++n) {
        f.player->SetPosition(f.boss->GetX(), f.boss->GetY() - 60.0f);
        f.player->events.clear();
        Frame();
        for (int32_t e : f.player->events) {
          if (e == kEventStomped) stompedAt = f.boss->GetStateFrames();
        }
      }
      EXPECT_EQ(stompedAt, Racer::kBodyFromFrame);
      Frame();
      ASSERT_EQ(f.boss->GetState(), fight + 1) << "one stomp ends the fight state";
      f.player->SetPosition(f.boss->GetX(), f.boss->GetY() + 5000.0f);
      ASSERT_GT(FramesUntil(*f.boss, fight + 2, 40), 0);
    }
  }
}

// The sprite from the racer's sheet, see-through while invincible for Vesk's pair; the aim marker over the
// alternate versions in the fight and break states only. Drawing leaves the simulation as it was.
TEST_F(BossRacersTest, DrawingShowsTheSheetTheFadeAndTheMarker) {
  struct stStage {
    const char* name;
    int32_t state;  // reached by catching it on the way
    bool hit;       // a stomp lands on the frame before the drawing: invincible
    bool fight;     // a state with the marker
  };
  const stStage stages[] = {{"waiting", kBossWait, false, false},     {"first fight", kBossFight1, false, true},
                            {"just hit", kBossFight1, true, true},    {"in the break", kBossBreak1, false, true},
                            {"last fight", kBossFight3, false, true}, {"bursting", kBossBurst, false, false}};
  for (const stRacerCase& c : kRacers) {
    for (const stStage& s : stages) {
      SCOPED_TRACE(std::string(c.name) + " " + s.name);
      Restart();
      auto boss = AddRacer(c.id, 500.0f, 300.0f);
      AddMortal(s.state == kBossWait ? -900.0f : 400.0f, 300.0f);
      Frame();
      GoTo(*boss, s.state);
      Frame();
      if (s.hit) {
        boss->AddDamage(1, 0);
        Frame();
      }
      ASSERT_EQ(boss->GetState(), s.state);
      ASSERT_EQ(boss->IsInvincible(), s.hit);
      std::string before, after;
      boss->DumpState(&before);
      Queue().Clear();
      boss->Draw();
      boss->DumpState(&after);
      EXPECT_EQ(after, before);
      int sprites = 0, markers = 0;
      for (size_t n = 0; n < Queue().GetLayerSize(5); ++n) {
        const stDrawRequest* r = Queue().GetLayerRequest(5, n);
        if (r->imageSlot == c.sheet) {
          ++sprites;
          EXPECT_EQ(r->colour, c.fades && s.hit ? 0x77FFFFFFu : 0xFFFFFFFFu);
        }
        markers += r->imageSlot == CActEnemyBase::kAimImage;
      }
      EXPECT_EQ(sprites, 1);
      EXPECT_EQ(markers, c.marker && s.fight ? 1 : 0);
    }
  }
}

// The runner's fields are part of the dump (and so of the frame hash).
TEST_F(BossRacersTest, RunnerFieldsAreDumped) {
  stFight f = StartFight(121);
  Frame();
  std::string dump;
  f.boss->DumpState(&dump);
  EXPECT_NE(dump.find("minspeed 0x1p+0"), std::string::npos) << dump;
  EXPECT_NE(dump.find("stamina 0x1.52p+7(169.000)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("runspeed "), std::string::npos) << dump;
}

}  // namespace
