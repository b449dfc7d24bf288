#include "engine/graphics/CGpuResourceDevice.h"

#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskResource.h"

void* CGpuResourceDevice::GetFocusWindow() {
  IGpuDevice* device = Vesk3D::GetDevice();
  return device ? device->GetFocusWindow() : nullptr;
}

void CGpuResourceDevice::SetTexture(uint32_t stage, IResourceTexture* texture) {
  IGpuDevice* device = Vesk3D::GetDevice();
  if (!device || stage >= Gpu::kStageCount) return;
  device->SetTexture(stage, texture ? texture->GetGpuTexture() : nullptr);
}

IGpuDevice* CGpuResourceDevice::GetGpuDevice() { return Vesk3D::GetDevice(); }

uint32_t CGpuResourceTexture::Release() {
  const uint32_t count = --refs_;
  if (count == 0) delete this;
  return count;
}

namespace Vesk3D {

IResourceDevice* GetResourceDevice() {
  // The resources' error texts are the device's (set on every call: a test may have put another source).
  VeskResource::SetResultTextSource(&GetErrorString);
  // Never destroyed: managers of static facades may still release it while the program's statics go.
  static CGpuResourceDevice* const device = new CGpuResourceDevice;
  return GetDevice() ? device : nullptr;
}

}  // namespace Vesk3D
