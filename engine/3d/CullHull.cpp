/*
 * Builds eight-cornered hulls with six planes from transformed boxes and tests them for overlap,
 * first by corners against planes and then by edges against faces. The corner numbering and the
 * order of the planes are shared by all the tables here, so they have to change together. A
 * separate test intersects a ray with a triangle.
 */
#include "engine/3d/CullHull.h"

#include <cmath>

namespace CullHull {
// Corner numbers are bit sets: bit 0 is high x, bit 1 high y, bit 2 high z. Each edge joins two
// corners that differ in one bit.
const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                           {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Corners go round the rim of each face, as IntersectSegmentQuad needs. Face k must be the side
// that plane k is built from.
const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}, {2, 3, 7, 6}, {0, 1, 5, 4}};
}  // namespace CullHull

namespace {

// The order of the three points decides which way the plane faces; swapping two would turn the
// inside that Outcode tests into the outside.
const int kPlaneCorners[6][3] = {{0, 1, 2}, {6, 7, 5}, {2, 6, 4}, {7, 3, 5}, {2, 3, 6}, {1, 0, 4}};

template <class TTransform>
void BuildHull(stCullHull* out, const CVector3& lo, const CVector3& hi, TTransform transform) {
  for (int i = 0; i < 8; ++i) {
    // Corner 5, binary 101, is (hi.x, lo.y, hi.z).
    const CVector3 c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    transform(c, &out->corners[i]);
  }
  for (int k = 0; k < 6; ++k) {
    const int* p = kPlaneCorners[k];
    PlaneFromPoints(&out->planes[k], out->corners[p[0]], out->corners[p[1]], out->corners[p[2]]);
  }
}

// Bit k is set when the point is behind plane k; 0 means inside or on the boundary.
uint32_t Outcode(const stCullHull& hull, const CVector3& p) {
  uint32_t code = 0;
  for (int k = 0; k < 6; ++k) {
    if (hull.planes[k].DotCoord(p) < 0.0f) code |= 1u << k;
  }
  return code;
}

// A corner of `inner` inside `outer`: 1; all corners outside one common plane: 0; undecided: -1.
int CornersIn(const stCullHull& outer, const stCullHull& inner) {
  // All six bits start set, and a bit survives only if every corner is behind that plane. Codes
  // 000001 and 000101 leave 000001.
  uint32_t common = 0x3F;
  for (const CVector3& c : inner.corners) {
    const uint32_t code = Outcode(outer, c);
    if (code == 0) return 1;
    common &= code;
  }
  return common != 0 ? 0 : -1;
}

// Finds overlaps in which neither hull has a corner inside the other, such as a long bar pushed
// through a box.
bool EdgesCrossFaces(const stCullHull& edges, const stCullHull& faces) {
  for (const auto& e : CullHull::kEdges) {
    for (int k = 0; k < 6; ++k) {
      const int* f = CullHull::kFaces[k];
      const CVector3 q[4] = {faces.corners[f[0]], faces.corners[f[1]], faces.corners[f[2]], faces.corners[f[3]]};
      if (IntersectSegmentQuad(edges.corners[e[0]], edges.corners[e[1]], q, faces.planes[k], nullptr)) return true;
    }
  }
  return false;
}

}  // namespace

void PlaneFromPoints(CPlane* out, const CVector3& p0, const CVector3& p1, const CVector3& p2) {
  out->FromPoints(p0, p1, p2);
}

void BuildBoxHull(stCullHull* out, const CVector3& boxMin, const CVector3& boxMax, const CMatrix& m) {
  BuildHull(out, boxMin, boxMax, [&m](const CVector3& c, CVector3* o) { o->TransformCoordFrom(c, m); });
}

// Differs from BuildBoxHull only in projecting the corners; the planes come from the projected
// corners, so they follow the tapered shape.
void BuildFrustumHull(stCullHull* out, const CVector3& boxMin, const CVector3& boxMax, const CMatrix& m) {
  BuildHull(out, boxMin, boxMax, [&m](const CVector3& c, CVector3* o) { o->ProjectFrom(c, m); });
}

