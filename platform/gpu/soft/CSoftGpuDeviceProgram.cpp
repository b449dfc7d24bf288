// The software device's vertex-program draws: indexed triangles whose vertices go through the vertex stage
// (SoftVertexProgram) once each, then clipping, the viewport and the rasterizer with the fog render state.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gpu/soft/CSoftGpuDevice.h"
#include "platform/gpu/soft/SoftClip.h"
#include "platform/gpu/soft/SoftVertexProgram.h"

namespace {

// Draws indexed triangles, either through the current vertex program or, when none is set, by
// expanding the indices into a plain vertex list for the ordinary draw call. SetVertexProgram
// keeps a private copy of the program and its bones, which later draws read. The indexed entry
// point checks each index against the declared vertex range, and DrawProgram relies on that when
// it uses indices to address its per-vertex arrays. There, triangles wholly inside the clip planes
// reuse vertices projected once, and the rest go through the clipper.
constexpr float kMinW = soft::kClipMinW;

struct stProgramVertex {
  float x, y, z, w;
  float color[4];  // B, G, R, A as 0-255 floats
  float tex[2][2];
  float fog;
};

// Reorders the program's colour into the B, G, R, A order that PackColor expects and scales it to
// 0-255: an output of (1, 0.5, 0, 1) becomes 0, 127.5, 255, 255.
stProgramVertex FromOutput(const stGpuVertexOutput& o) {
  stProgramVertex v;
  v.x = o.position[0];
  v.y = o.position[1];
  v.z = o.position[2];
  v.w = o.position[3];
  // The rasterizer takes colours clamped to 0..1, as a shader's colour output is.
  static const int kFrom[4] = {2, 1, 0, 3};
  for (int k = 0; k < 4; ++k) v.color[k] = std::min(1.0f, std::max(0.0f, o.color[kFrom[k]])) * 255.0f;
  std::memcpy(v.tex[0], o.tex0, 8);
  std::memcpy(v.tex[1], o.tex1, 8);
  v.fog = o.fog;
  return v;
}

// The result starts uninitialised, so a field added to stProgramVertex must be interpolated here
// too.
stProgramVertex Lerp(const stProgramVertex& a, const stProgramVertex& b, float t) {
  stProgramVertex o;
  o.x = a.x + t * (b.x - a.x);
  o.y = a.y + t * (b.y - a.y);
  o.z = a.z + t * (b.z - a.z);
  o.w = a.w + t * (b.w - a.w);
  for (int c = 0; c < 4; ++c) o.color[c] = a.color[c] + t * (b.color[c] - a.color[c]);
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 2; ++k) o.tex[i][k] = a.tex[i][k] + t * (b.tex[i][k] - a.tex[i][k]);
  }
  o.fog = a.fog + t * (b.fog - a.fog);
  return o;
}

// Tests w and depth only; x and y may lie outside the viewport. The w test matters because project
// divides by w.
bool Inside(const stProgramVertex& v) { return v.w >= kMinW && v.z >= 0.0f && v.z <= v.w; }

uint32_t PackColor(const float* c) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const float v = std::min(255.0f, std::max(0.0f, c[k] + 0.5f));
    out |= uint32_t(v) << (8 * k);
  }
  return out;
}

}  // namespace

GpuResult CSoftGpuDevice::SetVertexProgram(const stGpuVertexProgram* program) {
  if (!program) {
    program_.reset();
    return Gpu::Ok;
  }
  // A null bone array is accepted only with a count of 0. Refusing here, before anything is
  // written, leaves the current program in force.
  if (program->bones == nullptr && program->boneCount != 0) return Gpu::ErrInvalidCall;
  if (!program_) program_ = std::make_unique<stGpuVertexProgram>();
  *program_ = *program;
  // Each bone is 16 floats, so 3 bones copy 48. The caller's array need not outlive this call.
  programBones_.assign(program->bones, program->bones + size_t(program->boneCount) * 16);
  // Must follow the assign, which can move the vector's storage; until then the pointer is still
  // the caller's.
  program_->bones = programBones_.data();
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                                 uint32_t primitiveCount, const uint16_t* indices,
                                                 const void* vertices, uint32_t stride) {
  if (!indices || !vertices || stride == 0) return Gpu::ErrInvalidCall;
  if (type != Gpu::PrimTriangleList && type != Gpu::PrimTriangleStrip && type != Gpu::PrimTriangleFan) {
    return Gpu::ErrInvalidCall;
  }
  // 65536 is the number of different values a 16-bit index can take.
  if (primitiveCount > caps_.maxPrimitiveCount || vertexCount > 65536) return Gpu::ErrInvalidCall;
  const uint64_t indexCount = SoftVertexCount(type, primitiveCount);
  for (uint64_t i = 0; i < indexCount; ++i) {
    // With minIndex 10 and vertexCount 4, indices 10 to 13 pass. The sum is taken in 64 bits so
    // that a large minIndex cannot wrap round.
    if (indices[i] < minIndex || uint64_t(indices[i]) >= uint64_t(minIndex) + vertexCount) return Gpu::ErrInvalidCall;
  }
  if (primitiveCount == 0) return Gpu::Ok;
  const uint8_t* data = static_cast<const uint8_t*>(vertices);
  if (program_) return DrawProgram(type, minIndex, vertexCount, primitiveCount, indices, data, stride);
  // Without a program: the indexed vertices in order, through the transforms.
  const uint32_t size = VertexSize(fvf_);
  if (size == 0 || stride < size) return Gpu::ErrInvalidCall;
  // One vertex is copied per index, repeats included: indices 0, 1, 2, 2, 1, 3 give six vertices.
  // Index order is kept, so strips and fans stay valid under the same type.
  std::vector<uint8_t> list(size_t(indexCount) * stride);
  for (uint64_t i = 0; i < indexCount; ++i) std::memcpy(&list[size_t(i) * stride], data + size_t(indices[i]) * stride, stride);
  return DrawPrimitiveUP(type, primitiveCount, list.data(), stride);
}

