#pragma once
// CStyle: the transform of a 3D object: three axes, a position and a scale, and the four matrices made
// from them. The matrices are derived data: only UpdateMatrix changes them, never the setters.
#include <cstdint>

#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"

class CStyle {
 public:
  CStyle() { Reset(); }
  CStyle(const CStyle& other) { Set(other); }
  CStyle& operator=(const CStyle& other) {
    Set(other);
    return *this;
  }

  // Identity matrices; up (0, 1, 0), right (1, 0, 0), front (0, 0, 1), position 0, scale 1.
  void Reset();
  void SetPosition(float x, float y, float z) { position.Set(x, y, z); }
  void SetScale(float x, float y, float z) { scale.Set(x, y, z); }
  void Set(const CStyle& source);
  void Get(CStyle* target) const { target->Set(*this); }
  // Rotation rows (right, up, front); its transpose; world = scaling x (rotation with the position row);
  // the inverse of rotation and position.
  void UpdateMatrix();
  // Turns right and front about up by a 16-bit angle (table sine and cosine); the matrices stay as they were.
  void RotateYaw(int32_t angle);

  const CMatrix& GetRotation() const { return rotation; }
  const CMatrix& GetInverseRotation() const { return inverseRotation; }
  const CMatrix& GetWorld() const { return world; }
  const CMatrix& GetInverse() const { return inverse; }

  CMatrix rotation, inverseRotation, world, inverse;
  CVector3 up, right, front, position, scale;
};
