#pragma once
// The engine's one window and its message pump. Every message passes first through the game's message
// hook, then the engine's own handling, then the dialog layer and the default handling. Vesk::Run, called
// once a frame by the game's loop, hands at most one queued message to the window procedure, then paces
// the frame and polls the input; closing the window is the only way the loop ends.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/VeskSettings.h"
#include "platform/gpu/IGpuDevice.h"
#include "platform/video/IVideoBackend.h"
#include "platform/video/WindowMessage.h"

namespace Vesk {

// The game's message hook: sees every message first; its result is not used.
using UserMessageProc = std::function<bool(uint32_t msg, uintptr_t wparam, intptr_t lparam)>;
void SetUserMessageProc(UserMessageProc proc);

bool RegisterWindowClass();
void UnregisterWindowClass();
bool IsWindowClassRegistered();
// Creates and shows the window with the application name as title, the client size and style of the
// settings; false when it cannot be created.
bool CreateMainWindow();
// Applies the windowed or full-screen style and position to the existing window.
void UpdateWindowStyle();
// Alt+Enter: nothing while blocked (Vesk::SetAltEnterDisable).
void ToggleFullScreen();

intptr_t WindowProc(WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t DefWindowProc(WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam);

// One pass of the message pump and the frame step; false when the application ends.
bool Run(bool keepRunningWhileInactive);
// Asks for the end of the application: the window closes on the next message pass.
void Exit();
// Confines the cursor to the window, or releases it.
void ClipCursor(bool on);
bool IsCursorClipped();
bool IsApplicationActive();

// The message queue of the main thread.
void PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Calls the window procedure at once (0 when there is no window).
intptr_t SendMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam);
void PostQuitMessage(int code);
size_t GetQueuedMessageCount();
// The process exit code after a normal end: the code of the quit message, 0 when none was posted.
int GetExitCode();

// Stops cleanly after this many frames (0: no limit): the next Run closes the window as the user would.
void SetFrameLimit(uint64_t frames);
uint64_t GetFramesRun();

// The window icon, 32-bit ARGB; an empty picture leaves the system's default. A built-in icon is used
// until one is set.
void SetWindowIcon(std::vector<uint32_t> argb, int width, int height);

// The engine window as the render device sees it: a present shows the back buffer through the video
// backend.
IGpuWindow* GetGpuWindow();

// Rewinds the keep-awake timer to now (engine start).
void ArmKeepAwake();
// Back to the state before any window: empty queue, flags cleared, no hook.
void ResetWindowState();

}  // namespace Vesk
