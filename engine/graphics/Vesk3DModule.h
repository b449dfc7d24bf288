#pragma once
// The device facade's module state, shared by its two source files (device; drawing state).
#include <memory>
#include <vector>

#include "engine/graphics/Vesk3D.h"

struct stVesk3DModule {
  // Device.
  std::unique_ptr<IGpuSystem> system;
  std::shared_ptr<IGpuDevice> device;
  std::shared_ptr<IGpuQuery> query;
  std::shared_ptr<IGpuSurface> backBuffer;
  stGpuPresentParams presentWindowed, presentFullScreen;
  IGpuWindow* focusWindow = nullptr;
  bool windowed = true;
  stGpuDisplayMode desktop;
  bool has16 = false, has32 = false;
  stGpuDisplayMode mode16, mode32;
  std::vector<stGpuDisplayMode> modes;
  std::vector<uint32_t> formats[3];
  stDeviceCaps caps = {};
  bool backBufferLocked = false;
  std::shared_ptr<IGpuSurface> lockedBackBuffer;

  // Drawing state.
  uint32_t renderStates[Gpu::kRenderStateCount];
  uint32_t stageStates[Gpu::kStageCount][Gpu::kTextureStageStateCount];
  uint32_t samplerStates[Gpu::kStageCount][Gpu::kSamplerStateCount];
  stGpuViewport viewport;
  IDeviceSurface* renderTargetTexture = nullptr;
  IDeviceSurface* renderTargetSurface = nullptr;
  IDeviceSurface* depthStencil = nullptr;
  bool filter = false;
  int sceneNesting = 0;
  stRenderStateBlock defaultBlock = {};
};

namespace Vesk3DInternal {
stVesk3DModule& Module();
void ResetModule();  // back to the state before Initialize (keeps host, factory and listeners)
void ClientSize(int* width, int* height, bool* windowed);
void MessageBox(const char* caption, const char* text);
}  // namespace Vesk3DInternal
