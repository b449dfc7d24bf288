#pragma once
// One joystick's state as the game reads it (VeskInput::GetJoystickData): DirectInput's layout of the
// engine's own data format, 168 bytes. After each update the positions are rewritten: the six axes scaled
// to -65,535..65,535 with a dead zone, each hat in degrees (0..359) or -1 when centred, buttons 0..46 as
// 1 or 0. Velocity, acceleration, force and slider fields are left raw (our devices report none but the
// sliders) and the game does not read them.
#include <cstdint>

enum eJoystickAxis { JOYSTICK_AXIS_X, JOYSTICK_AXIS_Y, JOYSTICK_AXIS_Z, JOYSTICK_AXIS_RX, JOYSTICK_AXIS_RY,
                     JOYSTICK_AXIS_RZ };

struct stJoystickData {
  int32_t axes[6];              // offset 0: positions, by eJoystickAxis
  int32_t axisVelocity[6];      // 24
  int32_t axisAcceleration[6];  // 48
  int32_t axisForce[6];         // 72
  int32_t sliders[2];           // 96
  int32_t hats[4];              // 104
  uint8_t buttons[48];          // 120
};
static_assert(sizeof(stJoystickData) == 168, "the layout is DirectInput's");
