#pragma once
// The devices button evaluation reads, taken from the engine's input service after its poll.
#include "src/shell/InputDevices.h"

class CEngineInputDevices : public IInputDevices {
 public:
  bool IsKeyDown(int code) const override;
  bool GetPadState(int index, stPadState* out) const override;
};

// The engine-backed devices (one instance for the program); pass to SetInputDevices at start-up.
const IInputDevices& EngineInputDevices();
