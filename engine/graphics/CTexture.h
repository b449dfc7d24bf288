#pragma once
// CTexture: the engine's texture resource, and CTextureMgr, which makes and shares them. This header is
// the public API of textures (the facade VeskTexture.h hands out CTexture pointers as handles).
//
// Sizes. Every texture made from a size or an image is a power-of-two texture: each side is the smallest
// power of two not below the request, halved while it exceeds the device's maximum (a request of 1500
// on a device of at most 1024 gives 1024). GetWidth/GetHeight give that allocated size;
// GetImageWidth/GetImageHeight the image's (or the requested) size.
//
// Texel conversion (PixelToTexelU/V, and the image-pixel rectangles of StretchRect). An image loaded
// from a file, memory or a LAG entry is stretched over the whole texture, so pixel x of the image is at
// x / image width. A texture made from a size (Create, CreateEx, CreateRenderTarget,
// CreateFromRenderTarget) is filled one to one, by locks or by drawing into it, so pixel x is at
// x / allocated width: a 300-wide request gets a 512-wide texture whose pixel 300 is at 300 / 512,
// and drawing a 300-wide picture from it takes exactly what was drawn there.
//
// Pools and device loss. Textures from images and Create live in the managed pool and survive a reset
// unchanged. Render targets live in the default pool: loss releases them, reset re-creates them empty
// (their system-memory copy, used for read-back, survives; it is made when first read back or locked). Default-pool
// textures of CreateEx come back refilled from a system-memory copy when they have one.
//
// PNG and TGA files are decoded when first needed. Loading reads the file, its size and format, checks
// what can be checked without decoding (a PNG's chunks and their CRCs, a TGA's whole pixel walk) and makes
// the device texture, so a missing or damaged file or a refused format still fails there; the pixels are
// read again, decoded and uploaded when something first uses them (a draw, a lock, a copy, a save). Until
// then the texture holds only the file's name and its device memory stays untouched. A PNG whose
// compressed pixels turn out to be damaged, or a file gone since, is logged then, and the texture stays
// empty (it samples as no texture). Loading and drawing both run on the main thread.
//
// Idle pictures. A picture decoded that way whose pixels nothing can have changed (never locked, drawn
// into, copied into or handed out but for drawing) and that no draw has used for kIdleFrames presented
// frames goes back to waiting for its file, once nothing else holds its device texture: the pictures of
// a scene left behind (the title's, during play) stop taking memory, and are decoded again, to the same
// pixels, when next drawn.
//
// Locking. One lock at a time: a second Lock before Unlock fails (and logs) without touching the
// outputs. The lock reads a render target back first and locks its system-memory copy.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/CBaseMgr.h"
#include "engine/graphics/CBaseSurface.h"

class CTextureMgr;

class CTexture : public CBaseSurface {
 public:
  // How the main texture comes back after a device reset.
  enum eRestoreKind { RestoreRenderTarget = 0, RestoreRefill = 2 };

  explicit CTexture(CTextureMgr* manager);
  ~CTexture() override;

  // Device loss releases a default-pool main texture; reset re-creates it (see the header comment).
  void OnLostDevice() override;
  void OnResetDevice() override;
  IResourceTexture* AcquireDeviceTexture() override;

  // The top level becomes render target 0; false without a main texture or when the device refuses.
  bool SetRenderTarget() override;
  // A texture is never a depth-stencil: false.
  bool SetDepthStencil() override { return false; }
  // For drawing with: the pixels stay the file's (see Idle pictures).
  std::shared_ptr<IGpuTexture> GetGpuTexture() override {
    Realise();
    return texture_;
  }
  // The device texture as it is, pending or not: for a binding that draws nothing with it.
  std::shared_ptr<IGpuTexture> PeekGpuTexture() const { return texture_; }

  // Empty managed texture of the power-of-two size, format from the engine format code.
  virtual bool Create(uint32_t width, uint32_t height, int formatCode);
  // Exactly these device arguments (no power of two); a render-target usage restores as a render target.
  virtual bool CreateEx(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                        uint32_t pool);
  // A default-pool render target of the power-of-two size with a system-memory copy for read-back.
  virtual bool CreateRenderTarget(uint32_t width, uint32_t height, int formatCode);
  // A copy of what `source` (a render target) shows now, in the default pool.
  virtual bool CreateFromRenderTarget(CTexture* source);
  // An entry of a LAG archive (the archive found by the file system's search order).
  virtual bool CreateFromLAG(const char* archive, const char* entry, int formatCode);
  virtual bool CreateFromFile(const char* name, int formatCode, uint32_t colourKey);
  virtual bool CreateFromMemory(const void* data, uint32_t size, int formatCode, uint32_t colourKey);
  virtual bool LoadFromMemory(const void* data, uint32_t size, int formatCode, uint32_t colourKey);
  virtual bool LoadFromFile(const char* name, int formatCode, uint32_t colourKey);
  // Builds the texture from an image file whose information GetImageInfo has read. Format code 0 keeps
  // the image's own format.
  virtual bool CreateFromImage(const void* data, uint32_t size, int formatCode, uint32_t colourKey);

