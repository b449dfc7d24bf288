/*
 * Implements the vector arithmetic and the row-vector transforms by CMatrix. The in-place forms
 * pass the vector itself to the matching From form, which therefore has to read its whole input
 * before writing; Set allows this by taking finished values.
 */
#include "engine/math/CVector3.h"

#include <cmath>

#include "engine/math/CMatrix.h"

void CVector3::Set(float vx, float vy, float vz) {
  x = vx;
  y = vy;
  z = vz;
}

void CVector3::Add(const CVector3& other) {
  x += other.x;
  y += other.y;
  z += other.z;
}

void CVector3::Subtract(const CVector3& other, CVector3* out) const {
  out->Set(x - other.x, y - other.y, z - other.z);
}

void CVector3::Scale(float sx, float sy, float sz) {
  x *= sx;
  y *= sy;
  z *= sz;
}

float CVector3::Length() const { return std::sqrt(LengthSq()); }

void CVector3::Cross(const CVector3& a, const CVector3& b) {
  // The arguments are complete before Set writes, which is what lets a or b be this vector.
  Set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

void CVector3::Normalize() { NormalizeFrom(*this); }

void CVector3::NormalizeFrom(const CVector3& v) {
  const float length = v.Length();
  Set(v.x / length, v.y / length, v.z / length);
}

void CVector3::TransformNormal(const CMatrix& m) { TransformNormalFrom(*this, m); }

void CVector3::TransformNormalFrom(const CVector3& v, const CMatrix& m) {
  const float (&a)[4][4] = m.m;
  Set(v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0],
      v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1],
      v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2]);
}

void CVector3::TransformCoord(const CMatrix& m) { TransformCoordFrom(*this, m); }

void CVector3::TransformCoordFrom(const CVector3& v, const CMatrix& m) {
  const float (&a)[4][4] = m.m;
  Set(v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0] + a[3][0],
      v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1] + a[3][1],
      v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2] + a[3][2]);
}

void CVector3::ProjectFrom(const CVector3& v, const CMatrix& m) {
  const float (&a)[4][4] = m.m;
  // w is taken before TransformCoordFrom overwrites this vector, since v may be the same object.
  // With w = 2, a transformed (4, 2, 6) ends as (2, 1, 3).
  const float w = v.x * a[0][3] + v.y * a[1][3] + v.z * a[2][3] + a[3][3];
  TransformCoordFrom(v, m);
  if (w == 0.0f) {
    Set(0.0f, 0.0f, 0.0f);
    return;
  }
  Set(x / w, y / w, z / w);
}
