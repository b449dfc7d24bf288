/*
 * Gives texture tests a device whose less common formats live in plain memory that a test can
 * inspect byte by byte. The fixture installs a system factory, and StartTextures then brings up
 * the device and the facades on top of it. CreateTexture on that device either passes a request to
 * the recording device or makes a byte texture and also records it in a list for the test. A byte
 * texture and the surfaces taken from it share one store, so bytes and lock state are common to
 * them.
 */
#pragma once
// Textures, surfaces and sheets under test: Vesk3D on the recording software device, the file system on the
// texture program folder (fixtures/texture/program: slot 0 = data2 + data2.bin, slot 1 = data + data.bin)
// and the texture, surface, sheet and quad-drawer facades. The device also makes textures of the formats
// the software device lacks (16-bit, DXT): plain byte stores whose locks give exactly the format's layout,
// followed by a guard zone that must stay intact.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/graphics/VeskSheet.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSurface.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/image/PixelFormat.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

// One level of bytes in a format's own layout.
class CByteStore {
 public:
  static constexpr size_t kGuard = 256;
  // Not zero, because the store starts zeroed and block-format fills are expected to leave zeros:
  // a clear that runs too far still changes the guard.
  static constexpr uint8_t kGuardByte = 0xCD;

  CByteStore(uint32_t width, uint32_t height, uint32_t format, uint32_t pool)
      : width_(width), height_(height), format_(format), pool_(pool) {
    gpuimage::GetPixelLayout(format, &layout_);
    pitch_ = gpuimage::LayoutRowBytes(layout_, width);
    // The guard starts straight after the last row, so even one byte written past the end shows.
    // For DXT formats the rows are rows of blocks, not of pixels.
    bytes_.assign(pitch_ * gpuimage::LayoutRows(layout_, height) + kGuard, 0);
    std::memset(bytes_.data() + bytes_.size() - kGuard, kGuardByte, kGuard);
  }
  bool GuardIntact() const {
    for (size_t i = bytes_.size() - kGuard; i < bytes_.size(); ++i)
      if (bytes_[i] != kGuardByte) return false;
    return true;
  }
  GpuResult Lock(stGpuLockedRect* locked, const stGpuRect* rect) {
    // One lock at a time, whether it came through the texture or a surface. A refused call leaves
    // the output and the lock state unchanged.
    if (locked_ || !locked) return Gpu::ErrInvalidCall;
    size_t offset = 0;
    if (rect) {
      // Part locks need a format with one-pixel-wide blocks. Empty or reversed rectangles are
      // refused; a negative right or bottom turns into a huge unsigned value and fails the size
      // test.
      if (layout_.blockWidth != 1 || rect->left < 0 || rect->top < 0 || uint32_t(rect->right) > width_ ||
          uint32_t(rect->bottom) > height_ || rect->left >= rect->right || rect->top >= rect->bottom)
        return Gpu::ErrInvalidCall;
      // For a 2-byte format, the rectangle {2, 1, 5, 3} starts at one pitch plus 4 bytes. The
      // pitch handed out stays that of the full row.
      offset = size_t(rect->top) * pitch_ + size_t(rect->left) * layout_.blockBytes;
    }
    locked->bits = bytes_.data() + offset;
    locked->pitch = int32_t(pitch_);
    locked_ = true;
    return Gpu::Ok;
  }
  GpuResult Unlock() {
    if (!locked_) return Gpu::ErrInvalidCall;
    locked_ = false;
    return Gpu::Ok;
  }
  stGpuSurfaceDesc Desc() const {
    stGpuSurfaceDesc d;
    d.format = format_;
    d.pool = pool_;
    d.width = width_;
    d.height = height_;
    return d;
  }
  // The 16-bit value of pixel (x, y) of a 2-byte format.
  uint16_t Pixel16(uint32_t x, uint32_t y) const {
    uint16_t v;
    // Copied out because the bytes carry no 16-bit type. The coordinates are not checked, so they
    // must lie inside the texture.
    std::memcpy(&v, bytes_.data() + size_t(y) * pitch_ + size_t(x) * 2, 2);
    return v;
  }
  // Includes the guard zone: a loop over the texture's own bytes must stop kGuard before the end.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Pitch() const { return pitch_; }

 private:
  uint32_t width_, height_, format_, pool_;
  gpuimage::stPixelLayout layout_;
  size_t pitch_ = 0;
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
};

class CByteSurface : public IGpuSurface {
 public:
  CByteSurface(std::shared_ptr<CByteStore> store, std::shared_ptr<IGpuTexture> owner)
      : store_(std::move(store)), owner_(std::move(owner)) {}
  GpuResult GetDesc(stGpuSurfaceDesc* desc) override {
    *desc = store_->Desc();
    return Gpu::Ok;
  }
  GpuResult LockRect(stGpuLockedRect* locked, const stGpuRect* rect, uint32_t) override {
    return store_->Lock(locked, rect);
  }
  GpuResult UnlockRect() override { return store_->Unlock(); }

 private:
  std::shared_ptr<CByteStore> store_;
  // Not read; it keeps the texture alive for as long as a surface of it is held. The store does
  // not point back, so no ownership cycle forms.
  std::shared_ptr<IGpuTexture> owner_;
};

