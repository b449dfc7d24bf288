// Kettra's charge, dash and hazard drop, frame by frame from their entry checks.
#include <gtest/gtest.h>

#include "src/enemies/CActEnemyKettraBin.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CCollision.h"
#include "tests/src/stage/players/PlayerTestSupport.h"

namespace playertest {
namespace {

using Kettra = Exposed<CActPlayerKettra>;

// Runs CActPlayerKettra through her two specials and checks action, gauge, velocity, tables and
// effects after chosen frames. Special alone starts a charge that turns into a dash on its 10th
// frame; special with down drops a hazard instead. The charge is free and the dash pays in its
// first frame, while the hazard is paid for as soon as Try accepts it. The dash hit tests also
// fill the shared collision manager for one frame at a time and resolve it, with the play mode
// deciding whether other players are hit.
const uint16_t kSpecial = Bits({kInputSpecialPressed, kInputSpecialHeld});
const uint16_t kSpecialDown = Bits({kInputSpecialPressed, kInputSpecialHeld, kInputDown});

// `taken` is what Try returns. On a refused row `after` and `gaugeAfter` repeat the starting
// values, which shows that a refusal changes neither.
struct stEntryCase {
  const char* what;
  int32_t power;
  float gauge;
  int32_t action;  // before
  bool pinned, clamp;
  uint16_t bits;
  bool taken;
  int32_t after;  // action after
  float gaugeAfter;
};

class KettraTest : public PlayerFixture {
 protected:
  // The real bottle under the hazard's id; every other id keeps the recording stand-in.
  void UseRealBottle() {
    Manager();  // spawned enemies attach only once the manager exists
    // Registering under the hazard's id makes the factory build the real class for it, so the drop
    // no longer shows up in spawns_.
    CActEnemyFactory::Entries().Register(CActPlayerKettra::kHazardEnemyId,
                                         CActEnemyFactory::Table::Of<CActEnemyKettraBin>());
  }
  static std::vector<CActEnemyKettraBin*> Bottles() {
    std::vector<CActEnemyKettraBin*> found;
    // The cast keeps bottles and passes over other actors, such as a player. The returned pointers
    // own nothing, so they are good only while the bottles themselves live.
    Manager().ForEachActor([&](CActBase& actor) {
      if (auto* bottle = dynamic_cast<CActEnemyKettraBin*>(&actor)) found.push_back(bottle);
    });
    return found;
  }
};

TEST_F(KettraTest, EntryChecks) {
  // Odd start actions face left, and 11 to 13 are in the air. The charge goes to 30 plus 1 for
  // left and plus 2 for air; the hazard goes to 26 or 27 on the ground and 36 or 37 in the air.
  // The hazard's cost is cut off at an empty gauge, so 30 - 40 gives 0 and the move is still
  // taken.
  const stEntryCase cases[] = {
      {"gauge 59: special alone refused", 3, 59, 0, false, false, kSpecial, false, 0, 59},
      {"gauge 59: the hazard drop costs 30", 3, 59, 0, false, false, kSpecialDown, true, 26, 29},
      {"gauge 60: the charge, nothing paid", 3, 60, 0, false, false, kSpecial, true, 30, 60},
      {"facing left on the ground", 3, 60, 1, false, false, kSpecial, true, 31, 60},
      {"in the air", 3, 60, 12, false, false, kSpecial, true, 32, 60},
      {"in the air facing left", 3, 60, 13, false, false, kSpecial, true, 33, 60},
      {"hazard in the air", 3, 100, 12, false, false, kSpecialDown, true, 36, 70},
      {"hazard in the air facing left", 3, 100, 11, false, false, kSpecialDown, true, 37, 70},
      {"hazard facing left", 3, 100, 7, false, false, kSpecialDown, true, 27, 70},
      {"hazard at power 2 costs 40", 2, 100, 0, false, false, kSpecialDown, true, 26, 60},
      {"hazard cost beyond the gauge empties it", 2, 30, 0, false, false, kSpecialDown, true, 26, 0},
      {"pinned: the hazard drop still goes", 3, 100, 0, true, false, kSpecialDown, true, 26, 70},
      {"pinned: the charge is refused", 3, 100, 0, true, false, kSpecial, false, 0, 100},
      {"clamped: everything refused", 3, 100, 0, false, true, kSpecialDown, false, 0, 100},
      {"power 1: the charge refused", 1, 100, 0, false, false, kSpecial, false, 0, 100},
      {"power 1: the hazard refused", 1, 100, 0, false, false, kSpecialDown, false, 0, 100},
      {"special held but not pressed", 3, 100, 0, false, false, Bits({kInputSpecialHeld}), false, 0, 100},
      {"down alone", 3, 100, 0, false, false, Bits({kInputDown}), false, 0, 100},
  };
  for (const stEntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto k = Make<CActPlayerKettra>();
    k->SetFacingAction(c.action);
    k->SetPower(c.power);
    k->SetGauge(c.gauge);
    k->SetPinned(c.pinned);
    k->SetClamp(c.clamp);
    // No Frame follows, so a changed gauge can only come from Try itself.
    EXPECT_EQ(k->Try(c.bits), c.taken);
    EXPECT_EQ(k->GetAction(), c.after);
    EXPECT_FLOAT_EQ(k->GetGauge(), c.gaugeAfter);
  }
}

// Power 2, gauge exactly 60: the charge holds her for 9 frames, the dash starts on the 10th and costs 70;
// it flies 10 a frame for 3 frames, then 0.2 less a frame down to 5.6, 205 units in its 26 frames.
TEST_F(KettraTest, ChargeThenDash) {
  auto k = Make<CActPlayerKettra>(400, 300);
  k->SetPower(2);
  // 60 is enough to enter the charge although the dash will cost 70 at power 2; the gauge is not
  // looked at again before the dash begins.
  k->SetGauge(60);
  ASSERT_TRUE(k->Try(kSpecial));
  ASSERT_EQ(k->GetAction(), 30);

  k->Frame(kSpecial);
  EXPECT_EQ(SoundCount(9), 1);
  EXPECT_EQ(EffectCount(35), 1);
  const std::vector<int32_t> ring = EffectParams(24);
  ASSERT_EQ(ring.size(), 10u);
  // 6553 is a tenth of 65536 with the fraction dropped, so the ten parameters are evenly spaced
  // from 0 to 58977.
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(ring[i], i * 6553);
  // The first frame has already run, so these eight complete the nine frames of holding.
  for (int frame = 2; frame <= 9; ++frame) {
    k->Frame(0);
    EXPECT_EQ(k->GetAction(), 30) << frame;
    EXPECT_FLOAT_EQ(k->GetX(), 400.0f) << "the charge stops her dead";
    EXPECT_TRUE(k->IsGaugePaused());
  }
  k->Frame(0);  // 10th frame: the dash begins
  EXPECT_EQ(k->GetAction(), 22);
  EXPECT_EQ(EffectParams(21), std::vector<int32_t>{0});
  EXPECT_EQ(EffectParams(34), std::vector<int32_t>{0});
  EXPECT_FLOAT_EQ(k->GetGauge(), 61.2f) << "the charge itself is free; its first frame still regenerates";

  const float start = k->GetX();
  // The sum is 3 * 10 = 30, then 22 frames falling from 9.8 to 5.6 for 169.4, then 5.6 once more:
  // 205 in all. The comparisons allow a small error because repeated float subtraction of 0.2 is
  // not exact.
  for (int frame = 1; frame <= 26; ++frame) {
    k->Frame(Bits({kInputLeft}));  // held the other way: the dash keeps to her facing side
    const float expected = frame <= 3 ? 10.0f : (frame <= 25 ? 10.0f - 0.2f * static_cast<float>(frame - 3) : 5.6f);
    EXPECT_NEAR(k->GetVelocity().x, expected, 1e-4) << "dash frame " << frame;
    if (frame == 1) {
      // The cost is larger than the 61.2 she has, so the gauge stops at 0 and the dash flies its
      // full length all the same.
      EXPECT_FLOAT_EQ(k->GetGauge(), 0.0f) << "power 2 pays 70 of 60";
      EXPECT_EQ(SoundCount(58), 1);
    }
    // She counts as being in her special through all 26 frames; the tables change on the frame
    // after them.
    EXPECT_TRUE(k->IsInSpecial());
  }
  EXPECT_NEAR(k->GetX() - start, 205.0f, 1e-3);
  EXPECT_EQ(k->HorizontalStep(), 2);
  k->Frame(0);  // the table's last stage: she falls with the walk table
  EXPECT_EQ(k->GetHorizontalTable(), &KettraTuning().walk);
  EXPECT_EQ(k->GetVerticalTable(), &KettraTuning().jump);
}

TEST_F(KettraTest, DashFacingLeftFliesLeft) {
  auto k = Make<CActPlayerKettra>(400, 300);
  k->SetFacingAction(1);
  // She starts with power 3 and a full gauge, so after the free charge the first dash frame leaves
  // 100 - 60 = 40. Facing left shows as action 23 instead of 22, effect parameter 0x8000 instead
  // of 0 and a negative speed.
  ASSERT_TRUE(k->Try(kSpecial));
  for (int i = 0; i < 10; ++i) k->Frame(0);
  ASSERT_EQ(k->GetAction(), 23);
  EXPECT_EQ(EffectParams(21), std::vector<int32_t>{0x8000});
  k->Frame(Bits({kInputRight}));
  EXPECT_FLOAT_EQ(k->GetVelocity().x, -10.0f);
  EXPECT_FLOAT_EQ(k->GetGauge(), 40.0f) << "power 3 pays 60";
}

TEST_F(KettraTest, AChargeInTheAirHoldsHerAndDashesAsTheGroundDash) {
  auto k = Make<CActPlayerKettra>(400, 300);
  k->SetFacingAction(12);
  // She enters the charge moving, so the zero checked below is the charge's doing and not just her
  // starting value.
  k->SetVelocity(2.0f, 3.0f);
  ASSERT_TRUE(k->Try(kSpecial));
  ASSERT_EQ(k->GetAction(), 32);
  k->Frame(0);
  EXPECT_EQ(k->GetVerticalTable(), &CActPlayerKettra::kHoverTable);
  EXPECT_FLOAT_EQ(k->GetVelocity().x, 0.0f);
  // The air charge also lasts until the 10th frame and then enters 22, the same action as the dash
  // from the ground.
  for (int i = 2; i <= 10; ++i) k->Frame(0);
  EXPECT_EQ(k->GetAction(), 22);
}

TEST_F(KettraTest, AWallEndsHerSpecial) {
  auto k = Make<CActPlayerKettra>();
  ASSERT_TRUE(k->Try(kSpecial));
  k->Frame(0);
  // The event alone puts the walk and jump tables back; no further Frame is needed.
  k->OnEvent(kEventPushedSide);
  EXPECT_EQ(k->GetHorizontalTable(), &KettraTuning().walk);
  EXPECT_EQ(k->GetVerticalTable(), &KettraTuning().jump);
}

// The hazard on the ground is the bottle (417), placed in the move's first frame at (x - 25, y) with every
// other placement value 0, and attached; she slides to rest with the hazard-stop table, whatever is held.
TEST_F(KettraTest, HazardDropOnTheGround) {
  UseRealBottle();
  auto k = Make<CActPlayerKettra>(400, 300);
  k->SetVelocity(3.0f, 0.0f);
  ASSERT_TRUE(k->Try(kSpecialDown));
  // Right is held to show that the input is ignored while she slides.
  k->Frame(Bits({kInputRight}));
  const std::vector<CActEnemyKettraBin*> bottles = Bottles();
  ASSERT_EQ(bottles.size(), 1u) << "the hazard is attached";
  CActEnemyKettraBin& bottle = *bottles[0];
  EXPECT_EQ(bottle.GetId(), 417);
  EXPECT_FLOAT_EQ(bottle.GetX(), 375.0f + 20.0f) << "the factory's offset added to her x - 25";
  EXPECT_FLOAT_EQ(bottle.GetY(), 300.0f + 20.0f);
  EXPECT_EQ(bottle.GetMode(), 0);
  EXPECT_EQ(bottle.GetPlacementInt1(), 0);
  EXPECT_EQ(bottle.GetPlacementInt2(), 0);
  EXPECT_EQ(bottle.GetPlacementInt3(), 0);
  EXPECT_EQ(bottle.GetSpeed(), 0.0f);
  EXPECT_EQ(bottle.GetPlacementFloat2(), 0.0f);
  EXPECT_EQ(bottle.GetSpin(), 0) << "thrown without speed, it does not turn";
  EXPECT_TRUE(spawns_.empty());
  EXPECT_TRUE(k->NoHorizontalInput());
  EXPECT_EQ(k->GetHorizontalTable(), &CActPlayerKettra::kHazardStopTable);
  // Frames 2 to 10 must neither change the table nor place a second bottle.
  for (int i = 2; i <= 10; ++i) k->Frame(0);
  EXPECT_EQ(Bottles().size(), 1u);
  EXPECT_EQ(k->GetHorizontalTable(), &CActPlayerKettra::kHazardStopTable);
  k->Frame(0);  // more than 10 frames: the walk table again
  EXPECT_EQ(k->GetHorizontalTable(), &KettraTuning().walk);
}

// In the air she glides 4 a frame toward her facing side and places the hazard 5 frames after the first.
TEST_F(KettraTest, HazardDropInTheAir) {
  UseRealBottle();
  auto k = Make<CActPlayerKettra>(400, 300);
  k->SetFacingAction(13);
  ASSERT_TRUE(k->Try(kSpecialDown));
  ASSERT_EQ(k->GetAction(), 37);
  // The bottle appears on the 6th frame, after five moves of 4 to the left: 400 - 20 - 25 + 20 =
  // 375. The 25 is subtracted facing left here just as it is facing right on the ground, so the
  // offset is not mirrored.
  for (int frame = 1; frame <= 6; ++frame) {
    k->Frame(0);
    EXPECT_EQ(Bottles().size(), frame == 6 ? 1u : 0u) << frame;
    EXPECT_FLOAT_EQ(k->GetVelocity().x, -4.0f) << frame;
  }
  ASSERT_EQ(Bottles().size(), 1u);
  EXPECT_FLOAT_EQ(Bottles()[0]->GetX(), 400.0f - 5 * 4.0f - 25.0f + 20.0f);
  EXPECT_EQ(SoundCount(58), 1);
  EXPECT_EQ(k->GetVerticalTable(), &CActPlayerKettra::kHoverTable);
}

// The dash box: an enemy overlapping it takes 1 of kind 2 every frame; outside battle play a player is
// passed through.
class KettraDashHitTest : public KettraTest {
 protected:

