#include "shell/TemporaryGame.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/Vesk.h"
#include "engine/core/VeskLaunchOptions.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/math/VeskMath.h"
#include "shell/SaveData.h"
#include "shell/StateHash.h"

namespace TemporaryGame {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 576;

bool Init() {
  Vesk::SetApplicationName(u"Kovelin！ ver1.2");
  // The save folder, made before anything is read. A second copy on the same saves is refused, so the
  // lock lives there; without a folder there is nothing to lock and nowhere to save: the start fails.
  SetSaveFolder(Vesk::GetLaunchOptions().saveDir);
  SetSaveFolderErrorReporter([](const char* caption, const char* text) {
    Vesk::MessageBox(MB_ICONERROR, caption, "%s", text);
  });
  if (!CreateSaveFolder()) return false;
  Vesk::SetInstanceLock(GetSaveFolderPath(), u8"kovelin");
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

// A background that slowly changes colour, through the render device and its present.
void DrawFrame(uint64_t frame) {
  if (!Vesk3D::BeginScene()) return;
  const uint32_t shade = static_cast<uint32_t>(frame % 256);
  Vesk3D::Clear(Gpu::ClearTarget, 0xFF000000u | (shade << 16) | 0x4080u, 1.0f, 0, nullptr);
  Vesk3D::EndScene();
  Vesk3D::Present(nullptr);
}

// The simulation's state of a frame: until there are actors and a camera, the frame and the random
// source's draw count.
uint64_t HashFrame(uint64_t frame) {
  CStateHash hash;
  hash.AddValue(frame);
  hash.AddValue(VeskMath::GetRandDrawCount());
  return hash.Value();
}

int Main(int, char**) {
  if (!Vesk::Initialize()) return 0;
  CStateHashWriter hashes;
  std::string error;
  if (!hashes.Open(Vesk::GetLaunchOptions().stateHashFile, &error)) {
    std::fprintf(stderr, u8"kovelin: cannot write the state hash: %s\n", error.c_str());
    return 1;
  }
  uint64_t frame = 0;
  while (Vesk::Run(false)) {
    const int64_t late = Vesk::GetDelayFrameCount();
    if (late >= 1 && Vesk::GetFrameRate() != 0) Vesk::AddFrameCount(late);
    hashes.Write(frame, HashFrame(frame));
    DrawFrame(frame++);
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
