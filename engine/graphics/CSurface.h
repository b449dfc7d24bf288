#pragma once
// CSurface: a plain device surface (offscreen image, render target or depth-stencil buffer) that the
// device facade can bind, and CSurfaceMgr, which makes them. Nothing in the game makes one; the manager
// takes part in device loss and reset. Surfaces are never shared: every creation makes a new one.
//
// Every surface lives in the default pool: loss releases it, reset makes it again by its kind (a render
// target or depth buffer comes back empty; an offscreen surface made from a file is refilled from its
// system-memory copy).
#include <cstdint>
#include <memory>

#include "engine/graphics/CBaseMgr.h"
#include "engine/graphics/CBaseSurface.h"

class CSurfaceMgr;

class CSurface : public CBaseSurface {
 public:
  enum eKind { KindOffscreen, KindRenderTarget, KindDepthStencil };

  explicit CSurface(CSurfaceMgr* manager);
  ~CSurface() override;

  void OnLostDevice() override;
  void OnResetDevice() override;
  // The surface becomes render target 0 (render targets only) / the depth-stencil surface (depth buffers
  // only); false when the device refuses.
  bool SetRenderTarget() override;
  bool SetDepthStencil() override;

  virtual bool Create(uint32_t width, uint32_t height, int formatCode);
  // Loads an image file (found by the file system) at its own size. Format code 0 keeps the image's format.
  virtual bool CreateFromFile(const char* path, int formatCode);
  virtual bool CreateRenderTarget(uint32_t width, uint32_t height, int formatCode);
  virtual bool CreateDepthStencil(uint32_t width, uint32_t height, int formatCode);
  // Copies (and scales) a rectangle of `source` into a rectangle of this surface (none: the whole
  // surface). The rectangles are clipped to the viewport first; false when nothing is left.
  virtual bool Blit(const stGpuRect* destRect, CSurface* source, const stGpuRect* sourceRect);
  // There is no GDI here: no device context is ever given.
  virtual void* GetDC();
  virtual void ReleaseDC(void* dc);
  virtual bool GetSurface(std::shared_ptr<IGpuSurface>* surface);

  eKind GetKind() const { return kind_; }
  int GetFormatCode() const { return formatCode_; }

 private:
  GpuResult Make(IGpuDevice* device);
  void Begin(const char* heading, uint32_t width, uint32_t height, int formatCode, eKind kind);
  bool Fail(GpuResult result);

  int formatCode_ = 0;
  std::shared_ptr<IGpuSurface> surface_;
  std::shared_ptr<IGpuSurface> system_;
  eKind kind_ = KindOffscreen;
};

class CSurfaceMgr : public CDeviceObjectMgr {
 public:
  explicit CSurfaceMgr(IResourceDevice* device) : CDeviceObjectMgr(device) {}

  // Named "OFFSCREEN [%dx%d] %s", "RENDER_TARGET [%dx%d] %s", "DEPTH_STENCIL [%dx%d] %s"; none on failure.
  CSurface* Create(uint32_t width, uint32_t height, int formatCode);
  // Named by the path under which the file system finds the name; none when it finds nothing.
  CSurface* CreateFromFile(const char* name, int formatCode);
  CSurface* CreateRenderTarget(uint32_t width, uint32_t height, int formatCode);
  CSurface* CreateDepthStencil(uint32_t width, uint32_t height, int formatCode);
};
