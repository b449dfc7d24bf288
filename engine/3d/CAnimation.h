#pragma once
// Animation sets of a model (one CAnimation per animated frame, as children of the set) and the fixed-size
// store of segment hits a mesh fills.
#include <cstdint>
#include <vector>

#include "engine/graphics/CBaseObject.h"
#include "engine/math/CMatrix.h"
#include "engine/math/CQuaternion.h"
#include "engine/math/CVector3.h"

// Type tokens: a typed getter takes the address of the token of the kind the caller expects.
extern const stTypeName g_typeFrame, g_typeMesh, g_typeMaterial, g_typeAnimationSet;

class CAnimationSet : public CBaseObject {
 public:
  virtual void SetLength(int length) { length_ = length; }
  virtual int GetLength() const { return length_; }

 private:
  int length_ = 0;
};

class CAnimation : public CBaseObject {
 public:
  enum eCurve { PosX, PosY, PosZ, ScaleX, ScaleY, ScaleZ, RotIndex, CurveCount };
  ~CAnimation() override;

  // Scale (1 per missing axis curve set: the default), rotation (slerp between the table entries either side
  // of the index curve's value) and position at `time`.
  void GetKeys(CVector3* position, CVector3* scale, CQuaternion* rotation, float time, int mode,
               const CVector3* defaultPosition, const CVector3* defaultScale, const CMatrix* defaultRotation) const;
  // Scaling, then rotation, then translation.
  void GetMatrix(CMatrix* out, float time, int mode, const CVector3* defaultPosition, const CVector3* defaultScale,
                 const CMatrix* defaultRotation) const;

  // Replaces the curve (the old one is released).
  void SetCurve(eCurve which, int curve);
  int GetCurve(eCurve which) const { return curves_[which]; }
  // n keys: n + 1 entries, the last a copy of the one before.
  void SetRotationTable(std::vector<CQuaternion> table);
  const std::vector<CQuaternion>& GetRotationTable() const { return table_; }

 private:
  int curves_[CurveCount] = {-1, -1, -1, -1, -1, -1, -1};
  std::vector<CQuaternion> table_;
};

class CCollisionBuffer : public CBaseObject {
 public:
  explicit CCollisionBuffer(uint32_t capacity);
  virtual void Clear() { count_ = 0; }
  virtual bool Add(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d);
  virtual bool Get(uint32_t index, CVector3* a, CVector3* b, CVector3* c, CVector3* d) const;
  virtual uint32_t GetCount() const { return count_; }
  uint32_t GetCapacity() const { return capacity_; }

 private:
  uint32_t capacity_, count_ = 0;
  std::vector<CVector3> entries_[4];
};

// The rotation of a rotation matrix (translation and scale ignored), in CQuaternion's conventions.
CQuaternion QuaternionFromMatrix(const CMatrix& m);
