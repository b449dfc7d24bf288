#include "shell/TemporaryGame.h"

#include <cstdint>
#include <vector>

#include "engine/core/Vesk.h"

namespace TemporaryGame {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 576;

bool Init() {
  Vesk::SetApplicationName(u"Kovelin！ ver1.2");
  Vesk::SetScreenInfo(kWidth, kHeight, true);
  Vesk::SetFrameRate(60);
  Vesk::ShowFrameRate();
  Vesk::ShowMouseCursor();
  Vesk::SetInactivePause(false);
  Vesk::SetGpuSync(false);
  Vesk::SetFrameWait(true);
  Vesk::SetUseOption(Vesk::USE_INPUT | Vesk::USE_SOUND);
  Vesk::SetAltEnterDisable(true);
  return true;
}

// A gradient with a bar that walks across it, one column a frame.
void DrawFrame(std::vector<uint32_t>& px, uint64_t frame) {
  const int bar = static_cast<int>(frame % kWidth);
  const int previous = (bar + kWidth - 1) % kWidth;
  for (int y = 0; y < kHeight; ++y) {
    uint32_t* row = &px[static_cast<size_t>(y) * kWidth];
    row[previous] = 0xFF000000u | (static_cast<uint32_t>(previous / 4) << 16) | (static_cast<uint32_t>(y * 255 / kHeight) << 8) | 0x40u;
    row[bar] = 0xFFFFFFFFu;
  }
}

int Main(int, char**) {
  if (!Vesk::Initialize()) return 0;
  std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      px[static_cast<size_t>(y) * kWidth + x] = 0xFF000000u | (static_cast<uint32_t>(x / 4) << 16) |
                                                 (static_cast<uint32_t>(y * 255 / kHeight) << 8) | 0x40u;
    }
  }
  uint64_t frame = 0;
  while (Vesk::Run(false)) {
    const int64_t late = Vesk::GetDelayFrameCount();
    if (late >= 1 && Vesk::GetFrameRate() != 0) Vesk::AddFrameCount(late);
    DrawFrame(px, frame++);
    Vesk::GetVideoBackend().Present(px.data(), kWidth, kHeight, kWidth * sizeof(uint32_t));
  }
  return 0;
}

bool MessageProc(uint32_t, uintptr_t, intptr_t) { return true; }

}  // namespace

Vesk::stUserCallbacks Callbacks() {
  Vesk::stUserCallbacks c;
  c.init = Init;
  c.main = Main;
  c.messageProc = MessageProc;
  return c;
}

}  // namespace TemporaryGame
