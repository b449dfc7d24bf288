// Worked numbers for the 3D half of the math module: row vectors (v' = v x M), left-handed axes
// (x right, y up, z into the screen), translation in the last row.
#include <gtest/gtest.h>

#include "engine/math/CMatrix.h"
#include "engine/math/CPlane.h"
#include "engine/math/CQuaternion.h"
#include "engine/math/CVector3.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

void ExpectPoint(const CVector3& got, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.x, x, tolerance);
  EXPECT_NEAR(got.y, y, tolerance);
  EXPECT_NEAR(got.z, z, tolerance);
}

void ExpectMatrix(const CMatrix& a, const CMatrix& b, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
  }
}

TEST(Geometry, RotationsTurnTheAxesLeftHanded) {
  CMatrix x, y, z;
  x.RotationX(kHalfPi);
  y.RotationY(kHalfPi);
  z.RotationZ(kHalfPi);
  const struct {
    const CMatrix* m;
    CVector3 in;
    float x, y, z;
  } cases[] = {
      {&x, CVector3(0, 1, 0), 0, 0, 1},   // y towards z
      {&y, CVector3(0, 0, 1), 1, 0, 0},   // z towards x
      {&z, CVector3(1, 0, 0), 0, 1, 0},   // x towards y
      {&y, CVector3(1, 0, 0), 0, 0, -1},
  };
  for (const auto& c : cases) {
    CVector3 v;
    v.TransformNormalFrom(c.in, *c.m);
    ExpectPoint(v, c.x, c.y, c.z);
  }
}

TEST(Geometry, TranslationInverseAndTranspose) {
  CMatrix t, r, m, inverse, product;
  t.Translation(1, 2, 3);
  r.RotationY(0.5f);
  r.MultiplyTo(&m, t);  // turn, then move
  CVector3 p;
  p.TransformCoordFrom(CVector3(0, 0, 0), m);
  ExpectPoint(p, 1, 2, 3);
  inverse.InverseFrom(m);
  m.MultiplyTo(&product, inverse);
  ExpectMatrix(product, CMatrix(CMatrix::eIdentity));
  CMatrix tt = t;
  tt.Transpose();
  EXPECT_EQ(tt.m[0][3], 1.0f);
  EXPECT_EQ(tt.m[2][3], 3.0f);
  EXPECT_EQ(tt.m[3][0], 0.0f);
}

