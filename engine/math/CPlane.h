#pragma once
// A plane a x + b y + c z + d = 0; a point p is on its inner side when DotCoord(p) >= 0.
#include "engine/math/CVector3.h"

struct CPlane {
  float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;

  // Through three points: normal normalise((p1 - p0) x (p2 - p0)), d = -normal . p0. Three points on one
  // line give the zero plane (every point on it) rather than NaN.
  void FromPoints(const CVector3& p0, const CVector3& p1, const CVector3& p2);
  float DotCoord(const CVector3& p) const { return a * p.x + b * p.y + c * p.z + d; }
  float DotNormal(const CVector3& v) const { return a * v.x + b * v.y + c * v.z; }
  // Where the line through p0 and p1 crosses the plane (not limited to the segment); false when parallel.
  bool IntersectLine(const CVector3& p0, const CVector3& p1, CVector3* out) const;
};

// The slab test of a ray (origin, direction: any length, not zero) against an axis-aligned box. True with
// the entry distance in units of `direction` (0 when the origin is inside) when the ray meets the box.
bool IntersectRayBox(const CVector3& origin, const CVector3& direction, const CVector3& boxMin,
                     const CVector3& boxMax, float* distance);
