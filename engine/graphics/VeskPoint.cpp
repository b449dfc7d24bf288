/*
 * Runs the point batches' manager behind free functions that share one facade object. Start
 * receives the listener place, the 2D kind and the functions to call on device loss, reset and
 * setting changes; Stop must be given the same place and kind.
 */
#include "engine/graphics/VeskPoint.h"

#include "engine/graphics/CPrimitive2DFacade.h"

namespace VeskPoint {
namespace {

CPrimitive2DFacade<CPoint2DMgr>& Facade() {
  static CPrimitive2DFacade<CPoint2DMgr> facade;
  return facade;
}

}  // namespace

bool Initialize() {
  Vesk3D::st2DReceiver receiver;
  // A null rectangle means clipping off; SetClipRect wants that as a separate flag.
  receiver.setClipRect = [](const stGpuRect* rect) { SetClipRect(rect != nullptr, rect); };
  receiver.setScale = SetScale;
  receiver.setPerspective = SetPerspective;
  return Facade().Start(Vesk3D::ListenerPoint, OnLostDevice, OnResetDevice, Vesk3D::Kind2DPoint, receiver);
}

void Finalize() { Facade().Stop(Vesk3D::ListenerPoint, Vesk3D::Kind2DPoint); }
CPoint2DMgr* GetManager() { return Facade().GetManager(); }
CCriticalSection& GetLock() { return Facade().GetLock(); }
void OnLostDevice() { Facade().OnLostDevice(); }
void OnResetDevice() { Facade().OnResetDevice(); }
void SetClipRect(bool on, const stGpuRect* rect) { Facade().SetClipRect(on, rect); }
void SetScale(bool on, float x, float y, float factor) { Facade().SetScale(on, x, y, factor); }
void SetPerspective(bool on, float x, float y, float focus) { Facade().SetPerspective(on, x, y, focus); }

}  // namespace VeskPoint
