/*
 * Checks matrix construction, products, inverses, rotations and decomposition against numbers
 * worked out by hand. Expected values are plain 4x4 arrays, which one helper turns into matrices
 * and another compares entry by entry. Results that floats hold exactly are compared with
 * tolerance 0, and a small tolerance appears only where division or table sines round. Vectors are
 * rows multiplied from the left, so translation sits in the fourth row.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"
#include "engine/math/VeskMath.h"

namespace {

// Takes the array by reference, which keeps both dimensions in the type: an array of another size
// does not compile.
CMatrix FromRows(const float (&r)[4][4]) {
  return CMatrix(r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3], r[2][0], r[2][1],
                 r[2][2], r[2][3], r[3][0], r[3][1], r[3][2], r[3][3]);
}

// A tolerance of 0 asks for equal values, though -0 still passes for 0. Messages count rows and
// columns from 1, to match names such as m41.
void ExpectMatrix(const CMatrix& m, const float (&want)[4][4], float tolerance, const char* what) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(m.m[i][j], want[i][j], tolerance) << what << ": row " << i + 1 << " column " << j + 1;
    }
  }
}

constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
constexpr float kA[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
constexpr float kB[4][4] = {{2, 0, 1, 0}, {1, 3, 0, 0}, {0, 1, 4, 1}, {1, 0, 0, 2}};

TEST(CMatrix, ConstructionAndLayout) {
  static_assert(alignof(CMatrix) == 16, "");
  const CMatrix zero;
  ExpectMatrix(zero, {}, 0, "empty");
  ExpectMatrix(CMatrix(CMatrix::eIdentity), kIdentity, 0, "identity");
  const CMatrix a = FromRows(kA);
  EXPECT_EQ(a.m[0][3], 4.0f);  // m14
  EXPECT_EQ(a.m[3][0], 13.0f);  // m41: the translation row
  CMatrix copy(a);
  ExpectMatrix(copy, kA, 0, "copy");
  CMatrix b;
  b.Copy(a);
  ExpectMatrix(b, kA, 0, "Copy");
  // Scaling replaces the whole matrix: b still holds kA here, and its off-diagonal entries must
  // become 0.
  b.Scaling(2, 3, 4);
  ExpectMatrix(b, {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}, 0, "scaling");
  b.Identity();
  ExpectMatrix(b, kIdentity, 0, "Identity");
}

// The left operand supplies the rows. The first entry of A x B is 1*2 + 2*1 + 3*0 + 4*1 = 8, while
// B x A starts with 2*1 + 0*5 + 1*9 + 0*13 = 11, so swapped operands show at once.
TEST(CMatrix, MultiplyIsThisTimesOther) {
  const CMatrix a = FromRows(kA), b = FromRows(kB);
  CMatrix out;
  a.MultiplyTo(&out, b);
  ExpectMatrix(out, {{8, 9, 13, 11}, {24, 25, 33, 23}, {40, 41, 53, 35}, {56, 57, 73, 47}}, 0, "A x B");
  b.MultiplyTo(&out, a);
  ExpectMatrix(out, {{11, 14, 17, 20}, {16, 20, 24, 28}, {54, 60, 66, 72}, {27, 30, 33, 36}}, 0, "B x A");

  CMatrix self = a;
  self.Multiply(b);
  ExpectMatrix(self, {{8, 9, 13, 11}, {24, 25, 33, 23}, {40, 41, 53, 35}, {56, 57, 73, 47}}, 0, "Multiply");
  CMatrix other = b;  // out aliasing the other operand
  // The product must not be written into out while the operand is still being read, or later
  // entries would use results in place of inputs.
  a.MultiplyTo(&other, other);
  ExpectMatrix(other, {{8, 9, 13, 11}, {24, 25, 33, 23}, {40, 41, 53, 35}, {56, 57, 73, 47}}, 0, "aliased");
}

// The inverse divides by each scale and undoes the move in scaled units: -1/2, -2/4 and -3/8. The
// scales are powers of two, so no entry rounds and tolerance 0 holds.
TEST(CMatrix, InverseOfScaleAndTranslationIsExact) {
  CMatrix m(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1);
  m.Inverse();
  ExpectMatrix(m, {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}, {-0.5f, -0.5f, -0.375f, 1}}, 0,
               "inverse");
}

TEST(CMatrix, InverseOfGeneralMatrices) {
  const float cases[][4][4] = {
      {{2, 0, 1, 0}, {1, 3, 0, 0}, {0, 1, 4, 1}, {1, 0, 0, 2}},  // det = 53
      {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, -7, 2, 1}},
      {{0.3f, -1.2f, 2.5f, 0.1f}, {4, 0.5f, -0.25f, 2}, {-1, 1, 1, -3}, {7, -2, 0.75f, 1}},
  };
  for (const auto& c : cases) {
    const CMatrix m = FromRows(c);
    CMatrix inv;
    inv.InverseFrom(m);
    CMatrix product;
    // Both orders are checked, since a true inverse gives the identity from either side.
    m.MultiplyTo(&product, inv);
    ExpectMatrix(product, kIdentity, 2e-6f, "M x inverse");
    inv.MultiplyTo(&product, m);
    ExpectMatrix(product, kIdentity, 2e-6f, "inverse x M");
  }
  // Hand-computed: the inverse of B is its adjugate over det B = 53.
  const float adjugate[4][4] = {{24, 2, -6, 3}, {-8, 17, 2, -1}, {5, -4, 12, -6}, {-12, -1, 3, 25}};
  // Dividing by the determinant gives the expected inverse. As a check on the table, row 1 of B
  // times column 1 of the adjugate is 2*24 + 0*(-8) + 1*5 + 0*(-12) = 53.
  float want[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) want[i][j] = adjugate[i][j] / 53.0f;
  }
  CMatrix b = FromRows(kB);
  b.Inverse();
  ExpectMatrix(b, want, 1e-7f, "inverse of B");
}

TEST(CMatrix, SingularMatrixIsLeftAsItIs) {
  CMatrix m = FromRows(kA);  // rows in arithmetic progression: determinant 0
  m.Inverse();
  ExpectMatrix(m, kA, 0, "singular");
  CMatrix target(CMatrix::eIdentity);
  // The target keeps its old contents when the source has no inverse; it receives neither zeros
  // nor a copy of the source.
  target.InverseFrom(CMatrix());
  ExpectMatrix(target, kIdentity, 0, "InverseFrom a zero matrix");
}

// Angles count 0x10000 to a full turn, so 0x4000 is 90 degrees. The rows with two angles also fix
// the order for row vectors: c first, then b, then a. With a and c at 0x4000, c takes x to -y and
// a takes that to z, hence the first row (0, 0, 1).
TEST(CMatrix, RotationFromTheQuaternionOfHalfAngles) {
  const struct {
    std::int32_t a, b, c;
    float want[4][4];
  } rows[] = {
      {0, 0, 0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {0x4000, 0, 0, {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}},
      {-0x4000, 0, 0, {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}},
      {0, 0x4000, 0, {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}},
      {0, 0, 0x4000, {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      // Pairs of quarter turns: every quaternion component is +-1/2, which checks each sign of the formula.
      {0x4000, 0, 0x4000, {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}},
      {0x4000, 0x4000, 0, {{0, 1, 0, 0}, {0, 0, -1, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}},
      {0, 0x4000, 0x4000, {{0, -1, 0, 0}, {0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}},
      {0x8000, 0, 0, {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}},
  };
  for (const auto& r : rows) {
    CMatrix m;
    m.Rotation(r.a, r.b, r.c);
    ExpectMatrix(m, r.want, 1e-6f, "rotation");  // products of sin(45 degrees) from the table
  }
  CMatrix identity;
  identity.Rotation(0, 0, 0);
  ExpectMatrix(identity, kIdentity, 0, "no rotation is exactly the identity");
}

TEST(CMatrix, DecomposeSplitsTranslationAndScale) {
  CMatrix rotation;
  rotation.Rotation(0, 0, 0x4000);
  CMatrix scaling;
  scaling.Scaling(2, 4, 0.5f);
  CMatrix m;
  // Scaling comes first, so each row of the product is a rotation row times its own scale, here 2,
  // 4 and 0.5. Decompose can then read the scales as row lengths and return 1/2, 1/4 and 2.
  scaling.MultiplyTo(&m, rotation);
  // Set after the product, so neither scale nor rotation alters the translation, and it must come
  // back as exactly these numbers.
  m.m[3][0] = 5;
  m.m[3][1] = -6;
  m.m[3][2] = 7;
  CVector3 translation, inverseScale;
  CMatrix out;
  CMatrix& result = m.Decompose(&translation, &inverseScale, &out);
  EXPECT_EQ(&result, &out);
  EXPECT_EQ(translation.x, 5.0f);
  EXPECT_EQ(translation.y, -6.0f);
  EXPECT_EQ(translation.z, 7.0f);
  EXPECT_FLOAT_EQ(inverseScale.x, 0.5f);
  EXPECT_FLOAT_EQ(inverseScale.y, 0.25f);
  EXPECT_FLOAT_EQ(inverseScale.z, 2.0f);
  ExpectMatrix(out, {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1e-6f, "decomposed");
  EXPECT_EQ(m.m[3][0], 5.0f) << "the source is not changed";
}

}  // namespace