  // Locks the top level over `rect` (none: all). Outputs may each be none; width and height are the
  // rectangle's, or the allocated size.
  virtual bool Lock(const stGpuRect* rect, void** bits, int* pitch, int* width, int* height, uint32_t* format);
  // Ends the lock; does not upload (UpdateTexture does).
  virtual void Unlock();
  // Copies a rectangle of `source`'s top level into this texture's (none: the whole level). With `scale`
  // the rectangles are in image pixels (see Texel conversion). Filters LINEAR, then POINT, then NONE.
  virtual bool StretchRect(const stGpuRect* destRect, CTexture* source, const stGpuRect* sourceRect, bool scale);
  // Render targets with a system-memory copy: reads the target into the copy. False otherwise.
  virtual bool ReadBackRenderTarget();
  // Fills the whole texture with the colour converted to its format, then uploads.
  virtual bool ColorFill(uint32_t argb);
  // There is no GDI here: no device context is ever given.
  virtual bool GetDC(void** dc);
  virtual void ReleaseDC(void* dc);
  // Copies the system-memory copy into the main texture when both exist.
  virtual bool UpdateTexture();
  // Each gives its object (none when absent) and returns whether there is one.
  virtual bool GetSurface(std::shared_ptr<IGpuSurface>* surface);
  // The system-memory copy's top level; for a managed texture, the main texture's.
  virtual bool GetSystemSurface(std::shared_ptr<IGpuSurface>* surface);
  virtual bool GetTexture(std::shared_ptr<IGpuTexture>* texture);
  virtual bool GetSystemTexture(std::shared_ptr<IGpuTexture>* texture);
  virtual float PixelToTexelU(float x);
  virtual float PixelToTexelV(float y);
  // Reads back a render target, then writes the system-side texture as a file (PNG only here).
  virtual bool SaveToFile(const char* fileName, uint32_t fileFormat);

  int GetRestoreKind() const { return restoreKind_; }
  uint32_t GetPool() const { return pool_; }
  // True when the image was stretched over the texture (the texel rule above).
  bool IsStretched() const { return stretched_; }
  // True while the image file waits to be decoded (see the header comment).
  bool IsPending() const { return !pendingFile_.empty(); }
  // Decodes and uploads a pending image now; nothing otherwise. Marks the texture used this frame.
  void Realise();
  // Idle pictures: back to pending when unused since before `frame` - kIdleFrames; true when it went.
  bool ReleaseIfIdle(uint64_t frame);
  static constexpr uint64_t kIdleFrames = 120;  // two seconds at 60 frames a second

 private:
  void ReleaseTextures();
  // The sizes and format of an image texture, from the image information and the format code.
  void SetUpImage(int formatCode);
  // Creates the device texture of SetUpImage's size and fills it from the image file.
  bool UploadImage(const void* data, uint32_t size, uint32_t colourKey);
  bool CreateImageTexture();
  bool FillImage(const void* data, uint32_t size, uint32_t colourKey);
  // The pixels may now differ from the file's: the texture is never released as idle.
  void KeepPixels() { sourceFile_.clear(); }
  // The texture a lock works on: the system-memory copy for the default pool, else the main texture.
  IGpuTexture* LockTarget();
  // The system-memory copy, made now when it was deferred; none when there is none or it cannot be made.
  IGpuTexture* SystemCopy();
  // The size pixel coordinates refer to (image size when stretched, else allocated size).
  uint32_t TexelBaseWidth() const;
  uint32_t TexelBaseHeight() const;

  int restoreKind_ = RestoreRefill;
  std::shared_ptr<IGpuTexture> texture_;
  std::shared_ptr<IGpuTexture> system_;
  bool systemDeferred_ = false;  // a render target's read-back copy, not made yet
  uint32_t pool_ = Gpu::PoolManaged;
  uint32_t usage_ = 0;
  bool stretched_ = false;
  IGpuTexture* lockedTexture_ = nullptr;
  std::string pendingFile_;  // the image file checked at load, read and decoded at Realise
  uint32_t pendingColourKey_ = 0;
  std::string sourceFile_;  // the file the pixels are decoded from while they are nothing else
  uint64_t lastUse_ = 0;    // the manager's frame of the last Realise
};

class CTextureMgr : public CDeviceObjectMgr {
 public:
  explicit CTextureMgr(IResourceDevice* device) : CDeviceObjectMgr(device) {}

  // Each makes a new texture (or shares one, for files and LAG entries) and names it; none on failure.
  CTexture* Create(uint32_t width, uint32_t height, int formatCode);
  CTexture* CreateEx(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool);
  CTexture* CreateRenderTarget(uint32_t width, uint32_t height, int formatCode);
  CTexture* CreateFromRenderTarget(CTexture* source);
  // Shared by "%s[%s]" of the resolved archive path and the entry name.
  CTexture* CreateFromLAG(const char* archive, const char* entry, int formatCode);
  // Shared by the path under which the file system finds the name; a shared texture keeps the format
  // and colour key of its first load.
  CTexture* CreateFromFile(const char* name, int formatCode, uint32_t colourKey);
  CTexture* CreateFromMemory(const void* data, uint32_t size, int formatCode, uint32_t colourKey);

  // The texel offset that the 2D draws add to their texture coordinates.
  float GetOffset() const { return offset_; }
  void SetOffset(float offset) { offset_ = offset; }

  // Called once a presented frame: counts it, and once every kSweepFrames releases idle pictures (see
  // CTexture). Returns how many went.
  uint32_t EndFrame();
  static constexpr uint64_t kSweepFrames = 60;
  uint64_t GetFrame() const { return frame_; }

 private:
  float offset_ = 0.0f;
  uint64_t frame_ = 0;
};
