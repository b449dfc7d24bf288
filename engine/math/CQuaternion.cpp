/*
 * Builds, combines and blends rotations held as unit quaternions. RotationAxis yields unit length,
 * Multiply keeps it up to rounding, and Normalize restores it after drift. ToMatrix relies on it,
 * since its terms are not divided by the squared length.
 */
#include "engine/math/CQuaternion.h"

#include <cmath>

#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"

void CQuaternion::RotationAxis(const CVector3& axis, float radians) {
  const float length = axis.Length();
  if (length == 0.0f) {
    Identity();
    return;
  }
  // Dividing here also normalises the axis: a quarter turn about (0, 0, 2) gives s = 0.354, so z
  // and w are both 0.707.
  const float s = std::sin(radians * 0.5f) / length;
  x = axis.x * s;
  y = axis.y * s;
  z = axis.z * s;
  w = std::cos(radians * 0.5f);
}

void CQuaternion::Multiply(const CQuaternion& b) {
  // Row-vector order: the product b * a in the usual notation.
  const CQuaternion a = *this;
  x = b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y;
  y = b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x;
  z = b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w;
  w = b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z;
}

float CQuaternion::Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }

void CQuaternion::Normalize() {
  const float length = Length();
  if (length == 0.0f) return;
  x /= length;
  y /= length;
  z /= length;
  w /= length;
}

void CQuaternion::Slerp(const CQuaternion& a, const CQuaternion& b, float t) {
  float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  float sign = 1.0f;
  // q and -q are the same rotation, so a negative cosine means the shorter way runs to -b.
  if (cosine < 0.0f) {
    cosine = -cosine;
    sign = -1.0f;
  }
  float wa = 1.0f - t, wb = t;
  // Near-equal inputs keep the linear weights, because s approaches 0 and would spoil the
  // divisions.
  if (cosine < 0.9999f) {
    const float angle = std::acos(cosine);
    const float s = std::sin(angle);
    wa = std::sin((1.0f - t) * angle) / s;
    wb = std::sin(t * angle) / s;
  }
  wb *= sign;
  *this = CQuaternion(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
}

void CQuaternion::ToMatrix(CMatrix* out) const {
  out->Set(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w), 0.0f,
           2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w), 0.0f,
           2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y), 0.0f,
           0.0f, 0.0f, 0.0f, 1.0f);
}
