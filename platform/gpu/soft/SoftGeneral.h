#pragma once
// The general path: every pixel through the full pipeline, one at a time. It is the definition of what the
// rasterizer draws; the fast paths must give the same pixels.
#include <cstdint>

#include "platform/gpu/soft/SoftTriangle.h"

namespace SoftGeneral {
// Shades and writes the pixels [x0, x1) of row y.
void Span(const stSoftDrawState& state, const stSoftTriangle& tri, int32_t y, int32_t x0, int32_t x1);
// A stage's texture sample at (u, v); opaque white when the stage has no texture.
uint32_t Sample(const stSoftStage& stage, float u, float v, bool minify);
// The texture stages' result for one pixel.
uint32_t Combine(const stSoftDrawState& state, uint32_t diffuse, const uint32_t* texels);
// Blends a source colour onto a destination pixel and applies the write mask.
uint32_t Blend(const stSoftDrawState& state, uint32_t src, uint32_t dst);
bool Compare(uint32_t func, float a, float b);
}  // namespace SoftGeneral
