#pragma once
// A 3D vector of floats; with CMatrix, vectors are rows multiplied from the left (Direct3D layout).
class CMatrix;

class CVector3 {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  CVector3() = default;
  CVector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

  void Set(float vx, float vy, float vz);
  void Add(const CVector3& other);                         // this += other
  void Subtract(const CVector3& other, CVector3* out) const;  // out := this - other
  void Scale(float sx, float sy, float sz);                // each component by its own factor

  float LengthSq() const { return x * x + y * y + z * z; }
  float Length() const;
  float Dot(const CVector3& other) const { return x * other.x + y * other.y + z * other.z; }
  void Cross(const CVector3& a, const CVector3& b);  // this := a x b; a or b may be this

  // Divide by the length; the zero vector becomes NaN (callers keep it out).
  void Normalize();
  void NormalizeFrom(const CVector3& v);

  // The vector as a row times the upper 3 x 3 part of the matrix (a direction: no translation).
  void TransformNormal(const CMatrix& m);
  void TransformNormalFrom(const CVector3& v, const CMatrix& m);
  // The same plus the matrix's row 4 (a point); no division by w.
  void TransformCoord(const CMatrix& m);
  void TransformCoordFrom(const CVector3& v, const CMatrix& m);
  // As a point with w = 1, then divided by the resulting w (a projection). A w of 0 gives 0, 0, 0.
  void ProjectFrom(const CVector3& v, const CMatrix& m);
};
