#pragma once
// The vertex programs a device runs in place of compiled vertex shaders: one family of vertex-lit programs,
// chosen by what they do (vertex blending, number of lights, how the second coordinate set is made) and fed
// with their constants, as an effect of that family would feed its shader. Matrices are 16 floats row by
// row and multiply row vectors from the right (a point's translation is in the last row).
//
// What a program computes for one vertex (P, N the input position with w = 1 and normal):
//   blend       Static: p = P, n = N. Morph: p = P - (P - P1) * morphWeight, n likewise with N1.
//               Skinned: n influences (1 to 4) of bones[index j] with weights w0.. w(n-2) and the last one
//               1 minus their sum; p = sum of (P x bone) * weight, n = sum of (N x bone's 3x3) * weight.
//   extrusion   p += (n, 0) * extrusion; clip position = (p.xyz, 1) x transform (p x transform unless
//               skinned, where the two agree for p.w = 1).
//   fog         clamp(dot(p, fogTransform) * fogParameter[0] + fogParameter[1], 0, 1).
//   colour      lights 0: materialDiffuse. Otherwise sum over the first `lights` lights of
//               max((0,0,0,1), lightColor * pow), pow = -dot(lightParameter.xyz, n) for a directional light
//               and -dot(normalize(p - lightParameter).xyz, n) for a point light (0 for a light not in use);
//               then max(sum, lightAmbient) * materialDiffuse, at most 1. Alpha is materialDiffuse's.
//   coordinates set 0 = texCoord + (slideU, slideV), set 1 the same (Slide), or the ramp position
//               dot(lightParameter[0].xyz, n) * 0.5 + 0.5 (Toon), or the reflection of the eye direction
//               in view space (Reflection); Projection puts the projected position into set 0, each axis
//               moved by the view-space input normal times the slide, and zeros into set 1.
#include <cstdint>

namespace Gpu {
enum eVertexBlend : uint32_t { VbStatic = 0, VbMorph = 1, VbSkinned = 2 };
enum eTexGen : uint32_t { TgSlide = 0, TgToon = 1, TgReflection = 2, TgProjection = 3 };
}  // namespace Gpu

// Byte offsets of a vertex's elements; -1 for one the vertex does not have (read as zeros; a colour as white).
struct stGpuVertexElements {
  int32_t position = 0;        // 3 floats
  int32_t normal = -1;         // 3 floats
  int32_t position1 = -1;      // 3 floats, the morph target
  int32_t normal1 = -1;        // 3 floats
  int32_t blendWeights = -1;   // 3 floats
  int32_t blendIndices = -1;   // 4 bytes, bone j's index in byte j
  int32_t color = -1;          // 32-bit ARGB
  int32_t texCoord = -1;       // 2 floats
};

struct stGpuVertexProgram {
  uint32_t blend = Gpu::VbStatic;
  uint32_t influences = 1;  // skinned: 1 to 4
  uint32_t lights = 0;      // 0 to 4; 0: the material colour unlit
  uint32_t texGen = Gpu::TgSlide;
  stGpuVertexElements elements;

  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float worldView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float fogTransform[4] = {};
  float fogParameter[2] = {};
  float extrusion = 0, morphWeight = 0, slideU = 0, slideV = 0;
  float materialDiffuse[4] = {1, 1, 1, 1};
  float lightAmbient[4] = {};
  int32_t lightUse[4] = {}, lightDirectional[4] = {};
  float lightParameter[4][4] = {};
  float lightColor[4][4] = {};
  const float* bones = nullptr;  // boneCount matrices; an index past them adds nothing
  uint32_t boneCount = 0;
};

// What the program gives the rasterizer for one vertex.
struct stGpuVertexOutput {
  float position[4];  // clip space
  float color[4];     // R, G, B, A; clamped to 0..1 by the rasterizer
  float tex0[2];
  float tex1[3];
  float fog;  // 1: no fog, 0: the fog colour
};
