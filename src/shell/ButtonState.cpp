#include "shell/ButtonState.h"

stButtonState* ButtonStates() {
  static stButtonState states[kMaxPlayers];
  return states;
}
