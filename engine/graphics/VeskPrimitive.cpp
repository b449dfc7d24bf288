/*
 * Runs the plain triangle batches' manager behind free functions that share one facade object.
 * Initialize gives the facade both the device callbacks and a receiver for clip rectangle, scale
 * and perspective, and these lead back into the same facade; Finalize stops it under the same
 * place and kind.
 */
#include "engine/graphics/VeskPrimitive.h"

#include "engine/graphics/CPrimitive2DFacade.h"

namespace VeskPrimitive {
namespace {

CPrimitive2DFacade<CPrimitive2DMgr>& Facade() {
  static CPrimitive2DFacade<CPrimitive2DMgr> facade;
  return facade;
}

}  // namespace

bool Initialize() {
  Vesk3D::st2DReceiver receiver;
  // Splits the single pointer into flag and rectangle: null gives on = false.
  receiver.setClipRect = [](const stGpuRect* rect) { SetClipRect(rect != nullptr, rect); };
  receiver.setScale = SetScale;
  receiver.setPerspective = SetPerspective;
  return Facade().Start(Vesk3D::ListenerPrimitive, OnLostDevice, OnResetDevice, Vesk3D::Kind2DPrimitive, receiver);
}

void Finalize() { Facade().Stop(Vesk3D::ListenerPrimitive, Vesk3D::Kind2DPrimitive); }
CPrimitive2DMgr* GetManager() { return Facade().GetManager(); }
CCriticalSection& GetLock() { return Facade().GetLock(); }
void OnLostDevice() { Facade().OnLostDevice(); }
void OnResetDevice() { Facade().OnResetDevice(); }
void SetClipRect(bool on, const stGpuRect* rect) { Facade().SetClipRect(on, rect); }
void SetScale(bool on, float x, float y, float factor) { Facade().SetScale(on, x, y, factor); }
void SetPerspective(bool on, float x, float y, float focus) { Facade().SetPerspective(on, x, y, focus); }

}  // namespace VeskPrimitive
