/*
 * Turns pad and keyboard input into one word of button bits per player, then into edge sets
 * against that player's previous word. EvaluatePlayer keeps the raw words in the module, apart
 * from the published states, so writing to the states array does not alter the next edges. Both
 * update functions go through it and then clear the any-device flag. A second update in the same
 * frame would turn pressed bits into held ones.
 */
#include "src/shell/ButtonState.h"

#include <utility>

#include "src/shell/InputDevices.h"
#include "src/shell/KeyMap.h"

namespace {

struct stButtonModule {
  stButtonState states[kMaxPlayers];
  uint16_t raw[kMaxPlayers];
  uint8_t anyDevice;
};

stButtonModule& Module() {
  static stButtonModule module{};
  return module;
}

std::function<uint16_t()>& PlayerOneStandIn() {
  static std::function<uint16_t()> standIn;
  return standIn;
}

bool HatIs(int32_t hat, int32_t a, int32_t b, int32_t c) { return hat == a || hat == b || hat == c; }

// The hat is matched by angle, and a diagonal belongs to two groups: 45 sets both up and right.
// The else branches keep opposite directions from being set together.
uint16_t PadBits(const stPlayerKeyMap& map, const stPadState& pad) {
  uint16_t bits = 0;
  if (pad.y < -kStickThreshold || HatIs(pad.hat, 0, 45, 315)) {
    bits |= BUTTON_UP;
  } else if (pad.y > kStickThreshold || HatIs(pad.hat, 135, 180, 225)) {
    bits |= BUTTON_DOWN;
  }
  if (pad.x > kStickThreshold || HatIs(pad.hat, 45, 90, 135)) {
    bits |= BUTTON_RIGHT;
  } else if (pad.x < -kStickThreshold || HatIs(pad.hat, 225, 270, 315)) {
    bits |= BUTTON_LEFT;
  }
  for (int i = 0; i < kPadButtonCount; ++i) {
    const int button = map.padButtons[i];
    if (button <= kPadButtonMax && pad.buttons[button] == 1) bits |= static_cast<uint16_t>(1u << (kFirstPadButton + i));
  }
  return bits;
}

uint16_t KeyboardBits(const stPlayerKeyMap& map, const IInputDevices& devices) {
  uint16_t bits = 0;
  if (devices.IsKeyDown(map.keys[0])) {
    bits |= BUTTON_UP;
  } else if (devices.IsKeyDown(map.keys[1])) {
    bits |= BUTTON_DOWN;
  }
  if (devices.IsKeyDown(map.keys[3])) {
    bits |= BUTTON_RIGHT;
  } else if (devices.IsKeyDown(map.keys[2])) {
    bits |= BUTTON_LEFT;
  }
  // A key's slot in the map is also its bit number, directions included.
  for (int b = kFirstPadButton; b < kButtonCount; ++b) {
    if (devices.IsKeyDown(map.keys[b])) bits |= static_cast<uint16_t>(1u << b);
  }
  return bits;
}

void EvaluatePlayer(int player) {
  stButtonModule& m = Module();
  // Must be read before raw is overwritten below, or no edge would ever show.
  const uint16_t previous = m.raw[player];
  const stPlayerKeyMap& map = KeyMaps()[player];
  const bool anyDevice = m.anyDevice != 0 && player == 0;
  if (player == 0 && PlayerOneStandIn()) {
    m.raw[player] = PlayerOneStandIn()();
  } else {
    m.raw[player] =
        ReadPlayerButtons(map, anyDevice || map.useKeyboard == 0, anyDevice || map.useKeyboard == 1, InputDevices());
  }
  m.states[player] = MakeButtonState(previous, m.raw[player]);
}

}  // namespace

stButtonState* ButtonStates() { return Module().states; }

uint8_t& AnyDeviceFlag() { return Module().anyDevice; }

uint16_t ReadPlayerButtons(const stPlayerKeyMap& map, bool readPad, bool readKeyboard, const IInputDevices& devices) {
  uint16_t bits = 0;
  stPadState pad;
  if (readPad && devices.GetPadState(map.padNo, &pad)) bits |= PadBits(map, pad);
  if (readKeyboard) bits |= KeyboardBits(map, devices);
  return bits;
}

// With previous 0x11 and now 0x18, pressed is 0x08, held 0x10, released 0x01 and idle 0xFFE6; idle
// therefore also has the bits above the last button set.
stButtonState MakeButtonState(uint16_t previous, uint16_t now) {
  stButtonState s;
  s.idle = static_cast<uint16_t>(~previous & ~now);
  s.pressed = static_cast<uint16_t>(~previous & now);
  s.held = static_cast<uint16_t>(previous & now);
  s.released = static_cast<uint16_t>(previous & ~now);
  return s;
}

void UpdateButtonStates() {
  for (int player = 0; player < kMaxPlayers; ++player) EvaluatePlayer(player);
  Module().anyDevice = 0;
}

void UpdateLocalButtonState() {
  EvaluatePlayer(0);
  Module().anyDevice = 0;
}

void ResetButtonStates() { Module() = stButtonModule{}; }

void SetPlayerOneStandIn(std::function<uint16_t()> standIn) { PlayerOneStandIn() = std::move(standIn); }
