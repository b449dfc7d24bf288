/*
 * Collects single points: PushPoint rounds, transforms and clips each one into the memory store,
 * End uploads the store and Rendering draws it as a point list. Begin must come first in a pass to
 * empty the previous collection.
 */
#include "engine/graphics/CPoint2D.h"

#include <cmath>

#include "engine/core/VeskLog.h"

CPoint2D::CPoint2D(CBaseMgr* manager) : CPrimitive2DBase(manager) {}

CPoint2D::~CPoint2D() {
  VeskLog::WriteError("CPoint2D Destruct [%s]", GetName());
  VeskLog::WriteLineEnd();
}

bool CPoint2D::Create(uint32_t capacity) {
  VeskLog::WriteStrong("CPoint2D::Create");
  return CreatePlain(capacity, 0);
}

bool CPoint2D::TransformPoint(const st2DTransform& transform, const stVertex2D& in, stVertex2D* out) {
  *out = in;
  // Truncation goes toward zero, so 2.5 becomes 3 but -1.2 becomes 0.
  out->x = std::trunc(out->x + 0.5f);
  out->y = std::trunc(out->y + 0.5f);
  return TransformVertex(transform, out);
}

bool CPoint2D::PushPoint(const stVertex2D* points, uint32_t count) {
  if (!points || store_.empty()) return count == 0;
  const st2DTransform transform = GetTransform();
  for (uint32_t i = 0; i < count; ++i) {
    stVertex2D p;
    if (!TransformPoint(transform, points[i], &p)) {
      DropBehindEye(transform, &points[i], 1);
      continue;
    }
    // A point exactly on an edge stays. Clipped points are skipped before the count, so they are
    // neither requested nor overflow.
    if (clip_ && (p.x < clipLeft_ || p.x > clipRight_ || p.y < clipTop_ || p.y > clipBottom_)) continue;
    ++requestedCount_;
    if (vertexCount_ + 1 >= capacity_) {
      overflowCount_ += count - i;
      return false;
    }
    StoreVertices(&p, 1);
  }
  return true;
}

void CPoint2D::Rendering() { DrawUploaded(Gpu::PrimPointList, uploadedCount_); }

CPoint2D* CPoint2DMgr::Create(uint32_t capacity) {
  return FinishCreate("CPoint2D::Create", new CPoint2D(this), [&](CPoint2D* b) { return b->Create(capacity); });
}
