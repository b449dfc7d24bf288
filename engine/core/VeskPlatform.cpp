#include "engine/core/VeskPlatform.h"

#include <utility>

#include "platform/video/headless/CHeadlessVideo.h"

namespace Vesk {
namespace {
std::shared_ptr<IVideoBackend>& Video() {
  static std::shared_ptr<IVideoBackend> video = std::make_shared<CHeadlessVideo>();
  return video;
}
}  // namespace

IVideoBackend& GetVideoBackend() { return *Video(); }

void SetVideoBackend(std::shared_ptr<IVideoBackend> video) {
  Video() = video ? std::move(video) : std::make_shared<CHeadlessVideo>();
}

}  // namespace Vesk
