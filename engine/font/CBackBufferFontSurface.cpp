/*
 * Lends the device's back buffer to font drawing: Lock hands out its bits, pitch, format and size,
 * and Unlock ends the lock whatever the flag says.
 */
#include "engine/font/CBackBufferFontSurface.h"

#include "engine/graphics/Vesk3D.h"

bool CBackBufferFontSurface::Lock(stFontSurfaceLock* lock) {
  if (!lock) return false;
  void* bits = nullptr;
  int pitch = 0, width = 0, height = 0;
  uint32_t format = 0;
  if (!Vesk3D::LockBackBuffer(&bits, &pitch, &format, &width, &height) || !bits || width < 0 || height < 0)
    return false;
  *lock = stFontSurfaceLock{bits, pitch, format, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  return true;
}

void CBackBufferFontSurface::Unlock(bool) { Vesk3D::UnlockBackBuffer(); }