// 90 degrees, square, near 1, far 101: depth 0 at the near plane and 1 at the far plane, w = view z.
TEST(Geometry, PerspectiveFovLH) {
  CMatrix p;
  p.PerspectiveFovLH(kHalfPi, 1.0f, 1.0f, 101.0f);
  EXPECT_NEAR(p.m[0][0], 1.0f, 1e-6);
  EXPECT_NEAR(p.m[1][1], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(p.m[2][2], 1.01f);
  EXPECT_FLOAT_EQ(p.m[3][2], -1.01f);
  EXPECT_EQ(p.m[2][3], 1.0f);
  EXPECT_EQ(p.m[3][3], 0.0f);
  const struct {
    CVector3 in;
    float x, y, z;
  } cases[] = {
      {CVector3(0, 0, 1), 0, 0, 0},
      {CVector3(0, 0, 101), 0, 0, 1},
      {CVector3(1, 1, 1), 1, 1, 0},
      {CVector3(-50, 25, 50), -1, 0.5f, 0.9898f},
  };
  for (const auto& c : cases) {
    CVector3 v;
    v.ProjectFrom(c.in, p);
    ExpectPoint(v, c.x, c.y, c.z);
  }
  p.m[2][3] = 0.0f;
  CVector3 v;
  v.ProjectFrom(CVector3(1, 1, 1), p);
  ExpectPoint(v, 0, 0, 0);  // w = 0: no division
}

TEST(Geometry, LookAtLH) {
  const struct {
    CVector3 eye, at, point;
    float x, y, z;
  } cases[] = {
      {CVector3(0, 0, -5), CVector3(0, 0, 0), CVector3(0, 0, 0), 0, 0, 5},
      {CVector3(0, 0, -5), CVector3(0, 0, 0), CVector3(1, 2, 0), 1, 2, 5},
      // Looking along -x from +x: +z is on the right.
      {CVector3(5, 0, 0), CVector3(0, 0, 0), CVector3(5, 0, 1), 1, 0, 0},
      {CVector3(5, 0, 0), CVector3(0, 0, 0), CVector3(0, 0, 0), 0, 0, 5},
  };
  for (const auto& c : cases) {
    CMatrix view;
    view.LookAtLH(c.eye, c.at, CVector3(0, 1, 0));
    CVector3 v;
    v.TransformCoordFrom(c.point, view);
    ExpectPoint(v, c.x, c.y, c.z);
  }
}

TEST(Geometry, QuaternionsMatchTheirMatrices) {
  CQuaternion qy, qx;
  qy.RotationAxis(CVector3(0, 2, 0), kHalfPi);  // the axis is normalised
  qx.RotationAxis(CVector3(1, 0, 0), kHalfPi);
  CMatrix my, mx, fromQ;
  my.RotationY(kHalfPi);
  mx.RotationX(kHalfPi);
  qy.ToMatrix(&fromQ);
  ExpectMatrix(fromQ, my);
  // x first, then y, as the matrix product mx x my.
  CQuaternion both = qx;
  both.Multiply(qy);
  CMatrix product;
  mx.MultiplyTo(&product, my);
  both.ToMatrix(&fromQ);
  ExpectMatrix(fromQ, product);
  CQuaternion half;
  half.Slerp(CQuaternion(), qy, 0.5f);
  CMatrix quarter;
  quarter.RotationY(kHalfPi / 2);
  half.ToMatrix(&fromQ);
  ExpectMatrix(fromQ, quarter);
  CQuaternion none;
  none.RotationAxis(CVector3(0, 0, 0), 1.0f);
  EXPECT_EQ(none.w, 1.0f);
  CQuaternion zero(0, 0, 0, 0);
  zero.Normalize();
  EXPECT_EQ(zero.w, 0.0f);
}

TEST(Geometry, PlanesAndLines) {
  CPlane p;
  p.FromPoints(CVector3(0, 0, 2), CVector3(1, 0, 2), CVector3(0, 1, 2));
  EXPECT_FLOAT_EQ(p.c, 1.0f);
  EXPECT_FLOAT_EQ(p.d, -2.0f);
  EXPECT_FLOAT_EQ(p.DotCoord(CVector3(5, 5, 7)), 5.0f);
  CVector3 hit;
  ASSERT_TRUE(p.IntersectLine(CVector3(1, 1, 0), CVector3(1, 1, 1), &hit));
  ExpectPoint(hit, 1, 1, 2);  // beyond the segment: a line, not a segment
  EXPECT_FALSE(p.IntersectLine(CVector3(0, 0, 0), CVector3(1, 0, 0), &hit));
  CPlane flat;
  flat.FromPoints(CVector3(0, 0, 0), CVector3(1, 1, 1), CVector3(2, 2, 2));
  EXPECT_EQ(flat.a, 0.0f);
  EXPECT_EQ(flat.d, 0.0f);
}

TEST(Geometry, RayAgainstBox) {
  const CVector3 lo(-1, -1, -1), hi(1, 1, 1);
  const struct {
    CVector3 origin, direction;
    bool hit;
    float distance;
  } cases[] = {
      {CVector3(-5, 0, 0), CVector3(1, 0, 0), true, 4},
      {CVector3(-5, 0, 0), CVector3(2, 0, 0), true, 2},  // in units of the direction
      {CVector3(-5, 0, 0), CVector3(-1, 0, 0), false, 0},
      {CVector3(0, 0, 0), CVector3(0, 1, 0), true, 0},  // from inside
      {CVector3(-5, 2, 0), CVector3(1, 0, 0), false, 0},
      {CVector3(-5, -5, 0), CVector3(1, 1, 0), true, 4},
      {CVector3(-5, 1, 0), CVector3(1, 0, 0), true, 4},  // along a face
  };
  for (const auto& c : cases) {
    float d = -1;
    EXPECT_EQ(IntersectRayBox(c.origin, c.direction, lo, hi, &d), c.hit) << c.origin.x << "," << c.origin.y;
    if (c.hit) {
      EXPECT_FLOAT_EQ(d, c.distance);
    }
  }
}

}  // namespace
