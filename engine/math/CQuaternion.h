#pragma once
// A rotation quaternion (x, y, z, w) with the matrix conventions of CMatrix: a.Multiply(b) turns by a,
// then by b, as the matrix product of their rotations does.
class CMatrix;
class CVector3;

class CQuaternion {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

  CQuaternion() = default;
  CQuaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}

  void Identity() { *this = CQuaternion(); }
  // A turn of `radians` about `axis` (normalised here; a zero axis gives the identity).
  void RotationAxis(const CVector3& axis, float radians);
  void Multiply(const CQuaternion& other);  // this := this then other
  float Length() const;
  // A zero quaternion stays zero.
  void Normalize();
  // The shorter way from a (t = 0) to b (t = 1).
  void Slerp(const CQuaternion& a, const CQuaternion& b, float t);
  // The rotation matrix (translation row 0, 0, 0, 1).
  void ToMatrix(CMatrix* out) const;
};