GpuResult CSoftGpuDevice::DrawProgram(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t primitiveCount, const uint16_t* indices, const uint8_t* vertices,
                                      uint32_t stride) {
  if (lost_) return Gpu::Ok;
  const stGpuVertexElements& e = program_->elements;
  // The end of each element within a vertex, which must fit the stride. A negative offset passes:
  // -1 + 12 is 11, less than the 12 bytes a position at offset 0 already needs. Only the position
  // is required, as checked below.
  const int32_t ends[] = {e.position + 12,  e.normal + 12,      e.position1 + 12, e.normal1 + 12,
                          e.blendWeights + 12, e.blendIndices + 4, e.color + 4,     e.texCoord + 8};
  for (int32_t end : ends) {
    if (end > int32_t(stride)) return Gpu::ErrInvalidCall;
  }
  if (e.position < 0) return Gpu::ErrInvalidCall;

  stSoftDrawState state;
  BuildDrawState(&state);
  if (state.clip.left >= state.clip.right || state.clip.top >= state.clip.bottom) return Gpu::Ok;
  // Applied after BuildDrawState, because these settings adjust the state it has filled in.
  if (renderStates_[Gpu::RsFogEnable] != 0) {
    state.fogEnable = true;
    state.fogColor = renderStates_[Gpu::RsFogColor];
    state.fast.on = false;
  }

  // Each vertex once through the program; projected now when no clip plane cuts it.
  std::vector<stProgramVertex> clip(vertexCount);
  // These arrays run parallel to clip, with entry 0 standing for vertex minIndex. A screen entry
  // is filled only where inside is 1.
  std::vector<stSoftVertex> screen(vertexCount);
  std::vector<uint8_t> inside(vertexCount);
  const float vx = float(viewport_.x), vy = float(viewport_.y);
  const float halfW = float(viewport_.width) * 0.5f, halfH = float(viewport_.height) * 0.5f;
  auto project = [&](const stProgramVertex& c, stSoftVertex* v) {
    const float rhw = 1.0f / c.w;
    v->x = vx + (1.0f + c.x * rhw) * halfW;
    v->y = vy + (1.0f - c.y * rhw) * halfH;
    // Depth z/w is scaled into the viewport's range: z = 1 and w = 4 with a range of 0.5 to 1
    // gives 0.625.
    v->z = viewport_.minZ + c.z * rhw * (viewport_.maxZ - viewport_.minZ);
    v->rhw = rhw;
    v->diffuse = PackColor(c.color);
    // Only two texture sets come from the program, so the whole array is cleared before they are
    // copied in.
    std::memset(v->tex, 0, sizeof(v->tex));
    std::memcpy(v->tex, c.tex, sizeof(c.tex));
    v->fog = c.fog;
  };
  for (uint32_t i = 0; i < vertexCount; ++i) {
    stGpuVertexOutput out;
    // The vertex pointer refers to vertex 0, not to minIndex, so minIndex is added back here.
    SoftVertexProgram::Run(*program_, vertices + (size_t(minIndex) + i) * stride, &out);
    clip[i] = FromOutput(out);
    inside[i] = Inside(clip[i]) ? 1 : 0;
    if (inside[i]) project(clip[i], &screen[i]);
  }

  const auto draw = [&](const stSoftVertex& a, const stSoftVertex& b, const stSoftVertex& c) {
    CSoftRasterizer::DrawTriangle(state, a, b, c);
  };
  for (uint32_t t = 0; t < primitiveCount; ++t) {
    uint64_t at[3];
    SoftTriangleVertices(type, t, at);
    uint32_t k[3];
    // Rebases to the arrays above: with minIndex 100, index 103 becomes entry 3. The caller's
    // range check keeps this from going below zero or past the end.
    for (int c = 0; c < 3; ++c) k[c] = uint32_t(indices[at[c]]) - minIndex;
    if (inside[k[0]] && inside[k[1]] && inside[k[2]]) {
      CSoftRasterizer::DrawTriangle(state, screen[k[0]], screen[k[1]], screen[k[2]]);
      continue;
    }
    // At least one corner is outside, so the clip-space vertices are passed, not the screen ones,
    // which may be unfilled.
    soft::ClipAndDrawTriangle<stSoftVertex>(clip[k[0]], clip[k[1]], clip[k[2]], project, draw);
  }
  return Gpu::Ok;
}
