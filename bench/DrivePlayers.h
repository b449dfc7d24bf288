#pragma once
// The four players of an in-game benchmark walk to and fro, jumping now and then, by their button states (as
// the devices would set them).
#include <cstdint>

#include "src/shell/ButtonState.h"

inline void DrivePlayers(int64_t frame) {
  stButtonState* buttons = ButtonStates();
  for (int i = 0; i < 4; ++i) {
    const uint16_t walk = ((frame + 30 * i) / 120) % 2 ? BUTTON_LEFT : BUTTON_RIGHT;
    const bool jump = (frame + 17 * i) % 90 < 20;
    const uint16_t down = static_cast<uint16_t>(walk | (jump ? BUTTON_JUMP : 0));
    buttons[i].pressed = static_cast<uint16_t>(down & ~buttons[i].held);
    buttons[i].held = down;
  }
}
