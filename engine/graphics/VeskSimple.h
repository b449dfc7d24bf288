#pragma once
// VeskSimple: the quad drawer. Each call fills one shared dynamic vertex buffer (256 whole 2D vertices)
// and draws at once, without batching: for the occasional full-screen or one-off quad (the stage's world
// target composited onto the screen, the sheets' cells). It applies no clip rectangle, scale or
// perspective, and leaves blending to the current render state; it switches depth test and culling off.
//
// Textures are arrays of one texture per stage (none allowed), as many as the stage count (at most 4).
// Main thread only.
#include <cstdint>

#include "engine/graphics/Vertex2D.h"

class CTexture;

namespace VeskSimple {

constexpr uint32_t kMaxVertices = 256;
constexpr int kMaxStages = 4;

// Makes the vertex buffer on Vesk3D's device and registers for device loss and reset; false (logged)
// when the buffer cannot be made. Finalize releases the buffer and unregisters.
bool Initialize();
void Finalize();
// The device's loss and reset: release the buffer; make it again (a failure is logged, the draws then
// do nothing).
void OnLostDevice();
void OnResetDevice();

// `source` in image pixels of `texture`, `destination` in virtual screen units; one stage.
bool Draw(CTexture* texture, const stRect2D& destination, const stRect2D& source, uint32_t color);
// Turned by a 16-bit angle about the destination's centre moved by (offsetX, offsetY).
bool DrawRotate(CTexture* texture, const stRect2D& destination, const stRect2D& source, uint32_t color, int32_t angle,
                int32_t offsetX, int32_t offsetY);
bool DrawSquare(const stRect2D& destination, int32_t angle, const stRect2D* sources, uint32_t color,
                CTexture* const* textures, int stageCount, int32_t offsetX, int32_t offsetY);
// A triangle fan of the caller's vertices: x and y in virtual screen units, texture coordinates of the
// first `stageCount` stages in texture pixels. The caller's array is rewritten as it is sent: texture
// coordinates 0 to 1 and window-pixel positions. Refused (false, nothing drawn or rewritten) for fewer
// than 3 or more than 256 vertices, a stage count outside 0 to 4, or without a vertex buffer.
bool DrawVertices(stVertex2D* vertices, uint32_t count, CTexture* const* textures, int stageCount);

}  // namespace VeskSimple
