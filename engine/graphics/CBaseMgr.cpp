#include "engine/graphics/CBaseMgr.h"

#include <vector>

#include "engine/graphics/CDeviceObject.h"

namespace {

bool SameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

}  // namespace

CBaseMgr::CBaseMgr(IResourceDevice* device) : device_(device) {
  if (device_) device_->AddRef();
}

CBaseMgr::~CBaseMgr() {
  // One object at a time from the head: a release may destroy other listed objects (children), which
  // then leave the list themselves, so no saved successor can go stale. Each object is detached
  // before its release, so a survivor never reaches back into this manager.
  while (CBaseObject* object = DetachHead()) object->Release();
  if (device_) device_->Release();
  device_ = nullptr;
}

bool CBaseMgr::GetDevice(IResourceDevice** device) {
  if (!device_ || !device) return false;
  device_->AddRef();
  *device = device_;
  return true;
}

IResourceDevice* CBaseMgr::GetDevicePointer() { return device_; }

void* CBaseMgr::GetFocusWindow() { return device_ ? device_->GetFocusWindow() : nullptr; }

CBaseObject* CBaseMgr::SearchByName(const char* name) {
  if (!name) return nullptr;
  for (CBaseObject* o = GetTop(); o; o = GetNext(o)) {
    if (SameNameIgnoringCase(o->GetName(), name)) {
      o->AddRef();
      return o;
    }
  }
  return nullptr;
}

template <class TCall>
void CDeviceObjectMgr::ForEachDeviceObject(TCall call) {
  std::vector<CDeviceObject*> objects;
  objects.reserve(GetCount());
  for (CBaseObject* o = GetTop(); o; o = GetNext(o)) {
    if (auto* d = dynamic_cast<CDeviceObject*>(o)) {
      d->AddRef();
      objects.push_back(d);
    }
  }
  for (CDeviceObject* d : objects) call(d);
  for (CDeviceObject* d : objects) d->Release();
}

void CDeviceObjectMgr::OnLostDevice() {
  ForEachDeviceObject([](CDeviceObject* d) { d->OnLostDevice(); });
}

void CDeviceObjectMgr::OnResetDevice() {
  ForEachDeviceObject([](CDeviceObject* d) { d->OnResetDevice(); });
}
