#pragma once
// The engine's 3D services as the engine starts and stops them, in one include. Each lives in its own
// file; the model services, which nothing here fills yet, are their start/stop state only.
//
// Slot-table services (started before the device): Initialize returns true when the table exists.
// Device services: Initialize creates the manager on the device and returns false without a device.
// Every Finalize is safe when the service never started; OnLostDevice/OnResetDevice do nothing then.
#include "engine/3d/CFontSprite3D.h"
#include "engine/3d/CPrimitive3D.h"
#include "engine/3d/CSprite3D.h"
#include "engine/3d/VeskGridMesh.h"
#include "engine/3d/VeskKeyFrame.h"
#include "engine/3d/VeskLight.h"
#include "engine/3d/VeskShaderFx.h"

namespace VeskModel {
bool Initialize();
void Finalize();
bool IsStarted();
}  // namespace VeskModel

#define VESK_DEVICE_SERVICE(Name) \
  namespace Name {                \
  bool Initialize();              \
  void Finalize();                \
  void OnLostDevice();            \
  void OnResetDevice();           \
  bool IsStarted();               \
  }

VESK_DEVICE_SERVICE(VeskModelEx)
#undef VESK_DEVICE_SERVICE
