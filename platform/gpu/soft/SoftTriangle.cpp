#include "platform/gpu/soft/SoftTriangle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kMaxCoordinate = 2097152.0;  // 2^21 pixels keeps every edge product inside 64 bits

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}

// floor(v) for |v| well inside 64 bits, without a library call.
int64_t FloorToInt(double v) {
  const int64_t t = int64_t(v);  // toward zero
  return t - (double(t) > v ? 1 : 0);
}

struct stPlaneMaker {
  double x1, y1, x2, y2, det;  // vertices 1 and 2 relative to vertex 0, in pixels
  double offX, offY;           // origin relative to vertex 0

  SoftPixel::stPlane Make(double a0, double a1, double a2) const {
    const double A = ((a1 - a0) * y2 - (a2 - a0) * y1) / det;
    const double B = ((a2 - a0) * x1 - (a1 - a0) * x2) / det;
    const double C = a0 + A * offX + B * offY;
    return {float(A), float(B), float(C)};
  }
};

}  // namespace

namespace SoftTriangle {

int StageTexSet(const stSoftDrawState& state, int stage) {
  for (int s = 0; s <= stage; ++s) {
    if (state.stages[s].colorOp == Gpu::TopDisable) return -1;
  }
  const stSoftStage& st = state.stages[stage];
  if (!st.texture.texels) return -1;
  return int(st.texCoordIndex & 7);
}

bool Setup(const stSoftDrawState& state, const stSoftVertex& v0, const stSoftVertex& v1, const stSoftVertex& v2,
           stSoftTriangle* tri) {
  const stSoftVertex* in[3] = {&v0, &v1, &v2};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    const stSoftVertex& v = *in[i];
    // Also rejects NaN: every comparison with it is false.
    if (!(v.rhw > 0.0f) || !std::isfinite(v.rhw)) return false;
    if (!(std::fabs(double(v.x)) <= kMaxCoordinate) || !(std::fabs(double(v.y)) <= kMaxCoordinate)) return false;
    X[i] = FloorToInt(double(v.x) * 256.0 + 0.5);
    Y[i] = FloorToInt(double(v.y) * 256.0 + 0.5);
  }
  const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  // area > 0: clockwise on the screen (y grows downwards).
  if ((state.cullMode == Gpu::CullCcw && area < 0) || (state.cullMode == Gpu::CullCw && area > 0)) return false;

  int idx[3] = {0, 1, 2};
  if (area < 0) std::swap(idx[1], idx[2]);
  for (int i = 0; i < 3; ++i) {
    const int a = idx[i], b = idx[(i + 1) % 3];
    stSoftEdge& e = tri->edges[i];
    e.ax = X[a];
    e.ay = Y[a];
    e.dx = X[b] - X[a];
    e.dy = Y[b] - Y[a];
    const bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
    e.bias = topLeft ? 0 : 1;
  }

  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const int64_t rowFirst = std::max<int64_t>(FloorDiv(minY + 255, 256), state.clip.top);
  const int64_t rowLast = std::min<int64_t>(FloorDiv(maxY, 256), state.clip.bottom - 1);
  if (rowFirst > rowLast) return false;
  if (FloorDiv(minX + 255, 256) > state.clip.right - 1 || FloorDiv(maxX, 256) < state.clip.left) return false;
  tri->colFirst = int32_t(std::max<int64_t>(FloorDiv(minX + 255, 256), state.clip.left));
  tri->colLast = int32_t(std::min<int64_t>(FloorDiv(maxX, 256), state.clip.right - 1));
  tri->rowFirst = int32_t(rowFirst);
  tri->rowLast = int32_t(rowLast);

  const stSoftVertex& p0 = *in[idx[0]];
  const stSoftVertex& p1 = *in[idx[1]];
  const stSoftVertex& p2 = *in[idx[2]];
  // The planes' origin is the corner of the bounding box, so the two triangles of a rectangle share it.
  tri->ox = int32_t(FloorDiv(minX, 256));
  tri->oy = int32_t(FloorDiv(minY, 256));
  stPlaneMaker pm;
  pm.x1 = double(X[idx[1]] - X[idx[0]]) / 256.0;
  pm.y1 = double(Y[idx[1]] - Y[idx[0]]) / 256.0;
  pm.x2 = double(X[idx[2]] - X[idx[0]]) / 256.0;
  pm.y2 = double(Y[idx[2]] - Y[idx[0]]) / 256.0;
  pm.det = pm.x1 * pm.y2 - pm.x2 * pm.y1;
  pm.offX = double(tri->ox) - double(X[idx[0]]) / 256.0;
  pm.offY = double(tri->oy) - double(Y[idx[0]]) / 256.0;

