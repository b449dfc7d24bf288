#pragma once
// The reference rasterizer: draws screen-space triangles into a 32-bit target with Direct3D 9's pixel
// rules. Pixel centres lie at integer coordinates; vertex positions are snapped to 1/256 pixel; a pixel
// whose centre lies on an edge belongs to the triangle when that edge is a top or a left edge. Attributes
// are interpolated perspective-correctly with rhw (linearly when the three rhw are equal); triangles with
// an rhw <= 0 (or not finite), or a vertex beyond +-2^21 pixels, are dropped.
//
// Every pixel is defined by the scalar general path (ShadePixel and what it calls). The fast paths
// (SoftSpans) recognise common cases and give exactly the same pixels; SetFastPaths(false) turns them
// off so tests can compare.
#include <cstdint>

#include "platform/gpu/GpuTypes.h"

struct stSoftVertex {
  float x, y, z, rhw;
  uint32_t diffuse;  // ARGB
  float tex[8][2];
  float fog;  // fog factor (1: none), read only by draws that fog
};

class CSoftImage;

struct stSoftTexture {  // a bound texture's top level
  const uint32_t* texels = nullptr;
  int32_t width = 0, height = 0;  // texels; the rows are `width` apart
  bool hasAlpha = true;           // false: X8R8G8B8, sampled with alpha 255
  CSoftImage* image = nullptr;    // the level itself, for its texel pairs; none for the white texel
};

struct stSoftStage {
  uint32_t colorOp, colorArg0, colorArg1, colorArg2;
  uint32_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
  uint32_t resultArg, texCoordIndex, constant;
  uint32_t addressU, addressV, borderColor, magFilter, minFilter;
  stSoftTexture texture;  // texels none: no texture bound, sampled as opaque white
};

struct stSoftTarget {
  uint32_t* pixels = nullptr;
  int32_t width = 0, height = 0, pitch = 0;  // pitch in pixels
  bool hasAlpha = true;                      // false: X8R8G8B8, reads alpha 255 and stores 0xFF
};

struct stSoftDepthTarget {
  float* depth = nullptr;  // none: no depth buffer bound
  int32_t width = 0, height = 0;
};

// The blends the fast paths draw, with s the source (texel times colour), a its alpha, d the target; each
// channel saturates at 255. Every other blend state goes to the general path.
enum class eSoftBlend : uint8_t {
  Source,    // s (blending off, or ONE, ZERO)
  Alpha,     // s * a + d * (1 - a) (SRCALPHA, INVSRCALPHA; BOTHSRCALPHA)
  AddAlpha,  // s * a + d (SRCALPHA, ONE)
  Add,       // s + d (ONE, ONE)
};
constexpr int kSoftBlendCount = 4;

struct stSoftKernels;

// What the fast paths may do with a draw call's state (SoftSpans::Classify).
struct stSoftFast {
  bool on = false;
  int texSet = 0;  // stage 0's texture-coordinate set
  eSoftBlend blend = eSoftBlend::Source;
  bool texAlpha = true;                    // false: X8 texture
  bool targetAlpha = true;                 // false: X8 target
  const stSoftKernels* kernels = nullptr;  // the instruction-set level's, chosen with the rest (on only)
};

// Where draws wrote into a target, row by row: columns [lo[y], hi[y]) of row y (none while lo[y] >= hi[y]).
// A clear of the whole target then refills only these instead of every pixel.
struct stSoftWritten {
  int32_t* lo = nullptr;
  int32_t* hi = nullptr;
  // Rows [top, bottom] and columns [left, right] may have been written.
  void Add(int32_t top, int32_t bottom, int32_t left, int32_t right) {
    for (int32_t y = top; y <= bottom; ++y) {
      lo[y] = left < lo[y] ? left : lo[y];
      hi[y] = right + 1 > hi[y] ? right + 1 : hi[y];
    }
  }
};

// Everything a draw call needs, taken from the device's states.
struct stSoftDrawState {
  stSoftTarget target;
  stSoftDepthTarget depth;
  stGpuRect clip;  // viewport within the target
  uint32_t cullMode, shadeMode;
  bool zEnable, zWrite;
  uint32_t zFunc;
  bool alphaTest;
  uint32_t alphaFunc, alphaRef;
  bool blendEnable;
  uint32_t srcBlend, destBlend, blendOp, blendFactor;
  uint32_t textureFactor, colorWriteMask;
  float minZ, maxZ;
  stSoftStage stages[Gpu::kStageCount];
  stSoftFast fast;
  stSoftWritten* written = nullptr;  // none: nobody needs to know
  // Pixels become fog * colour + (1 - fog) * fogColor after the texture stages (the general path only).
  bool fogEnable = false;
  uint32_t fogColor = 0;
};

struct stSoftPairCarry;

class CSoftRasterizer {
 public:
  // Draws one triangle with the given state; vertices in screen space.
  static void DrawTriangle(const stSoftDrawState& state, const stSoftVertex& v0, const stSoftVertex& v1,
                           const stSoftVertex& v2);

  // Draws two triangles as one when they make an axis-aligned rectangle with the same attribute planes (a
  // quad as the engine draws it): true. Otherwise it draws the first alone and returns false, so that the
  // caller pairs the second with the one after it (a clipped quad of three triangles does not put every
  // later quad out of step). With `carry` (one per draw call), that second triangle's set-up is kept for
  // the next call, whose first triangle it must be.
  static bool DrawTrianglePair(const stSoftDrawState& state, const stSoftVertex& a0, const stSoftVertex& a1,
                               const stSoftVertex& a2, const stSoftVertex& b0, const stSoftVertex& b1,
                               const stSoftVertex& b2, stSoftPairCarry* carry = nullptr);

  // Fast paths on (default) or off, for every rasterizer of the process.
  static void SetFastPaths(bool on);
  static bool FastPaths();
};