  // Only enters a box 20 wide and 60 high around the body; the overlap test itself waits for the
  // manager's Resolve in DashFrame.
  void Resolve(CActBase& body, int32_t group) {
    CIngameCollManager* coll = CIngameCollManager::GetInstance();
    coll->AddBodyBox(&body, nullptr, group, body.GetX() - 10, body.GetY() - 30, body.GetX() + 10, body.GetY() + 30,
                     nullptr);
  }
  // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
  // that returns one. She is handed back in action 22 before her first dash frame, so the cost is
  // still unpaid.
  std::shared_ptr<Kettra> DashingKettra() {
    auto k = Make<CActPlayerKettra>(400, 300);
    EXPECT_TRUE(k->Try(kSpecial));
    for (int i = 0; i < 10; ++i) k->Frame(0);
    EXPECT_EQ(k->GetAction(), 22);
    return k;
  }
  // One dash frame with the collisions resolved.
  void DashFrame(Kettra& k, std::initializer_list<std::pair<CActBase*, int32_t>> bodies) {
    CIngameCollManager* coll = CIngameCollManager::GetInstance();
    // The order matters: Reset drops the last frame's boxes, Frame enters her dash box, the bodies
    // join it, and only then can Resolve find the overlaps.
    coll->Reset();
    k.Frame(0);
    for (const auto& b : bodies) Resolve(*b.first, b.second);
    coll->Resolve();
  }
};

TEST_F(KettraDashHitTest, EnemiesTakeDamageEveryFrameOfOverlap) {
  auto k = DashingKettra();
  CRecordingEnemy enemy;
  enemy.SetPosition(435, 300);
  // Three overlapping frames give three hits, so one enemy can be hurt again without a pause.
  for (int i = 0; i < 3; ++i) DashFrame(*k, {{&enemy, kCollActorBody}});
  EXPECT_EQ(enemy.damage.size(), 3u);
  EXPECT_EQ(enemy.damage[0], (std::pair<int32_t, int32_t>(1, 2)));
  CRecordingEnemy ignored;  // player attacks skip it
  ignored.SetPosition(k->GetX() + 30, 300);
  // This enemy is placed just as close ahead of her, so the flag is what keeps the damage away.
  ignored.SetFlag(kFlagNoPlayerShot);
  DashFrame(*k, {{&ignored, kCollActorBody}});
  EXPECT_TRUE(ignored.damage.empty());
}

TEST_F(KettraDashHitTest, OutsideBattlePlayPlayersArePassed) {
  auto k = DashingKettra();
  CTarget other;
  other.SetPosition(440, 300);
  DashFrame(*k, {{&other, kCollPlayerBody}});
  EXPECT_TRUE(other.events.empty());
  EXPECT_TRUE(other.impulses.empty());
}

TEST_F(KettraDashHitTest, InBattlePlayTheFirstPlayerIsKnockedAway) {
  // The play mode is shared state and is set before the dash frames that depend on it.
  CIngameConstant::GetInstance()->playMode = 1;
  auto k = DashingKettra();
  CTarget first, second;
  first.SetPosition(435, 300);
  // The impulse checked below is the one for a target off the ground.
  first.ground = false;
  DashFrame(*k, {{&first, kCollPlayerBody}});
  ASSERT_EQ(first.events, std::vector<int32_t>{kEventDashKnockback});
  EXPECT_EQ(first.impulses[0], (std::pair<float, float>(9.6f, -1.0f)));
  EXPECT_EQ(k->GetSubState(), 2);
  EXPECT_EQ(EffectCount(86), 1);
  EXPECT_EQ(SoundCount(40), 1);
  // Placed from her current x because she has moved on since the first hit; the overlap is there,
  // and sub-state 2 is why nothing happens.
  second.SetPosition(k->GetX() + 30, 300);
  DashFrame(*k, {{&second, kCollPlayerBody}});
  EXPECT_TRUE(second.events.empty()) << "after a knock the dash hurts enemies only";
}

TEST_F(KettraDashHitTest, AGuardingPlayerThrowsHerBack) {
  CIngameConstant::GetInstance()->playMode = 1;
  auto k = DashingKettra();
  CTarget guard;
  guard.guard = true;
  guard.SetPosition(435, 300);
  DashFrame(*k, {{&guard, kCollPlayerBody}});
  // A guarding player still receives the knock-back event, but with a level push of 4 in place of
  // 9.6 and -1.
  EXPECT_EQ(guard.impulses[0], (std::pair<float, float>(4.0f, 0.0f)));
  EXPECT_EQ(guard.events, std::vector<int32_t>{kEventDashKnockback});
}

}  // namespace
}  // namespace playertest

