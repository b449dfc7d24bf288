/*
 * Holds the process's one video backend, made by VeskDefaults on first use; setting null swaps in
 * a newly made default instead of storing null.
 */
#include "engine/core/VeskPlatform.h"

#include <utility>

#include "engine/core/VeskDefaults.h"

namespace Vesk {
namespace {
std::shared_ptr<IVideoBackend>& Video() {
  static std::shared_ptr<IVideoBackend> video = VeskDefaults::MakeVideoBackend();
  return video;
}
}  // namespace

IVideoBackend& GetVideoBackend() { return *Video(); }

void SetVideoBackend(std::shared_ptr<IVideoBackend> video) {
  Video() = video ? std::move(video) : VeskDefaults::MakeVideoBackend();
}

}  // namespace Vesk
