/*
 * Both setters overwrite every field of the record, so one reused from the pool carries nothing
 * over from its earlier use.
 */
#include "src/stage/CCollision.h"

#include <algorithm>

void CCollision::SetCircle(int32_t groupValue, CActBase* ownerActor, CollisionCallback hitCallback,
                           const CVector2& centre, float radiusValue) {
  post = nullptr;
  group = groupValue;
  shape = kShapeCircle;
  a = centre;
  b = CVector2();
  radius = radiusValue;
  owner = ownerActor;
  hit = hitCallback;
  active = 1;
}

void CCollision::SetBox(int32_t groupValue, CActBase* ownerActor, CollisionCallback hitCallback,
                        const CVector2& corner1, const CVector2& corner2, CollisionPostCallback postCallback) {
  post = postCallback;
  group = groupValue;
  shape = kShapeBox;
  // Corners (10, 2) and (4, 8) become a = (4, 2) and b = (10, 8); TestBoxBox relies on a being the
  // minimum on both axes.
  a = CVector2(std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y));
  b = CVector2(std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y));
  radius = 0.0f;
  owner = ownerActor;
  hit = hitCallback;
  active = 1;
}
