#pragma once
// Managers of engine resources. A manager holds the render device (one reference) and lists the
// objects it created (no references). Destroying it releases every listed object once; an object
// that the game still holds survives, detached: it no longer has a manager or a device.
//
// CBaseMgr forwards no device notifications; CDeviceObjectMgr forwards loss and reset to each listed
// CDeviceObject.
#include "engine/graphics/CBaseList.h"
#include "engine/graphics/IResourceDevice.h"

class CBaseMgr : public CBaseList {
 public:
  // Takes a reference to the device (which may be none).
  explicit CBaseMgr(IResourceDevice* device);
  ~CBaseMgr() override;

  // The device with a reference added for the caller; false without a device.
  virtual bool GetDevice(IResourceDevice** device);
  // The device, no reference added.
  virtual IResourceDevice* GetDevicePointer();
  virtual void* GetFocusWindow();
  // Device loss and reset: nothing at this level.
  virtual void OnLostDevice() {}
  virtual void OnResetDevice() {}

  // The first listed object (head to tail) named `name` ignoring ASCII case, with a reference added
  // for the caller; nullptr when there is none.
  CBaseObject* SearchByName(const char* name);

 private:
  IResourceDevice* device_ = nullptr;
};

class CDeviceObjectMgr : public CBaseMgr {
 public:
  using CBaseMgr::CBaseMgr;

  // Calls the same operation of every listed device object, head to tail. Each is held by a
  // reference of the walk while it runs, so an object may release itself or others meanwhile.
  void OnLostDevice() override;
  void OnResetDevice() override;

 private:
  template <class TCall>
  void ForEachDeviceObject(TCall call);
};
