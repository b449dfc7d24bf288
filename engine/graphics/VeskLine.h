#pragma once
// VeskLine: the facade of the dormant CLine2D batches. It only starts and stops its manager, forwards device
// loss and reset, and passes on the 2D settings; it offers no way to create a batch (GetManager does, for
// code that wants one).
#include "engine/graphics/CLine2D.h"
#include "platform/os/CCriticalSection.h"

namespace VeskLine {

bool Initialize();  // false without a device
void Finalize();
CLine2DMgr* GetManager();
CCriticalSection& GetLock();

// Under the lock.
void OnLostDevice();
void OnResetDevice();
// The rectangle (window pixels) is passed on only when `on`.
void SetClipRect(bool on, const stGpuRect* rect);
void SetScale(bool on, float x, float y, float factor);
void SetPerspective(bool on, float x, float y, float focus);

}  // namespace VeskLine
