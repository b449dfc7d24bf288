// The player's motion on a generated stage, frame by frame from scripted buttons: the default tables'
// acceleration, top speeds, friction, the dash, jump heights and flight time, landing, the double jump and
// the dives.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "tests/src/stage/PlayerTestSupport.h"

namespace {

using playertest::CTestPlayer;
using playertest::PlayerFixture;

constexpr uint16_t R = BUTTON_RIGHT;
constexpr uint16_t L = BUTTON_LEFT;
constexpr uint16_t U = BUTTON_UP;
constexpr uint16_t D = BUTTON_DOWN;
constexpr uint16_t J = BUTTON_JUMP;
constexpr uint16_t S = BUTTON_DASH;
constexpr uint16_t X = BUTTON_SPECIAL;

class PlayerMotionTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    Build(playertest::FlatRows());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(P().GetY(), playertest::StandingY(480.0f));
  }
  // The horizontal speed after each of the frames run with these buttons.
  std::vector<float> SpeedsX(const std::vector<uint16_t>& buttons) {
    std::vector<float> out;
    for (uint16_t b : buttons) {
      Frame(b);
      out.push_back(P().GetVelocity().x);
    }
    return out;
  }
  static std::vector<uint16_t> Hold(uint16_t b, int n) { return std::vector<uint16_t>(static_cast<size_t>(n), b); }
  static void ExpectSeries(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "frame " << i + 1;
  }
};

