#pragma once
// VeskFont: the engine's GDI font facade. It only makes the font manager at engine start and deletes it
// at shut-down; nothing in the game creates a CFont.
#include "engine/font/CFontMgr.h"
#include "engine/font/IFontSurface.h"

namespace VeskFont {
// The manager with a stack of 16 fonts; `backBuffer` is what fonts without a target draw into.
bool Initialize(IFontSurface* backBuffer = nullptr);
void Finalize();
CFontMgr* GetManager();
}  // namespace VeskFont
