#pragma once
// Thirteen logical buttons read from the input physical layer, one state byte each per frame: edge bits
// (pressed, released), level bits (idle, held, down, up) and a key-repeat bit.
#include <cstdint>
#include <memory>
#include <vector>

#include "src/talk/IInputPhysicalLayer.h"

struct stLogicalButton {
  uint8_t state = 0;
  uint8_t now = 0;
  uint8_t before = 0;
  uint8_t holdCount = 0;
  uint8_t repeatDelay = 0;
  uint8_t repeatInterval = 0;
};
static_assert(sizeof(stLogicalButton) == 6, "six bytes a button");

// What the talk layer reads each logical button as (8, 9 and 10 have no binding in the game).
enum eTalkButton : int {
  TALK_UP = 0,
  TALK_DOWN = 1,
  TALK_RIGHT = 2,
  TALK_LEFT = 3,
  TALK_OK = 4,
  TALK_CANCEL = 5,
  TALK_HIDE = 6,
  TALK_SKIP = 7,
  TALK_NONE = 8,
  TALK_AUTO = 10,
  TALK_HISTORY = 11,
  TALK_RELOAD = 12,
};

class InputFunctionLayer {
 public:
  static constexpr int kButtonCount = 13;
  enum eStateBit { STATE_IDLE, STATE_PRESSED, STATE_HELD, STATE_RELEASED, STATE_DOWN, STATE_UP, STATE_REPEAT };

  explicit InputFunctionLayer(std::shared_ptr<IInputPhysicalLayer> physical);
  virtual ~InputFunctionLayer() = default;

  virtual void AddPadButton(int button, uint8_t padButton);
  virtual void AddKey(int button, uint8_t key);
  // Button `button` is also down while button 0 is (its direction or keys); the value is not read.
  virtual void AddLink(int button, int32_t source);
  virtual void ClearPadButtons();
  virtual void ClearKeys();
  virtual void ClearLinks();
  // Once a frame, before any GetState or CheckState.
  virtual void Update();
  // 0 for a button outside 0..12.
  virtual uint8_t GetState(int button);
  // False for a bit outside 0..7 and a button outside 0..12.
  virtual bool CheckState(int button, int bit);
  // An interval of 0 is taken as 1 (the repeat test divides by it).
  virtual void SetRepeat(int button, uint8_t delay, uint8_t interval);

  const stLogicalButton& GetButton(int button) const { return buttons_.at(size_t(button)); }

 protected:
  static bool Valid(int button) { return button >= 0 && button < kButtonCount; }
  static void UpdateRecord(stLogicalButton& b, uint8_t down);

  std::shared_ptr<IInputPhysicalLayer> physical_;
  std::vector<stLogicalButton> buttons_;
  std::vector<std::vector<uint8_t>> padButtons_, keys_;
  std::vector<std::vector<int32_t>> links_;
};

// In network play: the 13 state bytes come from the host's frame data; bindings and updates do nothing.
class NetworkInputFunctionLayer : public InputFunctionLayer {
 public:
  using InputFunctionLayer::InputFunctionLayer;
  void AddPadButton(int, uint8_t) override {}
  void AddKey(int, uint8_t) override {}
  void AddLink(int, int32_t) override {}
  void Update() override {}
  // Writes the state byte of each of the 13 buttons, in button order.
  void SetStates(const uint8_t (&states)[kButtonCount]);
};
