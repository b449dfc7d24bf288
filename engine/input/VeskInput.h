#pragma once
// The engine's input service: the keyboard (DirectInput key codes 0..255) and up to sixteen joysticks,
// polled once a frame, plus the mouse. The game reads held keys, the key presses of the frame, and copies
// of joystick states; players, buttons and repeat are built above it.
#include <cstdint>
#include <memory>

#include "engine/input/CInputSystem.h"
#include "engine/input/JoystickData.h"
#include "platform/input/IInputProvider.h"

namespace VeskInput {

// Before Initialize: the device backend. Null (the default) is SDL; the headless harness passes a
// CScriptedInputProvider.
void SetProvider(std::shared_ptr<IInputProvider> provider);

bool Initialize();  // false only when the backend cannot start at all
void Finalize();

// Once a frame from the engine's run step, after the frame wait: joysticks, keyboard, key buffer, mouse.
void Update();
void UpdateJoystick();
void UpdateKeyboard();
void UpdateKeyBuffer();
void UpdateMouse();
void UpdateJoystickState();  // the idle logical-button layer; returns at once while its count is 0

bool IsKeyDown(int code);
// The next key press of the frame: true with its code; a release gives false with code 0 (so a loop
// stops there and finds the rest on its next call); past the last event false with `code` unchanged.
bool GetKeyBuffer(uint8_t* code);
// Copies joystick `index` (0..15) and tells whether that slot has a device; other indices: false.
bool GetJoystickData(int index, stJoystickData* out);

// From the window procedure: wheel delta (signed high word of the message parameter) and double clicks.
void AddWheel(int delta);
void SetDoubleClickLeft();
void SetDoubleClickRight();
void SetDoubleClickMiddle();
const stMouseData& GetMouse();

// The module-wide instance (created on first use); ResetInstance finalises and destroys it.
CInputSystem& Instance();
void ResetInstance();

}  // namespace VeskInput
