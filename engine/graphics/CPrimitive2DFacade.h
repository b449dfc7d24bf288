#pragma once
// The common body of the four 2D facades (VeskPrimitive, VeskSprite, VeskLine, VeskPoint): a resource
// facade over one batch manager that also receives the device's loss and reset and the 2D clip, scale
// and perspective settings. The settings run unlocked on the main thread.
#include "engine/graphics/CPrimitive2DBase.h"
#include "engine/graphics/CResourceFacade.h"
#include "engine/graphics/Vesk3D.h"

template <class TMgr>
class CPrimitive2DFacade : public CResourceFacade<TMgr> {
 public:
  // Makes the manager on Vesk3D's device (false without one) and registers the facade's entries.
  bool Start(Vesk3D::eDeviceListener listener, void (*onLost)(), void (*onReset)(), Vesk3D::e2DKind kind,
             const Vesk3D::st2DReceiver& receiver) {
    IResourceDevice* device = Vesk3D::GetResourceDevice();
    if (!device || !this->Initialize(device)) return false;
    Vesk3D::RegisterDeviceListener(listener, onLost, onReset);
    Vesk3D::Register2DReceiver(kind, receiver);
    return true;
  }
  void Stop(Vesk3D::eDeviceListener listener, Vesk3D::e2DKind kind) {
    Vesk3D::RegisterDeviceListener(listener, nullptr, nullptr);
    Vesk3D::Register2DReceiver(kind, Vesk3D::st2DReceiver());
    this->Finalize();
  }

  void SetClipRect(bool on, const stGpuRect* rect) {
    if (TMgr* m = this->GetManager()) m->SetClipRect(on ? rect : nullptr);
  }
  void SetScale(bool on, float x, float y, float factor) {
    if (TMgr* m = this->GetManager()) m->SetScale(on, x, y, factor);
  }
  void SetPerspective(bool on, float x, float y, float focus) {
    if (TMgr* m = this->GetManager()) m->SetPerspective(on, x, y, focus);
  }
};
