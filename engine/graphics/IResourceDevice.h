#pragma once
// What the resource framework needs of the render device and its textures. The engine's device
// (Vesk3D::GetResourceDevice) implements these over the render-device seam; tests use fakes. Both are
// reference counted the COM way: whoever holds a pointer for longer than a call holds a reference.
#include <cstdint>
#include <memory>

class IGpuDevice;
class IGpuTexture;

class IResourceTexture {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The device texture behind this one; none for fakes.
  virtual std::shared_ptr<IGpuTexture> GetGpuTexture() { return nullptr; }

 protected:
  virtual ~IResourceTexture() = default;
};

class IResourceDevice {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The focus window the device was created for (an opaque window handle), or nullptr.
  virtual void* GetFocusWindow() = 0;
  // Binds a texture (or none) to a sampler stage.
  virtual void SetTexture(uint32_t stage, IResourceTexture* texture) = 0;
  // The render device that resources are made on; none for fakes (resources then fail to create).
  virtual IGpuDevice* GetGpuDevice() { return nullptr; }

 protected:
  virtual ~IResourceDevice() = default;
};
