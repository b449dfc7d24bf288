/*
 * Turns the choice of a headless or windowed run into concrete clock, video and input objects, and
 * gives the engine its fallback services. The two groups share factories: a windowed run takes the
 * fallback clock, a headless one the fallback video.
 */
#include "engine/app/VeskBackends.h"

#include "engine/core/VeskDefaults.h"
#include "platform/gpu/soft/CSoftGpuSystem.h"
#include "platform/input/scripted/CScriptedInputProvider.h"
#include "platform/input/sdl/CSdlInputProvider.h"
#include "platform/os/CFakeClock.h"
#include "platform/os/CMonotonicClock.h"
#include "platform/video/headless/CHeadlessVideo.h"
#include "platform/video/sdl/CSdlVideo.h"

namespace VeskBackends {

std::shared_ptr<IClock> MakeClock(bool headless) {
  if (headless) return std::make_shared<CFakeClock>();
  return VeskDefaults::MakeClock();
}

std::shared_ptr<IVideoBackend> MakeVideo(bool headless) {
  if (headless) return VeskDefaults::MakeVideoBackend();
  return std::make_shared<CSdlVideo>();
}

std::shared_ptr<IInputProvider> MakeInput(bool headless) {
  // Handed out ready-made, so that a headless run does not fall back to the SDL provider below.
  if (headless) return std::make_shared<CScriptedInputProvider>();
  return nullptr;
}

}  // namespace VeskBackends

namespace VeskDefaults {

std::shared_ptr<IClock> MakeClock() { return std::make_shared<CMonotonicClock>(); }
std::shared_ptr<IVideoBackend> MakeVideoBackend() { return std::make_shared<CHeadlessVideo>(); }
// Takes no headless flag: the software GPU system is the default for both kinds of run.
std::unique_ptr<IGpuSystem> MakeGpuSystem() { return std::make_unique<CSoftGpuSystem>(); }
std::shared_ptr<IInputProvider> MakeInputProvider() { return std::make_shared<CSdlInputProvider>(); }

}  // namespace VeskDefaults
