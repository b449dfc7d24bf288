#pragma once
// One collision record: a box or a circle an actor occupies for one frame, with what to call when
// something touches it. Records live in the collision manager's pool and are forgotten after each resolve.
#include <cstdint>

#include "engine/math/CVector2.h"

class CActBase;
class CCollision;

// Hit callback, called as (tested record, listed record): the listed record's owner decides what the hit
// means. A callback may move the tested record's owner and rewrite the tested record's geometry; it must
// not move the listed record's neighbours.
using CollisionCallback = void (*)(CCollision* tested, CCollision* listed);
// Run on a body box after it was tested against the terrain.
using CollisionPostCallback = void (*)(CCollision* record);

// What a record is: every group value the game uses, each named once.
enum eCollisionGroup : int32_t {
  kCollPlayerBody = 1,   // a player's body box and the players' small hurt circles
  kCollTerrainLike = 2,  // terrain-like boxes: coins, item boxes
  kCollActorBody = 3,    // the body of an enemy, a boss or a map object; a boss part's attack box
  kCollSolid = 5,        // solid terrain: map chips, blocks, lifts, the camera's edge strips
  kCollItemBlock = 6,    // an item block's body, solid like the terrain
  kCollAttack = 7,       // attack shapes and look-only probes
  // The enemies' bullets. A guard circle in battle play uses this group too: to the other players it is
  // something that strikes them like an enemy shot.
  kCollEnemyShot = 8,
  kCollPlayerShot = 9,  // the players' shots
};

enum eCollisionShape : int32_t {
  kShapeNone = 0,
  kShapeCircle = 2,
  kShapeBox = 3,
};

class CCollision {
 public:
  CCollision() = default;
  virtual ~CCollision() = default;

  // Fills a circle (no post callback) and marks the record active.
  void SetCircle(int32_t group, CActBase* owner, CollisionCallback hit, const CVector2& centre, float radius);
  // Fills a box from two opposite corners in any order (the minimum and maximum corner are stored).
  void SetBox(int32_t group, CActBase* owner, CollisionCallback hit, const CVector2& corner1, const CVector2& corner2,
              CollisionPostCallback post);

  bool IsSolid() const { return group == kCollSolid || group == kCollItemBlock; }
  bool IsBox() const { return shape == kShapeBox; }
  bool IsCircle() const { return shape == kShapeCircle; }

  // Strict overlap on both axes: touching edges do not overlap.
  static bool TestBoxBox(const CCollision& a, const CCollision& b) {
    return a.a.x < b.b.x && a.b.x > b.a.x && a.a.y < b.b.y && a.b.y > b.a.y;
  }
  // Touching circles hit.
  static bool TestCircleCircle(const CCollision& a, const CCollision& b) {
    const float dx = a.a.x - b.a.x;
    const float dy = a.a.y - b.a.y;
    const float reach = a.radius + b.radius;
    return dx * dx + dy * dy <= reach * reach;
  }
  // Same shapes only: a circle and a box never hit.
  static bool Test(const CCollision& tested, const CCollision& listed) {
    if (listed.shape == kShapeCircle) return tested.shape == kShapeCircle && TestCircleCircle(tested, listed);
    if (listed.shape == kShapeBox) return tested.shape == kShapeBox && TestBoxBox(tested, listed);
    return false;
  }

  CollisionPostCallback post = nullptr;
  int32_t group = 0;
  int32_t shape = kShapeNone;
  CVector2 a;  // circle centre, or the box's minimum corner
  CVector2 b;  // the box's maximum corner (zero for circles)
  float radius = 0.0f;
  CActBase* owner = nullptr;  // a record without one is never hit
  CollisionCallback hit = nullptr;
  uint8_t active = 0;
};