namespace playertest {
namespace {

// A jump, dive or double jump cancels the charge for 30, and no dash follows.
TEST_F(KettraTest, CancellingTheChargeCosts30) {
  struct {
    const char* what;
    int32_t start;
    uint16_t cancel;
    int32_t after;
  } const cases[] = {
      {"jump on the ground", 0, Bits({kInputJumpPressed, kInputJumpHeld}), 10},
      {"dive in the air", 12, Bits({kInputJumpPressed, kInputDown}), 18},
      {"double jump in the air", 12, Bits({kInputJumpPressed}), 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto k = Make<CActPlayerKettra>();
    k->SetFacingAction(c.start);
    ASSERT_TRUE(k->Try(kSpecial));
    k->Frame(kSpecial);
    k->Frame(c.cancel);
    EXPECT_EQ(k->GetAction(), c.after);
    // The full gauge cannot fill further, so 100 - 30 is exact.
    EXPECT_FLOAT_EQ(k->GetGauge(), 70.0f);
    // Together with the two frames above this makes 14, well past the 10th, where the dash would
    // have begun.
    for (int i = 0; i < 12; ++i) k->Frame(0);
    EXPECT_NE(k->GetAction(), 22) << "no dash";
    EXPECT_NE(k->GetAction(), 23);
  }
}

// Meeting a guarding player she takes the knock-back herself (-6): her dash ends.
TEST_F(KettraDashHitTest, AGuardingPlayerEndsHerDash) {
  CIngameConstant::GetInstance()->playMode = 1;
  auto k = DashingKettra();
  CTarget guard;
  guard.guard = true;
  guard.SetPosition(435, 300);
  DashFrame(*k, {{&guard, kCollPlayerBody}});
  // The dash is already over when the collisions are resolved, but the backward speed shows only
  // after the next Frame.
  EXPECT_FALSE(k->IsInSpecial());
  EXPECT_TRUE(k->IsLockB());
  k->Frame(0);
  EXPECT_FLOAT_EQ(k->GetVelocity().x, -6.0f);
}

}  // namespace
}  // namespace playertest
