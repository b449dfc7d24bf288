#pragma once
// The raw device state that button evaluation and the key map read: keyboard keys by DirectInput
// key code and up to 16 pads. The engine's input service feeds it; tests and the scripted input
// fill a CDeviceSnapshot.
#include <cstdint>

constexpr int kMaxPads = 16;
constexpr int kPadButtonSlots = 48;  // buttons 0..46 are valid; 47 is never pressed
constexpr int kKeyCodeCount = 256;

// One pad as the engine reports it after a poll.
struct stPadState {
  int32_t x = 0;    // -65,535..65,535, dead zone applied
  int32_t y = 0;    // negative is up
  int32_t hat = -1;  // first hat in degrees 0..359, -1 centred
  uint8_t buttons[kPadButtonSlots] = {};  // 1 pressed, 0 not
};

class IInputDevices {
 public:
  virtual ~IInputDevices() = default;
  // True while the key (DirectInput code 0..255) is held; false for any other code.
  virtual bool IsKeyDown(int code) const = 0;
  // Copies pad `index`'s state; false (and `out` untouched) when no pad is in that slot or the
  // index is outside 0..15.
  virtual bool GetPadState(int index, stPadState* out) const = 0;
};

// A plain frame of device state.
class CDeviceSnapshot : public IInputDevices {
 public:
  bool IsKeyDown(int code) const override { return code >= 0 && code < kKeyCodeCount && keys[code] != 0; }
  bool GetPadState(int index, stPadState* out) const override {
    if (index < 0 || index >= kMaxPads || !padPresent[index]) return false;
    *out = pads[index];
    return true;
  }

  uint8_t keys[kKeyCodeCount] = {};
  bool padPresent[kMaxPads] = {};
  stPadState pads[kMaxPads];
};

// The devices every evaluation reads. Null (the default) means no keyboard and no pads.
void SetInputDevices(const IInputDevices* devices);
const IInputDevices& InputDevices();
