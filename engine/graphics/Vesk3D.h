#pragma once
// The engine's 3D system, as far as the boot needs it: the Direct3D-object stage (Initialize/Finalize),
// the device's creation and reset, and dialog-box mode for message boxes. The render device and its
// present grow here; until then the device is a state without drawing.
#include <cstdint>

namespace Vesk3D {

// The system before any device: true when it can be used.
bool Initialize();
// Releases the device and the system; safe at any point, also when nothing was started.
void Finalize();
// Creates the device for the engine window; windowed or full screen.
bool CreateDevice(uint32_t window, bool windowed);
// Restores a lost device, or resets it on demand (force) after a change of style.
void ResetDevice(bool force);
bool IsInitialized();
bool IsDeviceCreated();
bool IsWindowed();
// While on, a message box can be seen over a full-screen device.
void SetDialogBoxMode(bool on);
bool GetDialogBoxMode();
// How many resets were asked for (for tests of the window's style changes).
int GetResetCount();

}  // namespace Vesk3D
