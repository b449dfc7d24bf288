/*
 * Creates, locks and measures textures through free functions over one shared facade object. The
 * create calls take the lock and ask the manager; calls on an existing texture go straight to it
 * and tolerate null. The texel offset comes in from Vesk3D through SetOffset, is kept by the
 * manager and is read back by the drawing code.
 */
#include "engine/graphics/VeskTexture.h"

#include "engine/graphics/CResourceFacade.h"
#include "engine/graphics/Vesk3D.h"

namespace VeskTexture {
namespace {

CResourceFacade<CTextureMgr>& Facade() {
  static CResourceFacade<CTextureMgr> facade;
  return facade;
}

}  // namespace

bool Initialize() {
  if (!Facade().Initialize(Vesk3D::GetResourceDevice())) return false;
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerTexture, OnLostDevice, OnResetDevice);
  // Set after the manager exists, because SetOffset drops the value when there is none.
  Vesk3D::SetTexelOffsetReceiver(SetOffset);
  return true;
}

void Finalize() {
  // Both callbacks are withdrawn before the manager goes, the reverse of the order in Initialize.
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerTexture, nullptr, nullptr);
  Vesk3D::SetTexelOffsetReceiver(nullptr);
  Facade().Finalize();
}

CTextureMgr* GetManager() { return Facade().GetManager(); }
CCriticalSection& GetLock() { return Facade().GetLock(); }

void OnLostDevice() { Facade().OnLostDevice(); }
void OnResetDevice() { Facade().OnResetDevice(); }

CTexture* Create(uint32_t width, uint32_t height, int formatCode) {
  // Covers the manager's lookup and the creation together; the other create calls do the same.
  // Null comes back when there is no manager.
  CScopedLock lock(GetLock());
  CTextureMgr* m = GetManager();
  return m ? m->Create(width, height, formatCode) : nullptr;
}

CTexture* CreateFromFile(const char* name, int formatCode, uint32_t colourKey) {
  CScopedLock lock(GetLock());
  CTextureMgr* m = GetManager();
  return m ? m->CreateFromFile(name, formatCode, colourKey) : nullptr;
}

CTexture* CreateFromLAG(const char* archive, const char* entry, int formatCode) {
  CScopedLock lock(GetLock());
  CTextureMgr* m = GetManager();
  return m ? m->CreateFromLAG(archive, entry, formatCode) : nullptr;
}

CTexture* CreateRenderTarget(uint32_t width, uint32_t height, int formatCode) {
  CScopedLock lock(GetLock());
  CTextureMgr* m = GetManager();
  return m ? m->CreateRenderTarget(width, height, formatCode) : nullptr;
}

void Release(CTexture* texture) { Facade().Release(texture); }

void AddRef(CTexture* texture) {
  if (texture) texture->AddRef();
}

bool Lock(CTexture* texture, void** bits, int* pitch, uint32_t* format, int* width, int* height,
          const stGpuRect* rect) {
  // The argument order differs: the texture takes the rectangle first and the format last.
  return texture && texture->Lock(rect, bits, pitch, width, height, format);
}

void Unlock(CTexture* texture, bool update) {
  if (!texture) return;
  // The lock ends before the update starts. With update false the second step is left out, which
  // suits a caller that changed no pixels.
  texture->Unlock();
  if (update) texture->UpdateTexture();
}

void ColorFill(CTexture* texture, uint32_t argb) {
  if (texture) texture->ColorFill(argb);
}

void SetOffset(float offset) {
  if (CTextureMgr* m = GetManager()) m->SetOffset(offset);
}

float GetOffset() {
  const CTextureMgr* m = GetManager();
  // Without a manager the offset is 0, so source rectangles are not inset.
  return m ? m->GetOffset() : 0.0f;
}

// Null gives 0 rather than the pixel value, so an untextured stage ends up with coordinates of 0.
float PixelToTexelU(CTexture* texture, float x) { return texture ? texture->PixelToTexelU(x) : 0.0f; }
float PixelToTexelV(CTexture* texture, float y) { return texture ? texture->PixelToTexelV(y) : 0.0f; }
// A size of 0 stands for no texture; check it before dividing by it.
uint32_t GetWidth(CTexture* texture) { return texture ? texture->GetWidth() : 0; }
uint32_t GetHeight(CTexture* texture) { return texture ? texture->GetHeight() : 0; }

}  // namespace VeskTexture
