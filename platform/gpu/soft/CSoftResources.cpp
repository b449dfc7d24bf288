/*
 * Backs the surfaces, textures and vertex buffers of the software device with plain memory:
 * CSoftImage objects for pixels and a byte vector for vertices. A texture builds one image per
 * level, and a surface taken from a level shares that level's image, so a lock through either one
 * reaches the same CSoftImage.
 */
#include "platform/gpu/soft/CSoftResources.h"

GpuResult CSoftSurface::GetDesc(stGpuSurfaceDesc* desc) {
  if (!desc) return Gpu::ErrInvalidCall;
  *desc = image_->Desc(Gpu::RtypeSurface);
  return Gpu::Ok;
}

GpuResult CSoftSurface::LockRect(stGpuLockedRect* locked, const stGpuRect* rect, uint32_t) {
  return image_->Lock(locked, rect);
}

GpuResult CSoftSurface::UnlockRect() { return image_->Unlock(); }

// Halves both sides, rounding down and holding each at 1, until both are 1: 8 x 2 goes to 4 x 1, 2
// x 1 and 1 x 1, which gives 4.
uint32_t CSoftTexture::FullChain(uint32_t width, uint32_t height) {
  uint32_t n = 1;
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++n;
  }
  return n;
}

CSoftTexture::CSoftTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                           uint32_t pool)
    : pool_(pool) {
  // Render targets are read back through GetRenderTargetData, not locked; everything else can be locked.
  const bool lockable = !(usage & Gpu::UsageRenderTarget);
  for (uint32_t i = 0; i < levels; ++i) {
    levels_.push_back(std::make_shared<CSoftImage>(width, height, format, usage, pool, lockable));
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
}

GpuResult CSoftTexture::GetLevelDesc(uint32_t level, stGpuSurfaceDesc* desc) {
  if (!desc || level >= levels_.size()) return Gpu::ErrInvalidCall;
  *desc = levels_[level]->Desc(Gpu::RtypeSurface);
  return Gpu::Ok;
}

GpuResult CSoftTexture::GetSurfaceLevel(uint32_t level, std::shared_ptr<IGpuSurface>* surface) {
  // Each call makes a new surface object, so two surfaces of one level are different pointers over
  // one image. shared_from_this needs the texture to be owned by a shared_ptr already.
  if (!surface || level >= levels_.size()) return Gpu::ErrInvalidCall;
  *surface = std::make_shared<CSoftSurface>(levels_[level], shared_from_this());
  return Gpu::Ok;
}

GpuResult CSoftTexture::LockRect(uint32_t level, stGpuLockedRect* locked, const stGpuRect* rect, uint32_t) {
  if (level >= levels_.size()) return Gpu::ErrInvalidCall;
  return levels_[level]->Lock(locked, rect);
}

GpuResult CSoftTexture::UnlockRect(uint32_t level) {
  if (level >= levels_.size()) return Gpu::ErrInvalidCall;
  return levels_[level]->Unlock();
}

GpuResult CSoftVertexBuffer::GetDesc(stGpuVertexBufferDesc* desc) {
  if (!desc) return Gpu::ErrInvalidCall;
  desc->usage = usage_;
  desc->fvf = fvf_;
  desc->pool = pool_;
  desc->size = uint32_t(data_.size());
  return Gpu::Ok;
}

GpuResult CSoftVertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t) {
  if (!data || locked_ || offset > data_.size()) return Gpu::ErrInvalidCall;
  // The sum is taken in 64 bits so that it cannot wrap: 16 + 0xFFFFFFF8 would be 8 in 32 bits and
  // pass. A size of 0 skips this test and still yields the pointer at offset.
  if (size != 0 && uint64_t(offset) + size > data_.size()) return Gpu::ErrInvalidCall;
  *data = data_.data() + offset;
  locked_ = true;
  return Gpu::Ok;
}

GpuResult CSoftVertexBuffer::Unlock() {
  if (!locked_) return Gpu::ErrInvalidCall;
  locked_ = false;
  return Gpu::Ok;
}
