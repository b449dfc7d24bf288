/*
 * Gives the game sprites as plain pointers and forwards each operation to the sprite or to the
 * shared facade. Creation and release go through the manager's side, while filling and drawing go
 * straight to the sprite without taking the lock here. Settings and device events arrive through
 * the functions that Initialize registers.
 */
#include "engine/graphics/VeskSprite.h"

#include "engine/graphics/CPrimitive2DFacade.h"

namespace VeskSprite {
namespace {

CPrimitive2DFacade<CSprite2DMgr>& Facade() {
  static CPrimitive2DFacade<CSprite2DMgr> facade;
  return facade;
}

}  // namespace

bool Initialize() {
  Vesk3D::st2DReceiver receiver;
  // Clipping off is signalled by a null rectangle, which becomes on = false.
  receiver.setClipRect = [](const stGpuRect* rect) { SetClipRect(rect != nullptr, rect); };
  receiver.setScale = SetScale;
  receiver.setPerspective = SetPerspective;
  return Facade().Start(Vesk3D::ListenerSprite, OnLostDevice, OnResetDevice, Vesk3D::Kind2DSprite, receiver);
}

// Takes the place and kind used in Start, so that the same registrations are undone.
void Finalize() { Facade().Stop(Vesk3D::ListenerSprite, Vesk3D::Kind2DSprite); }
CSprite2DMgr* GetManager() { return Facade().GetManager(); }
CCriticalSection& GetLock() { return Facade().GetLock(); }
void OnLostDevice() { Facade().OnLostDevice(); }
void OnResetDevice() { Facade().OnResetDevice(); }

CSprite2D* Create(uint32_t capacity, uint32_t formatIndex, bool depthOrdering) {
  // Held from the manager's lookup to the end of the creation, so the two form one step for other
  // users of the lock. Without a manager the result is null.
  CScopedLock lock(GetLock());
  CSprite2DMgr* m = GetManager();
  return m ? m->Create(capacity, formatIndex, depthOrdering) : nullptr;
}

void Release(CSprite2D* sprite) { Facade().Release(sprite); }

void SetTexture(CSprite2D* sprite, uint32_t stage, CTexture* texture) {
  if (sprite) sprite->SetTexture(stage, texture);
}
void Begin(CSprite2D* sprite) {
  if (sprite) sprite->Begin();
}
void End(CSprite2D* sprite) {
  if (sprite) sprite->End();
}
void Rendering(CSprite2D* sprite) {
  if (sprite) sprite->Rendering();
}

bool DrawSquare(CSprite2D* sprite, const stRect2D& destination, float depth, const stRect2D* sources, uint32_t color,
                int stageCount) {
  // The null test comes first and short-circuits, so false can mean no sprite as well as a refusal
  // by the sprite itself.
  return sprite && sprite->DrawSquare(destination, depth, sources, color, stageCount);
}

bool DrawSquareRotate(CSprite2D* sprite, const stRect2D& destination, float depth, const stRect2D* sources,
                      uint32_t color, int32_t angle, int stageCount, float offsetX, float offsetY) {
  return sprite && sprite->DrawSquareRotate(destination, depth, sources, color, angle, stageCount, offsetX, offsetY);
}

void SetClipRect(bool on, const stGpuRect* rect) { Facade().SetClipRect(on, rect); }
void SetScale(bool on, float x, float y, float factor) { Facade().SetScale(on, x, y, factor); }
void SetPerspective(bool on, float x, float y, float focus) { Facade().SetPerspective(on, x, y, focus); }

}  // namespace VeskSprite
