/*
 * Answers key and pad queries from the engine's input service, after refusing key codes and pad
 * numbers that are out of range.
 */
#include "src/shell/EngineInputDevices.h"

#include <cstring>

#include "engine/input/VeskInput.h"

bool CEngineInputDevices::IsKeyDown(int code) const {
  return code >= 0 && code < kKeyCodeCount && VeskInput::IsKeyDown(code);
}

bool CEngineInputDevices::GetPadState(int index, stPadState* out) const {
  if (index < 0 || index >= kMaxPads) return false;
  stJoystickData data;
  // Read into a local first, so `out` is left unwritten whenever the result is false.
  if (!VeskInput::GetJoystickData(index, &data)) return false;
  out->x = data.axes[JOYSTICK_AXIS_X];
  out->y = data.axes[JOYSTICK_AXIS_Y];
  out->hat = data.hats[0];
  static_assert(sizeof out->buttons == sizeof data.buttons, "both hold the 48 button slots");
  std::memcpy(out->buttons, data.buttons, sizeof out->buttons);
  return true;
}

const IInputDevices& EngineInputDevices() {
  static const CEngineInputDevices devices;
  return devices;
}
