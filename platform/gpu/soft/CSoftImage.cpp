#include "platform/gpu/soft/CSoftImage.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

template <typename T>
T* CImageAllocator<T>::allocate(size_t n) {
  if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  return static_cast<T*>(AllocateBytes(n * sizeof(T)));
}

template <typename T>
void* CImageAllocator<T>::AllocateBytes(size_t bytes) {
  const bool huge = bytes >= kHugePage;
  const size_t align = huge ? kHugePage : 64;
  const size_t rounded = (bytes + align - 1) / align * align;
  void* p = std::aligned_alloc(align, rounded);
  if (!p) throw std::bad_alloc();
  if (huge) madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are small
  return p;
}

template <typename T>
void CImageAllocator<T>::FreeBytes(void* p) {
  std::free(p);
}

template struct CImageAllocator<uint32_t>;

CSoftImage::CSoftImage(uint32_t width, uint32_t height, uint32_t format, uint32_t usage, uint32_t pool, bool lockable)
    : width_(width), height_(height), format_(format), usage_(usage), pool_(pool), lockable_(lockable) {
  const size_t n = size_t(width) * height;
  if (IsDepthFormat(format)) {
    depth_.assign(n, 1.0f);
    stencil_.assign(n, 0);
  } else {
    color_.assign(n, format == Gpu::FmtX8R8G8B8 ? 0xFF000000u : 0u);
  }
}

bool CSoftImage::IsDepthFormat(uint32_t format) {
  switch (format) {
    case Gpu::FmtD16:
    case Gpu::FmtD16Lockable:
    case Gpu::FmtD24S8:
    case Gpu::FmtD24X8:
    case Gpu::FmtD32:
      return true;
    default:
      return false;
  }
}

stGpuSurfaceDesc CSoftImage::Desc(uint32_t type) const {
  stGpuSurfaceDesc d;
  d.format = format_;
  d.type = type;
  d.usage = usage_;
  d.pool = pool_;
  d.width = width_;
  d.height = height_;
  return d;
}

GpuResult CSoftImage::Lock(stGpuLockedRect* locked, const stGpuRect* rect) {
  if (!locked || locked_ || !lockable_) return Gpu::ErrInvalidCall;
  // Depth values are floats of ours, not the packed format the caller would expect.
  if (IsDepth()) return Gpu::ErrInvalidCall;
  stGpuRect r{0, 0, int32_t(width_), int32_t(height_)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        uint32_t(rect->right) > width_ || uint32_t(rect->bottom) > height_) {
      return Gpu::ErrInvalidCall;
    }
    r = *rect;
  }
  locked->pitch = int32_t(width_ * 4);
  locked->bits = color_.data() + size_t(r.top) * width_ + r.left;
  locked_ = true;
  return Gpu::Ok;
}

GpuResult CSoftImage::Unlock() {
  if (!locked_) return Gpu::ErrInvalidCall;
  locked_ = false;
  FixOpaqueAlpha();
  return Gpu::Ok;
}

void CSoftImage::FixOpaqueAlpha() {
  if (format_ != Gpu::FmtX8R8G8B8) return;
  for (uint32_t& p : color_) p |= 0xFF000000u;
}
