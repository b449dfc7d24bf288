// Huxen's casts and releases.
#include <gtest/gtest.h>

#include "tests/src/stage/players/PlayerTestSupport.h"

namespace playertest {
namespace {

// Drives CActPlayerHuxen one frame at a time and reads back what she did. Try takes a word of
// input bits and picks a cast, Frame moves that cast on to its release, and the outcome is read
// from her action number, gauge and movement tables and from the recorded shots, sounds and
// effects. Those records outlive a single player object, so the test that runs a table of releases
// empties them before each row.
const uint16_t kSpecial = Bits({kInputSpecialPressed, kInputSpecialHeld});
const uint16_t kSpecialUp = Bits({kInputSpecialPressed, kInputSpecialHeld, kInputUp});

class HuxenTest : public PlayerFixture {};

TEST_F(HuxenTest, EntryChecks) {
  struct {
    const char* what;
    int32_t power;
    float gauge;
    int32_t action;
    bool pinned, clamp;
    uint16_t bits;
    int32_t after;
  } const cases[] = {
      {"forward cast", 3, 30, 0, false, false, kSpecial, 22},
      {"forward cast facing left", 3, 30, 1, false, false, kSpecial, 23},
      {"forward cast in the air", 3, 30, 12, false, false, kSpecial, 24},
      {"up cast", 3, 30, 0, false, false, kSpecialUp, 30},
      {"up cast in the air facing left", 3, 30, 13, false, false, kSpecialUp, 33},
      {"gauge 29", 3, 29, 0, false, false, kSpecialUp, 0},
      {"power 1", 1, 100, 0, false, false, kSpecial, 0},
      {"pinned", 3, 100, 0, true, false, kSpecialUp, 0},
      {"clamped", 3, 100, 0, false, true, kSpecial, 0},
      {"up without special", 3, 100, 0, false, false, Bits({kInputUp}), 0},
  };
  // Her state is set before Try because the start action picks the variant: starts 0, 1, 12 and 13
  // add 0, 1, 2 and 3 to the cast's base, so an up cast from 13 gives 30 + 3 = 33. A refused row
  // keeps its start action 0. No Frame runs here, so neither filling nor a release can move the
  // gauge.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto h = Make<CActPlayerHuxen>();
    h->SetFacingAction(c.action);
    h->SetPower(c.power);
    h->SetGauge(c.gauge);
    h->SetPinned(c.pinned);
    h->SetClamp(c.clamp);
    h->Try(c.bits);
    EXPECT_EQ(h->GetAction(), c.after);
    EXPECT_FLOAT_EQ(h->GetGauge(), c.gauge) << "a cast pays nothing";
  }
}

// Positions are offsets from her (400, 300): dx -70 puts the shot at x 330. The spark bounds lie
// around the shot's angle, 10000 to either side for the forward shots (0x8000 - 10000 = 0x58F0
// facing left) and 8384 for the up shots (-0x4000 - 8384 = -24768).
struct stReleaseCase {
  const char* what;
  int32_t startAction;
  uint16_t bits;
  int32_t castState, releaseState;
  int32_t kind;
  float dx, dy, speed;
  int32_t angle, lifetime;
  int32_t sound, sparkKind, sparkLow, sparkHigh;
  float circleDx, circleDy;
  int32_t circleParam;
};

// The cast holds her for 14 frames of its sub-state (the gauge still filling), then the release fires
// one shot, pays 30 at power 3 and holds the gauge.
TEST_F(HuxenTest, CastThenRelease) {
  const stReleaseCase cases[] = {
      {"forward, right", 0, kSpecial, 22, 26, 27, 30, -20, 8, 0, 180, 29, 24, -10000, 10000, 30, 0, 0},
      {"forward, left", 1, kSpecial, 23, 27, 27, -70, -20, 8, 0x8000, 180, 29, 24, 0x58F0, 0xA710, -30, 0, 0},
      {"forward, in the air", 12, kSpecial, 24, 28, 27, 30, -20, 8, 0, 180, 29, 24, -10000, 10000, 30, 0, 0},
      {"up, right", 0, kSpecialUp, 30, 34, 28, -24, -40, 10, -0x4000, 100, 55, 12, -24768, -8000, 0, -30, 0x4000},
      {"up, facing left: still straight up", 1, kSpecialUp, 31, 35, 28, -24, -40, 10, -0x4000, 100, 55, 12, -24768,
       -8000, 0, -30, 0x4000},
      {"up, in the air", 13, kSpecialUp, 33, 37, 28, -24, -40, 10, -0x4000, 100, 55, 12, -24768, -8000, 0, -30,
       0x4000},
  };
  for (const stReleaseCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Shots, sounds and effects left over from the previous row would be counted again below.
    pool_->shots.clear();
    Sounds().clear();
    CEffectManager::GetInstance()->InitPool();
    auto h = Make<CActPlayerHuxen>(400, 300);
    h->SetFacingAction(c.startAction);
    // A new player starts at 100, where the gauge cannot rise, so 50 leaves room to see it fill.
    h->SetGauge(50);
    ASSERT_TRUE(h->Try(c.bits));
    ASSERT_EQ(h->GetAction(), c.castState);
    // Frames 1 to 14 stay in the cast state and the 15th enters the release state, but the shot
    // comes one frame later still. At 1 a frame the gauge has gone from 50 to 65 by then.
    for (int frame = 1; frame <= 15; ++frame) {
      h->Frame(0);
      EXPECT_FALSE(h->IsGaugePaused()) << frame;
      EXPECT_EQ(h->GetAction(), frame < 15 ? c.castState : c.releaseState) << frame;
    }
    EXPECT_EQ(h->GetHorizontalTable(), &kHoldTable);
    EXPECT_EQ(h->GetVerticalTable(), &kHoldTable);
    EXPECT_EQ(EffectCount(84), 1) << "the circle below her";
    EXPECT_FLOAT_EQ(h->GetGauge(), 65.0f) << "the gauge fills during the cast";
    EXPECT_TRUE(pool_->shots.empty());

    h->Frame(0);  // the release
    // This has to be an ASSERT, since shots[0] is read next and the list may be empty.
    ASSERT_EQ(pool_->shots.size(), 1u);
    const stShot& s = pool_->shots[0];
    EXPECT_EQ(s.pattern, 1);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_FLOAT_EQ(s.x, 400 + c.dx);
    EXPECT_FLOAT_EQ(s.y, 300 + c.dy);
    EXPECT_FLOAT_EQ(s.speed, c.speed);
    EXPECT_EQ(s.angle, c.angle);
    EXPECT_EQ(s.lifetime, c.lifetime);
    EXPECT_EQ(s.bullet->GetIgnoredActor().get(), h.get());
    EXPECT_EQ(SoundCount(c.sound), 1);
    const std::vector<int32_t> sparks = EffectParams(c.sparkKind);
    ASSERT_EQ(sparks.size(), 10u);
    for (int32_t p : sparks) {
      EXPECT_GE(p, c.sparkLow);
      EXPECT_LE(p, c.sparkHigh);
    }
    int32_t circles = 0;
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
      if (e.GetKind() != 18) return;
      ++circles;
      EXPECT_EQ(e.GetParamA(), c.circleParam);
    });
    EXPECT_EQ(circles, 1);
    // The 16th frame still adds its 1 before the cost is taken, so 36 is left.
    EXPECT_FLOAT_EQ(h->GetGauge(), 66.0f - 30.0f);
    EXPECT_TRUE(h->IsGaugePaused());
    // The release frame was the first held one. These 28 bring the hold to 29, and the 30th puts
    // the walk table back.
    for (int i = 1; i < 29; ++i) h->Frame(0);
    EXPECT_EQ(h->GetHorizontalTable(), &kHoldTable) << "held 29 frames";
    h->Frame(0);
    EXPECT_EQ(h->GetHorizontalTable(), &HuxenTuning().walk);
    EXPECT_EQ(pool_->shots.size(), 1u);
  }
}

