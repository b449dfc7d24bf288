/*
 * Declares the software device's resource objects, which share ownership of their pixels through
 * shared_ptr. A texture owns a list of level images; a surface holds one image and, when it came
 * from a texture, the texture as well, so it stays usable after the caller drops the texture.
 * Vertex buffers own their bytes directly, and queries keep no state.
 */
#pragma once
// Resources of the software device.
#include <memory>
#include <vector>

#include "platform/gpu/IGpuDevice.h"
#include "platform/gpu/soft/CSoftImage.h"

class CSoftSurface : public IGpuSurface {
 public:
  // `owner` keeps the texture of a level alive; none for surfaces of their own.
  CSoftSurface(std::shared_ptr<CSoftImage> image, std::shared_ptr<IGpuTexture> owner)
      : image_(std::move(image)), owner_(std::move(owner)) {}
  GpuResult GetDesc(stGpuSurfaceDesc* desc) override;
  GpuResult LockRect(stGpuLockedRect* locked, const stGpuRect* rect, uint32_t flags) override;
  GpuResult UnlockRect() override;

  // Dereferences without a test, so a surface must be built with a non-null image.
  CSoftImage& Image() { return *image_; }
  const std::shared_ptr<CSoftImage>& ImagePtr() const { return image_; }

 private:
  std::shared_ptr<CSoftImage> image_;
  std::shared_ptr<IGpuTexture> owner_;
};

// Must be created through a shared_ptr, because GetSurfaceLevel hands out shared ownership of the
// texture itself.
class CSoftTexture : public IGpuTexture, public std::enable_shared_from_this<CSoftTexture> {
 public:
  CSoftTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool);
  uint32_t GetLevelCount() override { return uint32_t(levels_.size()); }
  GpuResult GetLevelDesc(uint32_t level, stGpuSurfaceDesc* desc) override;
  GpuResult GetSurfaceLevel(uint32_t level, std::shared_ptr<IGpuSurface>* surface) override;
  GpuResult LockRect(uint32_t level, stGpuLockedRect* locked, const stGpuRect* rect, uint32_t flags) override;
  GpuResult UnlockRect(uint32_t level) override;
  GpuResult AddDirtyRect(const stGpuRect*) override { return Gpu::Ok; }

  // Unlike the interface methods, this does not check the level; the caller keeps it below
  // GetLevelCount().
  CSoftImage& Level(uint32_t level) { return *levels_[level]; }
  uint32_t Pool() const { return pool_; }

  // The number of levels of a full chain down to 1 x 1.
  static uint32_t FullChain(uint32_t width, uint32_t height);

 private:
  std::vector<std::shared_ptr<CSoftImage>> levels_;
  uint32_t pool_;
};

class CSoftVertexBuffer : public IGpuVertexBuffer {
 public:
  CSoftVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool)
      : data_(length), usage_(usage), fvf_(fvf), pool_(pool) {}
  GpuResult GetDesc(stGpuVertexBufferDesc* desc) override;
  GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  GpuResult Unlock() override;

  // The vector gets its size in the constructor and is not resized afterwards, so this pointer and
  // those given out by Lock hold for the buffer's lifetime.
  const uint8_t* Data() const { return data_.data(); }
  uint32_t Size() const { return uint32_t(data_.size()); }

 private:
  std::vector<uint8_t> data_;
  uint32_t usage_, fvf_, pool_;
  // Allows one lock at a time: a second Lock, or an Unlock without a Lock, returns ErrInvalidCall.
  bool locked_ = false;
};

// Our drawing is finished when a call returns, so an event query is always done.
class CSoftQuery : public IGpuQuery {
 public:
  GpuResult Issue(uint32_t) override { return Gpu::Ok; }
  GpuResult GetData(void*, uint32_t, uint32_t) override { return Gpu::Ok; }
};
