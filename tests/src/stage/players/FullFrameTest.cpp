// The specials through the player's whole frame (input, handler, motion, collision registration, after-
// collision step), in the air where no terrain interferes: which moves hold her height and how far they
// carry her.
#include <gtest/gtest.h>

#include "tests/src/stage/players/PlayerTestSupport.h"

namespace playertest {
namespace {

// Each test starts a character in a fall, triggers a special with these input masks and follows
// its height, travel and length frame by frame. Step is one whole frame against the shared
// collision manager, and Falling supplies the player. A test takes its reference height once the
// special has begun, or, for the thrown arm, once the arm is out.
const uint16_t kSpecial = Bits({kInputSpecialPressed, kInputSpecialHeld});
const uint16_t kHeld = Bits({kInputSpecialHeld});

class FullFrameTest : public PlayerFixture {
 protected:
  template <class T>
  static void Step(Exposed<T>& p, uint16_t bits) {
    CIngameCollManager* coll = CIngameCollManager::GetInstance();
    // Last frame's registrations go before Update adds new ones, and AfterCollision needs Resolve
    // to have run.
    coll->Reset();
    p.PreUpdate();
    for (int32_t b = 0; b < kInputBitCount; ++b) {
      // The bits go in after PreUpdate, which clears them; set earlier, they would be lost before
      // Update reads them.
      if (bits >> b & 1u) p.SetInputBit(b);
    }
    p.Update();
    coll->Resolve();
    p.AfterCollision();
  }
  // Falling at the start, as after a jump's peak.
  template <class T>
  static std::shared_ptr<Exposed<T>> Falling() {
    auto p = Make<T>(400, 300);
    p->SetFacingAction(12);
    return p;
  }
};

TEST_F(FullFrameTest, KettraAirChargeAndDashFlyLevel) {
  auto k = Falling<CActPlayerKettra>();
  Step(*k, 0);
  Step(*k, kSpecial);
  ASSERT_EQ(k->GetAction(), 32);
  const float y = k->GetY();
  const float x = k->GetX();
  for (int i = 0; i < 10; ++i) Step(*k, kHeld);
  EXPECT_EQ(k->GetAction(), 22) << "the dash from the charge's 10th frame";
  EXPECT_FLOAT_EQ(k->GetX(), x);
  for (int i = 0; i < 26; ++i) {
    Step(*k, 0);
    EXPECT_FLOAT_EQ(k->GetY(), y) << i;
  }
  // The charge did not move her, so the whole 205 comes from the dash's 26 frames. The tolerance
  // allows for rounding in the summed steps.
  EXPECT_NEAR(k->GetX() - x, 205.0f, 1e-3);
  Step(*k, 0);
  Step(*k, 0);
  EXPECT_EQ(k->GetAction(), 12);
  EXPECT_GT(k->GetY(), y) << "she falls after the dash";
}

TEST_F(FullFrameTest, HuxenAirCastAndReleaseHoldHerHeight) {
  auto h = Falling<CActPlayerHuxen>();
  Step(*h, 0);
  Step(*h, kSpecial);
  ASSERT_EQ(h->GetAction(), 24);
  const float y = h->GetY();
  int frames = 0;
  // The cap of 100 makes a special that never ends fail the count below instead of hanging the
  // test. Height is checked before each step, so where the final step leaves her is not compared.
  while (h->IsInSpecial() && frames < 100) {
    EXPECT_FLOAT_EQ(h->GetY(), y) << frames;
    Step(*h, 0);
    ++frames;
  }
  // The cast's first frame, 14 more to the release, the release's 30 (the last one falls).
  EXPECT_EQ(frames, 1 + 14 + 30);
  EXPECT_EQ(pool_->shots.size(), 1u);
  Step(*h, 0);
  Step(*h, 0);
  EXPECT_GT(h->GetY(), y);
}

TEST_F(FullFrameTest, PemlowFlightKeepsHerHeightAndSteers) {
  auto p = Falling<CActPlayerPemlow>();
  Step(*p, 0);
  Step(*p, Bits({kInputSpecialPressed, kInputSpecialHeld, kInputUp}));
  ASSERT_EQ(p->GetAction(), 32);
  const float y = p->GetY();
  float x = p->GetX();
  for (int i = 0; i < 40; ++i) {
    Step(*p, Bits({kInputSpecialHeld, kInputRight}));
    EXPECT_FLOAT_EQ(p->GetY(), y) << i;
    EXPECT_GT(p->GetX(), x) << i;
    EXPECT_LE(p->GetVelocity().x, 5.0f);
    x = p->GetX();
  }
  EXPECT_TRUE(p->IsInSpecial());
  // One frame without the special button ends the flight and puts her back in the falling action.
  Step(*p, 0);
  EXPECT_EQ(p->GetAction(), 12);
}

TEST_F(FullFrameTest, PemlowArmFromTheAirHangsHerUntilItIsBack) {
  armBackAfter_ = 20;
  auto p = Falling<CActPlayerPemlow>();
  Step(*p, 0);
  Step(*p, kSpecial);
  ASSERT_EQ(p->GetAction(), 24);
  float y = 0.0f;
  // Seven frames bring the arm out, and her height is compared only from then on.
  for (int i = 0; i < 7; ++i) Step(*p, 0);
  ASSERT_EQ(arms_.size(), 1u);
  y = p->GetY();
  int frames = 0;
  while (p->IsInSpecial() && frames < 100) {
    EXPECT_FLOAT_EQ(p->GetY(), y) << frames;
    Step(*p, 0);
    ++frames;
  }
  EXPECT_EQ(arms_[0]->updates, 20);
  EXPECT_EQ(p->GetArm(), nullptr);
  // The arm double is set to return after 20 updates; the special then runs 7 frames more, 27 in
  // all.
  EXPECT_EQ(frames, 20 + 7);
}

TEST_F(FullFrameTest, OrvieGuardsInTheAirAndFalls) {
  auto o = Falling<CActPlayerOrvie>();
  Step(*o, 0);
  Step(*o, Bits({kInputSpecialPressed, kInputSpecialHeld, kInputUp}));
  ASSERT_EQ(o->GetAction(), 24) << "up in the air guards";
  const float y = o->GetY();
  for (int i = 0; i < 5; ++i) Step(*o, kHeld);
  EXPECT_TRUE(o->IsGuarding());
  EXPECT_GT(o->GetY(), y) << "the guard does not hold her up";
}

}  // namespace
}  // namespace playertest
