// Orvie's guard, charge and throw.
#include <gtest/gtest.h>

#include "src/stage/CCollision.h"
#include "tests/src/stage/players/PlayerTestSupport.h"

namespace playertest {
namespace {

// Checks CActPlayerOrvie's two specials from Try through their last frames. Special alone raises a
// guard that lasts while it is held and the gauge allows; special with up on the ground starts a
// charge, and letting go turns it into a throw whose strength depends on the frames held. The
// guard pays in its first frame, the charge at once in Try. The guard also touches collisions: it
// stops one kind of hit, and in battle play it pushes other players, which is tested both by
// calling the callback directly and through the collision manager.
const uint16_t kSpecial = Bits({kInputSpecialPressed, kInputSpecialHeld});
const uint16_t kHeld = Bits({kInputSpecialHeld});
const uint16_t kSpecialUp = Bits({kInputSpecialPressed, kInputSpecialHeld, kInputUp});

class OrvieTest : public PlayerFixture {};

TEST_F(OrvieTest, EntryChecks) {
  struct {
    const char* what;
    int32_t power;
    float gauge;
    int32_t action;
    bool pinned, clamp;
    uint16_t bits;
    int32_t after;
    float gaugeAfter;
  } const cases[] = {
      {"guard on the ground", 3, 15, 0, false, false, kSpecial, 22, 15},
      {"guard facing left", 3, 15, 1, false, false, kSpecial, 23, 15},
      {"guard in the air", 3, 15, 12, false, false, kSpecial, 24, 15},
      {"guard in the air facing left", 3, 15, 13, false, false, kSpecial, 25, 15},
      {"gauge 14 refused", 3, 14, 0, false, false, kSpecial, 0, 14},
      {"power 1 refused whatever the gauge", 1, 100, 0, false, false, kSpecial, 0, 100},
      {"pinned refused", 3, 100, 0, true, false, kSpecial, 0, 100},
      {"clamped refused", 3, 100, 0, false, true, kSpecial, 0, 100},
      {"charge costs 20 at power 3", 3, 100, 0, false, false, kSpecialUp, 26, 80},
      {"charge costs 25 at power 2", 2, 100, 1, false, false, kSpecialUp, 27, 75},
      {"gauge 19 with up: the guard instead", 3, 19, 0, false, false, kSpecialUp, 22, 19},
      {"up in the air: the guard", 3, 100, 12, false, false, kSpecialUp, 24, 100},
  };
  // Up picks the charge only if she is on the ground and can pay; otherwise the same press falls
  // back to the guard, as with gauge 19 or in the air. The charge's cost shows straight after Try,
  // while a guard leaves the gauge as it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto o = Make<CActPlayerOrvie>();
    o->SetFacingAction(c.action);
    o->SetPower(c.power);
    o->SetGauge(c.gauge);
    o->SetPinned(c.pinned);
    o->SetClamp(c.clamp);
    o->Try(c.bits);
    EXPECT_EQ(o->GetAction(), c.after);
    EXPECT_FLOAT_EQ(o->GetGauge(), c.gaugeAfter);
  }
}

// The guard costs 15 up front and 1 every 10 frames while special is held; it guards every frame and ends
// when special is let go.
TEST_F(OrvieTest, GuardDrainsWhileHeld) {
  auto o = Make<CActPlayerOrvie>(400, 300);
  ASSERT_TRUE(o->Try(kSpecial));
  o->Frame(kSpecial);
  EXPECT_FLOAT_EQ(o->GetGauge(), 85.0f);
  EXPECT_EQ(SoundCount(17), 1);
  ASSERT_EQ(EffectCount(82), 1);
  CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
    if (e.GetKind() == 82) {
      EXPECT_EQ(e.GetOwner().get(), o.get());
    }
  });
  EXPECT_EQ(o->GetHorizontalTable(), &CActPlayerOrvie::kGuardTable);
  // The first drain falls on frame 11, ten frames after the 15 was paid, then on 21 and 31, so the
  // gauge ends at 82. Each comparison in `paid` adds 0 or 1. The input has the held bit without
  // the pressed bit, which is enough to keep the guard up.
  for (int frame = 2; frame <= 35; ++frame) {
    o->Frame(kHeld);
    EXPECT_TRUE(o->Guarding()) << frame;
    EXPECT_TRUE(o->NoHorizontalInput()) << frame;
    const float paid = static_cast<float>(frame >= 11) + (frame >= 21) + (frame >= 31);
    EXPECT_FLOAT_EQ(o->GetGauge(), 85.0f - paid) << frame;
  }
  o->Frame(0);
  EXPECT_EQ(o->GetHorizontalTable(), &OrvieTuning().walk) << "let go: the guard ends";
}

