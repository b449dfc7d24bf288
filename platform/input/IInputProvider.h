#pragma once
// The input devices behind the engine's input service, in DirectInput's terms: a keyboard with a 256-key
// state and a buffer of key transitions (key codes are DirectInput key codes, DIK), and joysticks that
// report raw axes within their range, hats in hundredths of a degree and buttons with the top bit set.
// Backends: sdl/ (SDL2 keyboard and SDL_Joystick) and scripted/ (headless runs and tests).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kKeyCount = 256;
constexpr int kKeyBufferSize = 32;  // transitions kept between two reads of the buffer
constexpr int kMaxJoysticks = 16;
constexpr int kJoystickAxes = 6;    // X, Y, Z, X rotation, Y rotation, Z rotation
constexpr int kJoystickSliders = 2;
constexpr int kJoystickHats = 4;
constexpr int kJoystickButtons = 48;
constexpr uint32_t kHatCentred = 0xFFFFFFFFu;  // any hat whose low 16 bits are 0xFFFF is centred
constexpr uint8_t kKeyDataPressed = 0x80;      // stKeyEvent::data of a press

// One buffered keyboard transition.
struct stKeyEvent {
  uint8_t code = 0;        // DIK
  uint8_t data = 0;        // kKeyDataPressed for a press, 0 for a release
  uint32_t timeStamp = 0;  // milliseconds
  uint32_t sequence = 0;   // increases with every event of the device
  uintptr_t appData = 0;
};

struct stRawJoystickState {
  int32_t axes[kJoystickAxes] = {};  // within the axis range (GetAxisRange)
  int32_t sliders[kJoystickSliders] = {};
  uint32_t hats[kJoystickHats] = {kHatCentred, kHatCentred, kHatCentred, kHatCentred};  // 1/100 degree, clockwise
  uint8_t buttons[kJoystickButtons] = {};  // top bit: pressed
};

struct stAxisRange {
  int32_t min = 0;
  int32_t max = 65535;
};

struct stJoystickInfo {
  std::string instance;  // for the log only
  std::string product;
  std::string name;
  bool polled = false;   // the device needs Poll before each read
  bool forceFeedback = false;
};

struct stMouseState {
  uint8_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  int32_t x = 0;        // window client coordinates
  int32_t y = 0;
};

class IKeyboardDevice {
 public:
  virtual ~IKeyboardDevice() = default;
  // Acquire after creation and again after a failed read; reads fail while the device is not acquired.
  virtual bool Acquire() = 0;
  virtual void Unacquire() = 0;
  virtual int KeyCount() const = 0;
  // One byte per key code, top bit set while the key is held.
  virtual bool GetState(uint8_t state[kKeyCount]) = 0;
  // Moves up to `max` buffered transitions, oldest first, into `out`. The buffer holds kKeyBufferSize
  // transitions; later ones are lost until it is read. Key repeat never produces transitions.
  virtual bool GetEvents(stKeyEvent* out, int max, int* count) = 0;
};

class IJoystickDevice {
 public:
  virtual ~IJoystickDevice() = default;
  virtual const stJoystickInfo& Info() const = 0;
  // The range of axis 0..5; false when the device has no such axis.
  virtual bool GetAxisRange(int axis, stAxisRange* out) const = 0;
  virtual bool Acquire() = 0;  // after a failed read: also finds the device again after a re-plug
  virtual void Unacquire() = 0;
  virtual bool Poll() = 0;
  virtual bool GetState(stRawJoystickState* out) = 0;
};

class IInputProvider {
 public:
  virtual ~IInputProvider() = default;
  // Starts the backend; false when no input at all is possible (the engine's start then fails).
  virtual bool Initialize() = 0;
  virtual void Finalize() {}
  // Once a frame, before any device is read.
  virtual void BeginFrame() {}
  // Null when there is no keyboard.
  virtual std::unique_ptr<IKeyboardDevice> CreateKeyboard() = 0;
  // How many joysticks the system supports (at most kMaxJoysticks).
  virtual int JoystickSlotCount() = 0;
  // The attached joysticks, at most `max`, in a stable order.
  virtual std::vector<std::unique_ptr<IJoystickDevice>> EnumerateJoysticks(int max) = 0;
  virtual bool GetMouse(stMouseState* out) = 0;
};