  tri->perspective = !(p0.rhw == p1.rhw && p1.rhw == p2.rhw);
  const double q0 = tri->perspective ? p0.rhw : 1.0, q1 = tri->perspective ? p1.rhw : 1.0,
               q2 = tri->perspective ? p2.rhw : 1.0;
  // Without perspective q is 1 everywhere (what Make gives for three 1s); depth only where it is tested.
  tri->q = tri->perspective ? pm.Make(q0, q1, q2) : SoftPixel::stPlane{0.0f, 0.0f, 1.0f};
  tri->z = state.zEnable && state.depth.depth ? pm.Make(p0.z, p1.z, p2.z) : SoftPixel::stPlane{0.0f, 0.0f, 0.0f};

  tri->constantColor = state.shadeMode == Gpu::ShadeFlat || (p0.diffuse == p1.diffuse && p1.diffuse == p2.diffuse);
  tri->color = state.shadeMode == Gpu::ShadeFlat ? v0.diffuse : p0.diffuse;
  if (!tri->constantColor) {
    for (int k = 0; k < 4; ++k) {
      tri->colorPlane[k] = pm.Make(SoftPixel::Channel(p0.diffuse, k) * q0, SoftPixel::Channel(p1.diffuse, k) * q1,
                                   SoftPixel::Channel(p2.diffuse, k) * q2);
    }
  }

  if (state.fogEnable) tri->fog = pm.Make(double(p0.fog) * q0, double(p1.fog) * q1, double(p2.fog) * q2);
  tri->texSetMask = 0;
  for (int s = 0; s < int(Gpu::kStageCount); ++s) {
    tri->minify[s] = false;
    const int set = StageTexSet(state, s);
    if (set < 0) continue;
    if (!(tri->texSetMask & (1u << set))) {
      tri->texSetMask |= 1u << set;
      for (int c = 0; c < 2; ++c) {
        tri->tex[set][c] =
            pm.Make(double(p0.tex[set][c]) * q0, double(p1.tex[set][c]) * q1, double(p2.tex[set][c]) * q2);
      }
    }
    // Magnifying or minifying filter, from the texel step per pixel at the centroid.
    const SoftPixel::stPlane& pu = tri->tex[set][0];
    const SoftPixel::stPlane& pv = tri->tex[set][1];
    double dudx = pu.a, dudy = pu.b, dvdx = pv.a, dvdy = pv.b;
    if (tri->perspective) {
      const double cx = (pm.x1 + pm.x2) / 3.0 - pm.offX, cy = (pm.y1 + pm.y2) / 3.0 - pm.offY;
      const double q = tri->q.a * cx + tri->q.b * cy + tri->q.c;
      const double u = (pu.a * cx + pu.b * cy + pu.c) / q, v = (pv.a * cx + pv.b * cy + pv.c) / q;
      dudx = (pu.a - u * tri->q.a) / q;
      dudy = (pu.b - u * tri->q.b) / q;
      dvdx = (pv.a - v * tri->q.a) / q;
      dvdy = (pv.b - v * tri->q.b) / q;
    }
    const double w = state.stages[s].texture.width, h = state.stages[s].texture.height;
    const double lx = dudx * w * dudx * w + dvdx * h * dvdx * h;
    const double ly = dudy * w * dudy * w + dvdy * h * dvdy * h;
    tri->minify[s] = std::max(lx, ly) > 1.0;
  }
  return true;
}

bool RowSpan(const stSoftDrawState& state, const stSoftTriangle& tri, int32_t y, int32_t* x0, int32_t* x1) {
  int64_t left = state.clip.left, right = int64_t(state.clip.right) - 1;
  const int64_t py = int64_t(y) * 256;
  for (const stSoftEdge& e : tri.edges) {
    // Covered where dx * (py - ay) - dy * (px * 256 - ax) - bias >= 0.
    const int64_t k = e.dx * (py - e.ay) + e.dy * e.ax - e.bias;
    if (e.dy == 0) {
      if (k < 0) return false;
    } else if (e.dy > 0) {
      right = std::min(right, FloorDiv(k, 256 * e.dy));
    } else {
      left = std::max(left, -FloorDiv(k, -256 * e.dy));
    }
  }
  if (left > right) return false;
  *x0 = int32_t(left);
  *x1 = int32_t(right + 1);
  return true;
}

