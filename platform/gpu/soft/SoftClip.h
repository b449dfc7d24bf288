// Clipping of homogeneous vertices against the near and far planes and w > 0, shared by the fixed transform
// stage and the vertex programs (their vertices carry other fields; both give z, w and a Lerp found by ADL).
#pragma once

#include <algorithm>

namespace soft {

constexpr float kClipMinW = 1e-6f;

// Distances to the three clip planes: z >= 0, z <= w, w >= kClipMinW.
template <class V>
float ClipPlaneDistance(const V& v, int plane) {
  return plane == 0 ? v.z : plane == 1 ? v.w - v.z : v.w - kClipMinW;
}

// Sutherland-Hodgman over the three planes; `count` in and out (a triangle grows to at most 6 vertices, the
// array must hold 12).
template <class V>
int ClipPolygon(V* poly, int count) {
  V buffer[12];
  for (int plane = 0; plane < 3 && count > 0; ++plane) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
      const V& a = poly[i];
      const V& b = poly[(i + 1) % count];
      const float da = ClipPlaneDistance(a, plane), db = ClipPlaneDistance(b, plane);
      if (da >= 0.0f) buffer[n++] = a;
      if ((da >= 0.0f) != (db >= 0.0f)) buffer[n++] = Lerp(a, b, da / (da - db));
    }
    std::copy(buffer, buffer + n, poly);
    count = n;
  }
  return count;
}

// Clips triangle a, b, c and hands the fan of what is left to `draw` as projected vertices (`project(V, out*)`).
template <class S, class V, class Project, class Draw>
void ClipAndDrawTriangle(const V& a, const V& b, const V& c, Project project, Draw draw) {
  V poly[12] = {a, b, c};
  const int n = ClipPolygon(poly, 3);
  if (n < 3) return;
  S v0, v1, v2;
  project(poly[0], &v0);
  for (int k = 1; k + 1 < n; ++k) {
    project(poly[k], &v1);
    project(poly[k + 1], &v2);
    draw(v0, v1, v2);
  }
}

}  // namespace soft
