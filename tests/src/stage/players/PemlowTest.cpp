// Pemlow's arm (through the object factory's id 1000, here a double) and her flight.
#include <gtest/gtest.h>

#include "src/shell/StateHash.h"
#include "tests/src/stage/players/PlayerTestSupport.h"

namespace playertest {
namespace {

using Pemlow = Exposed<CActPlayerPemlow>;

const uint16_t kSpecial = Bits({kInputSpecialPressed, kInputSpecialHeld});
const uint16_t kHeld = Bits({kInputSpecialHeld});
const uint16_t kSpecialUp = Bits({kInputSpecialPressed, kInputSpecialHeld, kInputUp});

class PemlowTest : public PlayerFixture {
 protected:
  // Through the 7th frame of the arm move.
  std::shared_ptr<Pemlow> Thrown(int32_t action = 0, float x = 400, float y = 300) {
    auto p = Make<CActPlayerPemlow>(x, y, 3);
    p->SetFacingAction(action);
    EXPECT_TRUE(p->Try(kSpecial));
    for (int i = 0; i < 7; ++i) p->Frame(0);
    return p;
  }
};

TEST_F(PemlowTest, EntryChecks) {
  struct {
    const char* what;
    int32_t power;
    float gauge;
    int32_t action;
    bool pinned, clamp;
    uint16_t bits;
    int32_t after;
  } const cases[] = {
      {"arm", 3, 30, 0, false, false, kSpecial, 22},
      {"arm facing left", 3, 30, 1, false, false, kSpecial, 23},
      {"arm in the air", 3, 30, 12, false, false, kSpecial, 24},
      {"flight", 3, 30, 0, false, false, kSpecialUp, 30},
      {"flight in the air facing left", 3, 30, 13, false, false, kSpecialUp, 33},
      {"gauge 29", 3, 29, 0, false, false, kSpecialUp, 0},
      {"power 1", 1, 100, 0, false, false, kSpecial, 0},
      {"pinned: arm", 3, 100, 0, true, false, kSpecial, 0},
      {"pinned: flight", 3, 100, 0, true, false, kSpecialUp, 0},
      {"clamped", 3, 100, 0, false, true, kSpecialUp, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = Make<CActPlayerPemlow>();
    p->SetFacingAction(c.action);
    p->SetPower(c.power);
    p->SetGauge(c.gauge);
    p->SetPinned(c.pinned);
    p->SetClamp(c.clamp);
    p->Try(c.bits);
    EXPECT_EQ(p->GetAction(), c.after);
    EXPECT_FLOAT_EQ(p->GetGauge(), c.gauge) << "the entry pays nothing";
  }
}

// Nothing for 6 frames; on the 7th the arm comes out 20 ahead of her and 5 up (the factory adds 20, 20 to
// the point she gives), with her colour variant and direction, and she pays 30.
TEST_F(PemlowTest, TheArmComesOutOnTheSeventhFrame) {
  for (bool left : {false, true}) {
    SCOPED_TRACE(left ? "facing left" : "facing right");
    armRequests_.clear();
    arms_.clear();
    Sounds().clear();
    CEffectManager::GetInstance()->InitPool();
    auto p = Make<CActPlayerPemlow>(400, 300, 3);
    p->SetFacingAction(left ? 1 : 0);
    ASSERT_TRUE(p->Try(kSpecial));
    for (int i = 0; i < 6; ++i) p->Frame(0);
    EXPECT_TRUE(armRequests_.empty());
    EXPECT_FLOAT_EQ(p->GetGauge(), 100.0f);
    p->Frame(0);
    ASSERT_EQ(armRequests_.size(), 1u);
    const stSpawn& r = armRequests_[0];
    EXPECT_EQ(r.id, 1000);
    EXPECT_FLOAT_EQ(r.x, left ? 360.0f : 400.0f);
    EXPECT_FLOAT_EQ(r.y, 275.0f);
    EXPECT_EQ(r.mode, 3);
    EXPECT_FLOAT_EQ(r.speed, left ? -1.0f : 1.0f);
    ASSERT_EQ(arms_.size(), 1u);
    EXPECT_EQ(p->GetArm(), arms_[0]);
    EXPECT_EQ(arms_[0]->owner, p.get());
    EXPECT_FLOAT_EQ(arms_[0]->GetX(), left ? 380.0f : 420.0f);
    EXPECT_FLOAT_EQ(p->GetGauge(), 70.0f);
    EXPECT_EQ(SoundCount(34), 1);
    EXPECT_EQ(EffectCount(18), 1);
    for (int32_t param : EffectParams(15)) {
      if (left) {
        EXPECT_GE(param, 0x7060);
        EXPECT_LE(param, 0x8FA0);
      } else {
        EXPECT_GE(param, -4000);
        EXPECT_LE(param, 4000);
      }
    }
    EXPECT_EQ(EffectCount(15), 10);
    EXPECT_EQ(p->GetHorizontalTable(), &kHoldTable);
    EXPECT_EQ(p->GetVerticalTable(), &kHoldTable);
  }
}

// She updates and draws the arm right after herself and hands on her carried motion and impulses.
TEST_F(PemlowTest, SheRunsTheArmAndHandsOnHerMotion) {
  auto p = Make<CActPlayerPemlow>();
  p->SetCarryVelocity(1.0f, 0.0f);  // no arm yet: only hers
  p->SetCarry(1.5f, -0.5f);
  EXPECT_TRUE(p->Try(kSpecial));
  for (int i = 0; i < 7; ++i) p->Frame(0);
  ASSERT_EQ(arms_.size(), 1u);
  CArmDouble& arm = *arms_[0];
  ASSERT_EQ(arm.carries.size(), 1u) << "her carried motion at the throw";
  EXPECT_EQ(arm.carries[0], (std::pair<float, float>(1.5f, -0.5f)));
  p->Update();
  p->Draw();
  EXPECT_EQ(arm.updates, 1);
  EXPECT_EQ(arm.draws, 1);
  p->SetCarryVelocity(2.0f, 0.0f);
  p->AddCarryVelocity(0.5f, 0.0f);
  p->SetImpulse(-3.0f, 0.0f);
  EXPECT_EQ(arm.carries.size(), 2u);
  EXPECT_EQ(arm.impulses.size(), 1u);
}

// When the arm has come back (its task killed) she drops it, recovers for 7 frames and falls.
TEST_F(PemlowTest, RecoveryAfterTheArmIsBack) {
  armBackAfter_ = 3;
  auto p = Thrown();
  for (int i = 0; i < 3; ++i) {
    p->Frame(0);
    p->Update();  // the arm runs inside her update
  }
  ASSERT_TRUE(arms_[0]->IsKilled());
  p->Frame(0);
  EXPECT_EQ(p->GetArm(), nullptr);
  EXPECT_EQ(p->GetAction(), 26);
  for (int i = 1; i < 7; ++i) p->Frame(0);
  EXPECT_EQ(p->GetHorizontalTable(), &kHoldTable);
  p->Frame(0);
  EXPECT_EQ(p->GetHorizontalTable(), &PemlowTuning().walk);
}

TEST_F(PemlowTest, WithoutAnArmTheMoveEndsOnItsNextFrame) {
  noArm_ = true;
  auto p = Thrown();
  EXPECT_EQ(p->GetArm(), nullptr);
  EXPECT_FLOAT_EQ(p->GetGauge(), 70.0f) << "paid whether or not an arm came out";
  p->Update();
  p->Draw();
  p->Frame(0);
  EXPECT_EQ(p->GetAction(), 26);
}

// Leaving the arm states any other way calls the arm back (event 42) and drops it in the same frame's
// after-collision step.
TEST_F(PemlowTest, LeavingTheSpecialCallsTheArmBack) {
  auto p = Thrown();
  std::shared_ptr<CArmDouble> arm = arms_.at(0);
  p->AfterCollision();
  EXPECT_EQ(p->GetArm(), arm) << "still in the move";
  p->SetFacingAction(10);  // a jump
  p->AfterCollision();
  EXPECT_EQ(p->GetArm(), nullptr);
  EXPECT_EQ(arm->events, std::vector<int32_t>{kEventArmVanish});
}

TEST_F(PemlowTest, TheArmIsInHerHash) {
  auto p = Thrown();
  CStateHash before;
  p->HashState(before);
  arms_[0]->SetPosition(999, 999);
  CStateHash after;
  p->HashState(after);
  EXPECT_NE(before.Value(), after.Value());
  std::string dump;
  p->DumpState(&dump);
  EXPECT_NE(dump.find(" arm {"), std::string::npos);
}

// The flight: 10 up front at power 3, then 1.2 a frame once more than 5 frames of it have passed; the
// vertical speed is held at 0; letting go of special ends it with the fast air table.
TEST_F(PemlowTest, FlightDrainsTheGauge) {
  auto p = Make<CActPlayerPemlow>(400, 300);
  ASSERT_TRUE(p->Try(kSpecialUp));
  p->Frame(kSpecialUp);
  EXPECT_FLOAT_EQ(p->GetGauge(), 90.0f);
  EXPECT_EQ(SoundCount(60), 1);
  EXPECT_EQ(p->GetHorizontalTable(), &CActPlayerPemlow::kFlightHTable);
  EXPECT_EQ(p->GetVerticalTable(), &kHoldTable);
  int frames = 1;
  while (p->GetHorizontalTable() == &CActPlayerPemlow::kFlightHTable && frames < 200) {
    p->Frame(kHeld);
    ++frames;
    if (frames <= 6) {
      EXPECT_FLOAT_EQ(p->GetGauge(), 90.0f) << frames;
    }
  }
  // 75 drains of 1.2 leave a float crumb (3.5e-5) of the 90; the 76th empties the gauge.
  EXPECT_EQ(frames, 6 + 76);
  EXPECT_EQ(p->GetHorizontalTable(), &PemlowTuning().fastAir);
}

TEST_F(PemlowTest, FlightAtPower2) {
  auto p = Make<CActPlayerPemlow>();
  p->SetPower(2);
  p->SetGauge(30);
  ASSERT_TRUE(p->Try(kSpecialUp));
  int frames = 0;
  do {
    p->Frame(kHeld);
    ++frames;
  } while (p->GetHorizontalTable() == &CActPlayerPemlow::kFlightHTable && frames < 100);
  EXPECT_EQ(frames, 6 + 10) << "20 of 31.3 (its first frame still regenerates), then 10 frames of 1.2";
}

TEST_F(PemlowTest, LettingGoTheFrameAfterEndsTheFlight) {
  auto p = Make<CActPlayerPemlow>();
  ASSERT_TRUE(p->Try(kSpecialUp));
  p->Frame(kSpecialUp);
  p->Frame(0);
  EXPECT_EQ(p->GetHorizontalTable(), &PemlowTuning().fastAir);
  EXPECT_FLOAT_EQ(p->GetGauge(), 90.0f);
}

}  // namespace
}  // namespace playertest

namespace playertest {
namespace {

// A jump before the 7th frame ends the move before the arm comes out: nothing is made, nothing paid.
TEST_F(PemlowTest, AnEarlyJumpThrowsNothing) {
  auto p = Make<CActPlayerPemlow>();
  ASSERT_TRUE(p->Try(kSpecial));
  for (int i = 0; i < 5; ++i) p->Frame(0);
  p->Frame(Bits({kInputJumpPressed, kInputJumpHeld}));
  EXPECT_EQ(p->GetAction(), 10);
  for (int i = 0; i < 5; ++i) p->Frame(0);
  EXPECT_TRUE(armRequests_.empty());
  EXPECT_FLOAT_EQ(p->GetGauge(), 100.0f);
}

// Hurt while the arm is out: the arm is called back before the hurt state and again after, and dropped.
TEST_F(PemlowTest, HurtWhileTheArmIsOut) {
  auto p = Thrown();
  std::shared_ptr<CArmDouble> arm = arms_.at(0);
  p->AddDamage(1, 1);
  p->AfterCollision();
  EXPECT_EQ(p->GetAction(), 46);
  EXPECT_EQ(arm->events, (std::vector<int32_t>{kEventArmVanish, kEventArmVanish}));
  EXPECT_EQ(p->GetArm(), nullptr);
}

TEST_F(PemlowTest, DefeatedWhileTheArmIsOut) {
  auto p = Thrown();
  std::shared_ptr<CArmDouble> arm = arms_.at(0);
  p->AddDamage(100, 1);
  p->AfterCollision();
  EXPECT_EQ(p->GetAction(), 48);
  EXPECT_EQ(arm->events, (std::vector<int32_t>{kEventArmVanish, kEventArmVanish}));
  EXPECT_EQ(p->GetArm(), nullptr);
}

// Without an arm her after-collision step is the player's: a hurt sends nothing anywhere.
TEST_F(PemlowTest, HurtWithoutAnArm) {
  auto p = Make<CActPlayerPemlow>();
  p->AddDamage(1, 1);
  p->AfterCollision();
  EXPECT_EQ(p->GetAction(), 46);
  EXPECT_EQ(p->GetPower(), 2);
}

}  // namespace
}  // namespace playertest

namespace playertest {
namespace {

// Her arm lives only as long as she holds it: destroyed with her.
TEST_F(PemlowTest, TheArmGoesWithHer) {
  auto p = Thrown();
  std::weak_ptr<CArmDouble> arm = arms_.at(0);
  arms_.clear();
  ASSERT_FALSE(arm.expired());
  p.reset();
  EXPECT_TRUE(arm.expired());
}

// Whatever the object factory makes for id 1000 is run as her arm, told its owner only when it can be.
TEST_F(PemlowTest, AnArmWithoutTheOwnerSeamIsStillRun) {
  class CPlainObject : public CActObject {
   public:
    void Update() override {
      if (++updates == 3) Kill();
    }
    int updates = 0;
  };
  std::shared_ptr<CPlainObject> made;
  CActObjectFactory::Entries().Register(1000, [&made]() -> std::shared_ptr<CActObject> {
    made = std::make_shared<CPlainObject>();
    return made;
  });
  auto p = Thrown();
  ASSERT_TRUE(made);
  EXPECT_EQ(p->GetArm(), made);
  for (int i = 0; i < 3; ++i) p->Update();
  EXPECT_EQ(made->updates, 3);
  p->Frame(0);
  EXPECT_EQ(p->GetArm(), nullptr);
  EXPECT_EQ(p->GetAction(), 26);
}

}  // namespace
}  // namespace playertest
