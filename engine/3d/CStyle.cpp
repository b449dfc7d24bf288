/*
 * Keeps an object's axes, position and scale and derives its matrices from them. RotateYaw changes
 * only the axes, so UpdateMatrix has to run before the matrices are read again.
 */
#include "engine/3d/CStyle.h"

#include "engine/math/VeskMath.h"

void CStyle::Reset() {
  rotation.Identity();
  inverseRotation.Identity();
  world.Identity();
  inverse.Identity();
  up.Set(0.0f, 1.0f, 0.0f);
  right.Set(1.0f, 0.0f, 0.0f);
  front.Set(0.0f, 0.0f, 1.0f);
  position.Set(0.0f, 0.0f, 0.0f);
  scale.Set(1.0f, 1.0f, 1.0f);
}

// Matrices are copied as they stand, so a source still waiting for UpdateMatrix gives a copy that
// waits too.
void CStyle::Set(const CStyle& source) {
  if (&source == this) return;
  Reset();
  rotation = source.rotation;
  inverseRotation = source.inverseRotation;
  world = source.world;
  inverse = source.inverse;
  up = source.up;
  right = source.right;
  front = source.front;
  position = source.position;
  scale = source.scale;
}

void CStyle::UpdateMatrix() {
  rotation.Set(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, front.x, front.y, front.z, 0, 0, 0, 0, 1);
  inverseRotation = rotation;
  inverseRotation.Transpose();
  CMatrix placed(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, front.x, front.y, front.z, 0, position.x,
                 position.y, position.z, 1);
  CMatrix scaling;
  scaling.Scaling(scale.x, scale.y, scale.z);
  scaling.MultiplyTo(&world, placed);
  // Transposed axes and negated dot products undo the rotation and position only while the axes
  // are perpendicular and of unit length. Scale is not undone.
  inverse.Set(right.x, up.x, front.x, 0, right.y, up.y, front.y, 0, right.z, up.z, front.z, 0,
              -position.Dot(right), -position.Dot(up), -position.Dot(front), 1);
}

void CStyle::RotateYaw(int32_t angle) {
  const float s = VeskMath::Sin(angle), c = VeskMath::Cos(angle);
  // Copies, because right is overwritten before front is computed from it. A quarter turn (16384)
  // makes right the old -front and front the old right.
  const CVector3 r = right, f = front;
  right.Set(c * r.x - s * f.x, c * r.y - s * f.y, c * r.z - s * f.z);
  front.Set(s * r.x + c * f.x, s * r.y + c * f.y, s * r.z + c * f.z);
}
