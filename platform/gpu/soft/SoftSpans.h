#pragma once
// The fast paths of the rasterizer: textured triangles modulated by the vertex colour, with the blends the
// engine uses. Rectangles whose texture runs along the screen axes (every quad the 2D engine draws
// unrotated) share texel rows and columns; any other triangle (turned, in perspective) is sampled span by
// span with the general path's own float arithmetic in SIMD. Both give exactly the pixels of the general
// path (SoftGeneral), only sooner. The SSE2 kernels live here; the level's table (SoftKernels) says which
// kernels a draw uses.
#include "platform/gpu/soft/SoftTriangle.h"

namespace SoftSpans {
// Decides once per draw call what the fast paths may do with this state, and picks the kernel table of the
// instruction-set level in force (SoftSimd::Level) for the whole draw.
stSoftFast Classify(const stSoftDrawState& state);
// Draws a set-up triangle; false (and nothing drawn) when it needs the general path.
bool DrawTriangle(const stSoftDrawState& state, const stSoftTriangle& tri);
// Draws the pixels `pixels` (inside the clip) of a rectangle made of two triangles whose planes are those
// of `tri`; false when it needs the general path.
bool DrawRect(const stSoftDrawState& state, const stSoftTriangle& tri, const stGpuRect& pixels);
}  // namespace SoftSpans
