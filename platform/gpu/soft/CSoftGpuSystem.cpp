/*
 * Answers questions about the adapter and creates devices, all from one configuration record that
 * the methods here only read. Default() fills such a record for the software rasterizer. Queries
 * with an output pointer refuse null, then copy from the record or search its lists. CreateDevice
 * hands the record's capabilities and texture memory to the new device, unless the record's
 * creationResult hook returns a failure first.
 */
#include "platform/gpu/soft/CSoftGpuSystem.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/soft/CSoftGpuDevice.h"

stSoftGpuConfig stSoftGpuConfig::Default() {
  using namespace Gpu;
  stSoftGpuConfig c;
  std::strcpy(c.identifier.driver, "kvsoft");
  std::strcpy(c.identifier.description, "Kovelin software rasterizer");
  std::strcpy(c.identifier.deviceName, "soft0");
  c.identifier.product = 1;
  c.identifier.version = 0;
  c.identifier.subVersion = 1;
  c.identifier.build = 0;
  c.identifier.whqlLevel = 0;
  c.desktop = {1920, 1080, 60, FmtX8R8G8B8};
  static const uint32_t kSizes[][2] = {{640, 480}, {800, 600}, {1024, 576}, {1024, 768}, {1280, 720}, {1920, 1080}};
  // Both formats get the same six sizes, from small to large, so twelve modes in all.
  // EnumAdapterModes hands them out in this order. R5G6B5 is a display format only: it is in none
  // of the format lists below, so CheckDeviceFormat refuses it.
  for (uint32_t format : {FmtX8R8G8B8, FmtR5G6B5}) {
    for (const auto& s : kSizes) c.modes.push_back({s[0], s[1], 60, format});
  }
  c.textureFormats = {FmtA8R8G8B8, FmtX8R8G8B8};
  c.renderTargetFormats = {FmtA8R8G8B8, FmtX8R8G8B8};
  c.depthFormats = {FmtD16Lockable, FmtD32, FmtD24S8, FmtD24X8, FmtD16};

  stGpuCaps& k = c.caps;
  k.deviceType = DevHal;
  // Screen-space vertices need no processing, so the device claims hardware vertex processing and
  // vertex shaders 2.0; it runs no pixel shaders.
  k.devCaps = DevCapsHwTransformAndLight | DevCapsHwRasterization;
  k.rasterCaps = RasterZTest;
  k.zCmpCaps = 0xFF;
  k.srcBlendCaps = k.destBlendCaps = 0x3FFF;
  k.textureCaps = TexCapsPerspective | TexCapsAlpha;
  k.textureFilterCaps = FilterCapsMinPoint | FilterCapsMinLinear | FilterCapsMagPoint | FilterCapsMagLinear;
  k.textureAddressCaps =
      AddrCapsWrap | AddrCapsMirror | AddrCapsClamp | AddrCapsBorder | AddrCapsIndependentUV | AddrCapsMirrorOnce;
  k.stencilCaps = 0;
  k.maxTextureWidth = k.maxTextureHeight = 4096;
  k.maxTextureRepeat = 8192;
  k.maxTextureAspectRatio = 4096;
  k.maxAnisotropy = 1;
  k.maxVertexW = 1.0e10f;
  // 2^21 pixels to each side, the same distance beyond which the rasterizer drops a triangle.
  k.guardBandLeft = k.guardBandTop = -2097152.0f;
  k.guardBandRight = k.guardBandBottom = 2097152.0f;
  k.maxPointSize = 1.0f;
  k.maxPrimitiveCount = 0xFFFFF;
  k.maxVertexIndex = 0xFFFFFF;
  k.maxTextureBlendStages = kStageCount;
  k.maxSimultaneousTextures = kStageCount;
  k.vertexShaderVersion = VertexShaderVersion(2, 0);
  k.pixelShaderVersion = 0;
  k.maxVertexShaderConst = 256;
  c.textureMemory = 512u << 20;
  return c;
}

GpuResult CSoftGpuSystem::GetAdapterIdentifier(stGpuAdapterIdentifier* identifier) {
  if (!identifier) return Gpu::ErrInvalidCall;
  *identifier = config_.identifier;
  return Gpu::Ok;
}

GpuResult CSoftGpuSystem::GetAdapterDisplayMode(stGpuDisplayMode* mode) {
  if (!mode) return Gpu::ErrInvalidCall;
  *mode = config_.desktop;
  return Gpu::Ok;
}

uint32_t CSoftGpuSystem::GetAdapterModeCount(uint32_t format) {
  return uint32_t(std::count_if(config_.modes.begin(), config_.modes.end(),
                                [&](const stGpuDisplayMode& m) { return m.format == format; }));
}

GpuResult CSoftGpuSystem::EnumAdapterModes(uint32_t format, uint32_t index, stGpuDisplayMode* mode) {
  if (!mode) return Gpu::ErrInvalidCall;
  for (const stGpuDisplayMode& m : config_.modes) {
    if (m.format != format) continue;
    // The index counts down only on modes of the wanted format. For R5G6B5 and index 1, the six
    // X8R8G8B8 modes are skipped, 640x480 takes the index to 0, and 800x600 is returned. An index
    // past the last match falls out of the loop and fails, which ends a caller's enumeration.
    if (index-- == 0) {
      *mode = m;
      return Gpu::Ok;
    }
  }
  return Gpu::ErrInvalidCall;
}

GpuResult CSoftGpuSystem::CheckDeviceFormat(uint32_t, uint32_t, uint32_t usage, uint32_t resourceType,
                                            uint32_t format) {
  const std::vector<uint32_t>* list = &config_.textureFormats;
  // Depth usage is tested before render-target usage, so it decides when both flags are set. With
  // either flag the resource type is not looked at; without them only textures and surfaces are
  // accepted.
  if (usage & Gpu::UsageDepthStencil) {
    list = &config_.depthFormats;
  } else if (usage & Gpu::UsageRenderTarget) {
    list = &config_.renderTargetFormats;
  } else if (resourceType != Gpu::RtypeTexture && resourceType != Gpu::RtypeSurface) {
    return Gpu::ErrNotAvailable;
  }
  return std::find(list->begin(), list->end(), format) != list->end() ? Gpu::Ok : Gpu::ErrNotAvailable;
}

GpuResult CSoftGpuSystem::GetDeviceCaps(uint32_t deviceType, stGpuCaps* caps) {
  if (!caps) return Gpu::ErrInvalidCall;
  *caps = config_.caps;
  // The caller's device type is echoed back; the other capabilities do not depend on it.
  caps->deviceType = deviceType;
  return Gpu::Ok;
}

GpuResult CSoftGpuSystem::CreateDevice(uint32_t deviceType, IGpuWindow* focusWindow, uint32_t behaviorFlags,
                                       stGpuPresentParams* params, std::shared_ptr<IGpuDevice>* device) {
  if (!device || !params) return Gpu::ErrInvalidCall;
  // Cleared before the hook runs, so a refused creation leaves the caller with a null device, not
  // an earlier one.
  device->reset();
  if (config_.creationResult) {
    const GpuResult r = config_.creationResult(deviceType, behaviorFlags);
    if (Gpu::Failed(r)) return r;
  }
  stGpuCaps caps = config_.caps;
  caps.deviceType = deviceType;
  *device = std::make_shared<CSoftGpuDevice>(caps, config_.textureMemory, focusWindow, *params);
  return Gpu::Ok;
}