// Must be owned by a shared_ptr, since GetSurfaceLevel calls shared_from_this.
class CByteTexture : public IGpuTexture, public std::enable_shared_from_this<CByteTexture> {
 public:
  CByteTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t pool)
      : store_(std::make_shared<CByteStore>(width, height, format, pool)) {}
  uint32_t GetLevelCount() override { return 1; }
  GpuResult GetLevelDesc(uint32_t level, stGpuSurfaceDesc* desc) override {
    if (level != 0) return Gpu::ErrInvalidCall;
    *desc = store_->Desc();
    return Gpu::Ok;
  }
  GpuResult GetSurfaceLevel(uint32_t level, std::shared_ptr<IGpuSurface>* surface) override {
    if (level != 0) return Gpu::ErrInvalidCall;
    *surface = std::make_shared<CByteSurface>(store_, shared_from_this());
    return Gpu::Ok;
  }
  GpuResult LockRect(uint32_t level, stGpuLockedRect* locked, const stGpuRect* rect, uint32_t) override {
    return level == 0 ? store_->Lock(locked, rect) : Gpu::ErrInvalidCall;
  }
  GpuResult UnlockRect(uint32_t level) override { return level == 0 ? store_->Unlock() : Gpu::ErrInvalidCall; }
  GpuResult AddDirtyRect(const stGpuRect*) override { return Gpu::Ok; }
  CByteStore& Store() { return *store_; }

 private:
  std::shared_ptr<CByteStore> store_;
};

// The recording device, with byte-store textures for every format the software device cannot make.
class CFormatDevice : public CGpuRecordingDevice {
 public:
  using CGpuRecordingDevice::CGpuRecordingDevice;
  GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, std::shared_ptr<IGpuTexture>* texture) override {
    gpuimage::stPixelLayout layout;
    // Both 32-bit formats, formats without a known layout, any usage flag (render targets among
    // them) and zero sizes go to the recording device, which decides the result.
    if (format == Gpu::FmtA8R8G8B8 || format == Gpu::FmtX8R8G8B8 || !gpuimage::GetPixelLayout(format, &layout) ||
        usage != 0 || width == 0 || height == 0)
      return CGpuRecordingDevice::CreateTexture(width, height, levels, usage, format, pool, texture);
    auto t = std::make_shared<CByteTexture>(width, height, format, pool);
    // The list shares ownership, so a store stays readable after its texture is released. Tests
    // clear the list first, so that made[0] is the texture they create next.
    made.push_back(t);
    *texture = t;
    return Gpu::Ok;
  }
  std::vector<std::shared_ptr<CByteTexture>> made;
};

using CFormatSystem = CWrappingSystem<CFormatDevice>;

inline std::string TextureFixture(const std::string& rel) {
  return std::string(KV_GENERATED_DIR) + "/fixtures/texture/" + rel;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened gives the same empty result as an empty one, so callers check for
  // empty.
  if (!f) return data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

// The back buffer through the facade's lock, and its width.
inline std::vector<uint32_t> BackBuffer(int* width) {
  void* bits = nullptr;
  int pitch = 0, w = 0, h = 0;
  uint32_t format = 0;
  std::vector<uint32_t> out;
  // On failure the result is empty and *width is left as it was.
  if (!Vesk3D::LockBackBuffer(&bits, &pitch, &format, &w, &h)) return out;
  out.resize(size_t(w) * h);
  // Row by row, because the pitch may exceed w * 4; the result is packed, with pixel (x, y) at y *
  // w + x.
  for (int y = 0; y < h; ++y)
    std::memcpy(&out[size_t(y) * w], static_cast<uint8_t*>(bits) + size_t(y) * pitch, size_t(w) * 4);
  Vesk3D::UnlockBackBuffer();
  *width = w;
  return out;
}

class TextureTest : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    // The lambda reads config_ only when the system is made, so a test can change caps or formats
    // up to its StartTextures call.
    Vesk3D::SetSystemFactory([this] { return std::make_unique<CFormatSystem>(config_, &device_); });
  }
  void TearDown() override {
    // The facades that build on textures stop before VeskTexture, and the file system after it. A
    // test may already have finalized VeskTexture itself, so a second call has to be harmless.
    VeskSheet::Finalize();
    VeskSimple::Finalize();
    VeskSurface::Finalize();
    VeskTexture::Finalize();
    VeskFile::Finalize();
    Vesk3DTest::TearDown();
  }
  // Vesk3D, the file system on the program folder, the texture, surface, sheet and quad-drawer facades.
  void StartTextures() {
    Start();
    // A failed ASSERT here leaves only StartTextures, not the test that called it.
    ASSERT_TRUE(VeskFile::Initialize(TextureFixture("program").c_str()));
    VeskFile::SetPackFile(0, "data2", "data2.bin");
    VeskFile::SetPackFile(1, "data", "data.bin");
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSurface::Initialize());
    ASSERT_TRUE(VeskSheet::Initialize());
    ASSERT_TRUE(VeskSimple::Initialize());
  }
  // Valid only after StartTextures; the cast relies on the factory above having made the device.
  CFormatDevice& Formats() { return *static_cast<CFormatDevice*>(device_.get()); }

  // The ARGB pixels of a texture's top level (through a lock).
  static std::vector<uint32_t> Pixels(CTexture* t) {
    void* bits = nullptr;
    int pitch = 0, w = 0, h = 0;
    uint32_t format = 0;
    std::vector<uint32_t> out;
    if (!t->Lock(nullptr, &bits, &pitch, &w, &h, &format)) {
      // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
      // an empty vector returned.
      ADD_FAILURE() << "lock failed";
      return out;
    }
    out.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      gpuimage::UnpackRow(static_cast<uint8_t*>(bits) + size_t(y) * pitch, uint32_t(w), format, &out[size_t(y) * w]);
    // Needed before returning, as a texture still locked refuses the next lock.
    t->Unlock();
    return out;
  }
};
