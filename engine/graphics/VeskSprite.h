#pragma once
// VeskSprite: the sprite facade, the game's way to draw textured 2D quads. Sprites (CSprite2D, see its
// header for the shapes and their conventions) are handed out as handles; none (nullptr) means no sprite
// and every entry accepts none (doing nothing and giving false).
//
// Per frame a sprite runs Begin -> draws (queued, transformed and clipped) -> End (upload) -> Rendering
// (one draw call with its textures and the current render states). Creation, release and the device
// broadcasts take the sprite lock; everything else belongs to the main thread.
#include <cstdint>

#include "engine/graphics/CSprite2D.h"
#include "engine/graphics/Vertex2D.h"
#include "platform/os/CCriticalSection.h"

class CTexture;

namespace VeskSprite {

// Makes the sprite manager on Vesk3D's device (false without one) and registers for device loss and
// reset and for the 2D settings. Finalize destroys the manager, releasing every sprite it still lists.
bool Initialize();
void Finalize();
CSprite2DMgr* GetManager();
CCriticalSection& GetLock();

// Under the lock; called by the device reset.
void OnLostDevice();
void OnResetDevice();

// A sprite of `capacity` vertices whose vertices carry `formatIndex` (0 to 4) texture-coordinate sets;
// with `depthOrdering` its triangles are drawn deepest first. None when it cannot be made (logged).
CSprite2D* Create(uint32_t capacity, uint32_t formatIndex, bool depthOrdering);
void Release(CSprite2D* sprite);

void SetTexture(CSprite2D* sprite, uint32_t stage, CTexture* texture);
void Begin(CSprite2D* sprite);
void End(CSprite2D* sprite);
void Rendering(CSprite2D* sprite);

// False when the sprite is none or full.
bool DrawSquare(CSprite2D* sprite, const stRect2D& destination, float depth, const stRect2D* sources, uint32_t color,
                int stageCount);
bool DrawSquareRotate(CSprite2D* sprite, const stRect2D& destination, float depth, const stRect2D* sources,
                      uint32_t color, int32_t angle, int stageCount, float offsetX, float offsetY);

// The 2D settings of every sprite (Vesk3D::SetClipRect2D and friends call these); the rectangle, in
// window pixels, is passed on only when `on`.
void SetClipRect(bool on, const stGpuRect* rect);
void SetScale(bool on, float x, float y, float factor);
void SetPerspective(bool on, float x, float y, float focus);

}  // namespace VeskSprite
