// The player controller: button states to input bits, one player index each.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "src/shell/ButtonState.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CUnitCtrlPlayer.h"

namespace {

// The tests write raw button states into the global array, run a CUnitCtrlPlayer on a CActPlayer
// and compare the player's input bits with an expected mask. The array outlives a test, so it is
// reset before and after each one. BitsAfter covers one frame with a new player and controller,
// and Bits builds the mask. Tests that need several filled entries, or one player across several
// updates, set up the objects themselves.
class UnitCtrlPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetButtonStates(); }
  void TearDown() override { ResetButtonStates(); }
  // The bits player `index`'s controller gives after a frame whose raw buttons go from `before` to `now`.
  static uint16_t BitsAfter(int32_t index, uint16_t before, uint16_t now) {
    ButtonStates()[index] = MakeButtonState(before, now);
    CActPlayer player;
    CUnitCtrlPlayer ctrl;
    ctrl.SetPlayerIndex(index);
    ctrl.Update(&player);
    return player.GetInputBits();
  }
  static uint16_t Bits(std::initializer_list<int32_t> bits) {
    uint16_t out = 0;
    // The arguments are bit numbers, not masks: {0, 4} gives 1 + 16 = 17.
    for (int32_t b : bits) out = static_cast<uint16_t>(out | 1u << b);
    return out;
  }
};

TEST_F(UnitCtrlPlayerTest, EachButtonGivesItsHeldAndPressedBits) {
  struct Case {
    const char* what;
    uint16_t before, now;
    uint16_t bits;
  };
  // Directions give their held bit together with the pressed bit on the first frame. Special, jump
  // and dash give pressed alone first and held alone afterwards, and pause has no held bit.
  const Case cases[] = {
      {"nothing", 0, 0, 0},
      {"up pressed", 0, BUTTON_UP, Bits({kInputUp, kInputUpPressed})},
      {"up held", BUTTON_UP, BUTTON_UP, Bits({kInputUp})},
      {"down pressed", 0, BUTTON_DOWN, Bits({kInputDown, kInputDownPressed})},
      {"left held", BUTTON_LEFT, BUTTON_LEFT, Bits({kInputLeft})},
      {"right pressed", 0, BUTTON_RIGHT, Bits({kInputRight, kInputRightPressed})},
      {"special pressed", 0, BUTTON_SPECIAL, Bits({kInputSpecialPressed})},
      {"special held", BUTTON_SPECIAL, BUTTON_SPECIAL, Bits({kInputSpecialHeld})},
      {"jump pressed", 0, BUTTON_JUMP, Bits({kInputJumpPressed})},
      {"jump held", BUTTON_JUMP, BUTTON_JUMP, Bits({kInputJumpHeld})},
      {"dash pressed", 0, BUTTON_DASH, Bits({kInputDashPressed})},
      {"dash held", BUTTON_DASH, BUTTON_DASH, Bits({kInputDashHeld})},
      {"pause pressed", 0, BUTTON_PAUSE, Bits({kInputPausePressed})},
      {"pause held: nothing", BUTTON_PAUSE, BUTTON_PAUSE, 0},
      {"released: nothing", BUTTON_JUMP | BUTTON_LEFT, 0, 0},
      {"menu buttons: nothing", 0, BUTTON_OK | BUTTON_CANCEL | BUTTON_COMMUNICATION, 0},
      {"right held, jump pressed", BUTTON_RIGHT, BUTTON_RIGHT | BUTTON_JUMP,
       Bits({kInputRight, kInputJumpPressed})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BitsAfter(0, c.before, c.now), c.bits);
  }
}

TEST_F(UnitCtrlPlayerTest, ADirectionHeldGivesItsHeldBitEveryFrameAndItsPressedBitOnlyFirst) {
  std::vector<uint16_t> got;
  uint16_t raw = 0;
  // The closing 0 is the release frame, which must give no bits.
  for (uint16_t now : std::vector<uint16_t>{BUTTON_LEFT, BUTTON_LEFT, BUTTON_LEFT, 0}) {
    got.push_back(BitsAfter(2, raw, now));
    raw = now;
  }
  const std::vector<uint16_t> want = {Bits({kInputLeft, kInputLeftPressed}), Bits({kInputLeft}), Bits({kInputLeft}),
                                      0};
  EXPECT_EQ(got, want);
}

TEST_F(UnitCtrlPlayerTest, EachControllerReadsOnlyItsOwnPlayer) {
  const uint16_t buttons[4] = {BUTTON_UP, BUTTON_DOWN, BUTTON_LEFT, BUTTON_RIGHT};
  // All four entries are filled before a controller runs, so reading the wrong one shows another
  // direction's bits instead of none.
  for (int i = 0; i < 4; ++i) ButtonStates()[i] = MakeButtonState(0, buttons[i]);
  for (int i = 0; i < 4; ++i) {
    CActPlayer player;
    CUnitCtrlPlayer ctrl;
    ctrl.SetPlayerIndex(i);
    ctrl.Update(&player);
    // Held directions are bits 0 to 3 and their pressed bits lie four higher: player 2 presses
    // left and gets bits 2 and 6.
    EXPECT_EQ(player.GetInputBits(), Bits({i, i + 4})) << i;
  }
  // An index outside 0..3 reads nothing; a unit that is not a player is ignored.
  CActPlayer player;
  CUnitCtrlPlayer ctrl;
  ctrl.SetPlayerIndex(4);
  ctrl.Update(&player);
  ctrl.SetPlayerIndex(-1);
  ctrl.Update(&player);
  ctrl.Update(nullptr);
  // The entries still hold four pressed buttons and one player takes all three calls, so a bit set
  // by one of them would still show here.
  EXPECT_EQ(player.GetInputBits(), 0);
}

TEST_F(UnitCtrlPlayerTest, BitsAreOnlySetAndThePlayerClearsThemBeforeItsUpdate) {
  CActPlayer player;
  player.SetInputBit(kInputDashHeld);
  player.SetInputBit(15);  // outside the 15 bits: ignored
  player.SetInputBit(-1);
  ButtonStates()[0] = MakeButtonState(0, BUTTON_JUMP);
  // No index is set, so the jump in entry 0 arrives only if a new controller starts at player 0.
  CUnitCtrlPlayer ctrl;
  ctrl.Update(&player);
  EXPECT_EQ(player.GetInputBits(), Bits({kInputDashHeld, kInputJumpPressed}));
  player.PreUpdate();
  EXPECT_EQ(player.GetInputBits(), 0);
}

}  // namespace
