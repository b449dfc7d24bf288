#pragma once
// VeskPoint: the facade of the dormant CPoint2D batches. It only starts and stops its manager, forwards device
// loss and reset, and passes on the 2D settings; it offers no way to create a batch (GetManager does, for
// code that wants one).
#include "engine/graphics/CPoint2D.h"
#include "platform/os/CCriticalSection.h"

namespace VeskPoint {

bool Initialize();  // false without a device
void Finalize();
CPoint2DMgr* GetManager();
CCriticalSection& GetLock();

// Under the lock.
void OnLostDevice();
void OnResetDevice();
// The rectangle (window pixels) is passed on only when `on`.
void SetClipRect(bool on, const stGpuRect* rect);
void SetScale(bool on, float x, float y, float factor);
void SetPerspective(bool on, float x, float y, float focus);

}  // namespace VeskPoint
