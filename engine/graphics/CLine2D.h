#pragma once
// CLine2D: a batch of untextured line segments (20-byte vertices) drawn as a line list, clipped against
// the clip rectangle. Dormant like CPoint2D: its facade (VeskLine) exists, nothing creates a batch.
#include <cstdint>

#include "engine/graphics/CPrimitive2DBase.h"

class CLine2D : public CPrimitive2DBase {
 public:
  explicit CLine2D(CBaseMgr* manager);
  ~CLine2D() override;

  bool Create(uint32_t capacity);

  bool Push(const stVertex2D* vertices, uint32_t count) override { return PushLine(vertices, count); }
  void Begin() override { ClearCollected(); }
  void End() override { UploadStore(0); }
  void Rendering() override;

  // `count` lines, two whole vertices each. The batch never fills its last vertex place.
  bool PushLine(const stVertex2D* lines, uint32_t count);
  // Both ends rounded to whole virtual units, then transformed; false when one is at or behind the eye.
  static bool TransformLine(const st2DTransform& transform, const stVertex2D* in, stVertex2D* out);
  // The part of the line inside the clip rectangle: 2 vertices, or 0 when nothing is left.
  uint32_t ClipLine(const stVertex2D* line, stVertex2D* out) const;
  // One edge each: an end beyond it moves onto it. False when both ends are beyond it (dropped).
  bool ClipLineLeft(stVertex2D* ends) const;
  bool ClipLineTop(stVertex2D* ends) const;
  bool ClipLineRight(stVertex2D* ends) const;
  bool ClipLineBottom(stVertex2D* ends) const;
};

class CLine2DMgr : public CPrimitive2DBaseMgr {
 public:
  using CPrimitive2DBaseMgr::CPrimitive2DBaseMgr;
  CLine2D* Create(uint32_t capacity);
};
