/*
 * Moves image files from memory into device surfaces. GetImageInfo reads only the description into
 * info_, while LoadImage decodes the pixels, applies the colour key, resamples if the size differs
 * and hands the result to WritePixels. WritePixels checks the rectangle and format, then locks,
 * packs row by row and unlocks. LoadImage does not touch info_, so the two can be called
 * independently.
 */
#include "engine/graphics/CBaseSurface.h"

#include <string>

#include "engine/core/VeskLog.h"
#include "platform/gpu/image/ImageDecoder.h"
#include "platform/gpu/image/PixelFormat.h"

namespace {

uint32_t FileType(gpuimage::eImageFileFormat format) {
  switch (format) {
    case gpuimage::eImageFileFormat::Png:
      return ImageFilePng;
    case gpuimage::eImageFileFormat::Tga:
      return ImageFileTga;
    case gpuimage::eImageFileFormat::Dds:
      return ImageFileDds;
    // Every kind without a case above is reported as BMP.
    default:
      return ImageFileBmp;
  }
}

}  // namespace

IGpuDevice* CBaseSurface::GetGpuDevice() {
  IResourceDevice* device = GetDevice();
  return device ? device->GetGpuDevice() : nullptr;
}

bool CBaseSurface::GetImageInfo(const void* data, uint32_t size) {
  gpuimage::stImageInfo read;
  std::string error;
  if (!data || !gpuimage::ReadImageInfo(static_cast<const uint8_t*>(data), size, &read, &error)) {
    VeskLog::WriteError("ファイルの読み込みに失敗しました [ %s ]", data ? error.c_str() : "no data");
    return false;
  }
  // Reset only after a successful read, so a failed one keeps the previous information. Depth, mip
  // levels and resource type go back to their defaults.
  info_ = stImageFileInfo{};
  info_.width = read.width;
  info_.height = read.height;
  info_.format = ImageFormat(read.hasAlpha);
  info_.fileFormat = FileType(read.fileFormat);
  return true;
}

GpuResult CBaseSurface::LoadImage(IGpuSurface* surface, const void* data, uint32_t size, uint32_t width,
                                  uint32_t height, uint32_t colourKey) {
  if (!surface || !data || width == 0 || height == 0) return Gpu::ErrInvalidCall;
  gpuimage::stImage image;
  std::string error;
  if (!gpuimage::DecodeImage(static_cast<const uint8_t*>(data), size, &image, &error)) return Gpu::ErrInvalidData;
  // Must precede resampling: averaging would blend key pixels with their neighbours, and the mixed
  // colours would no longer equal the key.
  gpuimage::ApplyColourKey(&image, colourKey);
  if (image.info.width == width && image.info.height == height)
    return WritePixels(surface, 0, 0, image.argb.data(), width, height, width);
  const gpuimage::PixelBuffer pixels =
      gpuimage::ResampleArea(image.argb.data(), image.info.width, image.info.height, width, height);
  return WritePixels(surface, 0, 0, pixels.data(), width, height, width);
}

GpuResult CBaseSurface::WritePixels(IGpuSurface* surface, uint32_t x, uint32_t y, const uint32_t* argb, uint32_t width,
                                    uint32_t height, uint32_t sourcePitch) {
  if (!surface || !argb || width == 0 || height == 0) return Gpu::ErrInvalidCall;
  stGpuSurfaceDesc desc;
  GpuResult r = surface->GetDesc(&desc);
  if (Gpu::Failed(r)) return r;
  // Summed in 64 bits, because x = 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits and pass.
  if (uint64_t(x) + width > desc.width || uint64_t(y) + height > desc.height) return Gpu::ErrInvalidCall;
  // Tested before the lock, so that no early return is needed between LockRect and UnlockRect.
  if (!gpuimage::CanPack(desc.format)) return Gpu::ErrWrongTextureFormat;
  const stGpuRect rect{int32_t(x), int32_t(y), int32_t(x + width), int32_t(y + height)};
  stGpuLockedRect locked;
  r = surface->LockRect(&locked, &rect, 0);
  if (Gpu::Failed(r)) return r;
  auto* bits = static_cast<uint8_t*>(locked.bits);
  for (uint32_t row = 0; row < height; ++row) {
    // The source pitch counts pixels and the locked pitch counts bytes, hence the different
    // pointer types. Each may exceed the row's width.
    gpuimage::PackRow(argb + size_t(row) * sourcePitch, width, desc.format, bits + size_t(row) * locked.pitch);
  }
  return surface->UnlockRect();
}
