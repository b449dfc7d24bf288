#pragma once
// Collision math of the 3D half: hulls of eight corners and six inward planes (view frustums and bounding
// boxes), a segment/quad test and a two-sided ray/triangle test.
#include "engine/math/CMatrix.h"
#include "engine/math/CPlane.h"
#include "engine/math/CVector3.h"

// Corners before transformation: bit 0 of the index picks max x, bit 1 max y, bit 2 max z. Planes: z = min,
// z = max, x = min, x = max, y = max, y = min, each with its normal pointing into the hull.
struct stCullHull {
  CVector3 corners[8];
  CPlane planes[6];
};

// The plane through three points (CPlane::FromPoints).
void PlaneFromPoints(CPlane* out, const CVector3& p0, const CVector3& p1, const CVector3& p2);
// The box's corners transformed as points by `m` (no division by w), then the planes.
void BuildBoxHull(stCullHull* out, const CVector3& boxMin, const CVector3& boxMax, const CMatrix& m);
// The same with the division by w: the box (-1, -1, 0)-(1, 1, 1) under the inverse view-projection is
// the view frustum in world space.
void BuildFrustumHull(stCullHull* out, const CVector3& boxMin, const CVector3& boxMax, const CMatrix& m);
// True when a corner of one lies in the other or an edge of one crosses a face of the other. A hull that
// encloses the other entirely without either of those (the camera inside a big box) gives false: the
// culling keeps this false negative.
bool HullsOverlap(const stCullHull& a, const stCullHull& b);
// Whether the segment p0-p1 crosses the quad q (four corners in cyclic order, on `plane`); the crossing
// point goes to `hit` when given. On an edge counts as inside only for a quad wound negatively in the
// projection that drops the plane normal's largest coordinate.
bool IntersectSegmentQuad(const CVector3& p0, const CVector3& p1, const CVector3 q[4], const CPlane& plane,
                          CVector3* hit);
// Two-sided: the ray from `from` through `to` against triangle t0 t1 t2. True with the distance from
// `from` along the normalised direction (negative when the triangle lies behind) and the weights u of
// t1 and v of t2. Rays closer to parallel than det 0.0001 miss.
bool IntersectRayTriangle(const CVector3& from, const CVector3& to, const CVector3& t0, const CVector3& t1,
                          const CVector3& t2, float* distance, float* u, float* v);

namespace CullHull {
// Corner index pairs of the twelve edges, and the corners of each plane's face in cyclic order.
extern const int kEdges[12][2];
extern const int kFaces[6][4];
}  // namespace CullHull