TEST_F(PlayerMotionTest, GroundSpeedsFollowTheTablesFrameByFrame) {
  struct Case {
    const char* what;
    std::vector<uint16_t> before;  // run first, not checked
    std::vector<uint16_t> buttons;
    std::vector<float> speeds;
    int32_t action;  // at the end
  };
  const Case cases[] = {
      // The walk table restarts when the walk handler first runs; right from a standstill gets the 1.25 boost
      // below 1.0, then the stages .6, .3 up to the top speed 4.
      {"walk right from a standstill", {}, Hold(R, 9), {.75f, 1.5f, 2.1f, 2.7f, 3.3f, 3.6f, 3.9f, 4.0f, 4.0f}, 6},
      // Left has no boost from a standstill (only above 1.0, turning from a rightward run).
      {"walk left from a standstill", {}, Hold(L, 9), {-.6f, -1.2f, -1.8f, -2.4f, -3.0f, -3.3f, -3.6f, -3.9f, -4.0f},
       7},
      {"friction from the top walking speed", Hold(R, 10), Hold(0, 8), {3.4f, 2.8f, 2.2f, 1.6f, 1.0f, .4f, 0, 0}, 0},
      {"friction from the top leftward speed stops at 0 the same way", Hold(L, 10), Hold(0, 8),
       {-3.4f, -2.8f, -2.2f, -1.6f, -1.0f, -.4f, 0, 0}, 1},
      // Turning from a full leftward walk: right gets the boost while below 1.0; the turning frame still
      // has the old table's third stage (.4), the walk table restarts the frame after.
      {"turning right from a leftward walk", Hold(L, 10), Hold(R, 4), {-3.5f, -2.75f, -2.0f, -1.25f}, 6},
      // Dash: the first frame still walks (the stand handler's walk table), then the run table from 1.0:
      // .2 to its 7th frame, .3 to its 10th, .5 after; a step is only added below the top speed 6.
      {"dash right", {}, Hold(R | S, 18),
       {.75f, 1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 2.0f, 2.3f, 2.6f, 2.9f, 3.4f, 3.9f, 4.4f, 4.9f, 5.4f, 5.9f, 6.4f, 6.4f}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (uint16_t b : c.before) Frame(b);
    ExpectSeries(SpeedsX(c.buttons), c.speeds);
    EXPECT_EQ(P().GetAction(), c.action);
    TearDown();
  }
}

TEST_F(PlayerMotionTest, TheDashSpecialRunsItsTableTowardTheFacingSide) {
  P().SetGauge(100.0f);
  // Pressed with nothing else held: it dashes right (its facing) though no direction is held.
  std::vector<uint16_t> buttons = {X};
  for (int i = 0; i < 27; ++i) buttons.push_back(0);
  const std::vector<float> got = SpeedsX(buttons);
  EXPECT_EQ(P().GetAction(), 22);
  std::vector<float> want = {0.75f};  // the frame it is entered still has the walk table
  for (int k = 1; k <= 27; ++k) want.push_back(k <= 3 ? 10.0f : std::max(5.6f, 10.0f - 0.2f * static_cast<float>(k - 3)));
  ExpectSeries(got, want);
  EXPECT_NEAR(got[25], 5.6f, 1e-4);  // the table's 25th frame
  EXPECT_FLOAT_EQ(P().GetGauge(), 40.0f);
}

// The height risen (start y - the highest y) and the frames in the air for a jump with jump held n frames.
struct stJump {
  float height;
  int airFrames;
};

class PlayerJumpTest : public PlayerMotionTest {
 protected:
  stJump Jump(int held, uint16_t extra = 0) {
    const float startY = P().GetY();
    float top = startY;
    int air = 0;
    for (int f = 0; f < 200; ++f) {
      Frame(static_cast<uint16_t>((f < held ? J : 0) | extra));
      top = std::min(top, P().GetY());
      if (P().IsInAir()) ++air;
      if (f > 2 && P().IsOnGround()) break;
    }
    return {startY - top, air};
  }
};

TEST_F(PlayerJumpTest, RisingFollowsTheJumpTableAndReleasingCutsItFromTheSeventhFrame) {
  // Vertical speed after each frame of a held jump (frame 1 is the press: still the ground curve).
  std::vector<float> held;
  for (int f = 0; f < 14; ++f) {
    Frame(J);
    held.push_back(P().GetVelocity().y);
  }
  const std::vector<float> want = {0.4f, -7.8f, -7.6f, -7.4f, -7.2f, -7.0f, -6.9f, -7.1f, -7.5f, -7.9f, -8.3f, -8.4f,
                                   -8.5f, -8.1f};
  ExpectSeries(held, want);
}

TEST_F(PlayerJumpTest, HeightsAndFlightTimesByHowLongJumpIsHeld) {
  struct Case {
    int held;
    float height;
    int air;
  };
  // A tap and anything up to the 7th frame give the same jump (the cut comes at the 7th frame); holding
  // longer rises higher, to the whole curve. Heights in units, flight in frames spent in the air.
  const Case cases[] = {{1, 100.0f, 46}, {6, 100.0f, 46}, {7, 100.0f, 46}, {10, 140.5f, 56}, {40, 177.7f, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    SetUp();
    const stJump got = Jump(c.held);
    EXPECT_NEAR(got.height, c.height, 1e-3);
    EXPECT_EQ(got.airFrames, c.air);
    // Landed where it started, standing, with the double jump available again.
    EXPECT_EQ(P().GetY(), playertest::StandingY(480.0f));
    EXPECT_EQ(P().GetAction(), 0);
    EXPECT_FALSE(P().IsDoubleJumpUsed());
    TearDown();
  }
}

TEST_F(PlayerJumpTest, ADoubleJumpNeedsASlowEnoughRiseAndComesOncePerAirTime) {
  Frame(J);
  // Press on every other frame: refused while the speed before the frame is -1 or faster upward.
  bool accepted = false;
  for (int f = 0; f < 60 && !accepted; ++f) {
    Frame(0);
    const float before = P().GetVelocity().y;
    Frame(J);
    accepted = P().GetAction() == 14;
    EXPECT_EQ(accepted, before > -1.0f && P().GetSubState() == 0) << "speed " << before;
    if (!accepted) {
      ASSERT_TRUE(P().IsInAir());
    }
  }
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(P().IsDoubleJumpUsed());
  Frame(J);  // its first frame: the light table, started at speed 0
  EXPECT_EQ(P().GetVerticalTable(), &playertest::kDoubleJump);
  EXPECT_FLOAT_EQ(P().GetVelocity().y, 0.0f);
  EXPECT_EQ(playertest::Sounds().back(), 32);
  // Released: the curve ends and it falls; a second press does nothing, nor does a dive.
  for (int f = 0; f < 6; ++f) Frame(0);
  EXPECT_EQ(P().GetAction(), 12);
  Frame(J);
  EXPECT_EQ(P().GetAction(), 12);
  Frame(D);
  Frame(D | J);
  EXPECT_EQ(P().GetAction(), 12);
}

TEST_F(PlayerJumpTest, FallingFasterThanTheLimitTakesTheHeavyDoubleJump) {
  Frame(J);
  int guard = 0;
  while (!(P().GetVelocity().y > 4.6f) && guard++ < 100) Frame(0);
  ASSERT_TRUE(P().IsInAir());
  Frame(J);  // accepted; this frame still falls on the jump curve
  ASSERT_EQ(P().GetAction(), 14);
  const float before = P().GetVelocity().y;
  ASSERT_GT(before, 5.0f);
  Frame(J);
  EXPECT_EQ(P().GetVerticalTable(), &playertest::kHeavyDoubleJump);
  EXPECT_NEAR(P().GetVelocity().y, before - 0.6f, 1e-4);  // no start speed: -1 + gravity .4
}

TEST_F(PlayerJumpTest, DivesFallStraightOrSidewaysAndUseTheDoubleJump) {
  struct Case {
    const char* what;
    uint16_t press;
    uint16_t keep;
    int32_t action;
    float vx;
  };
  const Case cases[] = {
      {"straight down", D | J, D | J, 18, 0.0f},
      {"down and right", D | R | J, S, 20, 6.0f},
      {"down and left", D | L | J, S, 21, -6.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Frame(J);
    for (int f = 0; f < 9; ++f) Frame(0);  // past the 7th frame: the rise is cut, sub-state 2
    ASSERT_EQ(P().GetSubState(), 2);
    Frame(c.press);
    ASSERT_EQ(P().GetAction(), c.action);
    EXPECT_TRUE(P().IsDoubleJumpUsed());
    for (int f = 0; f < 3; ++f) {
      Frame(c.keep);
      EXPECT_FLOAT_EQ(P().GetVelocity().x, c.vx);
      EXPECT_FLOAT_EQ(P().GetVelocity().y, 10.0f);  // the dive curve: start 10, at most 10
    }
    EXPECT_EQ(P().GetAction(), c.action);
    // Let go: it falls on the air table and lands, the allowance back.
    for (int f = 0; f < 20; ++f) Frame(0);
    EXPECT_TRUE(P().IsOnGround());
    EXPECT_FALSE(P().IsDoubleJumpUsed());
    EXPECT_EQ(P().GetY(), playertest::StandingY(480.0f));
    TearDown();
  }
}

using PlayerManualTest = PlayerMotionTest;

TEST_F(PlayerManualTest, LandingAndBumpingTheHeadInOneFramePinsThePlayerBack) {
  Manual(0, {kEventLanded, kEventCeiling});
  EXPECT_TRUE(P().IsPinned());
  const float x = P().GetX();
  Manual(R | J | S, {kEventLanded});
  EXPECT_FLOAT_EQ(P().GetX(), x - 10.0f + 0.75f);  // 10 back against its facing; the walk table still reads right
  EXPECT_EQ(P().GetAction(), 0);                      // no walk, dash or jump
  EXPECT_FALSE(P().IsPinned());
  Manual(R, {kEventLanded});
  EXPECT_EQ(P().GetAction(), 6);
}

TEST_F(PlayerMotionTest, UpOnTheGroundFlagsThePlayerEveryFrameItIsHeld) {
  const struct {
    uint16_t buttons;
    bool flagged;
  } frames[] = {{U, true}, {U, true}, {0, false}, {U | R, true}, {J, false}, {U, false}};
  for (const auto& f : frames) {
    Frame(f.buttons);
    EXPECT_EQ(P().TestFlag(kFlagUpOnGround), f.flagged) << f.buttons;
  }
}

TEST_F(PlayerMotionTest, TheBodyIsABoxBeforeTerrainAndACircleAfterIt) {
  struct Case {
    const char* what;
    int32_t action;
    bool guard;
    float radius;
    float drop;
  };
  const Case cases[] = {{"standing", 0, false, 7, 0}, {"crouching", 2, false, 5, 19}, {"guarding", 0, true, 25, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P().SetAction(c.action);
    P().guarding_ = c.guard ? 1 : 0;
    CCollision box;
    box.SetBox(kCollPlayerBody, &P(), nullptr, CVector2(0, 0), CVector2(1, 1), nullptr);
    const size_t before = coll_->GetListCount(CCollManager::kListLate);
    CActPlayer::PlayerBodyPost(&box);
    ASSERT_EQ(coll_->GetListCount(CCollManager::kListLate), before + 1);
    const CCollision* circle = coll_->GetListEntry(CCollManager::kListLate, before);
    EXPECT_TRUE(circle->IsCircle());
    EXPECT_EQ(circle->group, kCollPlayerBody);
    EXPECT_EQ(circle->radius, c.radius);
    EXPECT_EQ(circle->a.y, P().GetY() + c.drop);
    coll_->Reset();
  }
}

}  // namespace
