#pragma once
// The common body of a resource facade (VeskTexture, VeskSprite, ...): one manager and one lock.
// Initialize makes the manager on the device; Finalize destroys it directly (objects still held
// elsewhere are detached, see CBaseMgr); device loss and reset, creation and release run under the
// lock. A facade function holds the lock through a CScopedLock, so an exception leaves it released.
//
//   namespace VeskTexture {
//   CResourceFacade<CTextureMgr>& Facade();  // a static instance
//   bool Initialize() {
//     if (!Facade().Initialize(Vesk3D::GetResourceDevice())) return false;
//     Vesk3D::RegisterDeviceListener(Vesk3D::ListenerTexture, OnLostDevice, OnResetDevice);
//     return true;
//   }
//   void OnLostDevice() { Facade().OnLostDevice(); }
//   CTexture* Create(...) { CScopedLock lock(Facade().GetLock()); auto* m = Facade().GetManager(); ... }
//   }
#include <memory>
#include <new>

#include "engine/graphics/CBaseObject.h"
#include "engine/graphics/IResourceDevice.h"
#include "platform/os/CCriticalSection.h"

template <class TMgr>
class CResourceFacade {
 public:
  // False when the manager cannot be made.
  bool Initialize(IResourceDevice* device) {
    CScopedLock lock(lock_);
    manager_.reset(new (std::nothrow) TMgr(device));
    return manager_ != nullptr;
  }
  void Finalize() {
    CScopedLock lock(lock_);
    manager_.reset();
  }
  void OnLostDevice() {
    CScopedLock lock(lock_);
    if (manager_) manager_->OnLostDevice();
  }
  void OnResetDevice() {
    CScopedLock lock(lock_);
    if (manager_) manager_->OnResetDevice();
  }
  // Releases one reference to an object; none is ignored.
  void Release(CBaseObject* object) {
    CScopedLock lock(lock_);
    if (object) object->Release();
  }
  TMgr* GetManager() const { return manager_.get(); }
  CCriticalSection& GetLock() { return lock_; }

 private:
  CCriticalSection lock_;
  std::unique_ptr<TMgr> manager_;
};
