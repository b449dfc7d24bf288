#pragma once
// The frame's collision lists. During their updates actors register the boxes and circles they occupy;
// once a frame, after the actor passes, Resolve tests the lists against one another in a fixed order and
// calls the hit callbacks, then forgets everything: nothing persists from one frame to the next.
//
// Records come from two fixed pools of kPoolSize each, one for terrain (solid and terrain-like boxes) and
// one for everything actors register (bodies, attacks, late circles), so that a dense map can never take
// the records the bodies need. Terrain beyond its pool is dropped from the far edge: the boxes farthest
// from the focus point (the camera's look-at) go first, logged once.
//
// Resolve calls the listed records in list order, exactly as a walk of each list would, but finds them
// through a grid (CCollisionIndex). Callbacks may move the tested record; they must not move others.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "src/stage/CCollision.h"
#include "src/stage/CCollisionIndex.h"

class CCollManager {
 public:
  static constexpr size_t kPoolSize = 5000;  // records per pool, and entries per list

  enum eList : int32_t { kListBodies = 0, kListTerrain = 1, kListLate = 2, kListAttacks = 3, kListCount = 4 };

  CCollManager() = default;
  CCollManager(const CCollManager&) = delete;
  CCollManager& operator=(const CCollManager&) = delete;
  virtual ~CCollManager() = default;

  // 1. Each body in registration order against the terrain, then into the late list, then its post
  //    callback. 2. Each terrain record against the attacks. 3. Each late record against the late list
  //    (not itself) and then the attacks. 4. Lists and pools emptied.
  virtual void Resolve();
  // Allocates the pools and lists on first use; every count 0.
  virtual void Init();
  // The four lists emptied; the pools keep their counts until the next resolve.
  virtual void Reset();

  // Where the activation window is centred: terrain beyond its pool is dropped farthest from here first.
  void SetFocus(float x, float y) { focus_ = CVector2(x, y); }

  size_t GetListCount(int32_t list) const { return list >= 0 && list < kListCount ? counts_[list] : 0; }
  CCollision* GetListEntry(int32_t list, size_t n) const {
    return n < GetListCount(list) ? lists_[list][n] : nullptr;
  }
  size_t GetActorPoolUsed() const { return actorUsed_; }
  size_t GetTerrainPoolUsed() const { return terrainUsed_; }
  // Terrain records dropped for want of room since the manager was made.
  uint64_t GetDroppedTerrain() const { return droppedTerrain_; }

 protected:
  // The next actor record, or null when that pool is used up this frame.
  CCollision* TakeActorRecord();
  // Appends to a list unless it is full (the record is then silently not listed).
  void Append(int32_t list, CCollision* record);
  // A terrain box: a fresh record, or the farthest listed terrain record given over to it, or null when
  // the new box is itself the farthest (dropped).
  CCollision* TakeTerrainRecord(const CVector2& corner1, const CVector2& corner2);
  // Tests `tested` against a list through its index (see the header comment); `own`, when the tested
  // record is itself listed in an indexed list, is marked moved there when a callback moves it.
  void TestAgainstList(CCollision* tested, int32_t list, CCollisionIndex& index, CCollisionIndex* own,
                       uint32_t ownPosition);
  // Tests a query record against the whole terrain list now (callbacks as (terrain record, query)).
  void TestQueryAgainstTerrain(CCollision* query);

 private:
  float FocusDistance(const CCollision& record) const;
  void ResolveBodies();
  void ResolveTerrainAttacks();
  void ResolveLate();

  bool initialised_ = false;
  std::vector<CCollision> actorPool_;
  std::vector<CCollision> terrainPool_;
  size_t actorUsed_ = 0;
  size_t terrainUsed_ = 0;
  std::vector<CCollision*> lists_[kListCount];
  size_t counts_[kListCount] = {};
  CVector2 focus_;
  // Terrain records by (distance from the focus, pool slot), farthest on top; built on the first
  // overflow of a frame.
  std::vector<std::pair<float, uint32_t>> farthest_;
  bool farthestBuilt_ = false;
  uint64_t droppedTerrain_ = 0;
  bool overflowLogged_ = false;
  CCollisionIndex terrainIndex_;
  CCollisionIndex lateIndex_;
  CCollisionIndex attackIndex_;
  bool terrainIndexed_ = false;
  static constexpr size_t kCandidateDepths = 4;
  std::vector<std::vector<uint32_t>> candidates_;  // one per nesting depth (a callback may query)
  size_t candidateDepth_ = 0;
};
