/*
 * Forwards every VeskInput call to one shared CInputSystem, which is created by whichever call
 * comes first.
 */
#include "engine/input/VeskInput.h"

namespace VeskInput {

namespace {
// A function-local static is built on first use, so it does not depend on the initialisation order
// of other globals.
std::unique_ptr<CInputSystem>& Holder() {
  static std::unique_ptr<CInputSystem> instance;
  return instance;
}
}  // namespace

CInputSystem& Instance() {
  auto& h = Holder();
  if (!h) h = std::make_unique<CInputSystem>();
  return *h;
}

// References from Instance or GetMouse dangle after this. The next call builds a fresh system
// without the earlier provider, so SetProvider has to come again before Initialize.
void ResetInstance() { Holder().reset(); }

void SetProvider(std::shared_ptr<IInputProvider> provider) { Instance().SetProvider(std::move(provider)); }
bool Initialize() { return Instance().Initialize(); }
void Finalize() { Instance().Finalize(); }
void Update() { Instance().Update(); }
void UpdateJoystick() { Instance().UpdateJoystick(); }
void UpdateKeyboard() { Instance().UpdateKeyboard(); }
void UpdateKeyBuffer() { Instance().UpdateKeyBuffer(); }
void UpdateMouse() { Instance().UpdateMouse(); }
void UpdateJoystickState() { Instance().UpdateJoystickState(); }
bool IsKeyDown(int code) { return Instance().IsKeyDown(code); }
bool GetKeyBuffer(uint8_t* code) { return Instance().GetKeyBuffer(code); }
bool GetJoystickData(int index, stJoystickData* out) { return Instance().GetJoystickData(index, out); }
void AddWheel(int delta) { Instance().AddWheel(delta); }
void SetDoubleClickLeft() { Instance().SetDoubleClickLeft(); }
void SetDoubleClickRight() { Instance().SetDoubleClickRight(); }
void SetDoubleClickMiddle() { Instance().SetDoubleClickMiddle(); }
const stMouseData& GetMouse() { return Instance().GetMouse(); }

}  // namespace VeskInput
