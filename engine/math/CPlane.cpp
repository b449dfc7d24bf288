/*
 * Derives planes from triangles and finds where lines and rays meet planes and axis-aligned boxes;
 * both tests measure the hit in multiples of an unnormalised direction and report a miss by
 * returning false.
 */
#include "engine/math/CPlane.h"

#include <algorithm>
#include <cmath>

void CPlane::FromPoints(const CVector3& p0, const CVector3& p1, const CVector3& p2) {
  CVector3 e1, e2, n;
  p1.Subtract(p0, &e1);
  p2.Subtract(p0, &e2);
  n.Cross(e1, e2);
  const float length = n.Length();
  if (length == 0.0f) {
    a = b = c = d = 0.0f;
    return;
  }
  a = n.x / length;
  b = n.y / length;
  c = n.z / length;
  d = -(a * p0.x + b * p0.y + c * p0.z);
}

bool CPlane::IntersectLine(const CVector3& p0, const CVector3& p1, CVector3* out) const {
  CVector3 direction;
  p1.Subtract(p0, &direction);
  const float along = DotNormal(direction);
  if (along == 0.0f) return false;
  // For the plane y = 2 (b = 1, d = -2) with p0.y = 5 and p1.y = 1, t is -3 / -4 = 0.75 and the
  // hit has y = 2.
  const float t = -DotCoord(p0) / along;
  out->Set(p0.x + t * direction.x, p0.y + t * direction.y, p0.z + t * direction.z);
  return true;
}

bool IntersectRayBox(const CVector3& origin, const CVector3& direction, const CVector3& boxMin,
                     const CVector3& boxMax, float* distance) {
  float tNear = 0.0f, tFar = INFINITY;
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
  const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    float t0 = (lo[i] - o[i]) / d[i], t1 = (hi[i] - o[i]) / d[i];
    // A negative direction component reaches the high face first.
    if (t0 > t1) std::swap(t0, t1);
    tNear = std::max(tNear, t0);
    tFar = std::min(tFar, t1);
    if (tNear > tFar) return false;
  }
  if (distance) *distance = tNear;
  return true;
}
