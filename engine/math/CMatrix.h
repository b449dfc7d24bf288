#pragma once
// A 4 x 4 float matrix in the Direct3D layout: rows 1 to 3 are the images of the x, y and z axes, row 4 the
// translation, and a vector is a row multiplied from the left (v' = v x M). m[row][column], 0-based.
// The storage lives in the object, aligned to 16 bytes, so copies are plain copies.
#include <cstdint>

class CVector3;

class CMatrix {
 public:
  enum eInit { eIdentity };

  alignas(16) float m[4][4];

  CMatrix() : m{} {}  // all zero: never uninitialised memory in a lock-step simulation
  explicit CMatrix(eInit) { Identity(); }
  CMatrix(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
          float m32, float m33, float m34, float m41, float m42, float m43, float m44);
  CMatrix(const CMatrix& other) = default;
  CMatrix& operator=(const CMatrix& other) = default;

  void Identity();
  void Set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
           float m32, float m33, float m34, float m41, float m42, float m43, float m44);
  void Copy(const CMatrix& other) { *this = other; }

  // Diagonal sx, sy, sz, 1; everything else 0.
  void Scaling(float sx, float sy, float sz);
  // The rotation of the quaternion built from the three 16-bit angles (each halved, then read from the sine
  // table); all three 0 give the identity.
  void Rotation(std::int32_t a, std::int32_t b, std::int32_t c);

  // Left-handed builders, each replacing the whole matrix. Angles in radians here (not table angles):
  // a positive angle turns +y towards +z (X), +z towards +x (Y), +x towards +y (Z).
  void Translation(float x, float y, float z);
  void RotationX(float radians);
  void RotationY(float radians);
  void RotationZ(float radians);
  // Perspective with a vertical field of view; view depth `nearZ` maps to 0 and `farZ` to 1, w = view z.
  void PerspectiveFovLH(float fieldOfView, float aspect, float nearZ, float farZ);
  // The view from `eye` towards `at`: x right, y up, z ahead.
  void LookAtLH(const CVector3& eye, const CVector3& at, const CVector3& up);
  void Transpose();

  void Multiply(const CMatrix& other);                        // this := this x other
  void MultiplyTo(CMatrix* out, const CMatrix& other) const;  // out := this x other; out may be this or other

  // The inverse by cofactors. A singular matrix (determinant exactly 0) is left as it is.
  void Inverse() { InverseFrom(*this); }
  void InverseFrom(const CMatrix& other);

  // out := this without its translation, its rows 1 to 3 scaled to length 1. translation gets row 4,
  // inverseScale 1 / the length of each of rows 1 to 3. Returns *out.
  CMatrix& Decompose(CVector3* translation, CVector3* inverseScale, CMatrix* out) const;
};
