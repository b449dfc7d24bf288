#pragma once
// The platform backends the engine runs on, chosen at boot (SDL or headless) or set by a test.
#include <memory>

#include "platform/video/IVideoBackend.h"

namespace Vesk {

// Never fails: a headless backend stands in until one is set.
IVideoBackend& GetVideoBackend();
void SetVideoBackend(std::shared_ptr<IVideoBackend> video);

}  // namespace Vesk
