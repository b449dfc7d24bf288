#pragma once
// VeskSurface: the surface facade. It only starts and stops the surface manager and forwards device loss
// and reset to it (under its own lock); nothing in the game creates a surface.
#include "engine/graphics/CSurface.h"
#include "platform/os/CCriticalSection.h"

namespace VeskSurface {

bool Initialize();
void Finalize();
CSurfaceMgr* GetManager();
CCriticalSection& GetLock();
void OnLostDevice();
void OnResetDevice();

}  // namespace VeskSurface
