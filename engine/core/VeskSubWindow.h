#pragma once
// The engine's secondary window: one at most, none in this program. The engine's shut-down and the main
// window's close ask it to close.
#include <functional>

namespace Vesk {

// Records the secondary window by the action that sends it WM_CLOSE; an empty action forgets it.
void SetSubWindow(std::function<void()> sendClose);
bool HasSubWindow();
// Sends the recorded window WM_CLOSE and forgets it.
void CloseSubWindow();

}  // namespace Vesk