TEST_F(HuxenTest, ReleaseAtPower2CostsTheWholeGauge) {
  auto h = Make<CActPlayerHuxen>();
  h->SetPower(2);
  // 30 is less than the 45 a release costs at power 2, yet the cast is accepted, because the cost
  // is taken at the release, when the gauge has reached 46.
  h->SetGauge(30);
  ASSERT_TRUE(h->Try(kSpecial));
  for (int i = 0; i < 16; ++i) h->Frame(0);
  EXPECT_FLOAT_EQ(h->GetGauge(), 1.0f) << "30 + 16 frames of filling - 45";
}

TEST_F(HuxenTest, AFullBulletPoolStillPaysAndShows) {
  // With no shot to be had, the release still plays its sound, makes its ten sparks and takes its
  // cost: 100 - 30 = 70.
  pool_->full = true;
  auto h = Make<CActPlayerHuxen>();
  ASSERT_TRUE(h->Try(kSpecial));
  for (int i = 0; i < 16; ++i) h->Frame(0);
  EXPECT_TRUE(pool_->shots.empty());
  EXPECT_EQ(SoundCount(29), 1);
  EXPECT_EQ(EffectCount(24), 10);
  EXPECT_FLOAT_EQ(h->GetGauge(), 70.0f);
}

// After a release the gauge waits her 60 frames, then fills again.
TEST_F(HuxenTest, GaugeWaits60FramesAfterARelease) {
  auto h = Make<CActPlayerHuxen>();
  h->SetGauge(40);
  ASSERT_TRUE(h->Try(kSpecial));
  for (int i = 0; i < 16; ++i) h->Frame(0);
  // 40 + 16 - 30 leaves 26, which has to stay put through the next 29 + 60 frames.
  const float after = h->GetGauge();
  for (int i = 0; i < 29; ++i) h->Frame(0);  // the release's hold: the pause is held every frame
  EXPECT_FLOAT_EQ(h->GetGauge(), after);
  // She stays in the release state here (the test frame has no landing), so step out as a fall would.
  h->SetFacingAction(12);
  for (int i = 0; i < 60; ++i) h->Frame(0);
  EXPECT_FLOAT_EQ(h->GetGauge(), after);
  h->Frame(0);
  EXPECT_FLOAT_EQ(h->GetGauge(), after + 0.5f) << "air regeneration again";
}

}  // namespace
}  // namespace playertest

