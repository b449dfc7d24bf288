#pragma once
// The one place that picks the backends the engine runs on: for a run (headless or with a window) and, as
// the fallbacks of engine/core/VeskDefaults.h, for a service that nobody gave one.
#include <memory>

#include "platform/input/IInputProvider.h"
#include "platform/os/IClock.h"
#include "platform/video/IVideoBackend.h"

namespace VeskBackends {

// Headless: the fake clock that advances on every read; else the monotonic clock.
std::shared_ptr<IClock> MakeClock(bool headless);
// Headless: no window; else an SDL window.
std::shared_ptr<IVideoBackend> MakeVideo(bool headless);
// Headless: scripted input with nothing held; else null, which leaves the input service on its devices.
std::shared_ptr<IInputProvider> MakeInput(bool headless);

}  // namespace VeskBackends
