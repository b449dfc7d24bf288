#pragma once
// The engine's 3D services as the engine starts and stops them, in one include. Each lives in its own
// file.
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

#include "engine/3d/CModel.h"
