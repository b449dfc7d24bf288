/*
 * Builds, combines, inverts and splits 4 x 4 matrices for row vectors. The builders overwrite all
 * sixteen elements through Set, so nothing of the old matrix survives. Products and inverses are
 * computed into a local array and copied at the end, which lets the destination also be an
 * operand; Decompose relies on this when it scales its output in place.
 */
#include "engine/math/CMatrix.h"

#include <cmath>
#include <utility>

#include "engine/math/CVector3.h"
#include "engine/math/VeskMath.h"

CMatrix::CMatrix(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                 float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44) {
  Set(m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44);
}

void CMatrix::Identity() { Scaling(1.0f, 1.0f, 1.0f); }

void CMatrix::Set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                  float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44) {
  const float v[4][4] = {{m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[r][c] = v[r][c];
  }
}

void CMatrix::Scaling(float sx, float sy, float sz) {
  Set(sx, 0.0f, 0.0f, 0.0f, 0.0f, sy, 0.0f, 0.0f, 0.0f, 0.0f, sz, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Uses half angles because a quaternion holds the sine and cosine of half the turn. A row vector
// is turned by c first, then b, then a. The sense is opposite to RotationX, RotationY and
// RotationZ: with only a set, m[1][2] is minus the sine of a, where RotationX has plus.
void CMatrix::Rotation(std::int32_t a, std::int32_t b, std::int32_t c) {
  float sa, ca, sb, cb, sc, cc;
  // The shift drops the lowest bit, so angle 3 turns exactly as angle 2 does.
  VeskMath::SinCos(a >> 1, &sa, &ca);
  VeskMath::SinCos(b >> 1, &sb, &cb);
  VeskMath::SinCos(c >> 1, &sc, &cc);
  const float qx = sa * cb * cc - ca * sb * sc;
  const float qy = ca * sb * cc + sa * cb * sc;
  const float qz = ca * cb * sc - sa * sb * cc;
  const float qw = ca * cb * cc + sa * sb * sc;
  Set(1.0f - 2.0f * (qy * qy + qz * qz), 2.0f * (qx * qy - qz * qw), 2.0f * (qx * qz + qy * qw), 0.0f,
      2.0f * (qx * qy + qz * qw), 1.0f - 2.0f * (qx * qx + qz * qz), 2.0f * (qy * qz - qx * qw), 0.0f,
      2.0f * (qx * qz - qy * qw), 2.0f * (qy * qz + qx * qw), 1.0f - 2.0f * (qx * qx + qy * qy), 0.0f,
      0.0f, 0.0f, 0.0f, 1.0f);
}

void CMatrix::Translation(float x, float y, float z) {
  Identity();
  m[3][0] = x;
  m[3][1] = y;
  m[3][2] = z;
}

void CMatrix::RotationX(float radians) {
  const float s = std::sin(radians), c = std::cos(radians);
  Set(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

void CMatrix::RotationY(float radians) {
  const float s = std::sin(radians), c = std::cos(radians);
  Set(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

void CMatrix::RotationZ(float radians) {
  const float s = std::sin(radians), c = std::cos(radians);
  Set(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// The aspect must not be 0, and nearZ and farZ must differ, or a division by zero results. With
// near 1 and far 101, q is 1.01: depth 1 gives 0, and depth 101 gives 101, which becomes 1 after
// the divide by w.
void CMatrix::PerspectiveFovLH(float fieldOfView, float aspect, float nearZ, float farZ) {
  const float yScale = 1.0f / std::tan(fieldOfView * 0.5f);
  const float xScale = yScale / aspect;
  const float q = farZ / (farZ - nearZ);
  Set(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -nearZ * q, 0);
}

void CMatrix::LookAtLH(const CVector3& eye, const CVector3& at, const CVector3& up) {
  CVector3 z, x, y;
  at.Subtract(eye, &z);
  z.Normalize();
  // The order matters: up x z points right, z x up would mirror the view. An up parallel to the
  // view direction gives a zero vector and no usable axis.
  x.Cross(up, z);
  x.Normalize();
  // Needs no Normalize, as z and x are already perpendicular and of length 1.
  y.Cross(z, x);
  // The axes fill the columns, which inverts the camera's rotation, and the negated dot products
  // move the eye to the origin.
  Set(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -x.Dot(eye), -y.Dot(eye), -z.Dot(eye), 1);
}

void CMatrix::Transpose() {
  for (int r = 0; r < 4; ++r) {
    // Starting right of the diagonal swaps each pair once; starting at 0 would swap it back.
    for (int c = r + 1; c < 4; ++c) std::swap(m[r][c], m[c][r]);
  }
}

// With row vectors, this matrix's transform applies first and the other's after it.
void CMatrix::Multiply(const CMatrix& other) { MultiplyTo(this, other); }

void CMatrix::MultiplyTo(CMatrix* out, const CMatrix& other) const {
  // Into a temporary first: out may be either operand. Sums run k = 0..3, always in that order.
  float r[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j] +
                m[i][3] * other.m[3][j];
    }
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out->m[i][j] = r[i][j];
  }
}

void CMatrix::InverseFrom(const CMatrix& other) {
  const float (&a)[4][4] = other.m;
  // 2 x 2 minors of the top two rows (s) and of the bottom two rows (c).
  const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  // Determinant from paired minors. For a diagonal of 2, 4, 5, 1, s0 is 8 and c5 is 5, giving 40,
  // and the first inverse element is 4 * 5 / 40 = 0.5.
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // The destination keeps its own earlier values here, not a copy of the source, and the caller
  // gets no signal.
  if (det == 0.0f) return;
  const float k = 1.0f / det;
  // Finished before the copy below, since Inverse passes the same matrix as source and
  // destination.
  const float b[4][4] = {
      {(a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k, (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k,
       (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k, (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k},
      {(-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k, (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k,
       (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k, (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k},
      {(a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k, (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k,
       (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k, (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k},
      {(-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k, (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k,
       (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k, (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k},
  };
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] = b[i][j];
  }
}

CMatrix& CMatrix::Decompose(CVector3* translation, CVector3* inverseScale, CMatrix* out) const {
  *out = *this;
  float (&o)[4][4] = out->m;
  // Read before the row is cleared on the next line.
  translation->Set(o[3][0], o[3][1], o[3][2]);
  o[3][0] = o[3][1] = o[3][2] = 0.0f;
  const CVector3 row1(o[0][0], o[0][1], o[0][2]);
  const CVector3 row2(o[1][0], o[1][1], o[1][2]);
  const CVector3 row3(o[2][0], o[2][1], o[2][2]);
  // Each of the three rows must have a non-zero length. A row 0, 3, 4 has length 5, so its inverse
  // scale is 0.2.
  inverseScale->Set(1.0f / row1.Length(), 1.0f / row2.Length(), 1.0f / row3.Length());
  CMatrix scaling;
  scaling.Scaling(inverseScale->x, inverseScale->y, inverseScale->z);
  // With the scaling on the left, each row is multiplied by its own factor: 0, 3, 4 becomes 0,
  // 0.6, 0.8.
  scaling.MultiplyTo(out, *out);
  return *out;
}

static_assert(sizeof(CMatrix) == 64 && alignof(CMatrix) == 16, "a matrix is 64 bytes aligned to 16");
