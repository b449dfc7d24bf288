// A real character in a column of ladder tiles: the ladder's carry and its event 2 against the player's own
// gravity and landing rules.
#include <gtest/gtest.h>

#include "src/objects/CActObjHasigo.h"
#include "src/shell/ButtonState.h"
#include "tests/src/objects/ObjectTestSupport.h"
#include "tests/src/stage/players/PlayerTestSupport.h"

namespace {

class FloorsPlayerTest : public objtest::ObjectFixture {
 protected:
  // Ladder tiles in column 10, rows 5 to 12 (y 200 to 520), and a character inside at (420, 400), holding up.
  std::shared_ptr<playertest::Exposed<CActPlayerKettra>> Climber(float speed) {
    for (int32_t row = 5; row <= 12; ++row) Place<CActObjHasigo>(At(197, 10, row))->ReceiveFloat(speed);
    auto p = playertest::Make<CActPlayerKettra>(420.0f, 400.0f);
    CPlayerMonitor::GetInstance()->AddPlayer(p.get());
    CIngameConstant::GetInstance()->present[0] = 1;
    Manager().AttachActor(p);
    ButtonStates()[0].held = BUTTON_UP;
    return p;
  }
  static float Feet(CActPlayer& p) { return p.GetY() + p.GetBodyRect()[3]; }
};

TEST_F(FloorsPlayerTest, HoldingUpInALadderTheCharacterClimbsToItsTop) {
  auto p = Climber(-2.0f);
  float last = p->GetY();
  Frame();
  for (int frame = 2; frame <= 100; ++frame) {
    Frame();
    ASSERT_LT(p->GetY(), last) << "frame " << frame;
    ASSERT_TRUE(p->IsOnGround()) << "frame " << frame << " action " << p->GetAction();
    last = p->GetY();
  }
  Frames(100);
  EXPECT_FLOAT_EQ(Feet(*p), 200.0f) << "standing on the ladder's top";
  EXPECT_TRUE(p->IsOnGround());
}

TEST_F(FloorsPlayerTest, InALadderWithoutSpeedTheCharacterSinksOnlyToTheNextRung) {
  // Its own gravity still moves it a little each frame; every tile's top is a floor that catches it.
  auto p = Climber(0.0f);
  for (int frame = 1; frame <= 200; ++frame) {
    Frame();
    ASSERT_LE(Feet(*p), 440.0f) << "frame " << frame;
    ASSERT_TRUE(p->IsOnGround()) << "frame " << frame << " action " << p->GetAction();
  }
  EXPECT_FLOAT_EQ(Feet(*p), 440.0f);
}

}  // namespace
