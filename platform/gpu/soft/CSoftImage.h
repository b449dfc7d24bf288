#pragma once
// Pixel storage of the software device: one mip level of a texture, a render target, an offscreen surface
// or a depth buffer. Colour images are 32-bit ARGB words (X8R8G8B8 keeps 0xFF in the unused byte);
// depth images keep a float per pixel and a stencil byte.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/soft/CSoftRasterizer.h"

// Storage of large images in 2 MB pages where the system offers them: drawing walks an image row by row,
// a page or more apart, and small pages would cost a translation miss for nearly every row.
template <typename T>
struct CImageAllocator {
  using value_type = T;
  CImageAllocator() = default;
  template <typename U>
  CImageAllocator(const CImageAllocator<U>&) {}
  // Memory comes zeroed, and elements are default-initialised (not written): a large image that is never
  // drawn into costs no resident memory.
  T* allocate(size_t n);
  void deallocate(T* p, size_t n) { FreeBytes(p, n * sizeof(T)); }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
  bool operator==(const CImageAllocator&) const { return true; }
  bool operator!=(const CImageAllocator&) const { return false; }

  static void* AllocateBytes(size_t bytes);
  static void FreeBytes(void* p, size_t bytes);
};

class CSoftImage {
 public:
  CSoftImage(uint32_t width, uint32_t height, uint32_t format, uint32_t usage, uint32_t pool, bool lockable);
  ~CSoftImage();
  CSoftImage(const CSoftImage&) = delete;
  CSoftImage& operator=(const CSoftImage&) = delete;

  static bool IsColorFormat(uint32_t format) { return format == Gpu::FmtA8R8G8B8 || format == Gpu::FmtX8R8G8B8; }
  static bool IsDepthFormat(uint32_t format);

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Format() const { return format_; }
  bool HasAlpha() const { return format_ == Gpu::FmtA8R8G8B8; }
  bool IsDepth() const { return IsDepthFormat(format_); }
  stGpuSurfaceDesc Desc(uint32_t type) const;

  // Writable access forgets what the image was known to hold (see KnownFill) and its texel pairs; reading
  // keeps both.
  uint32_t* Pixels() {
    known_ = false;
    Changed();
    return color_.data();
  }
  const uint32_t* Pixels() const { return color_.data(); }
  uint32_t* Row(uint32_t y) {
    known_ = false;
    Changed();
    return color_.data() + size_t(y) * width_;
  }
  const uint32_t* Row(uint32_t y) const { return color_.data() + size_t(y) * width_; }

  // The device's own writes, which it reports: through Written() while that is not null, or by SetFilled.
  uint32_t* DevicePixels() {
    Changed();
    return color_.data();
  }

  // Each texel beside the one below it, 64 bits a pair, for the span samplers' bilinear filter: one 16-byte
  // load at pair (r, c) gives the four texels of a sample at column c of row r. A row holds width + 1 pairs,
  // the last one the column the address mode puts right of the last (column 0 wrapped, the last clamped);
  // below the last row lies row 0 (wrapped) or the last again (clamped). `pixels` is what the caller is about
  // to sample: the pairs are made once that demand, since the image last changed, reaches its texel count
  // (so making them costs no more than the gathers they save); null until then, for render targets (drawn
  // into between samplings), for images too large for 32-bit pair indices, and once the pairs of all images
  // would pass kTexelPairBudget (they double a texture's memory; the first textures sampled that much keep
  // theirs until they are released).
  const uint64_t* TexelPairs(bool clampU, bool clampV, int64_t pixels);
  static constexpr size_t kTexelPairBudget = size_t(20) << 20;
  // Tests: make the pairs at the first demand (true), or by the rule above (false).
  static void SetEagerTexelPairs(bool eager);
  // Which blocks of kShownBlock texels of each row hold a texel that is not clear (alpha above 0): bit b % 64 of
  // word y * ShownWords() + b / 64 is block b of row y, texels [b * kShownBlock, (b + 1) * kShownBlock). The
  // fast paths pass over the clear runs of cut-out layers without reading them. Made by the texel pairs' rule
  // (once the demand since the last change reaches the texel count); null until then, and for render targets
  // and X8 images (which have no clear texels).
  static constexpr int32_t kShownBlock = 16;
  uint32_t ShownWords() const { return (width_ + kShownBlock * 64 - 1) / (kShownBlock * 64); }
  const uint64_t* ShownBlocks(int64_t pixels);
  // Tests: make them at the first demand (true), or by the rule above (false).
  static void SetEagerShownBlocks(bool eager);
  // After SetFilled, every pixel outside the spans of Written() holds `value`, until a writable access.
  void SetFilled(uint32_t value);
  bool KnownFill(uint32_t* value) const {
    *value = fill_;
    return known_;
  }
  // What the device's draws and partial fills must report while the fill is known; null otherwise.
  stSoftWritten* Written() {
    written_ = {writtenLo_.data(), writtenHi_.data()};
    return known_ ? &written_ : nullptr;
  }
  float* Depth() { return depth_.data(); }
  uint8_t* Stencil() { return stencil_.data(); }

  // Lock of a rectangle (none: all). Fails when locked already, when the rectangle leaves the image, or when
  // the image cannot be locked (render targets and depth buffers made without the lockable flag).
  GpuResult Lock(stGpuLockedRect* locked, const stGpuRect* rect);
  GpuResult Unlock();
  bool IsLocked() const { return locked_; }

  // An X8 image stores 0xFF in the top byte, whatever was written into it through a lock.
  void FixOpaqueAlpha();

 private:
  uint32_t width_, height_, format_, usage_, pool_;
  bool lockable_;
  bool locked_ = false;
  bool known_ = false;  // SetFilled's state holds
  uint32_t fill_ = 0;
  std::vector<int32_t> writtenLo_, writtenHi_;
  stSoftWritten written_;
  std::vector<uint32_t, CImageAllocator<uint32_t>> color_;
  void Changed() {
    pairsReady_.store(0, std::memory_order_relaxed);
    pairsDemand_.store(0, std::memory_order_relaxed);
    shownReady_.store(false, std::memory_order_relaxed);
    shownDemand_.store(0, std::memory_order_relaxed);
  }
  // The texel pairs; kept allocated when the image changes, made again on demand. Threads drawing one call
  // together (SoftWorkers) ask at once: the image does not change meanwhile, and the lock is for the making.
  std::mutex pairsLock_;
  std::vector<uint64_t, CImageAllocator<uint64_t>> pairs_;
  std::atomic<int> pairsReady_{0};      // 0: none; else 1 + clampU + 2 * clampV of the pairs made
  std::atomic<bool> pairsHeld_{false};  // pairs_ allocated, within the budget
  std::atomic<int64_t> pairsDemand_{0};
  std::mutex shownLock_;  // for the making, as pairsLock_
  std::vector<uint64_t> shown_;
  std::atomic<bool> shownReady_{false};
  std::atomic<int64_t> shownDemand_{0};
  std::vector<float> depth_;
  std::vector<uint8_t> stencil_;
};
