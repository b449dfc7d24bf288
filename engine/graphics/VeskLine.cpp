/*
 * Runs the line batches' manager behind free functions that share one facade object. Initialize
 * hands that facade the loss, reset and 2D-setting functions defined here, so device and setting
 * changes come back in through them; Finalize names the same listener and kind to stop it.
 */
#include "engine/graphics/VeskLine.h"

#include "engine/graphics/CPrimitive2DFacade.h"

namespace VeskLine {
namespace {

CPrimitive2DFacade<CLine2DMgr>& Facade() {
  static CPrimitive2DFacade<CLine2DMgr> facade;
  return facade;
}

}  // namespace

bool Initialize() {
  Vesk3D::st2DReceiver receiver;
  // This callback carries only a pointer, so a null rectangle becomes on = false.
  receiver.setClipRect = [](const stGpuRect* rect) { SetClipRect(rect != nullptr, rect); };
  receiver.setScale = SetScale;
  receiver.setPerspective = SetPerspective;
  return Facade().Start(Vesk3D::ListenerLine, OnLostDevice, OnResetDevice, Vesk3D::Kind2DLine, receiver);
}

void Finalize() { Facade().Stop(Vesk3D::ListenerLine, Vesk3D::Kind2DLine); }
CLine2DMgr* GetManager() { return Facade().GetManager(); }
CCriticalSection& GetLock() { return Facade().GetLock(); }
void OnLostDevice() { Facade().OnLostDevice(); }
void OnResetDevice() { Facade().OnResetDevice(); }
void SetClipRect(bool on, const stGpuRect* rect) { Facade().SetClipRect(on, rect); }
void SetScale(bool on, float x, float y, float factor) { Facade().SetScale(on, x, y, factor); }
void SetPerspective(bool on, float x, float y, float focus) { Facade().SetPerspective(on, x, y, focus); }

}  // namespace VeskLine
