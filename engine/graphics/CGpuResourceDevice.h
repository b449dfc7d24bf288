#pragma once
// The resource framework's view of the engine's render device. Managers hold it through
// Vesk3D::GetResourceDevice; it always speaks for the device Vesk3D has at the time of the call, so a reset
// (which keeps the device) needs nothing here.
#include <atomic>
#include <memory>

#include "engine/graphics/IResourceDevice.h"

class CGpuResourceDevice : public IResourceDevice {
 public:
  // The count is kept for the framework's bookkeeping only: the one instance is never deleted.
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }
  void* GetFocusWindow() override;
  void SetTexture(uint32_t stage, IResourceTexture* texture) override;
  IGpuDevice* GetGpuDevice() override;

 private:
  std::atomic<uint32_t> refs_{1};
};

// A device texture handed out by a resource (CDeviceObject::AcquireDeviceTexture): one reference,
// deleted with the last release.
class CGpuResourceTexture : public IResourceTexture {
 public:
  explicit CGpuResourceTexture(std::shared_ptr<IGpuTexture> texture) : texture_(std::move(texture)) {}
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override;
  std::shared_ptr<IGpuTexture> GetGpuTexture() override { return texture_; }

 private:
  ~CGpuResourceTexture() override = default;
  std::shared_ptr<IGpuTexture> texture_;
  std::atomic<uint32_t> refs_{1};
};
