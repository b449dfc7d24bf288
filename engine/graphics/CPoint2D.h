#pragma once
// CPoint2D: a batch of single untextured points (20-byte vertices: position, rhw, colour) drawn as a point
// list. Dormant: the engine starts its facade (VeskPoint) so the 2D settings have all four receivers, but
// nothing in the game creates one.
#include <cstdint>

#include "engine/graphics/CPrimitive2DBase.h"

class CPoint2D : public CPrimitive2DBase {
 public:
  explicit CPoint2D(CBaseMgr* manager);
  ~CPoint2D() override;

  bool Create(uint32_t capacity);

  bool Push(const stVertex2D* vertices, uint32_t count) override { return PushPoint(vertices, count); }
  void Begin() override { ClearCollected(); }
  void End() override { UploadStore(0); }
  void Rendering() override;

  // Points outside the clip rectangle are skipped. A batch holds at most capacity - 1 points.
  bool PushPoint(const stVertex2D* points, uint32_t count);
  // Rounds x and y to whole virtual units (truncate(v + 0.5)), then transforms as every 2D vertex.
  static bool TransformPoint(const st2DTransform& transform, const stVertex2D& in, stVertex2D* out);
};

class CPoint2DMgr : public CPrimitive2DBaseMgr {
 public:
  using CPrimitive2DBaseMgr::CPrimitive2DBaseMgr;
  CPoint2D* Create(uint32_t capacity);
};
