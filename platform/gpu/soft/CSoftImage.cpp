/*
 * Holds the pixels of one image and two tables derived from them on demand: texel pairs for
 * bilinear sampling and a bit map of blocks that are not clear. Large images come straight from
 * mmap, so their zero pages cost nothing until written. Both tables are made only after enough
 * sampling has been asked for since the last change, and Changed() drops their ready marks and
 * demand counts. Several threads may ask for a table at once: an atomic mark answers the usual
 * case, and a mutex covers the making. Callers must do without a table whenever null is returned.
 */
#include "platform/gpu/soft/CSoftImage.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;
constexpr size_t kMappedImage = size_t(64) << 10;  // from here on images are mapped: zero and untouched
}  // namespace

template <typename T>
T* CImageAllocator<T>::allocate(size_t n) {
  // Without this check the product could wrap around and give a block far smaller than the vector
  // believes it has.
  if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  return static_cast<T*>(AllocateBytes(n * sizeof(T)));
}

template <typename T>
void* CImageAllocator<T>::AllocateBytes(size_t bytes) {
  if (bytes >= kMappedImage && bytes < kHugePage) {
    const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
    void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  if (bytes >= kHugePage) {
    // Anonymous pages are zero and become resident only when written.
    // Mapped one huge page larger and trimmed, so the image starts on a huge-page boundary.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* raw = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // Rounding up moves the start by less than one huge page, which is why one extra was mapped.
    // If 4 MB are wanted and the mapping starts at 5 MB, it runs to 11 MB; the image takes 6 to 10
    // MB, and 1 MB is unmapped at each end.
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(raw, aligned - start);
    const size_t tail = start + rounded + kHugePage - (aligned + rounded);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are small
    return p;
  }
  const size_t rounded = (bytes + 63) / 64 * 64;
  // aligned_alloc wants a size that is a multiple of the alignment, and an empty request still
  // gets a real block. This memory is not zero by itself, so it is cleared below to keep the
  // allocator's promise.
  void* p = std::aligned_alloc(64, rounded == 0 ? 64 : rounded);
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, rounded);
  return p;
}

template <typename T>
void CImageAllocator<T>::FreeBytes(void* p, size_t bytes) {
  if (!p) return;
  // The size alone tells how the block was obtained, so the thresholds and rounding must match
  // AllocateBytes exactly. Otherwise mapped memory would reach free, or part of a mapping would
  // stay behind.
  if (bytes >= kHugePage) {
    munmap(p, (bytes + kHugePage - 1) / kHugePage * kHugePage);
  } else if (bytes >= kMappedImage) {
    munmap(p, (bytes + kPage - 1) / kPage * kPage);
  } else {
    std::free(p);
  }
}

// The member definitions are in this source file, so each element type in use must be instantiated
// here: 32 bits for colours, 64 bits for texel pairs.
template struct CImageAllocator<uint32_t>;
template struct CImageAllocator<uint64_t>;

CSoftImage::CSoftImage(uint32_t width, uint32_t height, uint32_t format, uint32_t usage, uint32_t pool, bool lockable)
    : width_(width), height_(height), format_(format), usage_(usage), pool_(pool), lockable_(lockable) {
  const size_t n = size_t(width) * height;
  if (IsDepthFormat(format)) {
    depth_.assign(n, 1.0f);
    stencil_.assign(n, 0);
  } else {
    if (format == Gpu::FmtX8R8G8B8) {
      // X8 images must hold 0xFF in the top byte from the start, so they are written in full here
      // and do not stay untouched like the others.
      color_.assign(n, 0xFF000000u);
    } else {
      color_.resize(n);  // zero from the allocator, untouched until drawn or locked
    }
  }
}

namespace {
bool gEagerTexelPairs = false;
bool gEagerShownBlocks = false;
std::atomic<size_t> gTexelPairBytes{0};  // of every image's pairs
}  // namespace

// Gives this image's share of the budget back. If no pairs were made, the size is 0 and nothing is
// subtracted.
CSoftImage::~CSoftImage() { gTexelPairBytes -= pairs_.size() * sizeof(uint64_t); }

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

void CSoftImage::SetFilled(uint32_t value) {
  if (writtenLo_.size() != height_) {
    writtenLo_.resize(height_);
    writtenHi_.resize(height_);
  }
  // An empty span has its low end above its high end, so the first stSoftWritten::Add replaces
  // both: columns 10 to 19 give [10, 20). No pixel is written here; the caller must have stored
  // the value itself.
  std::fill(writtenLo_.begin(), writtenLo_.end(), INT32_MAX);
  std::fill(writtenHi_.begin(), writtenHi_.end(), INT32_MIN);
  fill_ = value;
  known_ = !IsDepth();
}

GpuResult CSoftImage::Lock(stGpuLockedRect* locked, const stGpuRect* rect) {
  if (!locked || locked_ || !lockable_) return Gpu::ErrInvalidCall;
  // Depth values are floats of ours, not the packed format the caller would expect.
  if (IsDepth()) return Gpu::ErrInvalidCall;
  stGpuRect r{0, 0, int32_t(width_), int32_t(height_)};
  if (rect) {
    // Right and bottom are exclusive, and empty rectangles are refused. Since left is at least 0
    // and below right, right is positive by the time it is cast to unsigned; the same goes for
    // bottom.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        uint32_t(rect->right) > width_ || uint32_t(rect->bottom) > height_) {
      return Gpu::ErrInvalidCall;
    }
    r = *rect;
  }
  known_ = false;  // the caller may write anything
  Changed();
  // The pitch is in bytes and always that of the full row, even for a partial lock. In an image
  // 256 wide, a rectangle at column 10, row 2 gets pitch 1024 and starts 522 pixels in.
  locked->pitch = int32_t(width_ * 4);
  locked->bits = color_.data() + size_t(r.top) * width_ + r.left;
  locked_ = true;
  return Gpu::Ok;
}

