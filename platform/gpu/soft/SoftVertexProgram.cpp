/*
 * Turns the raw bytes of one vertex into a transformed position, a fog factor, a colour and two
 * texture coordinates. Run first builds a position and normal by skinning, morphing or plain
 * copying, then pushes the position along the normal. That order matters, because projection, fog,
 * lighting and most of the coordinate modes start from the finished pair. The helpers above it
 * treat vectors as rows, and nothing is kept from one vertex to the next.
 */
#include "platform/gpu/soft/SoftVertexProgram.h"

#include <emmintrin.h>

#include <cstring>

// Every helper is forced inline: the stage runs once per vertex of every draw.
#define KV_STAGE_INLINE inline __attribute__((always_inline))

namespace {

struct stF4 {
  float x, y, z, w;
};

// A negative offset means the vertex lacks the attribute, which then reads as (0, 0, 0, w). Only
// 12 bytes are copied, so w survives: 1 lets a matrix translate a point, 0 keeps a direction or
// offset unmoved.
KV_STAGE_INLINE stF4 Read3(const uint8_t* vertex, int32_t at, float w) {
  stF4 v{0.0f, 0.0f, 0.0f, w};
  if (at >= 0) std::memcpy(&v, vertex + at, 12);
  return v;
}

// Row vector times matrix, all four rows: the four columns at once, each summed in row order as
// x * m0 + y * m4 + z * m8 + w * m12 (the same bits as one column at a time).
KV_STAGE_INLINE stF4 Mul4(const stF4& v, const float* m) {
  __m128 r = _mm_mul_ps(_mm_set1_ps(v.x), _mm_loadu_ps(m));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.y), _mm_loadu_ps(m + 4)));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.z), _mm_loadu_ps(m + 8)));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.w), _mm_loadu_ps(m + 12)));
  stF4 out;
  _mm_storeu_ps(&out.x, r);
  return out;
}

// A three-vector times the matrix's upper 3 x 3.
KV_STAGE_INLINE stF4 Mul3(const stF4& v, const float* m) {
  __m128 r = _mm_mul_ps(_mm_set1_ps(v.x), _mm_loadu_ps(m));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.y), _mm_loadu_ps(m + 4)));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.z), _mm_loadu_ps(m + 8)));
  stF4 out;
  _mm_storeu_ps(&out.x, r);
  // The fourth lane has summed m[3], m[7] and m[11], which do not belong to a direction.
  out.w = 0.0f;
  return out;
}

