#pragma once
// The collision manager of play: the registration operations actors call during their updates. One
// instance, made by Create (which also runs Init) and reached through GetInstance; DestroyInstance ends it
// with the in-game scene (and between tests).
//
// Every registration returns false when the owner is missing or its pool is used up this frame, and true
// otherwise (also when the list was full and the record was silently not listed). Boxes take two
// opposite corners in any order.
#include <cstdint>

#include "src/stage/CCollManager.h"

class CActPlayer;

class CIngameCollManager : public CCollManager {
 public:
  static CIngameCollManager* Create();
  // Null until Create.
  static CIngameCollManager* GetInstance();
  static void DestroyInstance();

  // A box of the given group into the bodies list.
  bool AddBodyBox(CActBase* owner, CollisionCallback hit, int32_t group, float x1, float y1, float x2, float y2,
                  CollisionPostCallback post);
  // A kCollAttack circle into the bodies list, hit by CActPlayer::BubbleReviveHit (the bubble's revival).
  bool AddPlayerCircle(CActPlayer* player, float x, float y, float radius);
  // A kCollSolid box into the terrain list.
  bool AddSolidBox(CActBase* owner, CollisionCallback hit, float x1, float y1, float x2, float y2);
  // A kCollTerrainLike box into the terrain list.
  bool AddTerrainBox(CActBase* owner, CollisionCallback hit, float x1, float y1, float x2, float y2);
  bool AddAttackBox(CActBase* owner, CollisionCallback hit, int32_t group, float x1, float y1, float x2, float y2);
  bool AddAttackCircle(CActBase* owner, CollisionCallback hit, int32_t group, float x, float y, float radius);
  // A circle into the late list: tested against the other late records and the attacks.
  bool AddLateCircle(CActBase* owner, CollisionCallback hit, int32_t group, float x, float y, float radius);
  // The covered-sides query: a kCollSolid box owned by `owner` with MarkCoveredSides, tested at once against
  // every terrain record (as (terrain record, query)); listed nowhere. It uses a record of its own, so a
  // full pool never refuses it. False only without an owner.
  bool QueryBox(CActBase* owner, float x1, float y1, float x2, float y2);

 private:
  bool AddTerrain(int32_t group, CActBase* owner, CollisionCallback hit, float x1, float y1, float x2, float y2);
  CCollision query_;
};
