#pragma once
// Keyboard, joysticks and mouse through SDL2. The keyboard watches SDL's key events as they are queued
// (whoever pumps them), so it needs no event loop of its own; joysticks are read with background events
// allowed (the game reads pads while its window is not focused).
#include <memory>
#include <vector>

#include "platform/input/IInputProvider.h"

class CSdlInputProvider : public IInputProvider {
 public:
  CSdlInputProvider() = default;
  ~CSdlInputProvider() override;

  bool Initialize() override;  // starts SDL's event subsystem, and the joystick one when it can
  void Finalize() override;
  void BeginFrame() override;  // brings SDL's joystick state up to date
  std::unique_ptr<IKeyboardDevice> CreateKeyboard() override;
  int JoystickSlotCount() override { return kMaxJoysticks; }
  std::vector<std::unique_ptr<IJoystickDevice>> EnumerateJoysticks(int max) override;
  bool GetMouse(stMouseState* out) override;

 private:
  bool events_ = false;
  bool joysticks_ = false;
};
