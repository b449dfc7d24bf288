#pragma once
// A set-up triangle: its edges in 1/256 pixel and its attribute planes. Shared by the general path and
// the fast paths, so that both start from the same numbers.
#include <algorithm>
#include <cstdint>

#include "platform/gpu/soft/CSoftRasterizer.h"
#include "platform/gpu/soft/SoftPixel.h"

struct stSoftEdge {
  int64_t dx, dy;  // b - a in 1/256 pixel
  int64_t ax, ay;
  int64_t bias;  // 0 for top and left edges, 1 otherwise
};

struct stSoftTriangle {
  stSoftEdge edges[3];
  int32_t rowFirst, rowLast;  // pixel rows that may hold covered pixels (inside the clip)
  int32_t colFirst, colLast;  // the same for columns
  int32_t ox, oy;             // pixel origin of the planes
  bool perspective;           // rhw differ: the planes hold attribute * rhw, and `q` holds rhw
  bool constantColor;         // the colour is `color` everywhere
  uint32_t color;
  uint32_t texSetMask;  // texture-coordinate sets with planes
  bool minify[Gpu::kStageCount];
  SoftPixel::stPlane q, z;
  SoftPixel::stPlane colorPlane[4];  // B, G, R, A
  SoftPixel::stPlane tex[8][2];
  SoftPixel::stPlane fog;  // set up only when the draw fogs
};

// A triangle set up by one DrawTrianglePair for the next (see there).
struct stSoftPairCarry {
  bool valid = false;     // `tri` and `drawable` hold the next pair's first triangle
  bool drawable = false;  // it covers something
  stSoftTriangle tri;
};

namespace SoftTriangle {
// Sets the triangle up; false when it covers nothing (culled, degenerate, dropped or outside the clip).
bool Setup(const stSoftDrawState& state, const stSoftVertex& v0, const stSoftVertex& v1, const stSoftVertex& v2,
           stSoftTriangle* tri);
// The covered pixels of row y inside the clip: [*x0, *x1). False when there is none.
bool RowSpan(const stSoftDrawState& state, const stSoftTriangle& tri, int32_t y, int32_t* x0, int32_t* x1);
// The same spans row after row, with one division per edge for the whole triangle (RowSpan's numbers).
class CRowWalker {
 public:
  CRowWalker(const stSoftDrawState& state, const stSoftTriangle& tri, int32_t firstRow);
  // The span of the current row, then moves to the next one.
  bool Next(int32_t* x0, int32_t* x1);
  // The spans of the next `count` rows at once, as Next gives them: row i's pixels are [x0[i], x1[i]),
  // none where x0[i] >= x1[i]. Edge by edge, so that no row waits for the one before it on every edge.
  void Spans(int32_t count, int32_t* x0, int32_t* x1);

 private:
  struct stBound {  // floor(k / d) as q + r / d, 0 <= r < d; k grows by step each row
    int64_t q, r, d, stepQ, stepR;
    int side;  // 1 right bound, -1 left bound, 0 horizontal edge (r holds k)
  };
  void SlopedSpans(int32_t count, int32_t* x0, int32_t* x1);

  stBound bounds_[3];
  int64_t clipLeft_, clipRight_;
};
// Inline: it runs once a row of every triangle.
inline bool CRowWalker::Next(int32_t* x0, int32_t* x1) {
  int64_t left = clipLeft_, right = clipRight_;
  bool any = true;
  for (stBound& b : bounds_) {
    if (b.side == 0) {
      any = any && b.r >= 0;
      b.r += b.stepR;
      continue;
    }
    if (b.side > 0) {
      right = std::min<int64_t>(right, b.q);
    } else {
      left = std::max<int64_t>(left, -b.q);
    }
    b.q += b.stepQ;
    b.r += b.stepR;
    // Branch-free: the carry of a sloped edge is as good as random from row to row.
    const int64_t carry = b.r >= b.d ? 1 : 0;
    b.r -= carry * b.d;
    b.q += carry;
  }
  if (!any || left > right) return false;
  *x0 = int32_t(left);
  *x1 = int32_t(right + 1);
  return true;
}

// The texture-coordinate set a stage reads, or -1 when the stage samples nothing.
int StageTexSet(const stSoftDrawState& state, int stage);
}  // namespace SoftTriangle
