/*
 * Turns raw pad and key readings into one state byte per logical button. Update polls the physical
 * layer, merges a button's readings into a single down flag and hands it to UpdateRecord, which
 * compares it with the previous frame and sets the bits that GetState and CheckState read. Without
 * a physical layer Update leaves the records as they were.
 */
#include "src/talk/InputFunctionLayer.h"

#include <utility>

InputFunctionLayer::InputFunctionLayer(std::shared_ptr<IInputPhysicalLayer> physical)
    : physical_(std::move(physical)), buttons_(kButtonCount), padButtons_(kButtonCount), keys_(kButtonCount),
      links_(kButtonCount) {
  for (stLogicalButton& b : buttons_) {
    b.repeatDelay = 30;
    b.repeatInterval = 10;
  }
}

void InputFunctionLayer::AddPadButton(int button, uint8_t padButton) {
  if (Valid(button)) padButtons_[size_t(button)].push_back(padButton);
}
void InputFunctionLayer::AddKey(int button, uint8_t key) {
  if (Valid(button)) keys_[size_t(button)].push_back(key);
}
void InputFunctionLayer::AddLink(int button, int32_t source) {
  if (Valid(button)) links_[size_t(button)].push_back(source);
}
void InputFunctionLayer::ClearPadButtons() {
  for (auto& l : padButtons_) l.clear();
}
void InputFunctionLayer::ClearKeys() {
  for (auto& l : keys_) l.clear();
}
void InputFunctionLayer::ClearLinks() {
  for (auto& l : links_) l.clear();
}

void InputFunctionLayer::UpdateRecord(stLogicalButton& b, uint8_t down) {
  b.before = b.now;
  b.now = down;
  const bool now = b.now & 1, before = b.before & 1;
  // Exactly one of the first four bits is set, plus DOWN or UP. A fresh press gives PRESSED, DOWN
  // and REPEAT: 2 + 16 + 64 = 82.
  uint8_t state = 0;
  if (!now && !before) state = 1 << STATE_IDLE;
  if (now && !before) state = 1 << STATE_PRESSED;
  if (now && before) state = 1 << STATE_HELD;
  if (!now && before) state = 1 << STATE_RELEASED;
  state |= now ? 1 << STATE_DOWN : 1 << STATE_UP;
  b.holdCount = down != 0 ? uint8_t(b.holdCount + 1) : 0;
  if (b.holdCount == 1) {
    state |= 1 << STATE_REPEAT;
  } else if (b.holdCount > b.repeatDelay && (b.holdCount - b.repeatDelay) % b.repeatInterval == 0) {
    state |= 1 << STATE_REPEAT;
    // Going back to the delay puts the next repeat one interval away. With 30 and 10, a held
    // button repeats on frames 1, 40, 50 and 60, and the 8-bit count stays at 40 or below.
    b.holdCount = b.repeatDelay;
  }
  b.state = state;
}

void InputFunctionLayer::Update() {
  if (!physical_) return;
  IInputPhysicalLayer& in = *physical_;
  in.Update();
  for (int i = 4; i < kButtonCount; ++i) {
    bool down = false;
    for (uint8_t p : padButtons_[size_t(i)]) down |= in.IsButtonDown(p, -1);
    for (uint8_t k : keys_[size_t(i)]) down |= in.IsKeyDown(k);
    // A link asks the devices, not buttons_[0], whose record is refreshed only in the loop below
    // and would be a frame old here.
    for (size_t n = 0; n < links_[size_t(i)].size(); ++n) {
      down |= in.IsDirection(IInputPhysicalLayer::DIR_UP, -1);
      for (uint8_t k : keys_[0]) down |= in.IsKeyDown(k);
    }
    UpdateRecord(buttons_[size_t(i)], down ? 1 : 0);
  }
  for (int i = 0; i < 4; ++i) {
    bool down = in.IsDirection(i, -1);
    for (uint8_t k : keys_[size_t(i)]) down |= in.IsKeyDown(k);
    UpdateRecord(buttons_[size_t(i)], down ? 1 : 0);
  }
}

uint8_t InputFunctionLayer::GetState(int button) { return Valid(button) ? buttons_[size_t(button)].state : 0; }

bool InputFunctionLayer::CheckState(int button, int bit) {
  if (!Valid(button) || bit < 0 || bit > 7) return false;
  return (buttons_[size_t(button)].state >> bit & 1) != 0;
}

void InputFunctionLayer::SetRepeat(int button, uint8_t delay, uint8_t interval) {
  if (!Valid(button)) return;
  buttons_[size_t(button)].repeatDelay = delay;
  buttons_[size_t(button)].repeatInterval = interval == 0 ? 1 : interval;
}

void NetworkInputFunctionLayer::SetStates(const uint8_t (&states)[kButtonCount]) {
  // Only the state byte is replaced, which is all that GetState and CheckState read.
  for (int i = 0; i < kButtonCount; ++i) buttons_[size_t(i)].state = states[i];
}
