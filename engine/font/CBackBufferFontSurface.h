#pragma once
// The render device's back buffer as a surface GDI-style fonts draw into (Vesk3D::LockBackBuffer).
#include <cstdint>

#include "engine/font/IFontSurface.h"

class CBackBufferFontSurface : public IFontSurface {
 public:
  // Known only while locked: the grey glyphs it would need are never drawn into the back buffer.
  uint32_t GetFormat() const override { return Gpu::FmtUnknown; }
  bool Lock(stFontSurfaceLock* lock) override;
  void Unlock(bool update) override;
};
