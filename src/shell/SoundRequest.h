#pragma once
// "Play sound N at the end of this frame", as the menus ask for it. The request goes through the sound port
// (GamePorts::Sounds), which the game wires to the sound-effect bank.
#include <cstdint>

constexpr int32_t kSoundCursor = 52;  // a cursor moved
constexpr int32_t kSoundAccept = 31;
constexpr int32_t kSoundBack = 32;

void RequestSound(int32_t soundId);
