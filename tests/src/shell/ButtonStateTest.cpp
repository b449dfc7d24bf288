/*
 * Checks the way from raw device state to button edges: a test fills devices_, the key map picks
 * keyboard or pad and turns its state into a 16-bit set, and each evaluation compares that set
 * with the one before to give idle, pressed, held and released. Bits() stops at the set, while
 * UpdateButtonStates and UpdateLocalButtonState go on to the edges in ButtonStates(). Key maps,
 * button states and the device pointer are program-wide, so the fixture sets them up again for
 * each test.
 */
#include "src/shell/ButtonState.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/IniFile.h"
#include "src/shell/InputDevices.h"
#include "src/shell/KeyMap.h"

namespace {

// The low eleven bits, one for each button.
constexpr uint16_t kAll = 0x7FF;
// Indices into devices_.keys, as the default key map uses them.
constexpr int kZ = 44, kX = 45, kC = 46, kV = 47, kA = 30, kUp = 200, kDown = 208, kLeft = 203, kRight = 205;

class ButtonStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultKeyMap();
    ResetButtonStates();
    // The address is registered, not a copy, so changes a test makes to devices_ later are seen by
    // the next evaluation.
    SetInputDevices(&devices_);
  }
  void TearDown() override {
    // devices_ dies with the fixture, so the pointer to it is withdrawn first.
    SetInputDevices(nullptr);
    ResetButtonStates();
  }
  // Player 1 on pad 0.
  void UsePad() {
    KeyMaps()[0].useKeyboard = 0;
    KeyMaps()[0].padNo = 0;
    // Naming the pad in the map is not enough: a pad that is not marked present gives no buttons.
    devices_.padPresent[0] = true;
  }
  uint16_t Bits(int player = 0) {
    const stPlayerKeyMap& map = KeyMaps()[player];
    // useKeyboard chooses the device: 0 reads the pad, 1 the keyboard, and any other value
    // neither. No edge is worked out here and no state is changed.
    return ReadPlayerButtons(map, map.useKeyboard == 0, map.useKeyboard == 1, devices_);
  }
  CDeviceSnapshot devices_;
};

}  // namespace

// Pressed is now without previous, released is previous without now, held is both and idle is
// neither. In the last case UP|JUMP becomes JUMP|PAUSE, so pause is pressed, jump held and up
// released. Bits that belong to no button count as idle.
TEST(ButtonEdges, TheFourSetsSplitEveryButton) {
  struct {
    uint16_t previous, now, idle, pressed, held, released;
  } const cases[] = {
      {0, 0, 0xFFFF, 0, 0, 0},
      {0, BUTTON_OK, 0xFFFF & ~BUTTON_OK, BUTTON_OK, 0, 0},
      {BUTTON_OK, BUTTON_OK, 0xFFFF & ~BUTTON_OK, 0, BUTTON_OK, 0},
      {BUTTON_OK, 0, 0xFFFF & ~BUTTON_OK, 0, 0, BUTTON_OK},
      {BUTTON_UP | BUTTON_JUMP, BUTTON_JUMP | BUTTON_PAUSE,
       static_cast<uint16_t>(~(BUTTON_UP | BUTTON_JUMP | BUTTON_PAUSE)), BUTTON_PAUSE, BUTTON_JUMP, BUTTON_UP},
  };
  for (const auto& c : cases) {
    const stButtonState s = MakeButtonState(c.previous, c.now);
    EXPECT_EQ(s.idle, c.idle);
    EXPECT_EQ(s.pressed, c.pressed);
    EXPECT_EQ(s.held, c.held);
    EXPECT_EQ(s.released, c.released);
    EXPECT_EQ(s.idle | s.pressed | s.held | s.released, 0xFFFF);
  }
}

// Idle, pressed, held, released over frames, for every one of the eleven buttons.
TEST_F(ButtonStateTest, EachButtonGoesThroughItsEdges) {
  // Index b belongs to bit 1 << b. Z stands at 4 and 8 and X at 5 and 7, because each of them
  // carries two buttons.
  const int keys[kButtonCount] = {kUp, kDown, kLeft, kRight, kZ, kX, kC, kX, kZ, kV, kA};
  for (int b = 0; b < kButtonCount; ++b) {
    SCOPED_TRACE("button " + std::to_string(b));
    ResetButtonStates();
    // Assigned in place, so the address registered in SetUp stays valid.
    devices_ = CDeviceSnapshot();
    // Z and X carry two buttons each (OK and special, cancel and jump): both are set together.
    uint16_t bits = static_cast<uint16_t>(1u << b);
    if (keys[b] == kZ) bits = BUTTON_OK | BUTTON_SPECIAL;
    if (keys[b] == kX) bits = BUTTON_CANCEL | BUTTON_JUMP;
    const bool down[] = {false, true, true, false, false};
    const char* expected[] = {"idle", "pressed", "held", "released", "idle"};
    for (int frame = 0; frame < 5; ++frame) {
      devices_.keys[keys[b]] = down[frame];
      UpdateButtonStates();
      const stButtonState& s = ButtonStates()[0];
      // All bits of the key have to be in the same set. Two buttons of one key in different sets
      // would give "mixed".
      const std::string which = (s.idle & bits) == bits       ? "idle"
                                : (s.pressed & bits) == bits  ? "pressed"
                                : (s.held & bits) == bits     ? "held"
                                : (s.released & bits) == bits ? "released"
                                                              : "mixed";
      EXPECT_EQ(which, expected[frame]) << "frame " << frame;
      EXPECT_EQ((s.pressed | s.held) & kAll & ~bits, 0) << "frame " << frame;
    }
  }
}