GpuResult CSoftImage::Unlock() {
  if (!locked_) return Gpu::ErrInvalidCall;
  locked_ = false;
  Changed();  // written through the lock since
  FixOpaqueAlpha();
  return Gpu::Ok;
}

void CSoftImage::FixOpaqueAlpha() {
  if (format_ != Gpu::FmtX8R8G8B8) return;
  known_ = false;
  Changed();
  for (uint32_t& p : color_) p |= 0xFF000000u;
}

void CSoftImage::SetEagerTexelPairs(bool eager) { gEagerTexelPairs = eager; }
void CSoftImage::SetEagerShownBlocks(bool eager) { gEagerShownBlocks = eager; }

const uint64_t* CSoftImage::ShownBlocks(int64_t pixels) {
  if (shownReady_.load(std::memory_order_acquire)) return shown_.data();
  if (!HasAlpha() || (usage_ & Gpu::UsageRenderTarget) || width_ == 0 || height_ == 0) return nullptr;
  // The total includes this call. For a 256x256 image (65536 texels), a request for 40000 returns
  // null, and one for 30000 after it reaches 70000 and makes the table.
  const int64_t demand = shownDemand_.fetch_add(std::max<int64_t>(pixels, 0)) + std::max<int64_t>(pixels, 0);
  if (!gEagerShownBlocks && demand < int64_t(width_) * height_) return nullptr;
  std::lock_guard<std::mutex> lock(shownLock_);
  if (shownReady_.load(std::memory_order_acquire)) return shown_.data();  // made meanwhile
  const uint32_t words = ShownWords();
  shown_.assign(size_t(words) * height_, 0);
  for (uint32_t y = 0; y < height_; ++y) {
    const uint32_t* row = color_.data() + size_t(y) * width_;
    uint64_t* out = shown_.data() + size_t(y) * words;
    for (uint32_t x0 = 0; x0 < width_; x0 += kShownBlock) {
      uint32_t alpha = 0;
      for (uint32_t x = x0; x < std::min(x0 + kShownBlock, width_); ++x) alpha |= row[x];
      // The words of the block were ORed together, so the top byte is nonzero exactly when some
      // texel has alpha above 0. Column 1040 starts block 65, which is bit 1 of word 1.
      if (alpha >> 24) out[x0 / kShownBlock / 64] |= uint64_t(1) << (x0 / kShownBlock % 64);
    }
  }
  shownReady_.store(true, std::memory_order_release);
  return shown_.data();
}

const uint64_t* CSoftImage::TexelPairs(bool clampU, bool clampV, int64_t pixels) {
  // The mode number runs from 1 to 4, leaving 0 for no pairs. Pairs of another mode are rebuilt in
  // the same storage, so a pointer returned earlier serves its mode only until then.
  const int modes = 1 + (clampU ? 1 : 0) + (clampV ? 2 : 0);
  if (pairsReady_.load(std::memory_order_acquire) == modes) return pairs_.data();
  if (IsDepth() || (usage_ & Gpu::UsageRenderTarget) || width_ == 0 || height_ == 0) return nullptr;
  const uint64_t count = (uint64_t(width_) + 1) * height_;
  if (count > uint64_t(INT32_MAX)) return nullptr;
  const int64_t demand = pairsDemand_.fetch_add(std::max<int64_t>(pixels, 0)) + std::max<int64_t>(pixels, 0);
  if (!gEagerTexelPairs && demand < int64_t(width_) * height_) return nullptr;
  const size_t bytes = count * sizeof(uint64_t);
  // Past the budget, a texture is asked at every triangle: answer without the lock the making takes.
  if (!pairsHeld_.load(std::memory_order_acquire) && gTexelPairBytes.load() + bytes > kTexelPairBudget) return nullptr;
  std::lock_guard<std::mutex> lock(pairsLock_);
  if (pairsReady_.load(std::memory_order_acquire) == modes) return pairs_.data();  // made meanwhile
  if (pairs_.size() != count) {  // first made (the size of an image never changes)
    size_t before = gTexelPairBytes.load();
    // The bytes are reserved before allocating. A failed exchange reloads the total and the budget
    // is tested again, so two images cannot both take the last room. A 256x256 texture needs 257 *
    // 256 * 8 = 526336 bytes, so 39 of them fit.
    do {
      if (before + bytes > kTexelPairBudget) return nullptr;
    } while (!gTexelPairBytes.compare_exchange_weak(before, before + bytes));
    try {
      pairs_.resize(count);
    } catch (const std::bad_alloc&) {  // the samplers do without
      gTexelPairBytes -= bytes;
      return nullptr;
    }
    pairsHeld_.store(true, std::memory_order_release);
  }
  const size_t w = width_;
  for (uint32_t y = 0; y < height_; ++y) {
    const uint32_t* top = color_.data() + y * w;
    // The last row has none below it: in an image of height 4, row 3 is paired with itself when
    // clamped and with row 0 when wrapped.
    const uint32_t* below = color_.data() + (y + 1 < height_ ? y + 1 : clampV ? y : 0) * w;
    uint64_t* out = pairs_.data() + y * (w + 1);
    for (size_t x = 0; x < w; ++x) out[x] = top[x] | uint64_t(below[x]) << 32;
    const size_t right = clampU ? w - 1 : 0;
    out[w] = top[right] | uint64_t(below[right]) << 32;
  }
  // Published last, with release order, so a thread that reads this mode without the lock also
  // sees the finished pairs.
  pairsReady_.store(modes, std::memory_order_release);
  return pairs_.data();
}
