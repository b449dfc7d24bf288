#include "src/stage/CCollManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/VeskLog.h"

namespace {

struct stShape {
  int32_t shape;
  CVector2 a, b;
  float radius;
};

stShape ShapeOf(const CCollision& r) { return stShape{r.shape, r.a, r.b, r.radius}; }

bool SameShape(const stShape& s, const CCollision& r) {
  const stShape now = ShapeOf(r);
  return std::memcmp(&s, &now, sizeof s) == 0;
}

}  // namespace

void CCollManager::Init() {
  if (!initialised_) {
    actorPool_.resize(kPoolSize);
    terrainPool_.resize(kPoolSize);
    for (auto& list : lists_) list.assign(kPoolSize, nullptr);
    farthest_.reserve(kPoolSize);
    candidates_.resize(kCandidateDepths);
    initialised_ = true;
  }
  for (size_t& count : counts_) count = 0;
  actorUsed_ = 0;
  terrainUsed_ = 0;
  farthestBuilt_ = false;
}

void CCollManager::Reset() {
  for (size_t& count : counts_) count = 0;
}

CCollision* CCollManager::TakeActorRecord() {
  if (!initialised_ || actorUsed_ >= kPoolSize) return nullptr;
  CCollision* r = &actorPool_[actorUsed_++];
  *r = CCollision();
  return r;
}

void CCollManager::Append(int32_t list, CCollision* record) {
  if (counts_[list] >= kPoolSize) return;
  lists_[list][counts_[list]++] = record;
}

float CCollManager::FocusDistance(const CCollision& r) const {
  // Distance from the focus to the box along the farther axis (0 inside): the window is square, and the
  // side walls and the kill zone, which reach the focus on one axis, keep their place.
  const float dx = std::max({r.a.x - focus_.x, 0.0f, focus_.x - r.b.x});
  const float dy = std::max({r.a.y - focus_.y, 0.0f, focus_.y - r.b.y});
  const float d = std::max(dx, dy);
  return std::isnan(d) ? INFINITY : d;
}

CCollision* CCollManager::TakeTerrainRecord(const CVector2& corner1, const CVector2& corner2) {
  if (!initialised_) return nullptr;
  if (terrainUsed_ < kPoolSize && counts_[kListTerrain] < kPoolSize) {
    CCollision* r = &terrainPool_[terrainUsed_++];
    *r = CCollision();
    Append(kListTerrain, r);
    if (farthestBuilt_) {
      farthest_.emplace_back(0.0f, static_cast<uint32_t>(r - terrainPool_.data()));
    }
    return r;
  }
  if (!overflowLogged_) {
    overflowLogged_ = true;
    VeskLog::WriteError("CCollManager: more than %zu terrain boxes in one frame; the farthest from the view are "
                        "dropped",
                        kPoolSize);
  }
  ++droppedTerrain_;
  if (counts_[kListTerrain] == 0) return nullptr;  // a pool taken while the list was emptied by Reset
  const auto less = [](const std::pair<float, uint32_t>& x, const std::pair<float, uint32_t>& y) { return x < y; };
  if (!farthestBuilt_) {
    farthest_.clear();
    for (size_t i = 0; i < counts_[kListTerrain]; ++i) {
      const CCollision* r = lists_[kListTerrain][i];
      farthest_.emplace_back(FocusDistance(*r), static_cast<uint32_t>(r - terrainPool_.data()));
    }
    std::make_heap(farthest_.begin(), farthest_.end(), less);
    farthestBuilt_ = true;
  }
  CCollision probe;
  probe.SetBox(kCollSolid, nullptr, nullptr, corner1, corner2, nullptr);
  const float distance = FocusDistance(probe);
  // Ties go against the newcomer: the boxes registered first stay.
  if (farthest_.empty() || !(distance < farthest_.front().first)) return nullptr;
  std::pop_heap(farthest_.begin(), farthest_.end(), less);
  const uint32_t slot = farthest_.back().second;
  farthest_.back().first = distance;
  std::push_heap(farthest_.begin(), farthest_.end(), less);
  CCollision* r = &terrainPool_[slot];
  *r = CCollision();
  return r;  // keeps the evicted record's place in the list
}