TEST_F(ButtonStateTest, WithoutAKeyMapFileOneKeyMovesEveryPlayer) {
  devices_.keys[kRight] = 1;
  UpdateButtonStates();
  // The default map puts every player on the keyboard with the same keys.
  for (int p = 0; p < kMaxPlayers; ++p) EXPECT_EQ(ButtonStates()[p].pressed, BUTTON_RIGHT) << p;
}

// After a reset the previous set is 0, so a key that is already down looks new once and becomes
// held on the next evaluation.
TEST_F(ButtonStateTest, TheFirstEvaluationReportsHeldButtonsAsPressed) {
  devices_.keys[kC] = 1;
  UpdateButtonStates();
  EXPECT_EQ(ButtonStates()[0].pressed, BUTTON_DASH);
  UpdateButtonStates();
  EXPECT_EQ(ButtonStates()[0].held, BUTTON_DASH);
  EXPECT_EQ(ButtonStates()[0].pressed, 0);
}

TEST_F(ButtonStateTest, UpBeatsDownAndRightBeatsLeftOnEachDevice) {
  devices_.keys[kUp] = devices_.keys[kDown] = devices_.keys[kLeft] = devices_.keys[kRight] = 1;
  EXPECT_EQ(Bits(), BUTTON_UP | BUTTON_RIGHT);
  devices_.keys[kUp] = devices_.keys[kRight] = 0;
  // Opposite keys do not cancel out: down and left were there all along and show once up and right
  // are let go.
  EXPECT_EQ(Bits(), BUTTON_DOWN | BUTTON_LEFT);

  UsePad();
  // A negative y is up and a negative x is left. Stick and hat are merged before the opposites are
  // settled, so the stick's up beats the hat's down.
  devices_.pads[0].y = -65535;
  devices_.pads[0].hat = 180;  // down by the hat, up by the stick: up
  devices_.pads[0].x = -65535;
  EXPECT_EQ(Bits(), BUTTON_UP | BUTTON_LEFT);
  devices_.pads[0].hat = 90;  // right by the hat, left by the stick: right
  EXPECT_EQ(Bits(), BUTTON_UP | BUTTON_RIGHT);
}

// The limit is a third of the full deflection, 65535 / 3 = 21845, and has to be exceeded: 21845
// gives nothing, 21846 a direction. The hat counts only at exact multiples of 45 from 0 to 315, so
// 22 and 360 give nothing, and neither does -1.
TEST_F(ButtonStateTest, SticksNeedMoreThanAThirdAndHatsTheirEightDirections) {
  UsePad();
  struct {
    int32_t x, y, hat;
    uint16_t expected;
  } const cases[] = {
      {0, -21845, -1, 0},
      {0, -21846, -1, BUTTON_UP},
      {0, 21845, -1, 0},
      {0, 21846, -1, BUTTON_DOWN},
      {21845, 0, -1, 0},
      {21846, 0, -1, BUTTON_RIGHT},
      {-21845, 0, -1, 0},
      {-21846, 0, -1, BUTTON_LEFT},
      {0, 0, 0, BUTTON_UP},
      {0, 0, 45, BUTTON_UP | BUTTON_RIGHT},
      {0, 0, 90, BUTTON_RIGHT},
      {0, 0, 135, BUTTON_DOWN | BUTTON_RIGHT},
      {0, 0, 180, BUTTON_DOWN},
      {0, 0, 225, BUTTON_DOWN | BUTTON_LEFT},
      {0, 0, 270, BUTTON_LEFT},
      {0, 0, 315, BUTTON_UP | BUTTON_LEFT},
      {0, 0, 22, 0},
      {0, 0, 360, 0},
  };
  for (const auto& c : cases) {
    devices_.pads[0].x = c.x;
    devices_.pads[0].y = c.y;
    devices_.pads[0].hat = c.hat;
    EXPECT_EQ(Bits(), c.expected) << c.x << "," << c.y << " hat " << c.hat;
  }
}

TEST_F(ButtonStateTest, PadButtonsUseTheirWholeRange) {
  UsePad();
  stPlayerKeyMap& map = KeyMaps()[0];
  // padButtons leaves out the four directions, so index 0 is OK (bit 4) and index 6 is pause (bit
  // 10).
  map.padButtons[0] = 46;            // OK on the highest button a pad reports
  map.padButtons[6] = 47;            // pause beyond it
  map.padButtons[1] = kNoPadButton;  // cancel on none
  devices_.pads[0].buttons[46] = 1;
  // Held down as well, so that pause missing from the result shows that number 47 is refused.
  devices_.pads[0].buttons[47] = 1;
  EXPECT_EQ(Bits(), BUTTON_OK);
  devices_.pads[0].buttons[46] = 2;  // only exactly 1 counts
  EXPECT_EQ(Bits(), 0);
  // Cancel and jump share button 1 by default; cancel is on none now, so jump comes alone.
  devices_.pads[0].buttons[1] = 1;
  EXPECT_EQ(Bits(), BUTTON_JUMP);
}

