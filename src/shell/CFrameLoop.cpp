#include "src/shell/CFrameLoop.h"

namespace {
constexpr uint32_t kMaxSkipRun = 12;  // counter value at which a late frame is drawn anyway
}

bool DecideDraw(bool late, uint32_t* skipCounter) {
  uint32_t& s = *skipCounter;
  if (late && s >= 1 && s < kMaxSkipRun) {
    ++s;
    return false;
  }
  if (late || s == 0 || s >= kMaxSkipRun) {
    s = 1;
  } else {
    s = 0;  // on time after a skipped run shorter than the limit
  }
  return true;
}

void CFrameLoop::Step() {
  lastDrawn_ = kNotDrawn;
  host_.ClearFrameEvents();
  if (host_.IsNetworkPlay()) {
    // The network frame replaces the simulation and drawing only: keys pressed in it must not count again.
    host_.RunNetworkFrame();
    host_.ClearPressedKeys();
    return;
  }
  const int64_t delay = host_.GetDelayFrameCount();
  if (delay >= 1 && host_.GetFrameRate() != 0) host_.AddFrameCount(delay);

  host_.UpdateButtonStates();
  host_.TickPlayTime();
  host_.UpdateSceneRequest();
  host_.UpdateTasks();

  // Only the low 32 bits count, as the counter has always been read.
  const bool late = static_cast<uint32_t>(host_.GetDelayFrameCount()) != 0 || alwaysLate_;
  if (DecideDraw(late, &skipCounter_) && host_.BeginScene()) {
    host_.DrawFrame();
    host_.EndScene();
    lastDrawn_ = kDrawnLate;
  }
  host_.SwitchScene();
  if (lastDrawn_ != kNotDrawn) host_.Present();
  host_.UpdateSoundEffects();
  host_.ClearPressedKeys();
}
