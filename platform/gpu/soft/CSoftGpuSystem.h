#pragma once
// The software adapter: what it reports (identifier, display modes, formats, capabilities) and the device
// it creates. Every report comes from a stSoftGpuConfig, so tests can describe other machines.
#include <functional>
#include <memory>
#include <vector>

#include "platform/gpu/IGpuDevice.h"

struct stSoftGpuConfig {
  stGpuAdapterIdentifier identifier;
  stGpuDisplayMode desktop;
  std::vector<stGpuDisplayMode> modes;  // every mode of every format
  std::vector<uint32_t> textureFormats, renderTargetFormats, depthFormats;
  stGpuCaps caps;
  uint32_t textureMemory = 0;  // bytes
  // Decides the result of a device creation (none: every creation succeeds).
  std::function<GpuResult(uint32_t deviceType, uint32_t behaviorFlags)> creationResult;

  // The software device as it is: 32-bit textures and targets, the usual display modes.
  static stSoftGpuConfig Default();
};

class CSoftGpuSystem : public IGpuSystem {
 public:
  explicit CSoftGpuSystem(stSoftGpuConfig config = stSoftGpuConfig::Default()) : config_(std::move(config)) {}

  GpuResult GetAdapterIdentifier(stGpuAdapterIdentifier* identifier) override;
  GpuResult GetAdapterDisplayMode(stGpuDisplayMode* mode) override;
  uint32_t GetAdapterModeCount(uint32_t format) override;
  GpuResult EnumAdapterModes(uint32_t format, uint32_t index, stGpuDisplayMode* mode) override;
  GpuResult CheckDeviceFormat(uint32_t deviceType, uint32_t adapterFormat, uint32_t usage, uint32_t resourceType,
                              uint32_t format) override;
  GpuResult GetDeviceCaps(uint32_t deviceType, stGpuCaps* caps) override;
  GpuResult CreateDevice(uint32_t deviceType, IGpuWindow* focusWindow, uint32_t behaviorFlags,
                         stGpuPresentParams* params, std::shared_ptr<IGpuDevice>* device) override;

  const stSoftGpuConfig& Config() const { return config_; }

 private:
  stSoftGpuConfig config_;
};
