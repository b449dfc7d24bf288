#include "platform/gpu/soft/CSoftRasterizer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/gpu/soft/SoftGeneral.h"
#include "platform/gpu/soft/SoftSpans.h"
#include "platform/gpu/soft/SoftTriangle.h"

namespace {

std::atomic<bool> g_fastPaths{true};

int64_t CeilDiv256(int64_t v) { return v >= 0 ? (v + 255) / 256 : -((-v) / 256); }

bool SamePlane(const SoftPixel::stPlane& a, const SoftPixel::stPlane& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Texture planes along the axes: u depends on x alone, v on y alone.
bool AlongAxes(const stSoftTriangle& t, int set) { return t.tex[set][0].b == 0.0f && t.tex[set][1].a == 0.0f; }

// Two triangles of one quad often get texture planes a last bit apart. What the pixels depend on is the
// texel position in 1/256 texel per column and per row; when those agree over the rectangle, either
// triangle's planes give every pixel of both.
bool SameTexelTables(const stSoftDrawState& state, const stSoftTriangle& a, const stSoftTriangle& b,
                     const stGpuRect& pixels) {
  const int set = state.fast.texSet;
  if (!AlongAxes(a, set) || !AlongAxes(b, set)) return false;
  const stSoftTexture& t = state.stages[0].texture;
  const float su = float(t.width) * 256.0f, sv = float(t.height) * 256.0f;
  const SoftPixel::stPlane &ua = a.tex[set][0], &ub = b.tex[set][0], &va = a.tex[set][1], &vb = b.tex[set][1];
  const float ey = float(pixels.top - a.oy);
  const float rowA = SoftPixel::RowValue(ua, ey), rowB = SoftPixel::RowValue(ub, ey);
  for (int32_t x = pixels.left; x < pixels.right; ++x) {
    const float ex = float(x - a.ox);
    if (SoftPixel::TexelFixed(SoftPixel::PlaneValue(ua, ex, rowA), su) !=
        SoftPixel::TexelFixed(SoftPixel::PlaneValue(ub, ex, rowB), su)) {
      return false;
    }
  }
  for (int32_t y = pixels.top; y < pixels.bottom; ++y) {
    const float ey2 = float(y - a.oy);
    if (SoftPixel::TexelFixed(SoftPixel::RowValue(va, ey2), sv) !=
        SoftPixel::TexelFixed(SoftPixel::RowValue(vb, ey2), sv)) {
      return false;
    }
  }
  return true;
}

// The pixels of the rectangle two triangles make, or false when they make none or their pixels would
// differ from plane to plane (then each is drawn by itself).
bool RectangleOf(const stSoftDrawState& state, const stSoftTriangle& a, const stSoftTriangle& b, stGpuRect* out) {
  if (a.perspective || b.perspective || a.ox != b.ox || a.oy != b.oy || a.minify[0] != b.minify[0]) return false;
  if (a.constantColor != b.constantColor || (a.constantColor && a.color != b.color)) return false;
  if (!a.constantColor) {
    for (int k = 0; k < 4; ++k) {
      if (!SamePlane(a.colorPlane[k], b.colorPlane[k])) return false;
    }
  }
  const int set = state.fast.texSet;
  const bool sameTex = SamePlane(a.tex[set][0], b.tex[set][0]) && SamePlane(a.tex[set][1], b.tex[set][1]);
  int64_t xs[6], ys[6];
  for (int i = 0; i < 3; ++i) {
    xs[i] = a.edges[i].ax;
    ys[i] = a.edges[i].ay;
    xs[i + 3] = b.edges[i].ax;
    ys[i + 3] = b.edges[i].ay;
  }
  const int64_t x0 = *std::min_element(xs, xs + 6), x1 = *std::max_element(xs, xs + 6);
  const int64_t y0 = *std::min_element(ys, ys + 6), y1 = *std::max_element(ys, ys + 6);
  unsigned masks[2] = {0, 0};
  for (int i = 0; i < 6; ++i) {
    if ((xs[i] != x0 && xs[i] != x1) || (ys[i] != y0 && ys[i] != y1)) return false;
    masks[i / 3] |= 1u << ((xs[i] == x1 ? 1 : 0) | (ys[i] == y1 ? 2 : 0));
  }
  // Each triangle holds three corners; the two missing ones are opposite, so they share the diagonal.
  const unsigned missA = 15u & ~masks[0], missB = 15u & ~masks[1];
  if (__builtin_popcount(missA) != 1 || __builtin_popcount(missB) != 1) return false;
  if ((missA | missB) != 9u && (missA | missB) != 6u) return false;
  // Left and top edges in, right and bottom out: pixel centres in [x0, x1) x [y0, y1).
  out->left = int32_t(std::max<int64_t>(CeilDiv256(x0), state.clip.left));
  out->right = int32_t(std::min<int64_t>(CeilDiv256(x1), state.clip.right));
  out->top = int32_t(std::max<int64_t>(CeilDiv256(y0), state.clip.top));
  out->bottom = int32_t(std::min<int64_t>(CeilDiv256(y1), state.clip.bottom));
  return sameTex || SameTexelTables(state, a, b, *out);
}

void DrawSetUp(const stSoftDrawState& state, const stSoftTriangle& tri) {
  if (state.written) state.written->Add(tri.rowFirst, tri.rowLast, tri.colFirst, tri.colLast);
  if (state.fast.on && g_fastPaths && SoftSpans::DrawTriangle(state, tri)) return;
  SoftTriangle::CRowWalker rows(state, tri, tri.rowFirst);
  for (int32_t y = tri.rowFirst; y <= tri.rowLast; ++y) {
    int32_t x0, x1;
    if (rows.Next(&x0, &x1)) SoftGeneral::Span(state, tri, y, x0, x1);
  }
}

}  // namespace

void CSoftRasterizer::SetFastPaths(bool on) { g_fastPaths = on; }
bool CSoftRasterizer::FastPaths() { return g_fastPaths; }

void CSoftRasterizer::DrawTriangle(const stSoftDrawState& state, const stSoftVertex& v0, const stSoftVertex& v1,
                                   const stSoftVertex& v2) {
  stSoftTriangle tri;
  if (SoftTriangle::Setup(state, v0, v1, v2, &tri)) DrawSetUp(state, tri);
}

bool CSoftRasterizer::DrawTrianglePair(const stSoftDrawState& state, const stSoftVertex& a0, const stSoftVertex& a1,
                                       const stSoftVertex& a2, const stSoftVertex& b0, const stSoftVertex& b1,
                                       const stSoftVertex& b2, stSoftPairCarry* carry) {
  stSoftTriangle a, b;
  bool hasA;
  if (carry && carry->valid) {
    a = carry->tri;
    hasA = carry->drawable;
  } else {
    hasA = SoftTriangle::Setup(state, a0, a1, a2, &a);
  }
  const bool pairing = state.fast.on && g_fastPaths;
  // b is set up when it may join a, or when it is carried to the next call.
  const bool hasB = pairing && (hasA || carry) && SoftTriangle::Setup(state, b0, b1, b2, &b);
  stGpuRect pixels;
  if (hasA && hasB && RectangleOf(state, a, b, &pixels) && SoftSpans::DrawRect(state, a, pixels)) {
    if (state.written && pixels.left < pixels.right && pixels.top < pixels.bottom) {
      state.written->Add(pixels.top, pixels.bottom - 1, pixels.left, pixels.right - 1);
    }
    if (carry) carry->valid = false;
    return true;
  }
  if (hasA) DrawSetUp(state, a);
  if (carry) {
    carry->valid = pairing;
    carry->drawable = hasB;
    if (hasB) carry->tri = b;
  }
  return false;
}
