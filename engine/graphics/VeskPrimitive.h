#pragma once
// VeskPrimitive: the facade of the plain triangle batches (CPrimitive2D). The engine starts and stops it
// and passes it the 2D settings; no part of the game creates a batch through it (sprites are the batches
// in use), but GetManager gives the manager to code that wants untextured triangles.
#include "engine/graphics/CPrimitive2D.h"
#include "platform/os/CCriticalSection.h"

namespace VeskPrimitive {

// Makes the manager on Vesk3D's device (false without one) and registers for device loss and reset and
// for the 2D settings. Finalize destroys the manager, releasing every batch it still lists.
bool Initialize();
void Finalize();
CPrimitive2DMgr* GetManager();
CCriticalSection& GetLock();

// Under the lock.
void OnLostDevice();
void OnResetDevice();
// The rectangle (window pixels) is passed on only when `on`.
void SetClipRect(bool on, const stGpuRect* rect);
void SetScale(bool on, float x, float y, float factor);
void SetPerspective(bool on, float x, float y, float focus);

}  // namespace VeskPrimitive