TEST_F(OrvieTest, GuardEndsWhenTheGaugeIsSpent) {
  auto o = Make<CActPlayerOrvie>();
  o->SetGauge(15);
  ASSERT_TRUE(o->Try(kSpecial));
  o->Frame(kSpecial);
  EXPECT_FLOAT_EQ(o->GetGauge(), 1.0f) << "15 + the first frame's regeneration - 15";
  // Special is still held, so it is the gauge that ends the guard on its second frame.
  o->Frame(kHeld);
  EXPECT_EQ(o->GetHorizontalTable(), &OrvieTuning().walk);
}

// The throw after a charge held for `held` frames: the speed, angle and effects of its level.
TEST_F(OrvieTest, ThrowByChargeLength) {
  struct {
    int held;
    int32_t level;
  } const cases[] = {{0, 0}, {29, 0}, {30, 1}, {59, 1}, {60, 2}, {89, 2}, {90, 3}, {400, 3}};
  // The level is the held frames divided by 30, rounded down and stopped at 3: 29 gives 0, 30
  // gives 1 and 400 still gives 3.
  for (const auto& c : cases) {
    for (bool left : {false, true}) {
      SCOPED_TRACE(testing::Message() << "held " << c.held << (left ? " facing left" : " facing right"));
      pool_->shots.clear();
      CEffectManager::GetInstance()->InitPool();
      auto o = Make<CActPlayerOrvie>(400, 300, 2);
      o->SetFacingAction(left ? 1 : 0);
      ASSERT_TRUE(o->Try(kSpecialUp));
      // Try does not count as a held frame, so with 0 held the very first Frame already lets go.
      for (int i = 0; i < c.held; ++i) o->Frame(kHeld);
      EXPECT_TRUE(pool_->shots.empty());
      o->Frame(0);  // let go: the throw
      EXPECT_EQ(o->GetAction(), left ? 31 : 30);
      EXPECT_LE(o->GetCharge(), 120.0f);
      // Letting go only enters the throw state; the shot leaves on the following frame.
      o->Frame(0);
      ASSERT_EQ(pool_->shots.size(), 1u);
      const stShot& s = pool_->shots[0];
      EXPECT_EQ(s.pattern, 7);
      EXPECT_EQ(s.kind, 40) << "38 + colour variant";
      // The start point is not mirrored: 25 to her left facing left, but 15 to her left facing
      // right.
      EXPECT_FLOAT_EQ(s.x, left ? 375.0f : 385.0f);
      EXPECT_FLOAT_EQ(s.y, 276.0f);
      // Speed runs 9, 12, 15, 18 over the levels.
      EXPECT_FLOAT_EQ(s.speed, 9.0f + 3.0f * static_cast<float>(c.level));
      // Both sides turn 1024 a level toward 48 * 1024: from 56 down to 53 facing right and from 40
      // up to 43 facing left.
      EXPECT_EQ(s.angle, (left ? 40 + c.level : 56 - c.level) * 1024);
      EXPECT_EQ(s.lifetime, 99999);
      EXPECT_EQ(s.acceleration, 0.0f);
      EXPECT_EQ(s.bullet->GetIgnoredActor().get(), o.get());
      EXPECT_EQ(EffectCount(60), 3 * c.level + 1);
      EXPECT_EQ(SoundCount(55), 1);
      Sounds().clear();
    }
  }
}

TEST_F(OrvieTest, ThrowEndsAfter30Frames) {
  auto o = Make<CActPlayerOrvie>(400, 300, 9);
  ASSERT_TRUE(o->Try(kSpecialUp));
  o->Frame(kHeld);
  o->Frame(0);
  // The frame that let go is not counted: the shot is fired in the first of these 30, and the walk
  // table returns on the 31st.
  for (int i = 1; i <= 30; ++i) {
    o->Frame(0);
    EXPECT_EQ(o->GetHorizontalTable(), &CActPlayerOrvie::kGuardTable) << i;
  }
  o->Frame(0);
  EXPECT_EQ(o->GetHorizontalTable(), &OrvieTuning().walk);
  ASSERT_EQ(pool_->shots.size(), 1u);
  EXPECT_EQ(pool_->shots[0].kind, 38) << "a colour variant out of 0..3 shoots variant 0's kind";
}

