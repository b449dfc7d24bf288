/*
 * Holds two separate model services. VeskModelEx owns one CModelMgr, made once a device exists and
 * told of device loss and reset through a listener. VeskModel owns an array of reference-counted
 * slots, sized at Initialize, so SetConfiguredCount has to be called before it to count.
 */
#include <cstring>
#include <memory>

#include "engine/3d/CModel.h"
#include "engine/core/VeskLog.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/os/CCriticalSection.h"

namespace VeskModelEx {
namespace {
CCriticalSection g_lock;
CModelMgr* g_manager = nullptr;
}  // namespace

bool Initialize() {
  CScopedLock l(g_lock);
  if (g_manager) return true;
  // Nothing has been made yet, so a later call can try again.
  if (!Vesk3D::GetDevice()) return false;
  g_manager = new CModelMgr(Vesk3D::GetResourceDevice());
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerModelEx, OnLostDevice, OnResetDevice);
  return true;
}

void Finalize() {
  CModelMgr* manager = nullptr;
  {
    // The pointer is taken out under the lock and deleted outside it: a second Finalize finds null
    // and returns. The listener is removed before the manager goes.
    CScopedLock l(g_lock);
    manager = g_manager;
    g_manager = nullptr;
  }
  if (!manager) return;
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerModelEx, nullptr, nullptr);
  delete manager;
}

void OnLostDevice() {
  if (g_manager) g_manager->OnLostDevice();
}

void OnResetDevice() {
  if (g_manager) g_manager->OnResetDevice();
}

bool IsStarted() {
  CScopedLock l(g_lock);
  return g_manager != nullptr;
}

CModelMgr* GetManager() { return g_manager; }
}  // namespace VeskModelEx

namespace VeskModel {
namespace {
uint32_t g_configured = 0;
std::unique_ptr<stModelSlot[]> g_slots;
uint32_t g_count = 0;
}  // namespace

void SetConfiguredCount(uint32_t count) { g_configured = count; }

bool Initialize() {
  // A configured count of 0 gives 64 slots.
  g_count = g_configured ? g_configured : 64;
  g_slots.reset(new stModelSlot[g_count]);
  for (uint32_t i = 0; i < g_count; ++i) ClearSlot(int(i));
  VeskLog::WriteLineEnd();
  return true;
}

void ClearSlot(int index) {
  if (!g_slots || index < 0 || uint32_t(index) >= g_count) return;
  std::memset(&g_slots[size_t(index)], 0, sizeof(stModelSlot));
}

bool Release(int index) {
  if (!g_slots || index < 0 || uint32_t(index) >= g_count || !g_slots[size_t(index)].used) return false;
  stModelSlot& s = g_slots[size_t(index)];
  // With two references the first call leaves 1 and the slot stays used; the second reaches 0 and
  // clears it.
  if (--s.references <= 0) ClearSlot(index);  // no hierarchy is ever loaded into a slot: nothing else to free
  return true;
}

void Finalize() {
  if (!g_slots) return;
  for (uint32_t i = 0; i < g_count; ++i) {
    if (!g_slots[i].used) continue;
    // Set to 1 so that the single Release below clears the slot, however many references were
    // held.
    g_slots[i].references = 1;
    Release(int(i));
  }
  g_slots.reset();
  g_count = 0;
}

bool IsStarted() { return g_slots != nullptr; }
uint32_t GetSlotCount() { return g_count; }
const stModelSlot* GetSlot(int index) {
  return g_slots && index >= 0 && uint32_t(index) < g_count ? &g_slots[size_t(index)] : nullptr;
}
}  // namespace VeskModel
