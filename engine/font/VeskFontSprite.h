#pragma once
// VeskFontSprite: the engine's bitmap-font text facade. It holds the one font-sprite manager and hands
// fonts out as opaque handles (CFontSprite2D*); every operation accepts none and does nothing. Only
// creation and release take the facade's lock; drawing runs on the main thread.
//
// Per frame: Begin (font, spacing), DrawString / DrawStringP / DrawChar, End, Rendering.
#include <cstdint>

#include "engine/font/CFontSprite2D.h"
#include "engine/font/CFontSprite2DMgr.h"
#include "engine/font/IFontDevice.h"
#include "engine/graphics/IResourceDevice.h"

namespace VeskFontSprite {

// Creates the manager on the render device (none: Vesk3D's, which may be none too) drawing through a
// font device (none: CEngineFontDevice, over the texture and sprite facades). False when it exists.
bool Initialize(IFontDevice* fontDevice = nullptr, IResourceDevice* device = nullptr);
// Deletes the manager, releasing every font it still lists.
void Finalize();
CFontSprite2DMgr* GetManager();

// A font from an LFD file, its sheets loaded as "<sheet name><sheetSource>" (or from the LAG archive
// the source names), or none. The game calls it with (file, ".tga", 1, 1024, false, 14); `unused` is
// not read.
CFontSprite2D* CreateFromFile(const char* fileName, const char* sheetSource, int unused, uint32_t vertices,
                              bool depthOrder, int formatCode);
void Release(CFontSprite2D* font);

bool GetCharInfo(CFontSprite2D* font, const char* text, int* leftBearing, int* cellWidth, int* rightBearing);
// The font size, -1 for none.
void GetFontSize(CFontSprite2D* font, int* size);

void Begin(CFontSprite2D* font, int spacing);
void End(CFontSprite2D* font);
void Rendering(CFontSprite2D* font);

// Fixed advance: pitch = font size + spacing.
void DrawString(CFontSprite2D* font, const char* text, int x, int y, float depth, uint32_t colour);
// Proportional advance: each glyph its own cell width + 1.
void DrawStringP(CFontSprite2D* font, const char* text, int x, int y, float depth, uint32_t colour);
// The character's glyph over `destination`; its length (1 or 2) or 0.
int DrawChar(CFontSprite2D* font, const char* text, const stFontRect& destination, float depth, uint32_t colour);
// The glyph cell's size and the character's length, or 0 (-1, -1 when it has no glyph; outs untouched
// for none).
int GetCharSize(CFontSprite2D* font, const char* text, int* width, int* height);

}  // namespace VeskFontSprite
