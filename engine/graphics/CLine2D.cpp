/*
 * Collects line segments for one draw call. PushLine takes the batch's transform once, then
 * transforms, clips and stores each segment in the memory store; End copies the store to the
 * vertex buffer and Rendering draws what was uploaded. A pass therefore runs Begin, pushes, End,
 * Rendering, and lines pushed after End are not drawn until the next End.
 */
#include "engine/graphics/CLine2D.h"

#include "engine/core/VeskLog.h"
#include "engine/graphics/CPoint2D.h"

namespace {

enum eEdge { EdgeLeft, EdgeTop, EdgeRight, EdgeBottom };

// Moves the end beyond the edge onto it. Both ends beyond it is no line (an earlier edge can leave a
// piece wholly outside a later one; its crossing would divide by a zero difference).
template <eEdge kEdge>
bool ClipEnds(stVertex2D* ends, float edge) {
  auto coordinate = [](const stVertex2D& v) { return kEdge == EdgeLeft || kEdge == EdgeRight ? v.x : v.y; };
  auto outside = [edge](float c) { return kEdge == EdgeLeft || kEdge == EdgeTop ? c < edge : c > edge; };
  stVertex2D& a = ends[0];
  stVertex2D& b = ends[1];
  const float ac = coordinate(a), bc = coordinate(b);
  const bool aOut = outside(ac), bOut = outside(bc);
  if (aOut && bOut) return false;
  if (aOut || bOut) {
    stVertex2D crossing;
    // The fraction runs from a to b whichever end is outside. With x from -10 to 30 and a left
    // edge at 0 it is 10 / 40 = 0.25, and the crossing replaces a.
    CPrimitive2DBase::Interpolate(a, b, (edge - ac) / (bc - ac), &crossing);
    (aOut ? a : b) = crossing;
  }
  return true;
}

}  // namespace

CLine2D::CLine2D(CBaseMgr* manager) : CPrimitive2DBase(manager) {}

CLine2D::~CLine2D() {
  VeskLog::WriteError("CLine2D Destruct");
  VeskLog::WriteLineEnd();
}

bool CLine2D::Create(uint32_t capacity) {
  VeskLog::WriteStrong("CLine2D::Create");
  return CreatePlain(capacity, 0);
}

bool CLine2D::TransformLine(const st2DTransform& transform, const stVertex2D* in, stVertex2D* out) {
  const bool a = CPoint2D::TransformPoint(transform, in[0], &out[0]);
  const bool b = CPoint2D::TransformPoint(transform, in[1], &out[1]);
  return a && b;
}

bool CLine2D::ClipLineLeft(stVertex2D* ends) const { return ClipEnds<EdgeLeft>(ends, clipLeft_); }
bool CLine2D::ClipLineTop(stVertex2D* ends) const { return ClipEnds<EdgeTop>(ends, clipTop_); }
bool CLine2D::ClipLineRight(stVertex2D* ends) const { return ClipEnds<EdgeRight>(ends, clipRight_); }
bool CLine2D::ClipLineBottom(stVertex2D* ends) const { return ClipEnds<EdgeBottom>(ends, clipBottom_); }

uint32_t CLine2D::ClipLine(const stVertex2D* line, stVertex2D* out) const {
  out[0] = line[0];
  out[1] = line[1];
  if (!clip_) return 2;
  // Each edge works on what the previous one left, and the first that finds nothing ends the
  // chain. With left and top at 0, (-40,20) to (20,-40) is cut to (0,-20) to (20,-40), which the
  // top edge then drops.
  return ClipLineLeft(out) && ClipLineRight(out) && ClipLineTop(out) && ClipLineBottom(out) ? 2 : 0;
}

bool CLine2D::PushLine(const stVertex2D* lines, uint32_t count) {
  if (!lines || store_.empty()) return count == 0;
  const st2DTransform transform = GetTransform();
  for (uint32_t i = 0; i < count; ++i) {
    stVertex2D ends[2], clipped[2];
    if (!TransformLine(transform, &lines[2 * size_t(i)], ends)) {
      DropBehindEye(transform, &lines[2 * size_t(i)], 2);
      continue;
    }
    const uint32_t k = ClipLine(ends, clipped);
    requestedCount_ += k;
    // Reaching the capacity already counts as full: with 10 places and 8 used, another line is
    // refused. The overflow takes in this line and those after it.
    if (vertexCount_ + k >= capacity_) {
      overflowCount_ += count - i;
      return false;
    }
    StoreVertices(clipped, k);
  }
  return true;
}

// Clipping leaves two vertices or none, so the uploaded count is even.
void CLine2D::Rendering() { DrawUploaded(Gpu::PrimLineList, uploadedCount_ / 2); }

CLine2D* CLine2DMgr::Create(uint32_t capacity) {
  return FinishCreate("CLine2D::Create", new CLine2D(this), [&](CLine2D* b) { return b->Create(capacity); });
}
