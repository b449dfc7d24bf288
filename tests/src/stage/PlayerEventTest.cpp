// The player's events, damage, power, lives and coins, and the defeat: hurt, dead, bubble and revival.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "src/stage/CCollision.h"
#include "src/stage/CEffectBase.h"
#include "src/stage/CEffectManager.h"
#include "tests/src/stage/PlayerTestSupport.h"

namespace {

using playertest::CTestPlayer;
using playertest::PlayerFixture;
using playertest::Sounds;

// Searches everything recorded since the last clear, so a test that asks about one moment has to
// clear Sounds() just before it.
bool Heard(int32_t id) { return std::count(Sounds().begin(), Sounds().end(), id) > 0; }

class PlayerEventTest : public PlayerFixture {
 protected:
  // The player count is read while the stage is built, so a derived fixture has to set
  // players_wanted_ before it calls this.
  void SetUp() override {
    PlayerFixture::SetUp();
    Build(playertest::FlatRows(), players_wanted_);
    ASSERT_TRUE(Settle());
    // Cleared only after settling, so whatever building the stage and coming to rest recorded does
    // not count as a sound of the test.
    Sounds().clear();
  }
  int32_t players_wanted_ = 1;
};

// Hits are gathered during a frame and settled together: the largest damage counts once, while
// healing (kind 3) adds up. From power 3, hits of 1 and 2 leave 3 - 2 = 1. From power 2, a hit of
// 1 and two heals of 1 give 2 - 1 + 2 = 3. Action 46 is the hurt, 48 the defeat, and 0 means
// neither happened.
TEST_F(PlayerEventTest, DamageAndHealingOfAFrameDecidePowerAndTheHurt) {
  struct Case {
    const char* what;
    int32_t power;
    std::function<void(CTestPlayer&)> hit;
    int32_t wantPower;
    int32_t wantAction;
  };
  // Turns a list of (amount, kind) pairs into the callback of a case. The list is captured by copy
  // because the callback runs long after this call has returned.
  auto hits = [](std::vector<std::pair<int32_t, int32_t>> list) {
    return [list](CTestPlayer& p) {
      for (auto [amount, kind] : list) p.AddDamage(amount, kind);
    };
  };
  const Case cases[] = {
      {"two hits of 1: the larger counts once", 2, hits({{1, 1}, {1, 1}}), 1, 46},
      {"a hit of 2 and one of 1", 3, hits({{1, 1}, {2, 1}}), 1, 46},
      {"the last power: defeated", 1, hits({{1, 1}}), 0, 48},
      {"kind 2 while guarding costs nothing",
       2, [](CTestPlayer& p) { p.guarding_ = 1; p.AddDamage(1, 2); }, 2, 0},
      {"kind 1 while guarding costs power",
       2, [](CTestPlayer& p) { p.guarding_ = 1; p.AddDamage(1, 1); }, 1, 46},
      {"healing equal to the damage: no change, no hurt", 2, hits({{1, 1}, {1, 3}}), 2, 0},
      {"healing above the damage, capped at the maximum", 2, hits({{1, 1}, {1, 3}, {1, 3}}), 3, 0},
      {"healing alone", 1, hits({{1, 3}}), 2, 0},
      {"invincible: no cost, no hurt", 2, [](CTestPlayer& p) { p.invincible_ = 1; p.AddDamage(1, 1); }, 2, 0},
      {"the kill zone defeats an invincible player",
       3, [](CTestPlayer& p) { p.invincible_ = 1; p.OnEvent(kEventKilled); }, 0, 48},
      {"a door in the same frame keeps the power but still hurts",
       2, [](CTestPlayer& p) { p.OnEvent(kEventDoorEntered); p.AddDamage(1, 1); }, 2, 46},
      {"no damage: ignored, healing still applies",
       2, [](CTestPlayer& p) { p.SetNoDamage(1); p.AddDamage(1, 1); p.AddDamage(1, 3); }, 3, 0},
      {"forced motion: nothing counts", 2, [](CTestPlayer& p) { p.SetForcedMotion(1); p.AddDamage(1, 1); }, 2, 0},
      {"an unknown kind does nothing", 2, hits({{1, 5}, {1, 0}}), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new stage, on top of the one gtest set up before the body. SetUp therefore
    // runs twice before the first case and TearDown twice after the last, and both have to bear
    // that.
    SetUp();
    P().SetPower(c.power);
    // The landing event goes in with the hit, so an unharmed player is still in action 0 when the
    // frame ends.
    Manual(0, {kEventLanded}, c.hit);
    EXPECT_EQ(P().GetPower(), c.wantPower);
    EXPECT_EQ(P().GetAction(), c.wantAction);
    TearDown();
  }
}

TEST_F(PlayerEventTest, AGuardedKindTwoHitPlaysTheGuardSound) {
  Manual(0, {kEventLanded}, [](CTestPlayer& p) {
    p.guarding_ = 1;
    p.AddDamage(1, 2);
  });
  // Compares the whole list: the guard sound must come exactly once and with no other sound beside
  // it.
  EXPECT_EQ(Sounds(), std::vector<int32_t>{17});
}

TEST_F(PlayerEventTest, HurtHoldsThePlayerThirtyFramesAndInvincibilityLastsOneHundredTwenty) {
  // A frame of running first, so that the check for no motion during the hurt has some motion to
  // stop.
  Frame(BUTTON_RIGHT);
  FrameWith([this] { P().AddDamage(1, 1); });
  ASSERT_EQ(P().GetAction(), 46);
  EXPECT_EQ(P().GetPower(), 1);
  int hurtFrames = 0;
  int invincibleFrames = 0;
  // The limit of 200 lies well above the 121 frames needed; the loop is meant to end by its break.
  for (int f = 0; f < 200; ++f) {
    // Hit every frame: while invincible nothing more is lost.
    Frame(0, 0, 0, 0, [this] { P().AddDamage(1, 1); });
    // The frame that ends the invincibility also takes that frame's hit, so power has already gone
    // from 1 to 0 here. Leaving before the counters and the power check keeps that frame out of
    // both.
    if (!P().IsInvincible()) break;
    ++invincibleFrames;
    if (P().GetAction() == 46) {
      ++hurtFrames;
      EXPECT_EQ(P().GetVelocity().x, 0.0f);  // no self-motion while hurt
      EXPECT_EQ(P().GetX(), P().GetOldX());
    }
    EXPECT_EQ(P().GetPower(), 1);
  }
  EXPECT_EQ(hurtFrames, 30);         // stands up once 30 frames have passed in the hurt
  EXPECT_EQ(invincibleFrames, 120);  // from the hurt's first frame; off in the 121st
  // The first hit after that costs the last power.
  EXPECT_EQ(P().GetPower(), 0);
  EXPECT_EQ(P().GetAction(), 48);
  EXPECT_TRUE(Heard(36));
}

TEST_F(PlayerEventTest, InvincibilityDrawsTheSpriteSeeThrough) {
  P().invincible_ = 1;
  P().invincibilityFrames_ = 5;
  P().Draw();
  EXPECT_EQ(P().GetSprite()->GetColour(), 0x77FFFFFFu);
  // The flag invincible_ is still 1 here: the see-through colour follows the remaining frames, not
  // the flag. Only the top byte, the alpha, changes.
  P().invincibilityFrames_ = 0;
  P().Draw();
  EXPECT_EQ(P().GetSprite()->GetColour(), 0xFFFFFFFFu);
}

TEST_F(PlayerEventTest, DefeatCostsOneLifeOnceAndCountsTheDeath) {
  // A slot other than 0, so that a death booked to a fixed slot instead of the current one would
  // show in the checks below.
  GetSaveData().currentSlot = 1;
  P().SetPower(1);
  FrameWith([this] { P().OnEvent(kEventKilled); });
  ASSERT_EQ(P().GetAction(), 48);
  for (int f = 0; f < 300; ++f) {
    // Killed again and again while down: nobody dies twice.
    FrameWith([this] {
      P().OnEvent(kEventKilled);
      P().AddDamage(3, 1);
    });
  }
  // A player starts with 3 lives, so one defeat leaves 2 however many kills and hits follow it.
  EXPECT_EQ(P().GetLives(), 2);
  EXPECT_TRUE(P().IsDead());
  EXPECT_EQ(P().GetAction(), 48);  // one player: stays defeated
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetLivesLost(0), 1);
  EXPECT_EQ(GetSaveData().global.totalDeaths, 1);
  EXPECT_EQ(GetSaveData().slots[1].totalDeaths, 1);
  EXPECT_EQ(GetSaveData().slots[1].deaths[0], 1);
  EXPECT_EQ(GetSaveData().slots[0].deaths[0], 0);
  EXPECT_EQ(std::count(Sounds().begin(), Sounds().end(), 37), 1);
  // Nothing collides with the defeated: no body registered.
  EXPECT_EQ(coll_->GetListCount(CCollManager::kListBodies), 0u);
}

// Coins and lives change inside OnEvent itself, so no frame is run. Coins beyond 100 carry over:
// 99 + 10 = 109 gives one life and leaves 9.
TEST_F(PlayerEventTest, CoinsTurnIntoLivesAtOneHundred) {
  struct Case {
    int32_t coins;
    int32_t event;
    int32_t wantCoins;
    int32_t wantLives;
  };
  const Case cases[] = {
      {0, kEventCoin, 1, 3},     {99, kEventCoin, 0, 4}, {99, kEventTenCoins, 9, 4},
      {90, kEventTenCoins, 0, 4}, {50, kEventTenCoins, 60, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coins * 100 + c.event);
    SetUp();
    P().SetCoins(c.coins);
    P().OnEvent(c.event);
    EXPECT_EQ(P().GetCoins(), c.wantCoins);
    EXPECT_EQ(P().GetLives(), c.wantLives);
    // Sound 0 marks the gained life, so it must be heard in just the cases that pass one hundred.
    EXPECT_EQ(Heard(0), c.wantLives == 4);
    // The monitor counts coins picked up, not coins held: ten coins taken at 99 count as 10
    // although only 9 remain.
    EXPECT_EQ(CPlayerMonitor::GetInstance()->GetCoinsCollected(0), c.event == kEventCoin ? 1 : 10);
    EXPECT_EQ(CPlayerMonitor::GetInstance()->GetLivesGained(0), c.wantLives - 3);
    TearDown();
  }
}

TEST_F(PlayerEventTest, LivesStayWithinZeroAndNineHundredNinetyNine) {
  P().SetLives(998);
  P().AddLives(5);
  EXPECT_EQ(P().GetLives(), 999);
  P().OnEvent(kEventExtraLife);
  EXPECT_EQ(P().GetLives(), 999);
  P().LoseLives(5000);
  EXPECT_EQ(P().GetLives(), 0);
  P().AddLives(-3);
  EXPECT_EQ(P().GetLives(), 0);
  P().SetLives(-7);
  EXPECT_EQ(P().GetLives(), 0);
  // The balance sums the amounts asked for, before the limits cut them: 5 + 1 - 5000 - 3 = -4997,
  // while the lives themselves never left 0 to 999. SetLives does not enter into it.
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetLivesBalance(0), 5 + 1 - 5000 - 3);
}

