#pragma once
// Per-player logical button states, evaluated once a frame from the key map and the devices.
#include <cstdint>
#include <functional>

enum ButtonBits : uint16_t {
  BUTTON_UP = 0x1,
  BUTTON_DOWN = 0x2,
  BUTTON_LEFT = 0x4,
  BUTTON_RIGHT = 0x8,
  BUTTON_OK = 0x10,
  BUTTON_CANCEL = 0x20,
  BUTTON_DASH = 0x40,
  BUTTON_JUMP = 0x80,
  BUTTON_SPECIAL = 0x100,
  BUTTON_COMMUNICATION = 0x200,
  BUTTON_PAUSE = 0x400,
};

constexpr int kButtonCount = 11;
constexpr int kMaxPlayers = 4;

struct stButtonState {
  uint16_t idle = 0;      // up now and in the previous evaluation
  uint16_t pressed = 0;   // down now, up before
  uint16_t held = 0;      // down now and before
  uint16_t released = 0;  // up now, down before
};

// The four players' states; read directly by every menu and by play. Tests may write them.
stButtonState* ButtonStates();

// When set, the next evaluation reads player 1 from both the pad and the keyboard; every
// evaluation clears it (first boot: any device may answer).
uint8_t& AnyDeviceFlag();

// Local play, once a frame: evaluates all four players from KeyMaps() and InputDevices().
void UpdateButtonStates();
// Network play, once a frame: evaluates player 1 only; the others come from the network.
void UpdateLocalButtonState();
// Raw bits, states and AnyDeviceFlag back to zero (a fresh start).
void ResetButtonStates();
// A stand-in for player 1 (scripted runs: --bot): while set, player 1's buttons are what it holds down each
// frame instead of the devices'. Empty: the devices again.
void SetPlayerOneStandIn(std::function<uint16_t()> standIn);

// A stick beyond this (exclusive) gives a direction.
constexpr int32_t kStickThreshold = 21845;

struct stPlayerKeyMap;
class IInputDevices;
// One player's raw button bits: its pad's stick, hat and buttons when `readPad` (and the pad is
// present), its keys when `readKeyboard`. Up wins over down and right over left on each device.
uint16_t ReadPlayerButtons(const stPlayerKeyMap& map, bool readPad, bool readKeyboard, const IInputDevices& devices);
// The edge sets from the raw bits of the previous and the current evaluation.
stButtonState MakeButtonState(uint16_t previous, uint16_t now);
