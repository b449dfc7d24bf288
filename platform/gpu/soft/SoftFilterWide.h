#pragma once
// The texel filters of the axis-aligned fast path on 16 pixels at a time with AVX-512 (F, BW, VL), 8 with
// AVX2, or 4 with SSE2. The same integer arithmetic as SoftSpans' SSE2 code, so the same pixels.
#include <cstdint>
#include <vector>

namespace SoftFilterWide {

// Column of a texture run: texel indices (address mode applied) and weight of the right one.
struct stColumn {
  int32_t c0, c1;
  uint32_t fx;
};

// 16 output columns (8 with AVX2, in the first halves). `window`: every texel they read lies in
// [base, base + 32) ([base, base + 16)), so a row filters them from two loads and permutes (left/right are
// offsets from base); otherwise left/right are texel indices for gathers.
struct alignas(64) stGroup {
  int32_t left[16], right[16];
  int32_t weightLo[16], weightHi[16];  // each column's weight on the 16-bit lanes its channels take
  int32_t base;
  int32_t inLo, inHi;  // lanes of the two loads inside the row
  int32_t live;        // columns that exist (the last group may be short)
  bool window;
};

// 4 output columns for SSE2, which has no variable permute: texel indices, and `pairs` when every right
// column is its left one's neighbour, so that one 64-bit load fetches both.
struct alignas(16) stQuad {
  int32_t left[4], right[4];
  int32_t weight[4];  // on both 16-bit halves of the column's 32-bit lane
  int32_t live;
  bool pairs;
};

// A draw's columns, laid out once for all its rows.
class CRowFilter {
 public:
  // `lanes`: 16 with AVX-512, 8 with AVX2, 4 with SSE2 (stSoftKernels::filterLanes); false (nothing prepared) for any
  // other number. `width` is the texture's.
  bool Prepare(int32_t lanes, const stColumn* cols, int32_t n, int32_t width, bool linear);
  // One row of horizontally filtered texels: src is the texture row, `opaque` is or-ed into every texel
  // first (the alpha of X8 texels). out holds n.
  void Row(const uint32_t* src, uint32_t opaque, uint32_t* out) const;
  // Row into `out`, and Lerp256 of `top` (a filtered row) with it, weight fy of the new one, into `lerped`.
  void RowLerp(const uint32_t* src, uint32_t opaque, const uint32_t* top, uint32_t fy, uint32_t* out,
               uint32_t* lerped) const;

 private:
  void Row8(const uint32_t* src, uint32_t opaque, const uint32_t* top, uint32_t fy, uint32_t* out,
            uint32_t* lerped) const;
  void Row16(const uint32_t* src, uint32_t opaque, const uint32_t* top, uint32_t fy, uint32_t* out,
             uint32_t* lerped) const;
  void Row4(const uint32_t* src, uint32_t opaque, const uint32_t* top, uint32_t fy, uint32_t* out,
            uint32_t* lerped) const;

  std::vector<stGroup> groups_;
  std::vector<stQuad> quads_;
  int32_t count_ = 0, lanes_ = 16;
  bool linear_ = false;
};

}  // namespace SoftFilterWide