void CCollManager::TestAgainstList(CCollision* tested, int32_t list, CCollisionIndex& index, CCollisionIndex* own,
                                   uint32_t ownPosition) {
  if (!tested) return;
  // Callbacks may query the terrain while this list is walked: each depth has a buffer of its own, and
  // the buffers never move (a deeper nesting than reserved gets a local one).
  std::vector<uint32_t> local;
  std::vector<uint32_t>& candidates = candidateDepth_ < candidates_.size() ? candidates_[candidateDepth_] : local;
  ++candidateDepth_;
  CCollisionIndex::stBounds area = CCollisionIndex::BoundsOf(*tested);
  size_t queried = counts_[list];
  index.Query(area, -1, queried, &candidates);
  int64_t last = -1;
  for (size_t k = 0;;) {
    if (k == candidates.size()) {
      // Records appended by the callbacks are reached as a walk of the list would reach them.
      if (counts_[list] == queried) break;
      queried = counts_[list];
      index.Query(area, last, queried, &candidates);
      k = 0;
      continue;
    }
    const uint32_t i = candidates[k++];
    last = i;
    CCollision* listed = lists_[list][i];
    if (listed == tested || !listed || !listed->owner) continue;
    if (!CCollision::Test(*tested, *listed) || !listed->hit) continue;
    const stShape testedBefore = ShapeOf(*tested);
    const stShape listedBefore = ShapeOf(*listed);
    listed->hit(tested, listed);
    if (!SameShape(listedBefore, *listed)) index.MarkMoved(i);
    if (!SameShape(testedBefore, *tested)) {
      if (own) own->MarkMoved(ownPosition);
      const CCollisionIndex::stBounds moved = CCollisionIndex::BoundsOf(*tested);
      if (!CCollisionIndex::Contains(area, moved)) {
        area = moved;
        queried = counts_[list];
        index.Query(area, last, queried, &candidates);
        k = 0;
      }
    }
  }
  --candidateDepth_;
}

void CCollManager::TestQueryAgainstTerrain(CCollision* query) {
  if (!terrainIndexed_) {
    // Outside a resolve: a plain walk of the list.
    for (size_t i = 0; i < counts_[kListTerrain]; ++i) {
      CCollision* terrain = lists_[kListTerrain][i];
      if (!terrain || terrain == query || !query->owner) continue;
      if (CCollision::Test(*terrain, *query) && query->hit) query->hit(terrain, query);
    }
    return;
  }
  // The query is the listed side: every terrain record near it is tested against it, in list order.
  if (!query->owner) return;
  std::vector<uint32_t> local;
  std::vector<uint32_t>& candidates = candidateDepth_ < candidates_.size() ? candidates_[candidateDepth_] : local;
  ++candidateDepth_;
  terrainIndex_.Query(CCollisionIndex::BoundsOf(*query), -1, counts_[kListTerrain], &candidates);
  for (uint32_t i : candidates) {
    CCollision* terrain = lists_[kListTerrain][i];
    if (!terrain || terrain == query) continue;
    if (CCollision::Test(*terrain, *query) && query->hit) query->hit(terrain, query);
  }
  --candidateDepth_;
}

void CCollManager::ResolveBodies() {
  terrainIndex_.Build(lists_[kListTerrain].data(), counts_[kListTerrain], false);
  terrainIndexed_ = true;
  for (size_t n = 0; n < counts_[kListBodies]; ++n) {
    CCollision* body = lists_[kListBodies][n];
    TestAgainstList(body, kListTerrain, terrainIndex_, nullptr, 0);
    Append(kListLate, body);
    if (body && body->post) body->post(body);
  }
}

void CCollManager::ResolveTerrainAttacks() {
  if (counts_[kListAttacks] == 0) return;
  // Terrain records are always boxes (only box registrations reach the list), and a circle never hits a
  // box: the attack circles need no place in this index.
  attackIndex_.Build(lists_[kListAttacks].data(), counts_[kListAttacks], true);
  for (size_t n = 0; n < counts_[kListTerrain]; ++n) {
    TestAgainstList(lists_[kListTerrain][n], kListAttacks, attackIndex_, &terrainIndex_, static_cast<uint32_t>(n));
  }
}

void CCollManager::ResolveLate() {
  lateIndex_.Build(lists_[kListLate].data(), counts_[kListLate], false);
  attackIndex_.Build(lists_[kListAttacks].data(), counts_[kListAttacks], false);
  for (size_t n = 0; n < counts_[kListLate]; ++n) {
    CCollision* late = lists_[kListLate][n];
    TestAgainstList(late, kListLate, lateIndex_, &lateIndex_, static_cast<uint32_t>(n));
    TestAgainstList(late, kListAttacks, attackIndex_, &lateIndex_, static_cast<uint32_t>(n));
  }
}

void CCollManager::Resolve() {
  if (!initialised_) return;
  ResolveBodies();
  ResolveTerrainAttacks();
  ResolveLate();
  terrainIndexed_ = false;
  for (size_t& count : counts_) count = 0;
  actorUsed_ = 0;
  terrainUsed_ = 0;
  farthestBuilt_ = false;
}