// An item counts as taken at full power only if power was already 3 when it was picked up. The
// item that lifts 2 to 3 therefore leaves the count at 0, and the next one makes it 1.
TEST_F(PlayerEventTest, PowerItemsRaisePowerAndCountThoseTakenAtFullPower) {
  P().SetPower(2);
  P().OnEvent(kEventPowerUp);
  EXPECT_EQ(P().GetPower(), 3);
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetFullPowerUps(0), 0);
  P().OnEvent(kEventPowerUp);
  EXPECT_EQ(P().GetPower(), 3);
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetFullPowerUps(0), 1);
  P().SetPower(1);
  // A low gauge as well as low power, since the maximum item fills both: power 1 to 3 and gauge 10
  // to 100.
  P().SetGauge(10.0f);
  P().OnEvent(kEventPowerMax);
  EXPECT_EQ(P().GetPower(), 3);
  EXPECT_FLOAT_EQ(P().GetGauge(), 100.0f);
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetFullPowerItems(0), 0);
  P().OnEvent(kEventPowerMax);
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetFullPowerItems(0), 1);
}

TEST_F(PlayerEventTest, APushKnocksThePlayerBackWithoutControlForFiveFrames) {
  std::vector<float> vx;
  Manual(0, {kEventLanded}, [](CTestPlayer& p) {
    p.SetImpulse(-4.0f, 0.0f);
    p.OnEvent(kEventPushLeft);
  });
  EXPECT_EQ(P().GetAction(), 9);
  EXPECT_TRUE(P().IsLockB());
  EXPECT_TRUE(Heard(56));
  // Emptied so that the later check for sound 56 sees only the repeated push, which must be
  // silent.
  Sounds().clear();
  for (int f = 0; f < 6; ++f) {
    // Right is held against a push to the left, so any control given back too early would show as
    // a speed above -4.
    Manual(BUTTON_RIGHT, {kEventLanded}, [f](CTestPlayer& p) {
      if (f == 1) p.OnEvent(kEventPushLeft);  // again while locked: no effect, no sound, the lock restarts
    });
    vx.push_back(P().GetVelocity().x);
  }
  EXPECT_FALSE(Heard(56));
  // The impulse, kept without friction or input while lock B lasts (restarted at frame 2: 5 more frames).
  for (int f = 0; f < 6; ++f) EXPECT_FLOAT_EQ(vx[static_cast<size_t>(f)], -4.0f) << f;
  // Three frames without another push let the lock run out; the held button and friction then act
  // again, and the speed rises above -4.
  for (int f = 0; f < 3; ++f) Manual(BUTTON_RIGHT, {kEventLanded});
  EXPECT_GT(P().GetVelocity().x, -4.0f);
  EXPECT_FALSE(P().IsLockB());
}