KV_STAGE_INLINE float Dot3(const stF4& a, const stF4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
KV_STAGE_INLINE float Dot3(const float* a, const stF4& b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }
KV_STAGE_INLINE float Dot4(const stF4& a, const float* b) { return a.x * b[0] + a.y * b[1] + a.z * b[2] + a.w * b[3]; }

KV_STAGE_INLINE stF4 Scale(const stF4& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
KV_STAGE_INLINE stF4 Add(const stF4& a, const stF4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
KV_STAGE_INLINE stF4 Sub(const stF4& a, const stF4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }

// a / |a| over four components; a zero vector stays zero (the shader's rsqrt would make it NaN, which then
// lights nothing).
KV_STAGE_INLINE stF4 Normalize4(const stF4& a) {
  const float lengthSq = a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w;
  // Negated so that a NaN length also ends here as zero.
  if (!(lengthSq > 0.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
  return Scale(a, 1.0f / _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(lengthSq))));
}

// When either argument is NaN the comparison fails and `a` comes back, so argument order matters:
// the fog clamp in Run turns NaN into 1.
KV_STAGE_INLINE float Min(float a, float b) { return b < a ? b : a; }
KV_STAGE_INLINE float Max(float a, float b) { return b > a ? b : a; }

const float kZeroMatrix[16] = {};

// An index past the palette, or no palette, gives the zero matrix: that influence adds nothing and
// no memory outside the array is read.
KV_STAGE_INLINE const float* Bone(const stGpuVertexProgram& p, uint32_t index) {
  return p.bones && index < p.boneCount ? p.bones + size_t(index) * 16 : kZeroMatrix;
}

// One light's term: zero unless in use; max((0,0,0,1), colour * pow).
KV_STAGE_INLINE stF4 ComputeLight(const stGpuVertexProgram& p, int no, const stF4& norm, const stF4& pos) {
  if (!p.lightUse[no]) return {0.0f, 0.0f, 0.0f, 0.0f};
  const float* param = p.lightParameter[no];
  float pow;
  if (p.lightDirectional[no]) {
    pow = -Dot3(param, norm);
  } else {
    // For a light with a position, the vector runs from light to vertex, hence the minus below.
    // Being normalized, it carries no falloff with distance.
    const stF4 toVertex = Normalize4(Sub(pos, stF4{param[0], param[1], param[2], param[3]}));
    pow = -Dot3(toVertex, norm);
  }
  const float* c = p.lightColor[no];
  return {Max(0.0f, c[0] * pow), Max(0.0f, c[1] * pow), Max(0.0f, c[2] * pow), Max(1.0f, c[3] * pow)};
}

}  // namespace

#undef KV_STAGE_INLINE

namespace SoftVertexProgram {

void Run(const stGpuVertexProgram& p, const uint8_t* vertex, stGpuVertexOutput* out) {
  const stGpuVertexElements& e = p.elements;
  const stF4 position = Read3(vertex, e.position, 1.0f);
  const stF4 normal = Read3(vertex, e.normal, 0.0f);
  stF4 pos, norm;
  if (p.blend == Gpu::VbSkinned) {
    const stF4 weights = Read3(vertex, e.blendWeights, 0.0f);
    uint8_t index[4] = {0, 0, 0, 0};
    if (e.blendIndices >= 0) std::memcpy(index, vertex + e.blendIndices, 4);
    const uint32_t n = p.influences < 1 ? 1 : p.influences > 4 ? 4 : p.influences;
    // A single influence counts in full; the stored weights are ignored.
    if (n == 1) {
      pos = Mul4(position, Bone(p, index[0]));
      norm = Mul3(normal, Bone(p, index[0]));
    } else {
      const float w[3] = {weights.x, weights.y, weights.z};
      float last = 1.0f;
      pos = {0.0f, 0.0f, 0.0f, 0.0f};
      norm = {0.0f, 0.0f, 0.0f, 0.0f};
      // The last bone gets what the others leave of 1: with three influences and weights 0.5 and
      // 0.3 it gets 0.2. So at most three weights are read.
      for (uint32_t j = 0; j + 1 < n; ++j) {
        last -= w[j];
        pos = Add(pos, Scale(Mul4(position, Bone(p, index[j])), w[j]));
        norm = Add(norm, Scale(Mul3(normal, Bone(p, index[j])), w[j]));
      }
      pos = Add(pos, Scale(Mul4(position, Bone(p, index[n - 1])), last));
      norm = Add(norm, Scale(Mul3(normal, Bone(p, index[n - 1])), last));
    }
    pos = Add(pos, Scale(stF4{norm.x, norm.y, norm.z, 0.0f}, p.extrusion));
  } else {
    if (p.blend == Gpu::VbMorph) {
      const stF4 target = Read3(vertex, e.position1, 1.0f);
      const stF4 targetNormal = Read3(vertex, e.normal1, 0.0f);
      // Weight 0 keeps the base and 1 gives the target: from 2 towards 6 at 0.25, 2 - (2 - 6) *
      // 0.25 = 3.
      pos = Sub(position, Scale(Sub(position, target), p.morphWeight));
      norm = Sub(normal, Scale(Sub(normal, targetNormal), p.morphWeight));
    } else {
      norm = normal;
      pos = position;
    }
    pos = Add(pos, Scale(stF4{norm.x, norm.y, norm.z, 0.0f}, p.extrusion));
  }
  // Blended bones can leave any w in pos, so projection takes 1 instead; fog and lighting below
  // still see the blended w.
  const stF4 proj = Mul4(p.blend == Gpu::VbSkinned ? stF4{pos.x, pos.y, pos.z, 1.0f} : pos, p.transform);
  out->position[0] = proj.x;
  out->position[1] = proj.y;
  out->position[2] = proj.z;
  out->position[3] = proj.w;

  const float fogZ = Dot4(pos, p.fogTransform);
  out->fog = Max(0.0f, Min(1.0f, fogZ * p.fogParameter[0] + p.fogParameter[1]));

  const float* diffuse = p.materialDiffuse;
  if (p.lights == 0) {
    // Unlit, the material colour passes through without ambient and without the cap at 1.
    std::memcpy(out->color, diffuse, 16);
  } else {
    stF4 sum{0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < p.lights && i < 4; ++i) sum = Add(sum, ComputeLight(p, int(i), norm, pos));
    const float* ambient = p.lightAmbient;
    // Ambient is a floor, not an addend: a light sum of 0.2 under ambient 0.3 gives 0.3, and
    // diffuse 0.5 makes that 0.15.
    const float lit[4] = {Max(sum.x, ambient[0]), Max(sum.y, ambient[1]), Max(sum.z, ambient[2]),
                          Max(sum.w, ambient[3])};
    for (int k = 0; k < 4; ++k) out->color[k] = Min(lit[k] * diffuse[k], 1.0f);
  }
  // Alpha comes from the material alone, whatever the lights summed to.
  out->color[3] = diffuse[3];

  float uv[2] = {0.0f, 0.0f};
  if (e.texCoord >= 0) std::memcpy(uv, vertex + e.texCoord, 8);
  const float slid[2] = {uv[0] + p.slideU, uv[1] + p.slideV};
  // Cleared first because not every mode below writes all three components.
  out->tex1[0] = out->tex1[1] = out->tex1[2] = 0.0f;
  switch (p.texGen) {
    case Gpu::TgToon: {
      out->tex0[0] = slid[0];
      out->tex0[1] = slid[1];
      // Maps a cosine from -1..1 to 0..1, so a normal at right angles to the parameter gives 0.5.
      const float toon = Dot3(p.lightParameter[0], norm) * 0.5f + 0.5f;
      out->tex1[0] = out->tex1[1] = out->tex1[2] = toon;
      break;
    }
    case Gpu::TgReflection: {
      out->tex0[0] = slid[0];
      out->tex0[1] = slid[1];
      const stF4 eye = Mul4(pos, p.worldView);
      const stF4 n = Mul3(norm, p.worldView);
      // Points from the vertex back to the view origin. Mirrored about n and mapped to 0..1, it
      // gives the coordinate: i = (0, 0, 1) with n = (0.6, 0, 0.8) has d = 0.8, x = -0.96 and so
      // 0.02.
      const stF4 i = Normalize4(Scale(eye, -1.0f));
      const float d = Dot3(i, n);
      out->tex1[0] = (i.x - 2.0f * n.x * d) * 0.5f + 0.5f;
      out->tex1[1] = (i.y - 2.0f * n.y * d) * 0.5f + 0.5f;
      break;
    }
    case Gpu::TgProjection: {
      const stF4 normView = Mul3(normal, p.worldView);
      const float w = 1.0f / proj.w;
      const float u = ((proj.x * w) * 0.5f) + 0.5f;
      // The negative factor flips y, since v grows downwards: proj x = 1, y = 1, w = 2 gives u =
      // 0.75, v = 0.25. In this mode the slides scale a shift along the view-space normal instead
      // of moving the vertex's own coordinates.
      const float v = ((proj.y * w) * -0.5f) + 0.5f;
      out->tex0[0] = u + normView.x * p.slideU;
      out->tex0[1] = v + normView.y * p.slideV;
      break;
    }
    default:
      out->tex0[0] = out->tex1[0] = slid[0];
      out->tex0[1] = out->tex1[1] = slid[1];
      break;
  }
}

}  // namespace SoftVertexProgram
