#pragma once
// A stand-in for the game's Init, Main and message hook, so that kovelin boots the engine and runs a
// frame loop until the game shell takes over. It configures the engine as the game does, runs frames
// (dropping late ones), shows a test picture and ends when the window closes.
#include "engine/app/VeskBoot.h"

namespace TemporaryGame {
Vesk::stUserCallbacks Callbacks();
}  // namespace TemporaryGame