TEST_F(ButtonStateTest, DeviceSelectionFollowsTheKeyMap) {
  // Z stays down for the whole test and pad 1 holds dash, so the result tells which device was
  // read.
  devices_.keys[kZ] = 1;
  devices_.padPresent[1] = true;
  devices_.pads[1].buttons[2] = 1;  // dash
  stPlayerKeyMap& map = KeyMaps()[0];
  map.padNo = 1;
  map.useKeyboard = 0;
  EXPECT_EQ(Bits(), BUTTON_DASH);
  map.useKeyboard = 1;
  EXPECT_EQ(Bits(), BUTTON_OK | BUTTON_SPECIAL);
  map.useKeyboard = 2;  // set by hand: neither device
  EXPECT_EQ(Bits(), 0);
  map.useKeyboard = 0;
  devices_.padPresent[1] = false;  // an absent pad gives nothing
  EXPECT_EQ(Bits(), 0);
  // The pad is present again, so only the negative number can make the result 0.
  map.padNo = -1;
  devices_.padPresent[1] = true;
  EXPECT_EQ(Bits(), 0);
}

TEST_F(ButtonStateTest, AnyDeviceReadsBothDevicesOfPlayerOneOnce) {
  UsePad();
  // Player 2 leaves the keyboard too. On the default map V would reach that player without the
  // flag.
  KeyMaps()[1].useKeyboard = 0;
  KeyMaps()[1].padNo = 0;
  devices_.keys[kV] = 1;
  AnyDeviceFlag() = 1;
  UpdateButtonStates();
  EXPECT_EQ(ButtonStates()[0].pressed, BUTTON_COMMUNICATION);
  EXPECT_EQ(ButtonStates()[1].pressed, 0);  // only player 1
  EXPECT_EQ(AnyDeviceFlag(), 0);
  // V is still down, but the flag was used up by the first evaluation. Player 1 is back to the pad
  // alone, so the button counts as released.
  UpdateButtonStates();
  EXPECT_EQ(ButtonStates()[0].released, BUTTON_COMMUNICATION);
}

TEST_F(ButtonStateTest, LocalEvaluationTouchesOnlyPlayerOne) {
  // An evaluation of all players would overwrite this value, so it shows that the local one leaves
  // the others alone.
  ButtonStates()[2].held = BUTTON_JUMP;  // written from the network
  devices_.keys[kA] = 1;
  AnyDeviceFlag() = 1;
  UpdateLocalButtonState();
  EXPECT_EQ(ButtonStates()[0].pressed, BUTTON_PAUSE);
  EXPECT_EQ(ButtonStates()[1].pressed, 0);
  EXPECT_EQ(ButtonStates()[2].held, BUTTON_JUMP);
  EXPECT_EQ(AnyDeviceFlag(), 0);
}

TEST_F(ButtonStateTest, APadNumberOutOfRangeForcesTheKeyboard) {
  // As ReadKeyMap leaves it: pad 5 named, two pads found.
  devices_.padPresent[0] = devices_.padPresent[1] = true;
  // With two pads found only 0 and 1 are valid, so PADNO=5 puts the player on the keyboard
  // although KEYBOARD=0 asks for the pad.
  KeyMaps()[0] = KeyMapFromIni(CIniFile::Parse("[PLAYER1]\nPADNO=5\nKEYBOARD=0\n"), 2).players[0];
  devices_.keys[kUp] = 1;
  EXPECT_EQ(Bits(), BUTTON_UP);
}

// A stand-in holds player 1's buttons instead of the devices, with the same edges, in local and network
// evaluation; the other players still read their devices, and clearing it gives player 1 the devices back.
TEST_F(ButtonStateTest, AStandInHoldsPlayerOnesButtons) {
  devices_.keys[kA] = 1;
  uint16_t down = BUTTON_OK;
  // Captures down by reference, so assigning to it later changes what the next evaluation reads.
  SetPlayerOneStandIn([&] { return down; });
  UpdateButtonStates();
  EXPECT_EQ(ButtonStates()[0].pressed, BUTTON_OK);
  down = BUTTON_OK | BUTTON_DOWN;
  UpdateLocalButtonState();
  EXPECT_EQ(ButtonStates()[0].held, BUTTON_OK);
  EXPECT_EQ(ButtonStates()[0].pressed, BUTTON_DOWN);
  SetPlayerOneStandIn(nullptr);
  UpdateButtonStates();
  EXPECT_EQ(ButtonStates()[0].released, BUTTON_OK | BUTTON_DOWN);
  EXPECT_EQ(ButtonStates()[0].pressed, BUTTON_PAUSE);
}
