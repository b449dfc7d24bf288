#pragma once
// What the device facade needs of a texture or surface it binds as a render target, depth-stencil or
// texture stage. The engine's texture and surface classes implement it.
#include <cstdint>
#include <memory>

class IGpuTexture;

class IDeviceSurface {
 public:
  virtual ~IDeviceSurface() = default;
  // Makes the object render target 0 of the device; false when the device refuses.
  virtual bool SetRenderTarget() = 0;
  // Makes the object the device's depth-stencil surface; false for objects that cannot be one.
  virtual bool SetDepthStencil() = 0;
  // The allocated size (the device resource's size, not the image's).
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  // The device texture to bind to a stage; none for plain surfaces.
  virtual std::shared_ptr<IGpuTexture> GetGpuTexture() = 0;
};
