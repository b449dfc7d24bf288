/*
 * Answers the registered devices, which stay the caller's and must outlive their use, or an empty
 * snapshot.
 */
#include "src/shell/InputDevices.h"

namespace {

const IInputDevices* g_devices = nullptr;

}  // namespace

void SetInputDevices(const IInputDevices* devices) { g_devices = devices; }

const IInputDevices& InputDevices() {
  static const CDeviceSnapshot kNone;
  return g_devices ? *g_devices : kNone;
}