CRowWalker::CRowWalker(const stSoftDrawState& state, const stSoftTriangle& tri, int32_t firstRow)
    : clipLeft_(state.clip.left), clipRight_(int64_t(state.clip.right) - 1) {
  const int64_t py = int64_t(firstRow) * 256;
  for (int i = 0; i < 3; ++i) {
    const stSoftEdge& e = tri.edges[i];
    stBound& b = bounds_[i];
    // k(y) as in RowSpan; the right bound is floor(k / (256 dy)), the left one -floor(k / (-256 dy)).
    const int64_t k = e.dx * (py - e.ay) + e.dy * e.ax - e.bias;
    const int64_t step = e.dx * 256;
    if (e.dy == 0) {
      b = {0, k, 1, 0, step, 0};
      continue;
    }
    b.side = e.dy > 0 ? 1 : -1;
    b.d = 256 * (e.dy > 0 ? e.dy : -e.dy);
    b.q = FloorDiv(k, b.d);
    b.r = k - b.q * b.d;
    b.stepQ = FloorDiv(step, b.d);
    b.stepR = step - b.stepQ * b.d;
  }
}

void CRowWalker::Spans(int32_t count, int32_t* x0, int32_t* x1) {
  if (bounds_[0].side != 0 && bounds_[1].side != 0 && bounds_[2].side != 0) {
    SlopedSpans(count, x0, x1);
    return;
  }
  constexpr int32_t kChunk = 64;
  int64_t left[kChunk], right[kChunk];
  for (int32_t at = 0; at < count; at += kChunk) {
    const int32_t n = std::min(kChunk, count - at);
    for (int32_t i = 0; i < n; ++i) {
      left[i] = clipLeft_;
      right[i] = clipRight_;
    }
    for (stBound& bound : bounds_) {
      stBound b = bound;  // in registers for the loop
      if (b.side == 0) {
        for (int32_t i = 0; i < n; ++i, b.r += b.stepR) {
          if (b.r < 0) right[i] = INT64_MIN;
        }
        bound = b;
        continue;
      }
      auto walk = [&](auto bind) {
        for (int32_t i = 0; i < n; ++i) {
          bind(i, b.q);
          b.q += b.stepQ;
          b.r += b.stepR;
          const int64_t carry = b.r >= b.d ? 1 : 0;
          b.r -= carry * b.d;
          b.q += carry;
        }
      };
      if (b.side > 0) {
        walk([&](int32_t i, int64_t q) { right[i] = std::min(right[i], q); });
      } else {
        walk([&](int32_t i, int64_t q) { left[i] = std::max(left[i], -q); });
      }
      bound = b;
    }
    for (int32_t i = 0; i < n; ++i) {
      const bool any = left[i] <= right[i];
      x0[at + i] = any ? int32_t(left[i]) : 0;
      x1[at + i] = any ? int32_t(right[i] + 1) : 0;
    }
  }
}

// No edge is horizontal: one of the three bounds each row lies on one side, the two others on the other.
// The three walks go through the rows together, so that their carries (each waiting on the one before)
// overlap instead of following one another.
void CRowWalker::SlopedSpans(int32_t count, int32_t* x0, int32_t* x1) {
  stBound a = bounds_[0], b = bounds_[1], c = bounds_[2];
  // A left bound takes part as -q: negated once here, so that each row is a min and a max.
  const bool aRight = a.side > 0, bRight = b.side > 0, cRight = c.side > 0;
  auto step = [](stBound& s) {
    s.q += s.stepQ;
    s.r += s.stepR;
    const int64_t carry = s.r >= s.d ? 1 : 0;
    s.r -= carry * s.d;
    s.q += carry;
  };
  for (int32_t i = 0; i < count; ++i) {
    int64_t left = clipLeft_, right = clipRight_;
    right = std::min(right, aRight ? a.q : INT64_MAX);
    left = std::max(left, aRight ? INT64_MIN : -a.q);
    right = std::min(right, bRight ? b.q : INT64_MAX);
    left = std::max(left, bRight ? INT64_MIN : -b.q);
    right = std::min(right, cRight ? c.q : INT64_MAX);
    left = std::max(left, cRight ? INT64_MIN : -c.q);
    step(a);
    step(b);
    step(c);
    const bool any = left <= right;
    x0[i] = any ? int32_t(left) : 0;
    x1[i] = any ? int32_t(right + 1) : 0;
  }
  bounds_[0] = a;
  bounds_[1] = b;
  bounds_[2] = c;
}

}  // namespace SoftTriangle
