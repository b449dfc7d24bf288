/*
 * Starts and stops the surface manager through one shared facade object and forwards device loss
 * and reset to it.
 */
#include "engine/graphics/VeskSurface.h"

#include "engine/graphics/CResourceFacade.h"
#include "engine/graphics/Vesk3D.h"

namespace VeskSurface {
namespace {

CResourceFacade<CSurfaceMgr>& Facade() {
  static CResourceFacade<CSurfaceMgr> facade;
  return facade;
}

}  // namespace

bool Initialize() {
  if (!Facade().Initialize(Vesk3D::GetResourceDevice())) return false;
  // Reached only when the manager was made, so a failed start registers nothing.
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerSurface, OnLostDevice, OnResetDevice);
  return true;
}

void Finalize() {
  // Unregisters before the manager goes, so that a later broadcast does not call into a stopped
  // facade.
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerSurface, nullptr, nullptr);
  Facade().Finalize();
}

CSurfaceMgr* GetManager() { return Facade().GetManager(); }
CCriticalSection& GetLock() { return Facade().GetLock(); }
void OnLostDevice() { Facade().OnLostDevice(); }
void OnResetDevice() { Facade().OnResetDevice(); }

}  // namespace VeskSurface