// In battle play the guard circle pushes another player's body away during the guard's first 9 frames.
TEST_F(OrvieTest, GuardPushesOtherPlayersEarly) {
  CIngameConstant::GetInstance()->playMode = 1;
  auto o = Make<CActPlayerOrvie>(400, 300);
  ASSERT_TRUE(o->Try(kSpecial));
  o->Frame(kSpecial);
  CTarget right, left, late, dead;
  right.SetPosition(420, 300);
  left.SetPosition(380, 300);
  // The two collisions are filled by hand and passed straight to the callback, the struck body
  // first and the guard second, so the manager takes no part.
  CCollision guard, body;
  guard.SetCircle(kCollEnemyShot, o.get(), &CActPlayerOrvie::OrvieGuardPush, CVector2(400, 300), 30);
  body.SetCircle(kCollPlayerBody, &right, nullptr, CVector2(420, 300), 7);
  CActPlayerOrvie::OrvieGuardPush(&body, &guard);
  EXPECT_EQ(right.events, std::vector<int32_t>{kEventPushRight});
  EXPECT_EQ(right.impulses.at(0), (std::pair<float, float>(4.0f, 0.0f)));
  body.SetCircle(kCollPlayerBody, &left, nullptr, CVector2(380, 300), 7);
  CActPlayerOrvie::OrvieGuardPush(&body, &guard);
  EXPECT_EQ(left.events, std::vector<int32_t>{kEventPushLeft});
  EXPECT_EQ(left.impulses.at(0), (std::pair<float, float>(-4.0f, 0.0f)));
  dead.SetPosition(420, 300);
  dead.dead = true;
  body.SetCircle(kCollPlayerBody, &dead, nullptr, CVector2(420, 300), 7);
  CActPlayerOrvie::OrvieGuardPush(&body, &guard);
  EXPECT_TRUE(dead.events.empty()) << "a defeated player is left alone";
  // The box belongs to the same player who was pushed before, so a count still at 1 shows that the
  // box was ignored.
  body.SetBox(kCollPlayerBody, &right, nullptr, CVector2(410, 270), CVector2(430, 330), nullptr);
  CActPlayerOrvie::OrvieGuardPush(&body, &guard);
  EXPECT_EQ(right.events.size(), 1u) << "only the body circle counts";

  // One guard frame has run already, so nine more bring her to the 10th. The same guard circle is
  // passed again, which shows that the callback goes by her present state.
  for (int i = 0; i < 9; ++i) o->Frame(kHeld);
  late.SetPosition(420, 300);
  body.SetCircle(kCollPlayerBody, &late, nullptr, CVector2(420, 300), 7);
  CActPlayerOrvie::OrvieGuardPush(&body, &guard);
  EXPECT_TRUE(late.events.empty()) << "from the 10th frame nobody is pushed";
}

}  // namespace
}  // namespace playertest

namespace playertest {
namespace {

// While guarding, kind-2 hits cost nothing (sound 17); kind-1 hits still cost power.
TEST_F(OrvieTest, TheGuardStopsKind2Hits) {
  auto o = Make<CActPlayerOrvie>();
  ASSERT_TRUE(o->Try(kSpecial));
  o->Frame(kSpecial);
  // Raising the guard plays sound 17 too, so it has to be cleared for the list below to show the
  // blocked hit alone.
  Sounds().clear();
  o->AddDamage(1, 2);
  // AddDamage only puts the hit in; the guard's answer and the loss of power are read after this
  // step.
  o->AfterCollision();
  EXPECT_EQ(o->GetPower(), 3);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{17});
  o->Frame(kHeld);
  o->AddDamage(1, 1);
  o->AfterCollision();
  EXPECT_EQ(o->GetPower(), 2);
}

}  // namespace
}  // namespace playertest

namespace playertest {
namespace {

// The guard circle goes through the collision manager in battle play only.
TEST_F(OrvieTest, TheGuardCircleIsRegisteredInBattlePlay) {
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    CIngameConstant::GetInstance()->playMode = mode;
    auto o = Make<CActPlayerOrvie>(400, 300);
    ASSERT_TRUE(o->Try(kSpecial));
    CTarget other;
    other.SetPosition(425, 300);
    CIngameCollManager* coll = CIngameCollManager::GetInstance();
    // Reset has to come before Frame, because her guard circle is entered during Frame and would
    // be lost otherwise. The other player's circle follows, and Resolve then calls the push.
    coll->Reset();
    o->Frame(kSpecial);
    coll->AddLateCircle(&other, nullptr, kCollPlayerBody, 425, 300, 7);
    coll->Resolve();
    EXPECT_EQ(other.events.size(), mode == 1 ? 1u : 0u);
  }
}

}  // namespace
}  // namespace playertest
