/*
 * Keeps one slot of loss and reset calls per facade and runs them in enum order, and turns result
 * codes into text. The free functions work on a single shared table, created at first use. The
 * text source is held apart from it, in an atomic pointer that needs no lock.
 */
#include "engine/graphics/VeskResource.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace VeskResource {

void CDeviceListenerTable::Register(eDeviceListener place, DeviceCall onLost, DeviceCall onReset) {
  const int i = static_cast<int>(place);
  // Count itself is refused: with 15 places, the valid indices are 0 to 14.
  if (i < 0 || i >= static_cast<int>(eDeviceListener::Count)) return;
  CScopedLock lock(lock_);
  listeners_[i] = {std::move(onLost), std::move(onReset)};
}

// Empties the slot; broadcasts skip empty functions.
void CDeviceListenerTable::Unregister(eDeviceListener place) { Register(place, nullptr, nullptr); }

void CDeviceListenerTable::BroadcastLostDevice() {
  std::vector<DeviceCall> calls;
  {
    // Copies the calls under the lock and runs them after it is released, so a listener removed
    // meanwhile is still called this time.
    CScopedLock lock(lock_);
    for (const stListener& l : listeners_)
      if (l.onLost) calls.push_back(l.onLost);
  }
  for (const DeviceCall& c : calls) c();
}

void CDeviceListenerTable::BroadcastResetDevice() {
  std::vector<DeviceCall> calls;
  {
    CScopedLock lock(lock_);
    for (const stListener& l : listeners_)
      if (l.onReset) calls.push_back(l.onReset);
  }
  for (const DeviceCall& c : calls) c();
}

CDeviceListenerTable& GetDeviceListeners() {
  static CDeviceListenerTable table;
  return table;
}

void RegisterDeviceListener(eDeviceListener place, DeviceCall onLost, DeviceCall onReset) {
  GetDeviceListeners().Register(place, std::move(onLost), std::move(onReset));
}
void UnregisterDeviceListener(eDeviceListener place) { GetDeviceListeners().Unregister(place); }
void BroadcastLostDevice() { GetDeviceListeners().BroadcastLostDevice(); }
void BroadcastResetDevice() { GetDeviceListeners().BroadcastResetDevice(); }

namespace {
std::atomic<ResultTextSource> g_resultText{nullptr};
}

void SetResultTextSource(ResultTextSource source) { g_resultText.store(source); }

const char* GetResultText(int32_t result) {
  // Loaded once, so the pointer tested is the pointer called.
  if (ResultTextSource source = g_resultText.load()) {
    if (const char* text = source(result)) return text;
  }
  // One buffer per thread: the text holds until this thread's next fallback. Code -1 gives
  // 0xFFFFFFFF, 10 characters plus the terminator.
  thread_local char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(result));
  return buf;
}

}  // namespace VeskResource
