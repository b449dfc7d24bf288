#pragma once
// The records every 2D drawing kind shares: the screen-space vertex and the float rectangle.
#include <cstdint>

#include "platform/gpu/GpuTypes.h"

// One 2D vertex, laid out as the device's screen-space vertex format with diffuse colour and four
// texture-coordinate sets (52 bytes). Callers always hand whole records; a batch keeps only the first
// Vertex2D::Size(format index) bytes of each.
struct stVertex2D {
  struct stTexCoord {
    float u, v;
  };
  float x, y;  // screen position (virtual screen units before the batch's transform)
  float z;     // depth: 0 to 65,535 engine units before the transform, 0 to 1 after it
  float rhw;
  uint32_t color;  // ARGB
  stTexCoord tex[4];
};
static_assert(sizeof(stVertex2D) == 52, "stVertex2D is the 52-byte device vertex");

// A rectangle: destinations in virtual screen units, sources in pixels of a stage's image.
struct stRect2D {
  float x, y, width, height;
};

namespace Vertex2D {

constexpr uint32_t kMaxFormatIndex = 4;  // a format index is the number of texture-coordinate sets
constexpr uint32_t kFullSize = sizeof(stVertex2D);
constexpr uint32_t kFullFvf = Gpu::FvfXyzRhw | Gpu::FvfDiffuse | Gpu::FvfTex4;  // 0x444

// Bytes of a vertex of that format index (20 + 8 per set); 0 for an index above 4.
constexpr uint32_t Size(uint32_t formatIndex) { return formatIndex <= kMaxFormatIndex ? 20 + 8 * formatIndex : 0; }
// The device vertex format of that index (0x044, 0x144, ... 0x444); 0 for an index above 4.
constexpr uint32_t Fvf(uint32_t formatIndex) {
  return formatIndex <= kMaxFormatIndex ? Gpu::FvfXyzRhw | Gpu::FvfDiffuse | formatIndex << Gpu::FvfTexCountShift : 0;
}

}  // namespace Vertex2D
