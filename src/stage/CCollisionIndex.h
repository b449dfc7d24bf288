#pragma once
// A uniform grid over one list of collision records, so that a resolve looks at the few listed records
// near a tested one instead of the whole list, while calling them in list order exactly as a walk of the
// list would. Built once per resolve step; the records appended or moved after the build are kept apart
// and always offered as candidates. Buffers are kept between frames: no allocation in a steady frame.
#include <cstddef>
#include <cstdint>
#include <vector>

class CCollision;

class CCollisionIndex {
 public:
  struct stBounds {
    float x1, y1, x2, y2;
  };
  // The box around a record (a circle's square); records that are neither shape get an empty box.
  static stBounds BoundsOf(const CCollision& record);
  // Non-strict: the candidates must include everything the exact tests could accept.
  static bool Contains(const stBounds& outer, const stBounds& inner) {
    return outer.x1 <= inner.x1 && outer.y1 <= inner.y1 && outer.x2 >= inner.x2 && outer.y2 >= inner.y2;
  }

  // Indexes list[0, count). With `boxesOnly`, circles are left out (for testers that are boxes).
  void Build(CCollision* const* list, size_t count, bool boxesOnly);
  // Indices above `after` (all when after is -1) whose records may touch `area`, ascending, without
  // repeats: the grid's, the big records', the moved ones' and those appended since the build up to
  // `count` (the list's size now).
  void Query(const stBounds& area, int64_t after, size_t count, std::vector<uint32_t>* out);
  // A record's geometry changed after the build: always a candidate from now on.
  void MarkMoved(uint32_t index);
  // Nothing indexed at all (no list entries and nothing to offer).
  bool Empty() const { return indexed_ == 0; }

 private:
  size_t indexed_ = 0;
  float cellSize_ = 64.0f;
  float originX_ = 0.0f, originY_ = 0.0f;
  int32_t columns_ = 0, rows_ = 0;
  std::vector<uint32_t> cellStart_;  // columns x rows + 1 offsets into cellItems_
  std::vector<uint32_t> cellItems_;
  std::vector<uint32_t> big_;    // too big for the grid, or with a coordinate no cell holds
  std::vector<uint32_t> moved_;
  std::vector<stBounds> bounds_;  // per indexed record
  std::vector<uint8_t> inGrid_;
  std::vector<uint32_t> cellScratch_;
};
