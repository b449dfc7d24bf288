// The device's vertex stage against the formulas of the generated effect texts: for each feature mask (the
// normalisation edge cases among them) an effect made from the mask, its parameters set by name, and a few
// vertices run through the program it gives; the expected values are worked out here in double precision
// from the table's own idea of what the mask means (vertex kind, lights, coordinate kind).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/3d/CFrame.h"
#include "engine/3d/CShader.h"
#include "engine/math/CMatrix.h"
#include "platform/gpu/soft/SoftVertexProgram.h"

namespace {

// What the program is expected to do, stated apart from the mask bits, so that a fallback or a
// precedence between bits is checked against an independent answer.
enum class eKind { Static, Morph, Skinned };
enum class eUv { Plain, Toon, Reflection, Projection };

// The mask, influences and bones are the input of CreateFromFeatures; kind, lights and uv are the
// outcome that Expected works from. The two may disagree on purpose, as where the mask asks for
// lights and toon leaves none.
struct stCase {
  uint32_t mask, influences, bones;
  eKind kind;
  uint32_t lights;
  eUv uv;
};

// Double precision keeps the reference's own rounding well below the tolerance of the comparison.
struct stV4 {
  double x, y, z, w;
};
// These operators work on w too, so the difference of two points has w = 0 and a weighted sum of
// points carries the sum of the weights.
stV4 operator+(stV4 a, stV4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
stV4 operator-(stV4 a, stV4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
stV4 operator*(stV4 a, double s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
double Dot3(stV4 a, stV4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Row vector times a matrix stored row by row, with the translation in elements 12 to 14: the
// origin with w = 1 through worldView gives (0.2, -0.3, 5, 1). With three set, for normals, the
// fourth row is left out and w stays 0.
stV4 Mul(stV4 v, const float* m, bool three = false) {
  stV4 o{};
  double* out[4] = {&o.x, &o.y, &o.z, &o.w};
  for (int c = 0; c < (three ? 3 : 4); ++c) {
    *out[c] = v.x * m[c] + v.y * m[4 + c] + v.z * m[8 + c] + (three ? 0.0 : v.w * m[12 + c]);
  }
  return o;
}

// The values every effect gets (a parameter the effect does not declare is refused and left out).
struct stValues {
  // The last column makes clip w = 0.05 x + z + 6, so w differs between vertices and a missing
  // division by it shows in the projection case.
  float transform[16] = {1.2f, 0.1f, 0.0f, 0.05f, -0.1f, 1.5f, 0.2f, 0.0f, 0.0f, 0.3f, 1.1f, 1.0f, 0.5f, -0.4f, 4.0f, 6.0f};
  float worldView[16] = {0.8f, 0.0f, -0.6f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, 0.0f, 0.8f, 0.0f, 0.2f, -0.3f, 5.0f, 1.0f};
  float fogTransform[4] = {0.1f, 0.2f, 0.9f, 0.5f};
  float fogParameter[2] = {-0.4f, 1.3f};  // fog runs past both ends over these vertices
  float extrusion = 0.15f, morph = 0.3f, slideU = 0.25f, slideV = -0.125f;
  float diffuse[4] = {0.8f, 0.6f, 0.4f, 0.5f};
  float ambient[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  // Light 2 is off, and its entries of 9 and 5 below would visibly upset the sum if it were
  // counted.
  int32_t use[4] = {1, 1, 0, 1};
  // Light 0 is directional and its parameter is a unit direction (0.36 + 0.64 = 1); the others are
  // positions.
  int32_t directional[4] = {1, 0, 0, 0};
  float parameter[4][4] = {{0.0f, -0.6f, 0.8f, 1.0f}, {1.0f, 2.0f, -1.0f, 1.0f}, {9, 9, 9, 1}, {-2.0f, 0.5f, -3.0f, 1.0f}};
  float color[4][4] = {{1.0f, 0.9f, 0.8f, 1.0f}, {0.5f, 0.7f, 0.2f, 0.5f}, {5, 5, 5, 5}, {0.3f, 0.3f, 0.9f, 1.0f}};
  CMatrix bones[4];
  stValues() {
    for (int b = 0; b < 4; ++b) {
      bones[b] = CMatrix(CMatrix::eIdentity);
      // Each bone gets its own angle, shift and x scale, so a wrong index or weight changes the
      // result. Bone 3 turns by 1.2, moves by (1.5, -0.75) and scales its first element by 1.3.
      bones[b].RotationY(0.3f * float(b + 1));
      bones[b].m[3][0] = 0.5f * float(b);
      bones[b].m[3][1] = -0.25f * float(b);
      bones[b].m[0][0] *= 1.0f + 0.1f * float(b);
    }
  }
};

stMeshVertex Vertex(float x, float y, float z, float nx, float ny, float nz, std::vector<float> w, std::vector<int> idx,
                    float u, float v) {
  stMeshVertex r;
  // Weights and indices that a caller leaves out must read as zero, since the program takes the
  // vertex as raw bytes.
  std::memset(&r, 0, sizeof r);
  const float p[3] = {x, y, z}, n[3] = {nx, ny, nz};
  for (int k = 0; k < 3; ++k) {
    r.position[k] = p[k];
    r.normal[k] = n[k];
    // The morph target is derived from the base but differs from it: x = 1 becomes 1.75, and the
    // normal (0.6, 0, 0.8) becomes (0, 0.8, 0.6), still of unit length.
    r.morphPosition[k] = p[k] * 1.5f + 0.25f;
    r.morphNormal[k] = n[(k + 1) % 3];
  }
  // The layout has room for three weights (bytes 48 to 59) and four indices (60 to 63); longer
  // lists would write past them.
  for (size_t k = 0; k < w.size(); ++k) r.weights[k] = w[k];
  for (size_t k = 0; k < idx.size(); ++k) r.indices[k] = uint8_t(idx[k]);
  r.color = 0xFF123456u;  // the programs never read it
  r.uv[0] = u;
  r.uv[1] = v;
  return r;
}

// What the generated text computes, in double precision.
stGpuVertexOutput Expected(const stCase& c, const stValues& s, const stMeshVertex& in) {
  // w is 1 for the point and 0 for the normal, so a translation moves only the point.
  const stV4 P{in.position[0], in.position[1], in.position[2], 1.0}, N{in.normal[0], in.normal[1], in.normal[2], 0.0};
  stV4 p{}, n{};
  if (c.kind == eKind::Skinned) {
    const float* w = in.weights;
    // The last influence takes what the others leave of 1, and its stored weight is not read. With
    // three influences and weights 0.5, 0.25, 0.125 the third bone gets 0.25; with four, the
    // fourth gets 0.125.
    double last = 1.0;
    for (uint32_t j = 0; j + 1 < c.influences; ++j) {
      last -= w[j];
      p = p + Mul(P, &s.bones[in.indices[j]].m[0][0]) * w[j];
      n = n + Mul(N, &s.bones[in.indices[j]].m[0][0], true) * w[j];
    }
    const CMatrix& b = s.bones[in.indices[c.influences - 1]];
    p = p + Mul(P, &b.m[0][0]) * (c.influences == 1 ? 1.0 : last);
    n = n + Mul(N, &b.m[0][0], true) * (c.influences == 1 ? 1.0 : last);
  } else if (c.kind == eKind::Morph) {
    const stV4 T{in.morphPosition[0], in.morphPosition[1], in.morphPosition[2], 1.0};
    const stV4 TN{in.morphNormal[0], in.morphNormal[1], in.morphNormal[2], 0.0};
    // Equal to 0.7 P + 0.3 T: x = 1 with the target 1.75 gives 1.225. Both points have w = 1, so w
    // stays 1.
    p = P - (P - T) * s.morph;
    n = N - (N - TN) * s.morph;
  } else {
    p = P;
    n = N;
  }
  // Extrusion follows the blended normal, which is not normalised again, and comes before clip
  // position, fog and lighting, so all of them see the moved point.
  p = p + stV4{n.x, n.y, n.z, 0.0} * s.extrusion;
  // A skinned point is projected with w set to exactly 1, while fog and point lights below use the
  // blended p.w.
  const stV4 clip = Mul(c.kind == eKind::Skinned ? stV4{p.x, p.y, p.z, 1.0} : p, s.transform);
  stGpuVertexOutput o{};
  o.position[0] = float(clip.x), o.position[1] = float(clip.y), o.position[2] = float(clip.z), o.position[3] = float(clip.w);
  const double fogZ = p.x * s.fogTransform[0] + p.y * s.fogTransform[1] + p.z * s.fogTransform[2] + p.w * s.fogTransform[3];
  // For the unskinned first vertex, extruded to z = -0.15, fogZ is 0.365 and 1.154 is cut to 1;
  // the last vertex, near z = 8, falls below 0 and is cut to 0.
  o.fog = float(std::max(0.0, std::min(1.0, fogZ * s.fogParameter[0] + s.fogParameter[1])));
  // Without lights the material colour passes through and the ambient colour is not used.
  if (c.lights == 0) {
    for (int k = 0; k < 4; ++k) o.color[k] = s.diffuse[k];
  } else {
    double sum[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < c.lights; ++i) {
      if (!s.use[i]) continue;
      const float* lp = s.parameter[i];
      double pow;
      if (s.directional[i]) {
        // The direction points away from the light, hence the minus: the normal (0, 0, -1) against
        // (0, -0.6, 0.8) gives 0.8.
        pow = -(lp[0] * n.x + lp[1] * n.y + lp[2] * n.z);
      } else {
        // The light's w of 1 cancels the point's, so the four-component length is the ordinary
        // distance.
        stV4 d = p - stV4{lp[0], lp[1], lp[2], lp[3]};
        const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w);
        // A point exactly on the light has no direction; taking 0 avoids the division by zero.
        pow = len > 0.0 ? -Dot3(d * (1.0 / len), n) : 0.0;
      }
      // Each light is floored before it is added, so one behind the surface cannot darken what
      // another gives.
      for (int k = 0; k < 4; ++k) sum[k] += std::max(k == 3 ? 1.0 : 0.0, s.color[i][k] * pow);
    }
    // Ambient is a lower bound, not an addend. Light 0 alone on the normal (0, 0, -1) gives red
    // max(0.8, 0.1) * 0.8 = 0.64.
    for (int k = 0; k < 4; ++k) o.color[k] = float(std::min(std::max(sum[k], double(s.ambient[k])) * s.diffuse[k], 1.0));
  }
  // Alpha is the material's in both branches, whatever the sum came to.
  o.color[3] = s.diffuse[3];
  const double su = in.uv[0] + s.slideU, sv = in.uv[1] + s.slideV;
  o.tex0[0] = float(su), o.tex0[1] = float(sv);
  switch (c.uv) {
    case eUv::Plain:
      o.tex1[0] = float(su), o.tex1[1] = float(sv);
      break;
    case eUv::Toon:
      // Maps the dot product from -1..1 to 0..1, so -0.8 becomes 0.1. It has no minus sign, unlike
      // the light sum, and needs light 0's vector even though no light is summed.
      o.tex1[0] = o.tex1[1] = o.tex1[2] = float(Dot3(stV4{s.parameter[0][0], s.parameter[0][1], s.parameter[0][2], 0}, n) * 0.5 + 0.5);
      break;
    case eUv::Reflection: {
      const stV4 eye = Mul(p, s.worldView), nr = Mul(n, s.worldView, true);
      // The length includes w, so for an eye position of (0, 0, 5, 1) it is the root of 26, not 5.
      const double len = std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z + eye.w * eye.w);
      const stV4 i = eye * (-1.0 / len);
      const double d = Dot3(i, nr);
      o.tex1[0] = float((i.x - 2.0 * nr.x * d) * 0.5 + 0.5);
      o.tex1[1] = float((i.y - 2.0 * nr.y * d) * 0.5 + 0.5);
      break;
    }
    case eUv::Projection: {
      // Takes the stored normal N, not the blended n that the other coordinate kinds use.
      const stV4 nv = Mul(N, s.worldView, true);
      // Replaces the plain coordinates set above; the second set stays 0. Clip x / w = 0.4 becomes
      // 0.7, y is flipped because v grows downwards, and the slides scale the view-space normal
      // instead of being added.
      o.tex0[0] = float(clip.x / clip.w * 0.5 + 0.5 + nv.x * s.slideU);
      o.tex0[1] = float(clip.y / clip.w * -0.5 + 0.5 + nv.y * s.slideV);
      break;
    }
  }
  return o;
}

void SetAll(CShader& fx, const stValues& s) {
  CMatrix t, wv;
  // 64 bytes are the 16 floats of a matrix, in the row order that Mul reads.
  std::memcpy(&t.m[0][0], s.transform, 64);
  std::memcpy(&wv.m[0][0], s.worldView, 64);
  fx.SetMatrix("mTransform", t);
  fx.SetMatrix("mWorldView", wv);
  fx.SetVector("FogTransform", {s.fogTransform[0], s.fogTransform[1], s.fogTransform[2], s.fogTransform[3]});
  fx.SetFloatArray("FogParameter", s.fogParameter, 2);
  fx.SetFloat("VertexExtrusion", s.extrusion);
  fx.SetFloat("MorphWeight", s.morph);
  fx.SetFloat("SlideTextureU", s.slideU);
  fx.SetFloat("SlideTextureV", s.slideV);
  fx.SetVector("MaterialDiffuse", {s.diffuse[0], s.diffuse[1], s.diffuse[2], s.diffuse[3]});
  fx.SetVector("LightAmbient", {s.ambient[0], s.ambient[1], s.ambient[2], s.ambient[3]});
  fx.SetBoolArray("LightIsUse", s.use, 4);
  fx.SetBoolArray("LightIsDirectional", s.directional, 4);
  stFxVector v[4], col[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = {s.parameter[i][0], s.parameter[i][1], s.parameter[i][2], s.parameter[i][3]};
    col[i] = {s.color[i][0], s.color[i][1], s.color[i][2], s.color[i][3]};
  }
  fx.SetVectorArray("LightParameter", v, 4);
  fx.SetVectorArray("LightColor", col, 4);
  fx.SetMatrixArray("mBoneMatrixArray", s.bones, 4);
}

TEST(VertexStage, ProgramsOfEveryMaskComputeWhatTheirTextsSay) {
  const stCase cases[] = {
      {0x0000, 0, 0, eKind::Static, 0, eUv::Plain},
      // Skinned without influences falls back to static.
      {kFxSkinned | kFxLight1, 0, 4, eKind::Static, 1, eUv::Plain},
      // Toon drops the lights whatever was asked, and still reads light 0's direction.
      {0x0402 | kFxLight2, 0, 0, eKind::Morph, 0, eUv::Toon},
      // Two lighting bits: one light, the lower bit; light 1 is in use but not summed.
      {0x0030, 0, 0, eKind::Static, 1, eUv::Plain},
      {kFxLight4 | kFxReflection, 0, 0, eKind::Static, 4, eUv::Reflection},
      // Projection and reflection: reflection wins.
      {kFxProjection | kFxReflection | kFxLight2, 0, 0, eKind::Static, 2, eUv::Reflection},
      {kFxMorph | kFxStatic | kFxLight3, 0, 0, eKind::Static, 3, eUv::Plain},
      {kFxMorph | kFxLight3 | kFxProjection, 0, 0, eKind::Morph, 3, eUv::Projection},
      {kFxSkinned | kFxLight2, 1, 4, eKind::Skinned, 2, eUv::Plain},
      {kFxSkinned | kFxLight3 | kFxReflection, 2, 4, eKind::Skinned, 3, eUv::Reflection},
      {kFxSkinned | kFxLight4 | kFxToon, 3, 4, eKind::Skinned, 0, eUv::Toon},
      {kFxSkinned | kFxLight4 | kFxProjection, 4, 4, eKind::Skinned, 4, eUv::Projection},
  };
  const std::vector<stMeshVertex> vertices = {
      Vertex(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, {1.0f, 0.0f, 0.0f}, {0, 1, 2, 3}, 0.0f, 0.0f),
      Vertex(1.0f, -0.5f, 2.0f, 0.6f, 0.0f, 0.8f, {0.5f, 0.25f, 0.125f}, {3, 2, 1, 0}, 0.75f, 0.5f),
      Vertex(-2.0f, 3.0f, -1.0f, 0.0f, 1.0f, 0.0f, {0.2f, 0.3f, 0.4f}, {1, 3, 0, 2}, 1.5f, -0.25f),
      // At the point light's position: the light's direction has no length and adds nothing.
      Vertex(1.0f, 2.0f, -1.0f, -0.48f, 0.6f, -0.64f, {0.7f, 0.1f, 0.1f}, {2, 0, 3, 1}, 0.125f, 0.875f),
      Vertex(0.3f, 0.2f, 8.0f, 0.0f, -0.6f, -0.8f, {0.0f, 0.0f, 1.0f}, {0, 0, 0, 3}, -0.5f, 2.0f),
  };
  const stValues values;
  for (const stCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask << std::dec << " influences " << c.influences);
    CShader fx;
    ASSERT_TRUE(fx.CreateFromFeatures(c.mask, c.influences, c.bones, nullptr));
    SetAll(fx, values);
    stGpuVertexProgram program;
    ASSERT_TRUE(fx.GetVertexProgram(&program));
    // Byte offsets of the fields of stMeshVertex, which is handed over below as plain bytes. A
    // change of that layout must be followed here.
    program.elements.position = 0;
    program.elements.normal = 12;
    program.elements.position1 = 24;
    program.elements.normal1 = 36;
    program.elements.blendWeights = 48;
    program.elements.blendIndices = 60;
    program.elements.color = 64;
    program.elements.texCoord = 68;
    EXPECT_EQ(program.lights, c.lights);
    for (size_t v = 0; v < vertices.size(); ++v) {
      SCOPED_TRACE(testing::Message() << "vertex " << v);
      stGpuVertexOutput got;
      SoftVertexProgram::Run(program, reinterpret_cast<const uint8_t*>(&vertices[v]), &got);
      const stGpuVertexOutput want = Expected(c, values, vertices[v]);
      // The tolerance is absolute up to 1 and relative above it: 2e-5 for a colour, 2.8e-4 for a
      // value of 14.
      auto near = [](float a, float b) { return std::fabs(a - b) <= 2e-5f * std::max(1.0f, std::fabs(b)); };
      for (int k = 0; k < 4; ++k) {
        EXPECT_PRED2(near, got.position[k], want.position[k]) << "position " << k;
        EXPECT_PRED2(near, got.color[k], want.color[k]) << "colour " << k;
      }
      EXPECT_PRED2(near, got.fog, want.fog);
      // Only two components are compared; the third that toon sets is not.
      for (int k = 0; k < 2; ++k) {
        EXPECT_PRED2(near, got.tex0[k], want.tex0[k]) << "set 0, " << k;
        EXPECT_PRED2(near, got.tex1[k], want.tex1[k]) << "set 1, " << k;
      }
    }
  }
}

}  // namespace
