/*
 * Samples a model's animation at a given time and stores segment hits for later reading. An
 * animation owns key curves by handle and a table of rotations; GetKeys evaluates them, falling
 * back to the caller's defaults, and GetMatrix assembles its matrix from those keys. The hit store
 * takes entries up to a fixed capacity. QuaternionFromMatrix lets GetKeys return a default
 * rotation as a quaternion.
 */
#include "engine/3d/CAnimation.h"

#include <cmath>
#include <utility>

#include "engine/3d/VeskKeyFrame.h"

const stTypeName g_typeFrame("LibModel::CFrame");
const stTypeName g_typeMesh("LibModel::CBaseMesh");
const stTypeName g_typeMaterial("LibModel::CMaterial");
const stTypeName g_typeAnimationSet("LibModel::AnimasionSet");

CAnimation::~CAnimation() {
  for (int& c : curves_) {
    if (c != -1) VeskKeyFrame::Release(c);
    c = -1;
  }
}

// Passing the handle already held changes nothing; without that test the live curve would be
// released and then stored again. Passing -1 empties the slot.
void CAnimation::SetCurve(eCurve which, int curve) {
  // A second key block of a kind replaces the first; the old curve is freed rather than leaked.
  if (curves_[which] != -1 && curves_[which] != curve) VeskKeyFrame::Release(curves_[which]);
  curves_[which] = curve;
}

void CAnimation::SetRotationTable(std::vector<CQuaternion> table) { table_ = std::move(table); }

void CAnimation::GetKeys(CVector3* position, CVector3* scale, CQuaternion* rotation, float time, int mode,
                         const CVector3* defaultPosition, const CVector3* defaultScale,
                         const CMatrix* defaultRotation) const {
  if (scale) {
    // One missing axis is enough to drop all three curves for the default.
    if (curves_[ScaleX] == -1 || curves_[ScaleY] == -1 || curves_[ScaleZ] == -1) {
      *scale = defaultScale ? *defaultScale : CVector3(1, 1, 1);
    } else {
      scale->Set(VeskKeyFrame::GetValue(curves_[ScaleX], time, mode, 1.0f),
                 VeskKeyFrame::GetValue(curves_[ScaleY], time, mode, 1.0f),
                 VeskKeyFrame::GetValue(curves_[ScaleZ], time, mode, 1.0f));
    }
  }
  if (rotation) {
    if (table_.size() >= 2) {
      float k = VeskKeyFrame::GetValue(curves_[RotIndex], time, mode, 0.0f);
      // The index stays inside the table whatever the curve gives (a Hermite overshoot, a negative key).
      const float top = float(table_.size() - 2);
      // Written as a negation so that NaN, which fails >= too, also becomes 0.
      if (!(k >= 0.0f)) k = 0.0f;
      if (k > top) k = top;
      // With 5 entries top is 3: k = 2.25 blends entries 2 and 3 by 0.25, and k = 3.7 is held at
      // 3, so i + 1 stays within the table.
      const uint32_t i = uint32_t(k);
      rotation->Slerp(table_[i], table_[i + 1], k - float(i));
    } else {
      *rotation = defaultRotation ? QuaternionFromMatrix(*defaultRotation) : CQuaternion();
    }
  }
  if (position) {
    if (curves_[PosX] == -1 || curves_[PosY] == -1 || curves_[PosZ] == -1) {
      *position = defaultPosition ? *defaultPosition : CVector3(0, 0, 0);
    } else {
      position->Set(VeskKeyFrame::GetValue(curves_[PosX], time, mode, 0.0f),
                    VeskKeyFrame::GetValue(curves_[PosY], time, mode, 0.0f),
                    VeskKeyFrame::GetValue(curves_[PosZ], time, mode, 0.0f));
    }
  }
}

void CAnimation::GetMatrix(CMatrix* out, float time, int mode, const CVector3* defaultPosition,
                           const CVector3* defaultScale, const CMatrix* defaultRotation) const {
  CVector3 p, s;
  CQuaternion q;
  GetKeys(&p, &s, &q, time, mode, defaultPosition, defaultScale, defaultRotation);
  out->Scaling(s.x, s.y, s.z);
  CMatrix r(CMatrix::eIdentity);
  // Without a table the default matrix is used as given, not rebuilt from q, which avoids a round
  // trip through a quaternion.
  if (table_.size() >= 2) {
    q.ToMatrix(&r);
  } else if (defaultRotation) {
    r = *defaultRotation;
  }
  out->Multiply(r);
  // Overwrites the row instead of adding to it, so a translation inside the default rotation
  // matrix has no effect.
  out->m[3][0] = p.x;
  out->m[3][1] = p.y;
  out->m[3][2] = p.z;
  out->m[3][3] = 1.0f;
}

CCollisionBuffer::CCollisionBuffer(uint32_t capacity) : capacity_(capacity) {
  for (auto& e : entries_) e.resize(capacity);
}

bool CCollisionBuffer::Add(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d) {
  if (count_ >= capacity_) return false;
  entries_[0][count_] = a;
  entries_[1][count_] = b;
  entries_[2][count_] = c;
  entries_[3][count_] = d;
  ++count_;
  return true;
}

bool CCollisionBuffer::Get(uint32_t index, CVector3* a, CVector3* b, CVector3* c, CVector3* d) const {
  // Tested against count_, not capacity_: after Clear the old hits are still in the arrays but can
  // no longer be read.
  if (index >= count_) return false;
  CVector3* outs[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    if (outs[i]) *outs[i] = entries_[i][index];
  }
  return true;
}

CQuaternion QuaternionFromMatrix(const CMatrix& m) {
  // The inverse of CQuaternion::ToMatrix (m[0][1] = 2(xy + zw) ...).
  const float trace = m.m[0][0] + m.m[1][1] + m.m[2][2];
  CQuaternion q;
  // For a rotation matrix trace + 1 is 4w*w, so s is 4w; the identity has trace 3, giving s = 4
  // and w = 1. Otherwise w may be near 0, so the largest diagonal element picks x, y or z as the
  // divisor: a half turn about x (diagonal 1, -1, -1) gives s = 4, x = 1, w = 0.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = CQuaternion((m.m[1][2] - m.m[2][1]) / s, (m.m[2][0] - m.m[0][2]) / s, (m.m[0][1] - m.m[1][0]) / s, 0.25f * s);
  } else if (m.m[0][0] > m.m[1][1] && m.m[0][0] > m.m[2][2]) {
    const float s = std::sqrt(1.0f + m.m[0][0] - m.m[1][1] - m.m[2][2]) * 2.0f;
    q = CQuaternion(0.25f * s, (m.m[0][1] + m.m[1][0]) / s, (m.m[2][0] + m.m[0][2]) / s, (m.m[1][2] - m.m[2][1]) / s);
  } else if (m.m[1][1] > m.m[2][2]) {
    const float s = std::sqrt(1.0f + m.m[1][1] - m.m[0][0] - m.m[2][2]) * 2.0f;
    q = CQuaternion((m.m[0][1] + m.m[1][0]) / s, 0.25f * s, (m.m[1][2] + m.m[2][1]) / s, (m.m[2][0] - m.m[0][2]) / s);
  } else {
    const float s = std::sqrt(1.0f + m.m[2][2] - m.m[0][0] - m.m[1][1]) * 2.0f;
    q = CQuaternion((m.m[2][0] + m.m[0][2]) / s, (m.m[1][2] + m.m[2][1]) / s, 0.25f * s, (m.m[0][1] - m.m[1][0]) / s);
  }
  return q;
}
