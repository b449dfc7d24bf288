#pragma once
// VeskResource: what ties the resource facades to the device.
//
// Device loss and reset: every resource facade (textures, surfaces, sprites, ...) registers its
// OnLostDevice/OnResetDevice under its place in the fixed order below when it starts, and
// unregisters when it stops. The device calls BroadcastLostDevice before it resets and
// BroadcastResetDevice after; both call the registered facades in that order.
//
// Result texts: the device registers its table of result-code texts; device objects read it
// through CDeviceObject::GetErrorString.
#include <cstdint>
#include <functional>

#include "platform/os/CCriticalSection.h"

namespace VeskResource {

// The order in which the facades hear of device loss and reset.
enum class eDeviceListener {
  Texture,
  Surface,
  Sprite,
  Sprite3D,
  Primitive,
  Primitive3D,
  Line,
  Line3D,
  Point,
  Point3D,
  ModelEx,
  GridMesh,
  Simple,  // the quad drawer: its loss call is its Finalize
  ShaderFx,
  Dialog,
  Count
};

using DeviceCall = std::function<void()>;

// The registered listeners of one device. The facade functions below use one shared instance.
class CDeviceListenerTable {
 public:
  // Replaces what was registered at that place.
  void Register(eDeviceListener place, DeviceCall onLost, DeviceCall onReset);
  void Unregister(eDeviceListener place);
  // Calls every registered listener in order. The table's lock is not held during the calls, so a
  // listener may register or unregister meanwhile (that takes effect at the next broadcast).
  void BroadcastLostDevice();
  void BroadcastResetDevice();

 private:
  struct stListener {
    DeviceCall onLost;
    DeviceCall onReset;
  };
  stListener listeners_[static_cast<int>(eDeviceListener::Count)];
  CCriticalSection lock_;
};

CDeviceListenerTable& GetDeviceListeners();
void RegisterDeviceListener(eDeviceListener place, DeviceCall onLost, DeviceCall onReset);
void UnregisterDeviceListener(eDeviceListener place);
void BroadcastLostDevice();
void BroadcastResetDevice();

// The device's text of a result code; without a registered table, the code in hexadecimal.
using ResultTextSource = const char* (*)(int32_t result);
void SetResultTextSource(ResultTextSource source);
const char* GetResultText(int32_t result);

}  // namespace VeskResource