bool HullsOverlap(const stCullHull& a, const stCullHull& b) {
  const int bInA = CornersIn(a, b);
  if (bInA == 1) return true;
  if (bInA == 0) {
    // Every corner of b lies outside one plane of a; the same test the other way round decides.
    const int aInB = CornersIn(b, a);
    if (aInB == 1) return true;
    if (aInB == 0) return false;
  }
  // Both directions are needed: the bar's edges pierce the box's faces, while the box's edges may
  // miss the bar.
  return EdgesCrossFaces(b, a) || EdgesCrossFaces(a, b);
}

bool IntersectSegmentQuad(const CVector3& p0, const CVector3& p1, const CVector3 q[4], const CPlane& plane,
                          CVector3* hit) {
  // A positive product means both ends are on the same side of the plane. An end exactly on it
  // gives 0 and goes on.
  if (plane.DotCoord(p0) * plane.DotCoord(p1) > 0.0f) return false;
  CVector3 p;
  if (!plane.IntersectLine(p0, p1, &p)) return false;
  // Written before the test against the quad's outline, so `hit` can change even when the result
  // is false.
  if (hit) *hit = p;
  const float ax = std::fabs(plane.a), ay = std::fabs(plane.b), az = std::fabs(plane.c);
  // The two coordinates kept when the largest one of the normal is dropped.
  auto project = [&](const CVector3& v, float* s, float* t) {
    if (ax > ay && ax > az) {
      *s = v.y;
      *t = v.z;
    } else if (ay > ax && ay > az) {
      *s = v.x;
      *t = v.z;
    } else {
      *s = v.x;
      *t = v.y;
    }
  };
  float qs[4], qt[4], ps, pt;
  for (int i = 0; i < 4; ++i) project(q[i], &qs[i], &qt[i]);
  project(p, &ps, &pt);
  // The sign tells which way round the projected quad runs, and so which sign means inside below.
  // For the unit square (0,0), (1,0), (1,1), (0,1) it is positive; the point (2, 0.5) gives -1 at
  // the second edge and is refused.
  const bool negative = (qs[1] - qs[0]) * (qt[2] - qt[0]) - (qt[1] - qt[0]) * (qs[2] - qs[0]) < 0.0f;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) & 3;
    const float c = (qs[j] - qs[i]) * (pt - qt[i]) - (qt[j] - qt[i]) * (ps - qs[i]);
    if (negative ? c > 0.0f : c <= 0.0f) return false;
  }
  return true;
}

// `to` only sets the direction, so a hit beyond it counts as well. On success the distance is in
// units of length from `from`, and the hit point is t0 + u * edge1 + v * edge2. On a miss the
// outputs stay untouched.
bool IntersectRayTriangle(const CVector3& from, const CVector3& to, const CVector3& t0, const CVector3& t1,
                          const CVector3& t2, float* distance, float* u, float* v) {
  CVector3 direction, edge1, edge2, pv, sv, qv;
  to.Subtract(from, &direction);
  if (direction.LengthSq() == 0.0f) return false;  // no direction: no ray (would be NaN)
  direction.Normalize();
  t1.Subtract(t0, &edge1);
  t2.Subtract(t0, &edge2);
  pv.Cross(direction, edge2);
  float det = edge1.Dot(pv);
  if (det > 0.0f) {
    from.Subtract(t0, &sv);
  } else {
    // Flipping both `sv` and `det` lets the same range checks serve triangles seen from either
    // side.
    t0.Subtract(from, &sv);
    det = -det;
  }
  // Refuses rays nearly parallel to the triangle and also very small triangles, since `det` grows
  // with the area.
  if (det < 0.0001f) return false;
  const float uu = sv.Dot(pv);
  // u and v are compared with `det` while still undivided, so the divisions are done only for a
  // hit.
  if (uu < 0.0f || uu > det) return false;
  qv.Cross(sv, edge1);
  const float vv = direction.Dot(qv);
  if (vv < 0.0f || uu + vv > det) return false;
  *distance = edge2.Dot(qv) / det;
  *u = uu / det;
  *v = vv / det;
  return true;
}
