#pragma once
// CSprite2D: the textured 2D batch, the game's main way of drawing. A triangle batch (CPrimitive2D) with
// a texture per stage (0 to 3) and shapes that build textured triangles: rectangles plain, rotated or
// turned in 3D, rings, cylinder bands, triangles and ribbons. Every shape goes through
// CPrimitive2D::PushTriangle, so it is transformed, clipped and (with depth ordering) sorted like any
// triangle.
//
// Conventions of the shapes: destinations are in virtual screen units; source rectangles are an array of
// one rectangle per stage, in pixels of that stage's image, of which the first `stageCount` (at most 4)
// are read; depths are engine depth units (0 to 65,535, 32,767 neutral); colours ARGB; angles 16-bit
// (0x10000 a full turn, 0x4000 turns +x onto +y: clockwise on screen), sine and cosine from the engine's
// table. Every vertex a shape makes has rhw 1.0. A stage at or above the stage count, or without a texture,
// gets texture coordinates 0.
#include <cstdint>

#include "engine/graphics/CPrimitive2D.h"
#include "engine/graphics/Vertex2D.h"

class CMatrix;
class CTexture;

class CSprite2D : public CPrimitive2D {
 public:
  static constexpr uint32_t kStageCount = 4;

  explicit CSprite2D(CBaseMgr* manager);
  // Releases the stage textures.
  ~CSprite2D() override;

  // Binds the stage textures (or none) on the device, then draws the uploaded triangles.
  void Rendering() override;

  // The stage keeps a reference to the new texture and gives back the one to the old; a stage above 3
  // is ignored.
  void SetTexture(uint32_t stage, CTexture* texture);
  using CPrimitive2D::SetTexture;  // binding a device object on the device stays reachable
  CTexture* GetTexture(uint32_t stage) const { return stage < kStageCount ? textures_[stage] : nullptr; }

  // The texture corners of a stage: left u, right u, top v, bottom v (0 to 1), from a source rectangle
  // with the texel offset; the source y is multiplied by `verticalFactor` before the conversion.
  struct stTexBox {
    float left, right, top, bottom;
  };
  void GetTexBoxes(const stRect2D* sources, int stageCount, float verticalFactor, stTexBox boxes[kStageCount]) const;

  // Rectangles, pushed as the triangles (TL, TR, BR) and (BR, BL, TL). False when the batch is full.
  bool DrawSquare(const stRect2D& destination, float depth, const stRect2D* sources, uint32_t color, int stageCount);
  // Turned by `angle` about the centre moved by (offsetX, offsetY).
  bool DrawSquareRotate(const stRect2D& destination, float depth, const stRect2D* sources, uint32_t color,
                        int32_t angle, int stageCount, float offsetX, float offsetY);
  // Turned in 3D about its centre by CMatrix::Rotation(a, b, c); the turn's z is added to the depth.
  bool DrawSquareRotate3D(const stRect2D& destination, float depth, const stRect2D* sources, uint32_t color, int32_t a,
                          int32_t b, int32_t c, int stageCount);
  // The stage-0 source's size centred on the origin, transformed as points by `matrix` (x, y and depth).
  bool DrawSquareMatrix(const CMatrix& matrix, const stRect2D* sources, uint32_t color, int stageCount);

  // A ring of `segments` pieces from the top of the circle clockwise, between radius 1 (colour 1, right u)
  // and radius 2 (colour 2, left u). Rings and bands push segment by segment; a segment that does not fit
  // is dropped and the next one offered all the same.
  void DrawRing(float centerX, float centerY, float depth, const stRect2D* sources, float radius1, float radius2,
                uint32_t color1, uint32_t color2, int32_t segments, float verticalFactor, int stageCount);
  void DrawRingRotate(float centerX, float centerY, float depth, const stRect2D* sources, float radius1, float radius2,
                      uint32_t color1, uint32_t color2, int32_t segments, int32_t startAngle, float verticalFactor,
                      int stageCount);
  void DrawRing3D(float centerX, float centerY, float depth, const stRect2D* sources, float radius1, float radius2,
                  uint32_t color1, uint32_t color2, int32_t segments, int32_t a, int32_t b, int32_t c,
                  float verticalFactor, int stageCount);
  // A cylinder wall seen along its axis: the circle of `radius`, `height` deep around the depth.
  void DrawBand(float centerX, float centerY, float depth, const stRect2D* sources, float radius, float height,
                uint32_t color, int32_t segments, float verticalFactor, int stageCount);
  void DrawBandRotate(float centerX, float centerY, float depth, const stRect2D* sources, float radius, float height,
                      uint32_t color, int32_t segments, int32_t startAngle, float verticalFactor, int stageCount);
  void DrawBand3D(float centerX, float centerY, float depth, const stRect2D* sources, float radius, float height,
                  uint32_t color, int32_t segments, int32_t a, int32_t b, int32_t c, float verticalFactor,
                  int stageCount);
  // One triangle of the callers' vertices (x, y, z, colour and stage-0 u, v in texture pixels are read),
  // turned about its centroid.
  void DrawTriangle(const stVertex2D& p, const stVertex2D& q, const stVertex2D& r, int32_t angle);
  void DrawTriangle3D(const stVertex2D& p, const stVertex2D& q, const stVertex2D& r, int32_t a, int32_t b, int32_t c);
  // A strip along `count` points, each `halfWidths[k]` wide on either side across its angle; stage 0 only,
  // v running from the source's top at the first point to its bottom at the last.
  void DrawRibbon(const float* xs, const float* ys, const float* depths, const float* halfWidths, const int32_t* angles,
                  const uint32_t* colors, int32_t count, const stRect2D& source);

 private:
  // Corner k (0 TL, 1 TR, 2 BR, 3 BL) of every stage box.
  void SetQuadTexCoords(stVertex2D* v, int corner, const stTexBox boxes[kStageCount]) const;
  void PushRing(float centerX, float centerY, float depth, const stRect2D* sources, float radius1, float radius2,
                uint32_t color1, uint32_t color2, int32_t segments, int32_t startAngle, const CMatrix* turn,
                float verticalFactor, int stageCount);
  void PushBand(float centerX, float centerY, float depth, const stRect2D* sources, float radius, float height,
                uint32_t color, int32_t segments, int32_t startAngle, const CMatrix* turn, float verticalFactor,
                int stageCount);
  void PushTurnedTriangle(const stVertex2D& p, const stVertex2D& q, const stVertex2D& r, const CMatrix& turn);

  CTexture* textures_[kStageCount] = {};
};

class CSprite2DMgr : public CPrimitive2DBaseMgr {
 public:
  using CPrimitive2DBaseMgr::CPrimitive2DBaseMgr;
  // A new sprite listed here with the manager's current 2D settings, or none (logged).
  CSprite2D* Create(uint32_t capacity, uint32_t formatIndex, bool depthOrdering);
};
