#include "src/shell/CChoiceCount.h"

#include <algorithm>

#include "src/shell/ButtonState.h"
#include "src/shell/SoundRequest.h"

namespace {
// Sums in 64 bits so a large step cannot overflow; the result is brought back into range anyway.
int64_t Moved(int32_t value, int64_t delta) {
  return static_cast<int64_t>(value) + delta;
}
}  // namespace

bool CChoiceCount::Update() {
  const uint16_t back = IsVertical() ? BUTTON_UP : BUTTON_LEFT;
  const uint16_t forward = IsVertical() ? BUTTON_DOWN : BUTTON_RIGHT;
  const stButtonState* states = ButtonStates();
  // The fields are written directly by the owners; indices outside the four players are skipped.
  const int32_t count = std::clamp(playerCount, 0, kMaxPlayers);
  bool moved = false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t player = players[i];
    if (player < 0 || player >= kMaxPlayers) continue;
    const uint16_t pressed = states[player].pressed;
    if (pressed & back) {
      const int64_t value = Moved(current, -static_cast<int64_t>(step));
      current = value < min ? (IsClamping() ? min : max) : static_cast<int32_t>(value);
      RequestSound(kSoundCursor);
      moved = true;
    }
    if (pressed & forward) {
      const int64_t value = Moved(current, step);
      current = value > max ? (IsClamping() ? max : min) : static_cast<int32_t>(value);
      RequestSound(kSoundCursor);
      moved = true;
    }
  }
  return moved;
}

void CChoiceCount::SetCurrent(int32_t value) {
  if (value < min) value = IsClamping() ? min : max;
  if (value > max) {
    current = IsClamping() ? max : min;
  } else {
    current = value;
  }
}
