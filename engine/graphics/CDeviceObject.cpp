/*
 * Ties an engine resource to its manager: construction takes a reference and joins the list,
 * destruction undoes both, and OnListGone cuts the tie when the manager goes first. Device and
 * focus window are looked up through the manager at each call, so a detached object gets null from
 * both.
 */
#include "engine/graphics/CDeviceObject.h"

#include <cstdio>

#include "engine/graphics/VeskResource.h"

CDeviceObject::CDeviceObject(CBaseMgr* manager) : manager_(manager) {
  if (manager_) {
    manager_->AddRef();
    manager_->InsertTail(this);
  }
}

CDeviceObject::~CDeviceObject() {
  if (manager_) {
    CBaseMgr* manager = manager_;
    manager_ = nullptr;
    manager->Erase(this);
    manager->Release();
  }
}

void CDeviceObject::OnListGone(CBaseList* list) {
  // The manager is being destroyed: its reference is not given back (it no longer counts).
  if (list == manager_) manager_ = nullptr;
}

void CDeviceObject::SetTexture(uint32_t stage, CDeviceObject* texture) {
  IResourceDevice* device = GetDevice();
  if (!device) return;
  // The acquired texture carries a reference for this call, given back once the device has bound
  // it. A null texture binds none.
  IResourceTexture* t = texture ? texture->AcquireDeviceTexture() : nullptr;
  device->SetTexture(stage, t);
  if (t) t->Release();
}

const char* CDeviceObject::GetErrorString(int32_t result) {
  std::snprintf(errorText_, sizeof errorText_, "%s", VeskResource::GetResultText(result));
  return errorText_;
}

IResourceDevice* CDeviceObject::GetDevice() { return manager_ ? manager_->GetDevicePointer() : nullptr; }

void* CDeviceObject::GetFocusWindow() { return manager_ ? manager_->GetFocusWindow() : nullptr; }
