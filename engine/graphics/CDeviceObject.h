#pragma once
// CDeviceObject: an engine resource that lives on the render device. It registers in its manager's
// list at construction and leaves it at destruction; it holds a reference to its manager meanwhile.
// If the manager is destroyed first, the object is detached: GetDevice gives nullptr from then on.
#include <cstdint>

#include "engine/graphics/CBaseMgr.h"
#include "engine/graphics/CBaseObject.h"
#include "engine/graphics/IResourceDevice.h"

class CDeviceObject : public CBaseObject {
 public:
  // Takes a reference to the manager (which may be none) and appends itself to its list.
  explicit CDeviceObject(CBaseMgr* manager);
  ~CDeviceObject() override;

  // The device was lost: release what lives in the device's own memory.
  virtual void OnLostDevice() = 0;
  // The device was reset: build it again.
  virtual void OnResetDevice() = 0;
  // Binds a texture object's device texture (or none) to a sampler stage of the device.
  virtual void SetTexture(uint32_t stage, CDeviceObject* texture);
  // Text of a device result code (kept in this object's buffer).
  virtual const char* GetErrorString(int32_t result);
  virtual IResourceDevice* GetDevice();
  virtual void* GetFocusWindow();

  // A texture object gives its device texture with a reference added for the caller; other
  // objects give none.
  virtual IResourceTexture* AcquireDeviceTexture() { return nullptr; }

  CBaseMgr* GetManager() const { return manager_; }

 protected:
  void OnListGone(CBaseList* list) override;

 private:
  CBaseMgr* manager_ = nullptr;
  char errorText_[128] = {};
};
