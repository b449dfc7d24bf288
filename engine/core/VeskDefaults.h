#pragma once
// The backends a service falls back to when nobody set one. The services below the composition root only
// declare the need; engine/app (VeskBackends.cpp) alone names the concrete backends, so a service never
// includes the code that picks what it runs on.
#include <memory>

#include "platform/gpu/IGpuDevice.h"
#include "platform/input/IInputProvider.h"
#include "platform/os/IClock.h"
#include "platform/video/IVideoBackend.h"

namespace VeskDefaults {

std::shared_ptr<IClock> MakeClock();                  // the monotonic clock
std::shared_ptr<IVideoBackend> MakeVideoBackend();    // no window
std::unique_ptr<IGpuSystem> MakeGpuSystem();          // the software rasterizer
std::shared_ptr<IInputProvider> MakeInputProvider();  // the devices (SDL)

}  // namespace VeskDefaults