// Guarding trades gauge for footing: a shot costs 20, a dash or an arm 30, and the action stays 0,
// but lock B lasts 15 frames instead of 5. Without guarding the gauge stays at 100 and the player
// goes to action 12. The values are read right after OnEvent, before a frame can change them.
TEST_F(PlayerEventTest, KnockBacksWhileGuardingDrainTheGauge) {
  struct Case {
    int32_t event;
    bool guard;
    float gauge;
    int32_t action;
    int32_t lockBFrames;
  };
  const Case cases[] = {
      {kEventShotKnockback, false, 100, 12, 5}, {kEventShotKnockback, true, 80, 0, 15},
      {kEventDashKnockback, false, 100, 12, 5}, {kEventDashKnockback, true, 70, 0, 15},
      {kEventArmCaught, true, 70, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event * 10 + c.guard);
    SetUp();
    P().SetGauge(100.0f);
    P().guarding_ = c.guard ? 1 : 0;
    P().OnEvent(c.event);
    EXPECT_FLOAT_EQ(P().GetGauge(), c.gauge);
    EXPECT_EQ(P().GetAction(), c.action);
    EXPECT_TRUE(P().IsLockB());
    EXPECT_EQ(P().lockBFrames_, c.lockBFrames);
    TearDown();
  }
}

