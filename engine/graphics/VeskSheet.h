#pragma once
// VeskSheet: the sheet facade. It only starts and stops the sheet manager; nothing in the game creates a
// sheet. Sheets make their cell textures through VeskTexture, which must be running meanwhile.
#include "engine/graphics/CSheet.h"
#include "platform/os/CCriticalSection.h"

namespace VeskSheet {

bool Initialize();
void Finalize();
CSheetMgr* GetManager();
CCriticalSection& GetLock();

}  // namespace VeskSheet
