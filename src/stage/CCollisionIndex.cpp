#include "src/stage/CCollisionIndex.h"

#include <algorithm>
#include <cmath>

#include "src/stage/CCollision.h"

namespace {
// A record wider or taller than this many cells goes to the big list (side walls, the kill zone, the
// camera's strips): it would otherwise fill whole rows of the grid.
constexpr float kMaxCellsAcross = 4.0f;
// The grid never has more cells than this along an axis; a wider spread makes the cells bigger.
constexpr float kMaxCellsPerAxis = 512.0f;
constexpr float kBaseCellSize = 64.0f;
constexpr float kMinCellBudget = 4096.0f;
constexpr float kCellsPerRecord = 8.0f;
}  // namespace

CCollisionIndex::stBounds CCollisionIndex::BoundsOf(const CCollision& r) {
  if (r.shape == kShapeBox) return {r.a.x, r.a.y, r.b.x, r.b.y};
  if (r.shape == kShapeCircle) {
    const float reach = std::fabs(r.radius);
    return {r.a.x - reach, r.a.y - reach, r.a.x + reach, r.a.y + reach};
  }
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

void CCollisionIndex::Build(CCollision* const* list, size_t count, bool boxesOnly) {
  indexed_ = count;
  big_.clear();
  moved_.clear();
  bounds_.resize(count);
  inGrid_.assign(count, 0);
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
  bool any = false;
  const float limit = kBaseCellSize * kMaxCellsAcross;
  for (size_t i = 0; i < count; ++i) {
    const CCollision* r = list[i];
    if (!r || !r->owner || (boxesOnly && r->shape != kShapeBox) ||
        (r->shape != kShapeBox && r->shape != kShapeCircle)) {
      continue;  // never a hit for this tester
    }
    const stBounds b = BoundsOf(*r);
    bounds_[i] = b;
    // NaN fails every comparison: such a record goes to the big list and is always tested exactly.
    if (!(b.x2 - b.x1 <= limit) || !(b.y2 - b.y1 <= limit)) {
      big_.push_back(static_cast<uint32_t>(i));
      continue;
    }
    inGrid_[i] = 1;
    if (!any) {
      minX = b.x1, minY = b.y1, maxX = b.x2, maxY = b.y2;
      any = true;
    } else {
      minX = std::min(minX, b.x1), minY = std::min(minY, b.y1);
      maxX = std::max(maxX, b.x2), maxY = std::max(maxY, b.y2);
    }
  }
  columns_ = rows_ = 0;
  cellStart_.assign(1, 0);
  cellItems_.clear();
  if (!any) return;
  cellSize_ = kBaseCellSize;
  const float spread = std::max(maxX - minX, maxY - minY);
  while (spread / cellSize_ >= kMaxCellsPerAxis && cellSize_ < 1e30f) cellSize_ *= 2.0f;
  // A few records far apart (a lift or an item falling below the stage for ever) would otherwise leave a
  // large, nearly empty grid to clear at every build: the cells stay in proportion to the records.
  const float budget = std::max(kMinCellBudget, kCellsPerRecord * static_cast<float>(count));
  auto cellsAt = [&](float size) { return ((maxX - minX) / size + 1.0f) * ((maxY - minY) / size + 1.0f); };
  while (cellsAt(cellSize_) > budget && cellSize_ < 1e30f) cellSize_ *= 2.0f;
  originX_ = minX;
  originY_ = minY;
  columns_ = static_cast<int32_t>((maxX - minX) / cellSize_) + 1;
  rows_ = static_cast<int32_t>((maxY - minY) / cellSize_) + 1;
  const size_t cells = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
  cellStart_.assign(cells + 1, 0);
  auto span = [this](const stBounds& b, int32_t* c1, int32_t* r1, int32_t* c2, int32_t* r2) {
    *c1 = std::clamp(static_cast<int32_t>((b.x1 - originX_) / cellSize_), 0, columns_ - 1);
    *r1 = std::clamp(static_cast<int32_t>((b.y1 - originY_) / cellSize_), 0, rows_ - 1);
    *c2 = std::clamp(static_cast<int32_t>((b.x2 - originX_) / cellSize_), 0, columns_ - 1);
    *r2 = std::clamp(static_cast<int32_t>((b.y2 - originY_) / cellSize_), 0, rows_ - 1);
  };
  for (size_t i = 0; i < count; ++i) {
    if (!inGrid_[i]) continue;
    int32_t c1, r1, c2, r2;
    span(bounds_[i], &c1, &r1, &c2, &r2);
    for (int32_t r = r1; r <= r2; ++r)
      for (int32_t c = c1; c <= c2; ++c) ++cellStart_[static_cast<size_t>(r) * columns_ + c + 1];
  }
  for (size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
  cellItems_.resize(cellStart_[cells]);
  cellScratch_.assign(cellStart_.begin(), cellStart_.end() - 1);
  // Ascending indices within each cell, because the records are visited in list order.
  for (size_t i = 0; i < count; ++i) {
    if (!inGrid_[i]) continue;
    int32_t c1, r1, c2, r2;
    span(bounds_[i], &c1, &r1, &c2, &r2);
    for (int32_t r = r1; r <= r2; ++r)
      for (int32_t c = c1; c <= c2; ++c) cellItems_[cellScratch_[static_cast<size_t>(r) * columns_ + c]++] = uint32_t(i);
  }
}

void CCollisionIndex::MarkMoved(uint32_t index) {
  if (index < indexed_ && std::find(moved_.begin(), moved_.end(), index) == moved_.end()) moved_.push_back(index);
}

void CCollisionIndex::Query(const stBounds& area, int64_t after, size_t count, std::vector<uint32_t>* out) {
  out->clear();
  if (big_.empty() && moved_.empty() && count <= indexed_ &&
      (columns_ == 0 || !(area.x2 >= originX_ && area.y2 >= originY_ &&
                          area.x1 <= originX_ + cellSize_ * float(columns_) &&
                          area.y1 <= originY_ + cellSize_ * float(rows_)))) {
    return;  // nothing near: the common case for a box far from every record
  }
  const auto wanted = [after](uint32_t i) { return static_cast<int64_t>(i) > after; };
  if (columns_ > 0) {
    const bool finite = std::isfinite(area.x1) && std::isfinite(area.y1) && std::isfinite(area.x2) &&
                        std::isfinite(area.y2);
    int32_t c1 = 0, r1 = 0, c2 = columns_ - 1, r2 = rows_ - 1;
    if (finite) {
      // Cells are cut by truncation of offsets that may be negative: widen by one cell to stay safe.
      const float fx1 = std::floor((area.x1 - originX_) / cellSize_) - 1.0f;
      const float fy1 = std::floor((area.y1 - originY_) / cellSize_) - 1.0f;
      const float fx2 = std::floor((area.x2 - originX_) / cellSize_) + 1.0f;
      const float fy2 = std::floor((area.y2 - originY_) / cellSize_) + 1.0f;
      c1 = static_cast<int32_t>(std::clamp(fx1, 0.0f, float(columns_ - 1)));
      r1 = static_cast<int32_t>(std::clamp(fy1, 0.0f, float(rows_ - 1)));
      c2 = static_cast<int32_t>(std::clamp(fx2, 0.0f, float(columns_ - 1)));
      r2 = static_cast<int32_t>(std::clamp(fy2, 0.0f, float(rows_ - 1)));
      if (fx2 < 0.0f || fy2 < 0.0f || fx1 > float(columns_ - 1) || fy1 > float(rows_ - 1)) c2 = c1 - 1;  // outside
    }
    for (int32_t r = r1; r <= r2 && c1 <= c2; ++r) {
      for (int32_t c = c1; c <= c2; ++c) {
        const size_t cell = static_cast<size_t>(r) * columns_ + c;
        for (uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
          const uint32_t i = cellItems_[k];
          if (!wanted(i)) continue;
          const stBounds& b = bounds_[i];
          if (b.x1 <= area.x2 && b.x2 >= area.x1 && b.y1 <= area.y2 && b.y2 >= area.y1) out->push_back(i);
        }
      }
    }
  }
  for (uint32_t i : big_)
    if (wanted(i)) out->push_back(i);
  for (uint32_t i : moved_)
    if (wanted(i)) out->push_back(i);
  for (size_t i = indexed_; i < count; ++i)
    if (wanted(uint32_t(i))) out->push_back(static_cast<uint32_t>(i));
  std::sort(out->begin(), out->end());
  out->erase(std::unique(out->begin(), out->end()), out->end());
}