// The catch has to be reported anew in every frame. The first frame without the event lets the
// player go: action 52 becomes 12, the status byte returns to 0 and the air table applies.
TEST_F(PlayerEventTest, AnArmHoldsThePlayerUntilItLetsGo) {
  for (int f = 0; f < 3; ++f) Manual(0, {kEventArmCaught});
  EXPECT_EQ(P().GetAction(), 52);
  EXPECT_EQ(P().GetStatusByte(), 1);
  EXPECT_EQ(P().GetVelocity().x, 0.0f);
  Manual(0, {});
  EXPECT_EQ(P().GetAction(), 12);
  EXPECT_EQ(P().GetStatusByte(), 0);
  EXPECT_EQ(P().GetHorizontalTable(), &playertest::kAir);
  // A held state whose flag someone else cleared is left too, instead of hanging there.
  Manual(0, {kEventArmCaught});
  P().SetStatusByte(0);
  Manual(0, {kEventArmCaught});
  Manual(0, {});
  EXPECT_EQ(P().GetAction(), 12);
}

// Each squeezed frame adds one, and the player dies when the count passes 180, three seconds at 60
// frames a second: 180 frames are survived, the 181st kills.
TEST_F(PlayerEventTest, ThreeSecondsSqueezedByTheScreenEdgeKill) {
  for (int f = 0; f < 180; ++f) Manual(0, {kEventLanded, kEventSqueezed});
  EXPECT_EQ(P().GetCrushFrames(), 180);
  EXPECT_EQ(P().GetAction(), 0);
  // One frame without squeezing sets the count back to 0, so the next run needs its own 181
  // frames.
  Manual(0, {kEventLanded});
  EXPECT_EQ(P().GetCrushFrames(), 0);
  for (int f = 0; f < 181; ++f) Manual(0, {kEventLanded, kEventSqueezed});
  EXPECT_EQ(P().GetAction(), 48);
  EXPECT_EQ(P().GetPower(), 0);
}

