/*
 * Tracks whether two model services are running; the code here keeps no other state for them. Each
 * has a file-local stService that holds the flag and the lock guarding it, and the public
 * functions forward to it. VeskModel starts unconditionally, while VeskModelEx, generated by the
 * macro, starts only when a device exists and then registers its loss and reset callbacks with
 * Vesk3D. The device therefore has to be there before VeskModelEx::Initialize is called.
 */
#include "engine/3d/Vesk3DServices.h"

#include "engine/graphics/Vesk3D.h"
#include "platform/os/CCriticalSection.h"

namespace {

// The start state of one service under its own lock.
struct stService {
  CCriticalSection lock;
  bool started = false;

  // The latest call replaces the flag, so Start(false) on a running service marks it stopped.
  bool Start(bool canStart) {
    CScopedLock l(lock);
    started = canStart;
    return started;
  }
  void Stop() {
    CScopedLock l(lock);
    started = false;
  }
  bool Started() {
    CScopedLock l(lock);
    return started;
  }
};

stService g_model;

}  // namespace


namespace VeskModel {
bool Initialize() { return g_model.Start(true); }
void Finalize() { g_model.Stop(); }
bool IsStarted() { return g_model.Started(); }
}  // namespace VeskModel



// A device service registers for device loss and reset while it runs (the font sprites have no slot).
#define VESK_DEVICE_SERVICE(Name, Listener)                                                 \
  namespace Name {                                                                          \
  namespace {                                                                               \
  stService g_service;                                                                      \
  }                                                                                         \
  bool Initialize() {                                                                       \
    if (!g_service.Start(Vesk3D::GetDevice() != nullptr)) return false;                     \
    if (Listener != Vesk3D::ListenerCount) {                                                \
      Vesk3D::RegisterDeviceListener(Listener, OnLostDevice, OnResetDevice);               \
    }                                                                                       \
    return true;                                                                            \
  }                                                                                         \
  void Finalize() {                                                                         \
    if (g_service.Started() && Listener != Vesk3D::ListenerCount) {                         \
      Vesk3D::RegisterDeviceListener(Listener, nullptr, nullptr);                           \
    }                                                                                       \
    g_service.Stop();                                                                       \
  }                                                                                         \
  void OnLostDevice() {}                                                                    \
  void OnResetDevice() {}                                                                   \
  bool IsStarted() { return g_service.Started(); }                                          \
  }

// The expansion uses OnLostDevice and OnResetDevice before their bodies, so an included header has
// to declare them. Finalize tests the flag before Stop clears it, otherwise the listener would
// stay registered; after a failed start it leaves the registration alone.
VESK_DEVICE_SERVICE(VeskModelEx, Vesk3D::ListenerModelEx)
#undef VESK_DEVICE_SERVICE
