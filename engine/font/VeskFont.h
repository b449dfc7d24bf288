#pragma once
// VeskFont: the engine's GDI font facade. It only makes the font manager at engine start and deletes it
// at shut-down; nothing in the game creates a CFont.
#include "engine/font/CFontMgr.h"
#include "engine/font/IFontSurface.h"
#include "engine/graphics/IResourceDevice.h"

namespace VeskFont {
// The manager on the render device (none: Vesk3D's, which may be none too) with a stack of 16 fonts. Fonts without a target draw
// into `backBuffer`, by default the device's back buffer.
bool Initialize(IResourceDevice* device = nullptr, IFontSurface* backBuffer = nullptr);
void Finalize();
CFontMgr* GetManager();
}  // namespace VeskFont