TEST_F(PlayerEventTest, APlayerMadeWithoutLivesStartsDefeatedAndStaysSo) {
  P().SetLives(0);
  P().OnEvent(kEventStartDead);
  for (int f = 0; f < 200; ++f) Frame();
  EXPECT_EQ(P().GetAction(), 48);
  EXPECT_EQ(P().GetLives(), 0);
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetLivesLost(0), 0);  // it did not lose one here
}

TEST_F(PlayerEventTest, TheGoalLinesThePlayerUpThroughTheForcedMotion) {
  // A gauge below full and a running invincibility, so that the regeneration and the clearing of
  // both invincibility fields can be seen.
  P().SetGauge(10.0f);
  P().invincible_ = 1;
  P().invincibilityFrames_ = 50;
  FrameWith([this] { P().OnEvent(kEventGoal); });
  ASSERT_TRUE(P().IsForcedMotion());
  // What the goal writes every frame: a speed, and gravity so that the players land.
  auto goalFrame = [this](float vx, uint16_t buttons) {
    P().SetForcedVelocityX(vx);
    P().SetForcedFallAcceleration(0.5f);
    Frame(buttons);
  };
  goalFrame(0.0f, 0);  // lands with the forced animation and no speed: forced idle
  EXPECT_EQ(P().GetAction(), 54);
  EXPECT_FALSE(P().IsInvincible());
  EXPECT_EQ(P().invincibilityFrames_, 0);  // drawn opaque again
  const float x = P().GetX();
  for (int f = 0; f < 5; ++f) goalFrame(2.0f, BUTTON_LEFT | BUTTON_JUMP);  // buttons do nothing meanwhile
  EXPECT_EQ(P().GetAction(), 56);
  // Five frames at the forced speed of 2 make 10 units; the held left button and the jump add
  // nothing.
  EXPECT_FLOAT_EQ(P().GetX(), x + 10.0f);
  // Seven frames have passed since the gauge was set: the goal's event, the landing and five of
  // motion. That gives 10 + 7 * 1.2 = 18.4.
  EXPECT_NEAR(P().GetGauge(), 10.0f + 7 * 1.2f, 1e-4);  // the gauge still regenerates
  goalFrame(0.0f, 0);
  EXPECT_EQ(P().GetAction(), 54);
  EXPECT_EQ(P().GetY(), playertest::StandingY(480.0f));
  // Without the goal's gravity it is not on anything: the forced drop.
  Frame();
  EXPECT_EQ(P().GetAction(), 58);
}

// In action 48 the alpha falls by 6 a frame from 255 and stops at 0: frame 10 gives 255 - 60 = 195
// = 0xC3, and frame 43 would be below zero. In action 50 it is 16 times the frame's remainder by
// 16, but hidden while that is below 8: 7 gives 0, 8 gives 0x80, 15 gives 0xF0. Action 51 at frame
// 17 shows the remainder 1 as 0x10.
TEST_F(PlayerEventTest, TheSpriteFadesWhileDefeatedAndBlinksAsABubble) {
  struct Case {
    int32_t action;
    float frames;
    uint32_t colour;
  };
  const Case cases[] = {
      {0, 3, 0xFFFFFFFFu},        {48, 0, 0xFFFFFFFFu}, {48, 10, 0xC3FFFFFFu}, {48, 43, 0x00FFFFFFu},
      {48, 400, 0x00FFFFFFu},     {50, 7, 0x00FFFFFFu}, {50, 8, 0x80FFFFFFu},  {50, 15, 0xF0FFFFFFu},
      {50, 16, 0x00FFFFFFu},      {51, 17, 0x10FFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action * 1000 + c.frames);
    P().SetAction(c.action);
    // Written after SetAction, so the case's frame number stands whatever the change of action did
    // to the counter.
    P().framesInAction_ = c.frames;
    P().Draw();
    EXPECT_EQ(P().GetSprite()->GetColour(), c.colour);
  }
  P().Retire();
  // Action 0 would draw opaque white, so the colour left by the last case proves that Draw did not
  // touch the sprite.
  P().SetAction(0);
  P().Draw();
  EXPECT_EQ(P().GetSprite()->GetColour(), 0x10FFFFFFu);  // a retired player draws nothing at all
}

