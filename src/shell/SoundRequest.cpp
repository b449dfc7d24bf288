#include "src/shell/SoundRequest.h"

namespace {
SoundRequestHook& Hook() {
  static SoundRequestHook hook = nullptr;
  return hook;
}
}  // namespace

void SetSoundRequestHook(SoundRequestHook hook) {
  Hook() = hook;
}

void RequestSound(int32_t soundId) {
  if (Hook()) Hook()(soundId);
}
