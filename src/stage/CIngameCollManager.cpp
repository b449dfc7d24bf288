/*
 * Turns the calls actors make into collision records. An Add method checks the owner, takes a
 * record from the base class, fills it as a box or a circle, and appends actor records to the
 * bodies, attacks or late list, which decides what they meet. Terrain records come from a separate
 * take call and are not appended here. QueryBox is the exception: it takes nothing from a pool and
 * has its answer delivered through the callback before it returns.
 */
#include "src/stage/CIngameCollManager.h"

#include <memory>

#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"

namespace {
std::unique_ptr<CIngameCollManager>& Instance() {
  static std::unique_ptr<CIngameCollManager> instance;
  return instance;
}
}  // namespace

// Init runs once for each instance made; a later call returns the existing one with its records
// untouched. After DestroyInstance the next call makes and initialises a new one.
CIngameCollManager* CIngameCollManager::Create() {
  if (!Instance()) {
    Instance() = std::make_unique<CIngameCollManager>();
    Instance()->Init();
  }
  return Instance().get();
}

CIngameCollManager* CIngameCollManager::GetInstance() { return Instance().get(); }

void CIngameCollManager::DestroyInstance() { Instance().reset(); }

bool CIngameCollManager::AddBodyBox(CActBase* owner, CollisionCallback hit, int32_t group, float x1, float y1,
                                    float x2, float y2, CollisionPostCallback post) {
  // Tested before a record is taken, so a call without an owner uses up nothing from the pool. The
  // other Add methods keep the same order.
  if (!owner) return false;
  CCollision* r = TakeActorRecord();
  if (!r) return false;
  r->SetBox(group, owner, hit, CVector2(x1, y1), CVector2(x2, y2), post);
  Append(kListBodies, r);
  return true;
}

bool CIngameCollManager::AddPlayerCircle(CActPlayer* player, float x, float y, float radius) {
  if (!player) return false;
  CCollision* r = TakeActorRecord();
  if (!r) return false;
  r->SetCircle(kCollAttack, player, &CActPlayer::BubbleReviveHit, CVector2(x, y), radius);
  Append(kListBodies, r);
  return true;
}

// Shared by AddSolidBox and AddTerrainBox, which differ only in the group they pass.
bool CIngameCollManager::AddTerrain(int32_t group, CActBase* owner, CollisionCallback hit, float x1, float y1,
                                    float x2, float y2) {
  if (!owner) return false;
  // The corners are needed here already, before SetBox stores them in the record.
  CCollision* r = TakeTerrainRecord(CVector2(x1, y1), CVector2(x2, y2));
  if (!r) return false;
  r->SetBox(group, owner, hit, CVector2(x1, y1), CVector2(x2, y2), nullptr);
  return true;
}

bool CIngameCollManager::AddSolidBox(CActBase* owner, CollisionCallback hit, float x1, float y1, float x2, float y2) {
  return AddTerrain(kCollSolid, owner, hit, x1, y1, x2, y2);
}

bool CIngameCollManager::AddTerrainBox(CActBase* owner, CollisionCallback hit, float x1, float y1, float x2,
                                       float y2) {
  return AddTerrain(kCollTerrainLike, owner, hit, x1, y1, x2, y2);
}

bool CIngameCollManager::AddAttackBox(CActBase* owner, CollisionCallback hit, int32_t group, float x1, float y1,
                                      float x2, float y2) {
  if (!owner) return false;
  CCollision* r = TakeActorRecord();
  if (!r) return false;
  r->SetBox(group, owner, hit, CVector2(x1, y1), CVector2(x2, y2), nullptr);
  Append(kListAttacks, r);
  return true;
}

bool CIngameCollManager::AddAttackCircle(CActBase* owner, CollisionCallback hit, int32_t group, float x, float y,
                                         float radius) {
  if (!owner) return false;
  CCollision* r = TakeActorRecord();
  if (!r) return false;
  r->SetCircle(group, owner, hit, CVector2(x, y), radius);
  Append(kListAttacks, r);
  return true;
}

bool CIngameCollManager::AddLateCircle(CActBase* owner, CollisionCallback hit, int32_t group, float x, float y,
                                       float radius) {
  if (!owner) return false;
  CCollision* r = TakeActorRecord();
  if (!r) return false;
  r->SetCircle(group, owner, hit, CVector2(x, y), radius);
  Append(kListLate, r);
  return true;
}

bool CIngameCollManager::QueryBox(CActBase* owner, float x1, float y1, float x2, float y2) {
  if (!owner) return false;
  // A query made from inside another query's callback gets a record of its own.
  CCollision local;
  // The outer query is still walking the terrain with query_, so refilling that record would
  // change its box and owner halfway through.
  CCollision* r = query_.active ? &local : &query_;
  r->SetBox(kCollSolid, owner, &CActMap::MarkCoveredSides, CVector2(x1, y1), CVector2(x2, y2), nullptr);
  TestQueryAgainstTerrain(r);
  // Ends the use of the record, so the next outer query can take query_ again. For a nested query
  // this touches only the local record, and the outer one stays marked as busy.
  r->active = 0;
  return true;
}
