#pragma once
// CBaseSurface: what textures (CTexture) and plain surfaces (CSurface) share: the image information of
// the loaded image (or of the requested size), the device format, the allocated size (the device
// resource's) and the locked flag. The device facade binds both kinds through IDeviceSurface.
//
// Images are decoded by platform/gpu/image (PNG, TGA, the uncompressed DDS that LAG entries become) and
// stretched over the destination with the area-average resampler (a plain copy when the sizes match).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/CDeviceObject.h"
#include "engine/graphics/IDeviceSurface.h"
#include "platform/gpu/IGpuDevice.h"

// Image file kinds, numbered as the image saver's file formats.
enum eImageFileType : uint32_t {
  ImageFileBmp = 0,
  ImageFileJpg = 1,
  ImageFileTga = 2,
  ImageFilePng = 3,
  ImageFileDds = 4,
};

// What an image file says about itself (or, for an empty resource, the requested size).
struct stImageFileInfo {
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t mipLevels = 1;
  uint32_t format = Gpu::FmtUnknown;  // the image's own format: A8R8G8B8 with alpha, else X8R8G8B8
  uint32_t resourceType = Gpu::RtypeTexture;
  uint32_t fileFormat = ImageFileBmp;
};

class CBaseSurface : public CDeviceObject, public IDeviceSurface {
 public:
  explicit CBaseSurface(CBaseMgr* manager) : CDeviceObject(manager) {}

  // Loads the whole image file (data, size) into the rectangle 0, 0, width, height of `surface`, stretched
  // by area averaging; pixels equal to `colourKey` (0: none) become transparent black first. A device
  // result code: Gpu::ErrInvalidData for a file that cannot be decoded, the lock's code when the surface
  // cannot be written (render targets), Gpu::ErrWrongTextureFormat for a format we do not write.
  virtual GpuResult LoadImage(IGpuSurface* surface, const void* data, uint32_t size, uint32_t width, uint32_t height,
                              uint32_t colourKey);
  // Reads the image information of an image file in memory into this object; false (and logged) when
  // the data is no image we read.
  virtual bool GetImageInfo(const void* data, uint32_t size);
  virtual uint32_t GetImageWidth() { return info_.width; }
  virtual uint32_t GetImageHeight() { return info_.height; }
  uint32_t GetWidth() override { return width_; }
  uint32_t GetHeight() override { return height_; }
  virtual uint32_t GetFormat() { return format_; }
  bool SetRenderTarget() override = 0;
  bool SetDepthStencil() override = 0;
  std::shared_ptr<IGpuTexture> GetGpuTexture() override { return nullptr; }

  const stImageFileInfo& GetInfo() const { return info_; }
  bool IsLocked() const { return locked_; }

  // Writes `width` x `height` ARGB pixels (rows `sourcePitch` pixels apart) into `surface` at
  // (x, y), converted to the surface's format. The rectangle must lie inside the surface.
  static GpuResult WritePixels(IGpuSurface* surface, uint32_t x, uint32_t y, const uint32_t* argb, uint32_t width,
                               uint32_t height, uint32_t sourcePitch);
  // The image's own format as our decoders deliver it.
  static uint32_t ImageFormat(bool hasAlpha) { return hasAlpha ? Gpu::FmtA8R8G8B8 : Gpu::FmtX8R8G8B8; }

 protected:
  // The render device of this object's manager; none once detached or without a device.
  IGpuDevice* GetGpuDevice();

  stImageFileInfo info_;
  uint32_t format_ = Gpu::FmtUnknown;
  uint32_t width_ = 0, height_ = 0;  // allocated size
  bool locked_ = false;
};
