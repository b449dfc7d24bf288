#pragma once
// "Play sound N at the end of this frame", as the menus ask for it. The sound-effect bank plugs itself in
// here; until then, and in tests that install nothing, a request does nothing.
#include <cstdint>

constexpr int32_t kSoundCursor = 52;  // a cursor moved
constexpr int32_t kSoundAccept = 31;
constexpr int32_t kSoundBack = 32;

using SoundRequestHook = void (*)(int32_t soundId);
// Null restores the no-op.
void SetSoundRequestHook(SoundRequestHook hook);
void RequestSound(int32_t soundId);