namespace playertest {
namespace {

// A jump during a cast does nothing; during a ground release it ends the release at once.
TEST_F(HuxenTest, AJumpCutsTheReleaseButNotTheCast) {
  const uint16_t jump = Bits({kInputJumpPressed, kInputJumpHeld});
  auto h = Make<CActPlayerHuxen>();
  ASSERT_TRUE(h->Try(kSpecial));
  // The 15th frame, without a jump, enters the release and the 16th fires, so the jump after it
  // cuts the move but leaves the shot already made.
  for (int i = 0; i < 14; ++i) h->Frame(jump);
  EXPECT_EQ(h->GetAction(), 22);
  h->Frame(0);
  ASSERT_EQ(h->GetAction(), 26);
  h->Frame(0);  // the release fires
  h->Frame(jump);
  EXPECT_EQ(h->GetAction(), 10);
  EXPECT_EQ(pool_->shots.size(), 1u);
}

// In the air a release is cut by a double jump, which takes the air table.
TEST_F(HuxenTest, ADoubleJumpCutsAnAirRelease) {
  auto h = Make<CActPlayerHuxen>();
  h->SetFacingAction(12);
  ASSERT_TRUE(h->Try(kSpecial));
  // The air cast 24 leads to the release 28, which has fired by the 16th frame.
  for (int i = 0; i < 16; ++i) h->Frame(0);
  ASSERT_EQ(h->GetAction(), 28);
  h->Frame(Bits({kInputJumpPressed}));
  EXPECT_EQ(h->GetAction(), 14);
  EXPECT_EQ(h->GetHorizontalTable(), &HuxenTuning().air);
}

}  // namespace
}  // namespace playertest
