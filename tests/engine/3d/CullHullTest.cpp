/*
 * Checks visibility culling, the intersection tests and the grid mesh's normals and buffers. Boxes
 * and a camera frustum are turned into the same kind of hull, with corners and inward-facing
 * planes, and HullsOverlap compares the two. The geometry cases work on plain values and need no
 * device. Only the last test starts one, because it follows a chunk's vertex buffer through device
 * loss and reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/3d/CullHull.h"
#include "engine/3d/VeskGridMesh.h"
#include "engine/graphics/Vesk3D.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace {

const CMatrix kIdentity(CMatrix::eIdentity);

// The identity transform makes the given limits world coordinates, so the expected corners and
// planes can be read from the arguments.
stCullHull Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  stCullHull h;
  BuildBoxHull(&h, CVector3(x0, y0, z0), CVector3(x1, y1, z1), kIdentity);
  return h;
}

// The frustum of a camera at the origin looking along +z, 90 degrees, near 1, far 100.
stCullHull Frustum() {
  CMatrix view, projection, inverse;
  view.LookAtLH(CVector3(0, 0, 0), CVector3(0, 0, 1), CVector3(0, 1, 0));
  projection.PerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 100.0f);
  // Despite its name, this first holds view times projection; the next call inverts it in place.
  view.MultiplyTo(&inverse, projection);
  inverse.Inverse();
  stCullHull h;
  // The frustum is a plain box in projected space, x and y from -1 to 1 and z from 0 to 1. The
  // inverse matrix carries that box back to world space, where it widens with distance.
  BuildFrustumHull(&h, CVector3(-1, -1, 0), CVector3(1, 1, 1), inverse);
  return h;
}

TEST(CullHull, BoxCornersAndInwardPlanes) {
  const stCullHull h = Box(1, 2, 3, 4, 6, 8);
  EXPECT_EQ(h.corners[0].x, 1.0f);
  // Corner 5 has the largest x, the smallest y and the largest z. This fits an index read as bits,
  // 1 for x, 2 for y and 4 for z, as do corner 0 here and corner 7 of the frustum below.
  EXPECT_EQ(h.corners[5].x, 4.0f);
  EXPECT_EQ(h.corners[5].y, 2.0f);
  EXPECT_EQ(h.corners[5].z, 8.0f);
  // z = min, z = max, x = min, x = max, y = max, y = min; the centre is inside all.
  const float want[6][4] = {{0, 0, 1, -3}, {0, 0, -1, 8}, {1, 0, 0, -1}, {-1, 0, 0, 4}, {0, -1, 0, 6}, {0, 1, 0, -2}};
  // A plane's value is the distance to its inner side. For z = min it is z - 3 and for z = max it
  // is 8 - z, so the centre at z = 5.5 gives 2.5 for both.
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(h.planes[k].a, want[k][0]) << k;
    EXPECT_FLOAT_EQ(h.planes[k].b, want[k][1]) << k;
    EXPECT_FLOAT_EQ(h.planes[k].c, want[k][2]) << k;
    EXPECT_FLOAT_EQ(h.planes[k].d, want[k][3]) << k;
    EXPECT_GT(h.planes[k].DotCoord(CVector3(2.5f, 4, 5.5f)), 0.0f);
  }
}

TEST(CullHull, FrustumCornersLieOnTheNearAndFarPlanes) {
  const stCullHull f = Frustum();
  EXPECT_NEAR(f.corners[0].x, -1.0f, 1e-4);
  EXPECT_NEAR(f.corners[0].y, -1.0f, 1e-4);
  EXPECT_NEAR(f.corners[0].z, 1.0f, 1e-4);
  // At 90 degrees the half width equals the distance, so x is 1 on the near plane and 100 on the
  // far one. The far corners get a wider tolerance because float errors grow with the values.
  EXPECT_NEAR(f.corners[7].x, 100.0f, 1e-2);
  EXPECT_NEAR(f.corners[7].z, 100.0f, 1e-2);
}

TEST(CullHull, OverlapCases) {
  // At depth z the sides lie at x = -z and x = z. The box to the left ends at -40 where the side
  // is near -10, while the one across it spans -30 to -10 around a side near -20.
  const stCullHull f = Frustum();
  const struct {
    const char* what;
    stCullHull box;
    bool visible;
  } cases[] = {
      {"inside", Box(-1, -1, 10, 1, 1, 12), true},
      {"behind the camera", Box(-1, -1, -12, 1, 1, -10), false},
      {"beyond far", Box(-1, -1, 200, 1, 1, 210), false},
      {"to the left", Box(-60, -1, 10, -40, 1, 12), false},
      {"across the left side", Box(-30, -1, 20, -10, 1, 22), true},
      // A long thin bar across the whole view: no corner of either hull inside the other, edges cross faces.
      {"bar across", Box(-500, -0.5f, 50, 500, 0.5f, 51), true},
      // The camera inside a huge box: no corner in either and no edge crosses a face; kept as not visible.
      {"enclosing everything", Box(-1000, -1000, -1000, 1000, 1000, 1000), false},
  };
  for (const auto& c : cases) EXPECT_EQ(HullsOverlap(f, c.box), c.visible) << c.what;
}

TEST(CullHull, SegmentAgainstQuad) {
  const CVector3 q[4] = {CVector3(0, 0, 0), CVector3(2, 0, 0), CVector3(2, 2, 0), CVector3(0, 2, 0)};
  CPlane plane;
  plane.FromPoints(q[0], q[1], q[2]);
  // The same quad wound the other way, with a plane facing the other way. Both windings must
  // agree, except for a point exactly on an edge.
  const CVector3 reversed[4] = {q[3], q[2], q[1], q[0]};
  CPlane reversedPlane;
  reversedPlane.FromPoints(reversed[0], reversed[1], reversed[2]);
  const struct {
    CVector3 p0, p1;
    bool hit;
    bool hitReversed;
  } cases[] = {
      {CVector3(1, 1, -1), CVector3(1, 1, 1), true, true},
      {CVector3(1, 1, 1), CVector3(1, 1, 2), false, false},   // both ends on one side
      {CVector3(3, 1, -1), CVector3(3, 1, 1), false, false},  // outside the quad
      {CVector3(1, 1, 0), CVector3(1, 1, 5), true, true},     // ends on the plane: tested further
      {CVector3(0, 1, -1), CVector3(0, 1, 1), false, true},   // on an edge: inside only when wound negatively
      {CVector3(0, 0, 1), CVector3(5, 0, 1), false, false},   // parallel
  };
  for (const auto& c : cases) {
    CVector3 hit;
    EXPECT_EQ(IntersectSegmentQuad(c.p0, c.p1, q, plane, &hit), c.hit) << c.p0.x << "," << c.p0.y << "," << c.p0.z;
    // The hit point is optional: null asks only for the yes or no.
    EXPECT_EQ(IntersectSegmentQuad(c.p0, c.p1, reversed, reversedPlane, nullptr), c.hitReversed);
    if (c.hit) {
      // The quad lies in z = 0, so a correct hit point does too, also for the segment that starts
      // on the plane.
      EXPECT_FLOAT_EQ(hit.z, 0.0f);
    }
  }
}

TEST(CullHull, RayAgainstTriangle) {
  // u is the share of t1 and v the share of t2: the point (1, 1) is a quarter of the way along
  // both sides of length 4, hence 0.25 and 0.25.
  const CVector3 t0(0, 0, 5), t1(4, 0, 5), t2(0, 4, 5);
  const struct {
    CVector3 from, to;
    bool hit;
    float t, u, v;
  } cases[] = {
      {CVector3(1, 1, 0), CVector3(1, 1, 1), true, 5, 0.25f, 0.25f},
      {CVector3(1, 1, 10), CVector3(1, 1, 9), true, 5, 0.25f, 0.25f},   // from the back side
      {CVector3(1, 1, 10), CVector3(1, 1, 11), true, -5, 0.25f, 0.25f}, // behind the start: not rejected
      {CVector3(3, 3, 0), CVector3(3, 3, 1), false, 0, 0, 0},           // u + v > 1
      {CVector3(-1, 1, 0), CVector3(-1, 1, 1), false, 0, 0, 0},         // u < 0
      {CVector3(0, 0, 0), CVector3(1, 0, 0), false, 0, 0, 0},           // parallel
      {CVector3(1, 1, 0), CVector3(1, 1, 0), false, 0, 0, 0},           // no direction
      {CVector3(0, 0, 0), CVector3(0, 0, 2), true, 5, 0, 0},            // the corner t0
  };
  for (const auto& c : cases) {
    float t = 0, u = 0, v = 0;
    ASSERT_EQ(IntersectRayTriangle(c.from, c.to, t0, t1, t2, &t, &u, &v), c.hit) << c.from.x << "," << c.from.z;
    // On a miss the outputs are not compared, so callers should not count on them either.
    if (!c.hit) continue;
    // t is a distance, not a multiple of to - from: in the last case the direction has length 2,
    // yet t is 5 and not 2.5. A negative t means the triangle lies behind the start.
    EXPECT_FLOAT_EQ(t, c.t);
    EXPECT_FLOAT_EQ(u, c.u);
    EXPECT_FLOAT_EQ(v, c.v);
  }
}

// Sets position and colour only. The normals are left to the mesh code, which both tests below
// rely on.
stGridVertex Vertex(float x, float y, float z) {
  stGridVertex v{};
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.color = 0xFFFFFFFFu;
  return v;
}

TEST(GridMesh, NormalsIgnoreZeroAreaTriangles) {
  stGridVertex v[5] = {Vertex(0, 0, 0), Vertex(0, 0, 1), Vertex(1, 0, 0), Vertex(2, 0, 0), Vertex(7, 7, 7)};
  // One real triangle (normal +y in this winding), one of zero area through vertices 0, 2, 3, one that
  // repeats a vertex.
  const uint16_t indices[] = {0, 1, 2, 0, 2, 3, 3, 3, 4};
  VeskGridMesh::ComputeNormals(v, 5, indices, 9);
  // A triangle of zero area has a zero cross product, and normalising that would give 0 / 0. One
  // such NaN would spoil each vertex the triangle shares.
  for (const stGridVertex& x : v) {
    for (float n : x.normal) EXPECT_FALSE(std::isnan(n));
  }
  // Vertex 0 belongs to the real triangle and to a flat one; the flat one must not bend its
  // normal.
  EXPECT_FLOAT_EQ(v[0].normal[1], 1.0f);
  EXPECT_FLOAT_EQ(v[3].normal[1], 1.0f) << "a vertex of degenerate triangles only gets up";
  EXPECT_FLOAT_EQ(v[4].normal[1], 1.0f);
}

class GridMeshDevice : public Vesk3DTest {};

TEST_F(GridMeshDevice, SlotsLiveThroughLossAndReset) {
  Start();
  ASSERT_TRUE(VeskGridMesh::Initialize());
  // The size 2 allows chunk indices 0 and 1 in each direction; a size of 0 is refused below.
  const int slot = VeskGridMesh::Create(2, false);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(VeskGridMesh::Create(0, false), -1);
  const stGridVertex v[3] = {Vertex(0, 0, 0), Vertex(0, 0, 1), Vertex(1, 0, 0)};
  const uint16_t indices[] = {0, 1, 2};
  const uint16_t bad[] = {0, 1, 3};
  // Three vertices allow indices 0 to 2, so the 3 in this list is refused. The next call fails
  // because chunk index 2 is outside the grid. Chunk (0, 1), filled after that, is found as
  // chunks[1].
  EXPECT_FALSE(VeskGridMesh::SetChunk(slot, 0, 1, v, 3, bad, 3));
  EXPECT_FALSE(VeskGridMesh::SetChunk(slot, 2, 0, v, 3, indices, 3));
  ASSERT_TRUE(VeskGridMesh::SetChunk(slot, 0, 1, v, 3, indices, 3));
  // This pointer is used through the reset and the loss below, so the slot has to stay in place.
  // The buffer is read from it afresh each time, because it is replaced.
  const stGridSlot* s = VeskGridMesh::GetSlot(slot);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->chunks[1].vertexBuffer, nullptr);
  EXPECT_EQ(s->chunks[0].vertexBuffer, nullptr) << "a chunk without vertices gets no buffer";
  stGpuVertexBufferDesc desc;
  s->chunks[1].vertexBuffer->GetDesc(&desc);
  // The size is in bytes: three vertices in the short layout, which this slot uses.
  EXPECT_EQ(desc.size, 3 * VeskGridMesh::kShortVertexSize);
  Vesk3D::ResetDevice(true);
  ASSERT_NE(s->chunks[1].vertexBuffer, nullptr) << "rebuilt after the reset";
  void* data = nullptr;
  ASSERT_EQ(s->chunks[1].vertexBuffer->Lock(0, 0, &data, Gpu::LockReadOnly), Gpu::Ok);
  float normalY = 0;
  // The position takes the first 12 bytes and the normal follows, so its y is at 12 + 4 = 16.
  // Vertex left the normal unset, so a 1 here was computed by the mesh.
  std::memcpy(&normalY, static_cast<uint8_t*>(data) + 16, 4);
  s->chunks[1].vertexBuffer->Unlock();
  EXPECT_FLOAT_EQ(normalY, 1.0f);

  // Calling the two halves by hand shows the state between them, which ResetDevice passes through
  // unseen: the buffer is gone but the slot lives on.
  VeskGridMesh::OnLostDevice();
  EXPECT_EQ(s->chunks[1].vertexBuffer, nullptr);
  VeskGridMesh::OnResetDevice();
  EXPECT_NE(s->chunks[1].vertexBuffer, nullptr);

  EXPECT_FALSE(VeskGridMesh::Release(-1));
  EXPECT_TRUE(VeskGridMesh::Release(slot));
  EXPECT_FALSE(VeskGridMesh::Release(slot)) << "already free";
  // The released slot 0 is handed out again. It is still held when Finalize runs, which has to
  // clear it all the same.
  EXPECT_EQ(VeskGridMesh::Create(1, true), 0);
  VeskGridMesh::Finalize();
  EXPECT_EQ(VeskGridMesh::GetSlot(0), nullptr);
}

}  // namespace
