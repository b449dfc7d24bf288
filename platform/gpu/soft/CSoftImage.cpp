#include "platform/gpu/soft/CSoftImage.h"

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
