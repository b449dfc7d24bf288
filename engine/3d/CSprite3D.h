#pragma once
// CSprite3D: a triangle batch with up to four textures and drawings that turn rectangles of texture pixels
// into textured quads, rings, cylinders and strips in 3D. The draws only collect triangles; the batch's own
// transform applies at Rendering, after End.
#include <cstdint>

#include "engine/3d/CPrimitive3D.h"

class CTexture;

// A rectangle of texture pixels.
struct stSpriteRect3D {
  float x, y, width, height;
};

class CSprite3D : public CPrimitive3D {
 public:
  static constexpr uint32_t kStageCount = 4;

  explicit CSprite3D(CBaseMgr* manager) : CPrimitive3D(manager) { logDestruct_ = false; }
  ~CSprite3D() override;

  bool Create(uint32_t count, int kind) override;
  // Holds a reference to the texture (none unsets) and drops the one it took on the texture it replaces.
  // Stages above 3 are ignored.
  void SetTexture(uint32_t stage, CTexture* texture);
  using CPrimitive3D::SetTexture;  // binding a device object on the device stays reachable
  CTexture* GetTexture(uint32_t stage) const { return stage < kStageCount ? textures_[stage] : nullptr; }
  // Binds texture i to device stage i (none unbinds), then draws the batch.
  void Rendering() override;

  // A quad of width x height centred on (x, y, z), turned by the style's world matrix (none: identity);
  // one rectangle per stage for `stageCount` stages (at most 4). The push result.
  bool Draw(const CStyle* style, float x, float y, float z, float width, float height, const stSpriteRect3D* rects,
            uint32_t color, uint32_t stageCount);
  // A ring between radius1 (colour1) and radius2 (colour2), starting along -y and running counter-clockwise;
  // `vScale` multiplies the pixel v of the rectangles.
  void DrawRing(const CStyle* style, float x, float y, float z, const stSpriteRect3D* rects, float radius1,
                float radius2, uint32_t color1, uint32_t color2, int segments, float vScale, uint32_t stageCount);
  // A cylinder about the style's z axis; u runs across the height, v along each segment.
  void DrawCylinder(const CStyle* style, float x, float y, float z, const stSpriteRect3D* rects, float radius,
                    float height, uint32_t color, int segments, float vScale, uint32_t stageCount);
  // A band through `count` points of half-widths widths[i], turned by angles[i] in the named plane; stage 0
  // only; the points are used as passed (no style). Nothing for fewer than two points.
  void DrawStripXY(const float* xs, const float* ys, const float* zs, const float* widths, const int* angles,
                   const uint32_t* colors, int count, const stSpriteRect3D* rect);
  void DrawStripYZ(const float* xs, const float* ys, const float* zs, const float* widths, const int* angles,
                   const uint32_t* colors, int count, const stSpriteRect3D* rect);
  void DrawStripXZ(const float* xs, const float* ys, const float* zs, const float* widths, const int* angles,
                   const uint32_t* colors, int count, const stSpriteRect3D* rect);

 private:
  struct stUV {
    float left, top, right, bottom;
  };
  // Texture coordinates of each stage: 0 without a texture or at and beyond `stageCount`.
  void StageUV(const stSpriteRect3D* rects, uint32_t stageCount, float vScale, stUV* out) const;
  void DrawStrip(int plane, const float* xs, const float* ys, const float* zs, const float* widths, const int* angles,
                 const uint32_t* colors, int count, const stSpriteRect3D* rect);

  CTexture* textures_[kStageCount] = {};
};

class CSprite3DMgr : public CPrimitive3DBaseMgr {
 public:
  using CPrimitive3DBaseMgr::CPrimitive3DBaseMgr;
  // A new sprite with one reference for the caller, or none.
  virtual CSprite3D* Create(uint32_t count, int kind);
};

namespace VeskSprite3D {
bool Initialize();
void Finalize();
void OnLostDevice();
void OnResetDevice();
bool IsStarted();
CSprite3DMgr* GetManager();
// Under the facade's lock; none without a manager.
CSprite3D* Create(uint32_t count, int kind);
}  // namespace VeskSprite3D
