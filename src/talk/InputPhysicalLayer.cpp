/*
 * Answers button, direction and key questions from the engine's input service. Pad answers come
 * from the copy that Update last stored for each added pad, while keys and PollPad ask the service
 * at once.
 */
#include "src/talk/InputPhysicalLayer.h"

#include "engine/input/VeskInput.h"

namespace {

// The comparison is strict on both sides: 21845 is not yet a direction, 21846 is.
constexpr int32_t kAxisThreshold = 21845;

bool HatIs(int32_t hat, std::initializer_list<int32_t> values) {
  for (int32_t v : values) {
    if (hat == v) return true;
  }
  return false;
}

}  // namespace

bool InputPhysicalLayer::AddPad(int pad) {
  // The default is taken before the poll, so it can name a pad that is not in pads_; Find then
  // gives null.
  if (defaultPad_ == -1) defaultPad_ = pad;
  if (!PollPad(pad)) return false;
  pads_.emplace(pad, stJoystickData{});
  return true;
}

void InputPhysicalLayer::Update() {
  for (auto& [pad, state] : pads_) VeskInput::GetJoystickData(pad, &state);
}

const stJoystickData* InputPhysicalLayer::Find(int pad) const {
  // -1 stands for the default pad, which may itself be -1 when none is set.
  if (pad == -1) pad = defaultPad_;
  if (pad < 0) return nullptr;
  auto it = pads_.find(pad);
  return it == pads_.end() ? nullptr : &it->second;
}

bool InputPhysicalLayer::IsButtonDown(uint8_t button, int pad) {
  const stJoystickData* s = Find(pad);
  return s != nullptr && button < sizeof(s->buttons) && s->buttons[button] == 1;
}

bool InputPhysicalLayer::IsDirection(int direction, int pad) {
  const stJoystickData* s = Find(pad);
  if (s == nullptr) return false;
  const int32_t x = s->axes[JOYSTICK_AXIS_X], y = s->axes[JOYSTICK_AXIS_Y], hat = s->hats[0];
  switch (direction) {
    case DIR_UP:
      // Diagonals count for both neighbours: hat 45 is up and right together.
      return y < -kAxisThreshold || HatIs(hat, {0, 45, 315});
    case DIR_DOWN:
      return y > kAxisThreshold || HatIs(hat, {135, 180, 225});
    case DIR_RIGHT:
      return x > kAxisThreshold || HatIs(hat, {45, 90, 135});
    case DIR_LEFT:
      return x < -kAxisThreshold || HatIs(hat, {225, 270, 315});
    default:
      return false;
  }
}

bool InputPhysicalLayer::IsKeyDown(uint8_t key) { return VeskInput::IsKeyDown(key); }

bool InputPhysicalLayer::PollPad(int pad) {
  stJoystickData scratch{};
  return pad >= 0 && VeskInput::GetJoystickData(pad, &scratch);
}
