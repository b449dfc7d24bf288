/*
 * Checks the two- and three-component vectors: arithmetic, length, rotation, cross product and
 * transformation by a matrix. Most inputs are small whole numbers, whose sums and products floats
 * hold exactly, so those results are compared for equality. Normalised and rotated values round
 * and get a tolerance. Several cases use one vector as both operand and destination.
 */
#include <gtest/gtest.h>

#include "engine/math/CMatrix.h"
#include "engine/math/CVector2.h"
#include "engine/math/CVector3.h"
#include "engine/math/VeskMath.h"

namespace {

// Angles count 0x10000 to a turn and wrap: 0xC000 and -0x4000 are the same three quarters, and
// 0x14000 equals 0x4000.
TEST(CVector2, RotateByQuarterTurns) {
  const struct {
    std::int32_t angle;
    float x, y;
  } rows[] = {{0, 1, 0}, {0x4000, 0, 1}, {0x8000, -1, 0}, {0xC000, 0, -1}, {-0x4000, 0, -1}, {0x14000, 0, 1}};
  for (const auto& r : rows) {
    CVector2 v(1, 0);
    v.Rotate(r.angle);
    // Up to the table's rounding: cos(0x4000) is the sine entry of float(pi), -8.7e-8, not 0.
    EXPECT_NEAR(v.x, r.x, 1e-7f) << r.angle;
    EXPECT_NEAR(v.y, r.y, 1e-7f) << r.angle;
  }
  CVector2 v(3, 4);
  // x = (3 - 4) * 0.7071 = -0.7071 and y = (3 + 4) * 0.7071 = 4.9497; the length stays 5.
  v.Rotate(0x2000);  // 45 degrees
  EXPECT_NEAR(v.x, -0.70710678f, 1e-6f);
  EXPECT_NEAR(v.y, 4.94974747f, 1e-6f);
  EXPECT_NEAR(v.Length(), 5.0f, 1e-6f);
}

TEST(CVector2, Arithmetic) {
  CVector2 v;
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  v.Add(CVector2(1, 2), CVector2(10, 20));
  EXPECT_EQ(v.x, 11.0f);
  EXPECT_EQ(v.y, 22.0f);
  // The destination is also the first operand: (11, 22) - (1, 2) = (10, 20).
  v.Sub(v, CVector2(1, 2));
  EXPECT_EQ(v.x, 10.0f);
  EXPECT_EQ(v.y, 20.0f);
  v.Scale(0.5f);
  EXPECT_EQ(v.x, 5.0f);
  EXPECT_EQ(v.y, 10.0f);

  const CVector2 a(3, 4), b(1, -1);
  const CVector2 sum = a + b, diff = a - b, times = a * 2.0f, quotient = a / 4.0f;
  EXPECT_EQ(sum.x, 4.0f);
  EXPECT_EQ(sum.y, 3.0f);
  EXPECT_EQ(diff.x, 2.0f);
  EXPECT_EQ(diff.y, 5.0f);
  EXPECT_EQ(times.x, 6.0f);
  EXPECT_EQ(times.y, 8.0f);
  EXPECT_EQ(quotient.x, 0.75f);
  EXPECT_EQ(quotient.y, 1.0f);
  EXPECT_EQ(a.LengthSq(), 25.0f);
  EXPECT_EQ(a.Length(), 5.0f);

  CVector2 n(3, 4);
  n.Normalize();
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, 0.8f);
}

TEST(CVector3, Arithmetic) {
  CVector3 v;
  v.Set(1, 2, 3);
  v.Add(CVector3(10, 20, 30));
  EXPECT_EQ(v.x, 11.0f);
  EXPECT_EQ(v.y, 22.0f);
  EXPECT_EQ(v.z, 33.0f);
  CVector3 d;
  v.Subtract(CVector3(1, 2, 3), &d);
  EXPECT_EQ(d.x, 10.0f);
  EXPECT_EQ(d.y, 20.0f);
  EXPECT_EQ(d.z, 30.0f);
  d.Scale(0.5f, 2.0f, -1.0f);
  EXPECT_EQ(d.x, 5.0f);
  EXPECT_EQ(d.y, 40.0f);
  EXPECT_EQ(d.z, -30.0f);

  // 4 + 9 + 36 = 49, so the length is a whole 7 and can be compared exactly.
  const CVector3 a(2, 3, 6);
  EXPECT_EQ(a.LengthSq(), 49.0f);
  EXPECT_EQ(a.Length(), 7.0f);
  EXPECT_EQ(a.Dot(CVector3(1, -1, 2)), 11.0f);
  CVector3 n;
  n.NormalizeFrom(a);
  EXPECT_FLOAT_EQ(n.x, 2.0f / 7.0f);
  EXPECT_FLOAT_EQ(n.y, 3.0f / 7.0f);
  EXPECT_FLOAT_EQ(n.z, 6.0f / 7.0f);
  n = CVector3(0, 0, -4);
  n.Normalize();
  EXPECT_EQ(n.z, -1.0f);
}

TEST(CVector3, CrossFollowsTheRightHandRuleAndAllowsAliasing) {
  CVector3 c;
  c.Cross(CVector3(1, 0, 0), CVector3(0, 1, 0));
  EXPECT_EQ(c.z, 1.0f);
  c.Cross(CVector3(0, 1, 0), CVector3(1, 0, 0));
  EXPECT_EQ(c.z, -1.0f);
  CVector3 a(1, 2, 3);
  // The result must be complete before a is overwritten. If x were stored first, y would be worked
  // out from -3 instead of 1 and come to 3*4 + 3*6 = 30.
  a.Cross(a, CVector3(4, 5, 6));  // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4)
  EXPECT_EQ(a.x, -3.0f);
  EXPECT_EQ(a.y, 6.0f);
  EXPECT_EQ(a.z, -3.0f);
}

TEST(CVector3, TransformsAsARowVector) {
  // Rows: x axis -> (0, 2, 0), y axis -> (-3, 0, 0), z axis -> (0, 0, 4); translation (10, 20, 30).
  const CMatrix m(0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1);
  CVector3 v(1, 1, 1);
  // TransformNormal leaves out the translation row: x = 1*0 + 1*(-3) + 1*0 = -3. TransformCoord
  // adds it, which gives -3 + 10 = 7.
  v.TransformNormal(m);
  EXPECT_EQ(v.x, -3.0f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(v.z, 4.0f);
  v.Set(1, 1, 1);
  v.TransformCoord(m);
  EXPECT_EQ(v.x, 7.0f);
  EXPECT_EQ(v.y, 22.0f);
  EXPECT_EQ(v.z, 34.0f);
  CVector3 out;
  // The From forms read a separate source: (2, 0, -1) turns into (0, 4, -4), and the translation
  // makes that (10, 24, 26).
  out.TransformCoordFrom(CVector3(2, 0, -1), m);
  EXPECT_EQ(out.x, 10.0f);
  EXPECT_EQ(out.y, 24.0f);
  EXPECT_EQ(out.z, 26.0f);
  out.TransformNormalFrom(CVector3(2, 0, -1), m);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 4.0f);
  EXPECT_EQ(out.z, -4.0f);
}

}  // namespace
