#pragma once
// IFontSurface: pixels a GDI font can draw into: a texture or the back buffer, locked whole. Formats are
// the render device's pixel formats (Gpu::Fmt*); the writers of CFont know the 16- and 32-bit ones.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gpu/GpuTypes.h"
#include "platform/os/ByteOrder.h"

struct stFontSurfaceLock {
  void* bits = nullptr;
  int pitch = 0;  // bytes from one row to the next
  uint32_t format = Gpu::FmtUnknown;
  uint32_t width = 0;
  uint32_t height = 0;
};

class IFontSurface {
 public:
  virtual ~IFontSurface() = default;
  virtual uint32_t GetFormat() const = 0;
  // The whole surface; false when it cannot be locked.
  virtual bool Lock(stFontSurfaceLock* lock) = 0;
  // Ends the lock; with `update`, the pixels are uploaded where the surface has a device copy.
  virtual void Unlock(bool update) = 0;
};

// A surface in memory (tests, and sheets built before they become textures).
class CMemoryFontSurface : public IFontSurface {
 public:
  CMemoryFontSurface(uint32_t width, uint32_t height, uint32_t format)
      : width_(width), height_(height), format_(format), pitch_(width * BytesPerPixel(format)),
        pixels_(static_cast<size_t>(pitch_) * height, 0) {}

  static uint32_t BytesPerPixel(uint32_t format) {
    return (format == Gpu::FmtA8R8G8B8 || format == Gpu::FmtX8R8G8B8) ? 4 : 2;
  }

  uint32_t GetFormat() const override { return format_; }
  bool Lock(stFontSurfaceLock* lock) override {
    if (locked_ || !lock) return false;
    locked_ = true;
    *lock = stFontSurfaceLock{pixels_.data(), static_cast<int>(pitch_), format_, width_, height_};
    return true;
  }
  void Unlock(bool update) override {
    locked_ = false;
    if (update) ++uploads_;
  }

  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  int GetUploadCount() const { return uploads_; }
  uint32_t Pixel32(uint32_t x, uint32_t y) const { return LoadLe32(&pixels_[static_cast<size_t>(y) * pitch_ + x * 4]); }
  uint16_t Pixel16(uint32_t x, uint32_t y) const { return LoadLe16(&pixels_[static_cast<size_t>(y) * pitch_ + x * 2]); }
  const std::vector<uint8_t>& GetPixels() const { return pixels_; }

 private:
  uint32_t width_, height_, format_, pitch_;
  std::vector<uint8_t> pixels_;
  bool locked_ = false;
  int uploads_ = 0;
};