TEST_F(PlayerEventTest, NearTheScreenMeansWithinFortyUnitsOfTheView) {
  CCameraObject* camera = CCameraObject::GetInstance();
  camera->Reset();
  camera->SetPosition(1000.0f, 0.0f);
  struct Case {
    float x, y;
    bool near;
  };
  // The body reaches 10 to each side, 25 up and 33 down; the view is 1000..2024 x 0..576.
  const Case cases[] = {{1500, 300, true}, {951, 300, true}, {949, 300, false}, {2073, 300, true},
                        {2075, 300, false}, {1500, -72, true}, {1500, -74, false}, {1500, 640, true},
                        {1500, 642, false}};
  // Each pair of cases straddles one limit by a unit. At x 951 the body's right side is at 961,
  // inside 1000 - 40 = 960; at 949 it is at 959, outside. Below, y 640 puts the top at 615, inside
  // 576 + 40 = 616, and 642 puts it at 617.
  for (const Case& c : cases) {
    P().SetPosition(c.x, c.y);
    EXPECT_EQ(P().IsNearScreen(), c.near) << c.x << "," << c.y;
  }
}

TEST_F(PlayerEventTest, ASidePushStopsTheRunUnlessAPlatformCarriesTheOtherWay) {
  struct Case {
    const char* what;
    float vx, carry;
    float wantVx;
  };
  const Case cases[] = {
      {"no carry: stopped", 3, 0, 0},
      {"carried the same way: stopped", 3, 2, 0},
      {"carried the other way: kept", 3, -2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one player without a new SetUp, so events left from the case before are
    // cleared by hand.
    P().eventBits_ = 0;
    P().SetVelocity(c.vx, 0);
    P().SetCarryVelocity(c.carry, 0);
    // OnEvent only notes the push; PreUpdate decides on it, once the frame's other events are
    // known. That is why an arm's catch can still override it below.
    P().OnEvent(kEventPushedSide);
    P().PreUpdate();
    EXPECT_EQ(P().GetVelocity().x, c.wantVx);
    // Held by an arm in the same frame: the push changes nothing.
    P().SetVelocity(c.vx, 0);
    P().SetCarryVelocity(c.carry, 0);
    P().OnEvent(kEventPushedSide);
    P().OnEvent(kEventArmCaught);
    P().PreUpdate();
    EXPECT_EQ(P().GetVelocity().x, c.vx);
    // The catch left the player marked as held, which would carry over into the next case.
    P().SetStatusByte(0);
  }
}

// Two players: the defeated one turns into a bubble that drifts to the other and is revived by touch.
class PlayerBubbleTest : public PlayerEventTest {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which builds the stage with this number of players.
    players_wanted_ = 2;
    PlayerEventTest::SetUp();
  }

 public:
  // Public because the case tables call it through a PlayerBubbleTest reference, which a test
  // class derived from it could not do with a protected member. Player i is down after the one
  // frame run here, so the wait for the bubble starts on return.
  void Defeat(int32_t i) {
    P(i).SetPower(1);
    FrameWith([this, i] { P(i).OnEvent(kEventKilled); });
    ASSERT_EQ(P(i).GetAction(), 48);
  }
};

TEST_F(PlayerBubbleTest, TheDefeatedPartnerFloatsBackAndIsRevivedByTouch) {
  Defeat(1);
  for (int f = 0; f < 100; ++f) Frame();
  EXPECT_EQ(P(1).GetAction(), 48);
  // The 101st frame after the defeat makes the bubble; the tests below wait the same 101 frames.
  Frame();
  ASSERT_EQ(P(1).GetAction(), 50);
  // Still 3 - 1 = 2: the defeat cost the life, and turning into a bubble costs no other.
  EXPECT_EQ(P(1).GetLives(), 2);
  // Out at the right edge of the view, at mid height, then toward the partner at a speed settling at 3.
  EXPECT_NEAR(P(1).GetX(), 1024.0f, 3.0f);
  EXPECT_NEAR(P(1).GetY(), 288.0f, 3.0f);
  int frames = 0;
  float lastDistance = 1e9f;
  while (P(1).GetAction() == 50 && frames < 1000) {
    Frame();
    ++frames;
    // The revival moves the player onto the partner and ends the flight, so that frame is left out
    // of the distance check.
    if (P(1).GetAction() != 50) break;
    const float dx = P(1).GetX() - P(0).GetX();
    const float dy = P(1).GetY() - P(0).GetY();
    const float distance = std::sqrt(dx * dx + dy * dy);
    EXPECT_LT(distance, lastDistance);
    lastDistance = distance;
    // Terrain is switched off for the whole flight, so the bubble can take the straight way to the
    // partner.
    EXPECT_TRUE(P(1).TestFlag(kFlagNoTerrain));
  }
  ASSERT_LT(frames, 1000);
  EXPECT_EQ(P(1).GetAction(), 12);
  EXPECT_EQ(P(1).GetPower(), 2);
  EXPECT_TRUE(P(1).IsInvincible());
  // Y grows downward, so -7 throws the revived player upward.
  EXPECT_FLOAT_EQ(P(1).GetVelocity().y, -7.0f);
  EXPECT_EQ(P(1).GetX(), P(0).GetX());
  EXPECT_TRUE(Heard(0));
  EXPECT_FALSE(P(1).IsDead());
}

