/*
 * Starts and stops the sheet manager through one shared facade object, created at first use, and
 * gives access to the manager and its lock; no device listener is registered here.
 */
#include "engine/graphics/VeskSheet.h"

#include "engine/graphics/CResourceFacade.h"
#include "engine/graphics/Vesk3D.h"

namespace VeskSheet {
namespace {

CResourceFacade<CSheetMgr>& Facade() {
  static CResourceFacade<CSheetMgr> facade;
  return facade;
}

}  // namespace

bool Initialize() { return Facade().Initialize(Vesk3D::GetResourceDevice()); }
void Finalize() { Facade().Finalize(); }
CSheetMgr* GetManager() { return Facade().GetManager(); }
CCriticalSection& GetLock() { return Facade().GetLock(); }

}  // namespace VeskSheet
