#pragma once
// The state behind VeskInput: the keyboard and up to sixteen joysticks of an input provider, polled once a
// frame. Tests create their own instance over a scripted or fake provider; the game reaches the module-wide
// one through the VeskInput facade.
#include <cstdint>
#include <memory>

#include "engine/input/JoystickData.h"
#include "platform/input/IInputProvider.h"

// The mouse as the engine keeps it (nothing in the game reads it).
struct stMouseData {
  uint8_t buttons[3] = {};  // left, right, middle: 0 up, 1 released this frame, 2 pressed this frame, 3 held
  uint8_t doubleClick[3] = {};
  int32_t wheel = 0;        // sum of the deltas added
  int32_t x = 0, y = 0;     // client coordinates
  int32_t moveX = 0, moveY = 0;
};

// The idle logical-button layer over the first `count` joysticks (the game leaves count at 0).
struct stJoystickStateParams {
  int count = 0;
  int repeatDelay = 0;
  int repeatInterval = 0;
  bool keyboardToPad0 = false;
};

struct stJoystickButtonState {
  uint64_t current = 0, previous = 0;
  uint64_t pressed = 0, released = 0, held = 0, repeat = 0;
  uint32_t counters[52] = {};
  uint64_t disableMask = 0;
  uint8_t keyAssign[52] = {};  // key code per entry, 0 none (read only with keyboardToPad0, for joystick 0)
  int8_t buttonAssign[52];     // joystick button per entry, -1 none
  bool useHat = false;
  stJoystickButtonState() {
    for (int8_t& b : buttonAssign) b = -1;
  }
};

class CInputSystem {
 public:
  static constexpr int32_t kAxisScale = 65535;
  static constexpr int32_t kDeadZone = 3276;  // 5 percent of 65,535, truncated

  CInputSystem();
  ~CInputSystem();  // finalises
  CInputSystem(const CInputSystem&) = delete;
  CInputSystem& operator=(const CInputSystem&) = delete;

  // Before Initialize; null (the default) chooses the SDL provider.
  void SetProvider(std::shared_ptr<IInputProvider> provider);
  IInputProvider* GetProvider() { return provider_.get(); }

  bool Initialize();
  void Finalize();

  void Update();  // UpdateJoystick, UpdateKeyboard, UpdateKeyBuffer, UpdateMouse
  void UpdateJoystick();
  void UpdateKeyboard();
  void UpdateKeyBuffer();
  void UpdateMouse();
  void UpdateJoystickState();

  bool IsKeyDown(int code) const;
  bool GetKeyBuffer(uint8_t* code);
  bool GetJoystickData(int index, stJoystickData* out) const;
  int GetJoystickCount() const { return found_; }
  const char* GetJoystickName(int index) const;

  void AddWheel(int delta) { wheelAdded_ += delta; }
  void SetDoubleClickLeft() { doubleClickSet_[0] = 1; }
  void SetDoubleClickRight() { doubleClickSet_[1] = 1; }
  void SetDoubleClickMiddle() { doubleClickSet_[2] = 1; }
  const stMouseData& GetMouse() const { return mouse_; }

  void SetJoystickStateParams(const stJoystickStateParams& params) { stateParams_ = params; }
  const stJoystickButtonState* GetJoystickButtonState(int index) const;
  // Assignments of the layer (null beyond the joysticks found).
  stJoystickButtonState* EditJoystickButtonState(int index);

  // Scaling of one raw axis value: (raw - centre) * 65,535 / half range, truncated and limited to
  // -65,535..65,535; values within the dead zone read 0; a half range of 0 or less reads 0.
  static int32_t ScaleAxis(int32_t raw, int32_t centre, int32_t halfRange);

 private:
  struct stJoystick {
    stJoystickData data;
    int32_t centre[6];
    int32_t halfRange[6];
    std::unique_ptr<IJoystickDevice> device;
    bool polled = false;
    bool forceFeedback = false;
    stJoystickButtonState state;
  };

  static void ClearJoystick(stJoystickData& data);
  void SetUpJoystick(int index, std::unique_ptr<IJoystickDevice> device);

  std::shared_ptr<IInputProvider> provider_;
  bool initialised_ = false;
  std::unique_ptr<IKeyboardDevice> keyboard_;
  std::unique_ptr<stJoystick[]> joysticks_;
  int slots_ = 0;
  int found_ = 0;
  uint8_t keys_[kKeyCount] = {};
  stKeyEvent keyBuffer_[kKeyBufferSize];
  int keyBufferCount_ = 0;
  int keyBufferPos_ = 0;
  stMouseData mouse_;
  uint8_t mouseHeld_[3] = {};
  bool mouseKnown_ = false;
  int32_t wheelAdded_ = 0;
  uint8_t doubleClickSet_[3] = {};
  stJoystickStateParams stateParams_;
};