TEST_F(PlayerBubbleTest, MashingButtonsSpeedsTheBubbleUpToTen) {
  Defeat(1);
  for (int f = 0; f < 101; ++f) Frame();
  ASSERT_EQ(P(1).GetAction(), 50);
  // The button is down in odd frames and up in even ones, so each press is a new one. The second
  // argument holds the buttons of the second player, the bubble.
  for (int f = 0; f < 12; ++f) Frame(0, f % 2 ? BUTTON_JUMP : 0);
  EXPECT_GT(P(1).GetBubbleSpeed(), 5.0f);
  for (int f = 0; f < 40; ++f) Frame(0, f % 2 ? BUTTON_JUMP : 0);
  // Twenty more presses end at exactly 10, which shows the speed is capped and not merely high.
  EXPECT_FLOAT_EQ(P(1).GetBubbleSpeed(), 10.0f);
}

TEST_F(PlayerBubbleTest, NoBubbleWithoutLivesOrWithoutAPartnerStanding) {
  struct Case {
    const char* what;
    std::function<void(PlayerBubbleTest&)> before;
  };
  const Case cases[] = {
      {"no lives left", [](PlayerBubbleTest& t) { t.P(1).SetLives(1); }},
      {"the partner is defeated too", [](PlayerBubbleTest& t) { t.Defeat(0); }},
      {"the partner left", [](PlayerBubbleTest& t) { t.P(0).Retire(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The condition is in place before the defeat. When the partner goes down too, that happens
    // one frame earlier, so neither is standing when the 101 frames are over.
    c.before(*this);
    Defeat(1);
    for (int f = 0; f < 200; ++f) Frame();
    EXPECT_EQ(P(1).GetAction(), 48);
    EXPECT_TRUE(CPlayerMonitor::GetInstance()->AreAllDead() || !P(0).IsDead());
    TearDown();
  }
}

TEST_F(PlayerBubbleTest, ARevivalHappensOnceAndOnlyForAVulnerableLivingRescuer) {
  struct Case {
    const char* what;
    std::function<void(PlayerBubbleTest&)> before;
    bool revived;
  };
  const Case cases[] = {
      {"a living rescuer", [](PlayerBubbleTest&) {}, true},
      {"an invincible rescuer", [](PlayerBubbleTest& t) { t.P(0).invincible_ = 1; }, false},
      {"a retired rescuer", [](PlayerBubbleTest& t) { t.P(0).Retire(); }, false},
      {"a bubble that left", [](PlayerBubbleTest& t) { t.P(1).Retire(); }, false},
      {"a bubble already revived this frame", [](PlayerBubbleTest& t) { t.P(1).SetFlag(kFlagHandled); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Makes the bubble directly instead of waiting out the defeat.
    P(1).StartBubble();
    c.before(*this);
    CCollision rescuer, bubble;
    // The two shapes are built by hand and given straight to the handler, rescuer first and bubble
    // second. No overlap is tested, so the bubble's circle can sit at (0, 0).
    rescuer.SetCircle(kCollPlayerBody, &P(0), nullptr, CVector2(P(0).GetX(), P(0).GetY()), 7);
    bubble.SetCircle(kCollAttack, &P(1), &CActPlayer::BubbleReviveHit, CVector2(0, 0), 1);
    CActPlayer::BubbleReviveHit(&rescuer, &bubble);
    EXPECT_EQ(P(1).GetAction() == 12, c.revived);
    EXPECT_EQ(Heard(0), c.revived);
    // A second touch in the same frame does nothing more.
    Sounds().clear();
    CActPlayer::BubbleReviveHit(&rescuer, &bubble);
    EXPECT_FALSE(Heard(0));
    TearDown();
  }
}

TEST_F(PlayerBubbleTest, ABubbleIsNotKilledAgain) {
  Defeat(1);
  for (int f = 0; f < 101; ++f) Frame();
  ASSERT_EQ(P(1).GetAction(), 50);
  for (int f = 0; f < 5; ++f) FrameWith([this] { P(1).OnEvent(kEventKilled); });
  EXPECT_EQ(P(1).GetAction(), 50);
  EXPECT_EQ(P(1).GetLives(), 2);
}

// Only a standing player within reach is a target. With none, the asker aims at index 0, here
// itself, and the zero vector reads as 0x4000. Otherwise the direction counts: from (100, 100) to
// (-100, 100) is (-200, 0), half a turn, 0x8000.
TEST_F(PlayerBubbleTest, TheAngleLeadsToTheNearestStandingPlayer) {
  struct Case {
    const char* what;
    float x1, y1;  // the second player's position; the first is the one asking
    float x0, y0;
    bool secondDown;
    int32_t angle;
  };
  // The first player asks from (100, 100); angles are 16-bit, 0 along +x, 0x4000 along +y.
  const Case cases[] = {
      {"the other to the right", 300, 100, 100, 100, false, 0x0000},
      {"the other below", 100, 300, 100, 100, false, 0x4000},
      {"the other to the left", -100, 100, 100, 100, false, 0x8000},
      {"the other out of reach: toward index 0, itself (the zero vector)", 200000, 100, 100, 100, false, 0x4000},
      {"the other down: toward index 0, itself", 300, 100, 100, 100, true, 0x4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    P(0).SetPosition(c.x0, c.y0);
    P(1).SetPosition(c.x1, c.y1);
    if (c.secondDown) P(1).StartBubble();
    // The mask makes a negative angle and its positive equal compare the same: -0x8000 and 0x8000
    // are one direction.
    EXPECT_EQ(P(0).GetAngleToNearestPlayer() & 0xFFFF, c.angle);
    TearDown();
  }
}

// The effects the defeat and the revival leave: kinds in creation order, with their owners.
TEST_F(PlayerBubbleTest, TheHurtTheBubbleAndTheRevivalMakeTheirEffects) {
  CEffectManager* effects = CEffectManager::GetInstance();
  effects->InitPool();
  // Lists the live effects and then removes them, so each call reports only what was made since
  // the one before. The owner list is optional.
  auto kinds = [effects](std::vector<int32_t>* out, std::vector<bool>* owned) {
    out->clear();
    if (owned) owned->clear();
    effects->ForEachLive([&](const CEffectBase& e) {
      out->push_back(e.GetKind());
      if (owned) owned->push_back(e.GetOwner() != nullptr);
    });
    effects->RemoveAllTasks();
  };
  std::vector<int32_t> made;
  FrameWith([this] { P(1).AddDamage(1, 1); });
  Frame();
  kinds(&made, nullptr);
  std::vector<int32_t> hurt = {0};
  // Twelve effects of kind 22, not the kinds 12 to 22: the count comes first. With the leading 0
  // the hurt makes 13 effects.
  hurt.insert(hurt.end(), 12, 22);
  EXPECT_EQ(made, hurt);
  // The bubble: a spark of kind 78 tied to the player as it turns into one; the bubble picture itself is the
  // sprite's bubble entry.
  P(1).SetPower(1);
  // The hurt above left the player invincible, which is cleared before the defeat.
  P(1).invincible_ = 0;
  P(1).invincibilityFrames_ = 0;
  FrameWith([this] { P(1).OnEvent(kEventKilled); });
  for (int f = 0; f < 101; ++f) Frame();
  ASSERT_EQ(P(1).GetAction(), 50);
  Frame();  // the bubble's first frame
  std::vector<bool> owned;
  kinds(&made, &owned);
  EXPECT_EQ(made, (std::vector<int32_t>{0, 78}));
  EXPECT_EQ(owned, (std::vector<bool>{false, true}));
  while (P(1).GetAction() == 50) Frame();
  kinds(&made, nullptr);
  // Six effects of kind 12; those of the bubble were removed by the call before, so these date
  // from after its first frame.
  EXPECT_EQ(made, std::vector<int32_t>(6, 12));
}

}  // namespace
