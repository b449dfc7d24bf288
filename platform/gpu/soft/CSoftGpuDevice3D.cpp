// The software device's transform stage: untransformed vertices in, screen-space triangles out.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/soft/CSoftGpuDevice.h"
#include "platform/gpu/soft/SoftClip.h"

namespace {

// Turns untransformed vertices into screen-space triangles for the rasterizer. The three stored
// matrices are multiplied into one; each vertex is decoded to clip space with its colour and
// texture coordinates, clipped while still homogeneous, then divided by w and mapped to the
// viewport. Points and lines take their own branches and end as two-triangle quads, while
// triangles go through the shared clipper. Clipping has to come before projection, because
// projection divides by w.
struct stClipVertex {
  float x, y, z, w;
  float color[4];  // B, G, R, A as 0-255 floats
  float tex[8][2];
};

constexpr float kMinW = soft::kClipMinW;

// Product a x b of row-major 4x4 matrices. With row vectors, a is the transform applied first.
void Multiply(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                     a[i * 4 + 3] * b[3 * 4 + j];
    }
  }
  // The result is built in a local array and copied last, so out may be one of the inputs, as when
  // Draw3D multiplies m into itself.
  std::memcpy(out, r, sizeof(r));
}

stClipVertex Lerp(const stClipVertex& a, const stClipVertex& b, float t) {
  stClipVertex o;
  o.x = a.x + t * (b.x - a.x);
  o.y = a.y + t * (b.y - a.y);
  o.z = a.z + t * (b.z - a.z);
  o.w = a.w + t * (b.w - a.w);
  for (int c = 0; c < 4; ++c) o.color[c] = a.color[c] + t * (b.color[c] - a.color[c]);
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 2; ++k) o.tex[i][k] = a.tex[i][k] + t * (b.tex[i][k] - a.tex[i][k]);
  }
  return o;
}

// Cuts the segment in place against one plane after another, and returns false once both ends lie
// outside the same plane. At most one end moves per plane, and since the signs then differ the
// divisor is never zero. With da = -1 and db = 3, t is 0.25, a quarter of the way from a to b.
// Distances are taken afresh for each plane because an end may have moved.
bool ClipSegment(stClipVertex* a, stClipVertex* b) {
  for (int plane = 0; plane < 3; ++plane) {
    const float da = soft::ClipPlaneDistance(*a, plane), db = soft::ClipPlaneDistance(*b, plane);
    if (da < 0.0f && db < 0.0f) return false;
    if (da < 0.0f) *a = Lerp(*a, *b, da / (da - db));
    if (db < 0.0f) *b = Lerp(*b, *a, db / (db - da));
  }
  return true;
}

uint32_t PackColor(const float* c) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    // Adding 0.5 makes the truncating cast round to nearest: 127.5 becomes 128. The clamp keeps a
    // channel from spilling into its neighbour's byte.
    const float v = std::min(255.0f, std::max(0.0f, c[k] + 0.5f));
    out |= uint32_t(v) << (8 * k);
  }
  return out;
}

}  // namespace

GpuResult CSoftGpuDevice::SetTransform(uint32_t state, const float* matrix) {
  if (!matrix) return Gpu::ErrInvalidCall;
  // Slots 0, 1 and 2 are world, view and projection, the order in which Draw3D multiplies them;
  // other states are refused.
  const int index = state == Gpu::TsWorld ? 0 : state == Gpu::TsView ? 1 : state == Gpu::TsProjection ? 2 : -1;
  if (index < 0) return Gpu::ErrInvalidCall;
  std::memcpy(transforms_[index], matrix, sizeof(transforms_[index]));
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::GetTransform(uint32_t state, float* matrix) {
  if (!matrix) return Gpu::ErrInvalidCall;
  const int index = state == Gpu::TsWorld ? 0 : state == Gpu::TsView ? 1 : state == Gpu::TsProjection ? 2 : -1;
  if (index < 0) return Gpu::ErrInvalidCall;
  std::memcpy(matrix, transforms_[index], sizeof(transforms_[index]));
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::Draw3D(uint32_t type, uint32_t primitiveCount, const uint8_t* data, uint64_t available,
                                 uint32_t stride) {
  const uint32_t size = VertexSize(fvf_);
  if (size == 0 || stride < size) return Gpu::ErrInvalidCall;
  if (primitiveCount == 0) return Gpu::Ok;
  if (primitiveCount > caps_.maxPrimitiveCount) return Gpu::ErrInvalidCall;
  const uint64_t vertexCount = SoftVertexCount(type, primitiveCount);
  // Besides refusing unknown types, this keeps vertexCount - 1 below from wrapping.
  if (vertexCount == 0) return Gpu::ErrInvalidCall;
  // UINT64_MAX means the size of the data is not known, so nothing is checked. The last vertex
  // needs only its own bytes, not a full stride: 3 vertices of 24 bytes at stride 32 need 2 * 32 +
  // 24 = 88.
  if (available != UINT64_MAX && (vertexCount - 1) * stride + size > available) return Gpu::ErrInvalidCall;
  // Tested after validation, so a bad call still fails on a lost device, while a valid one
  // succeeds and draws nothing.
  if (lost_) return Gpu::Ok;

  const stSoftVertexLayout layout(fvf_, 12);
  float m[16];
  Multiply(transforms_[0], transforms_[1], m);
  Multiply(m, transforms_[2], m);
  // Reads vertex i and multiplies it as a row vector with an implied w of 1, which is why m[12] to
  // m[15] are added unscaled.
  auto decode = [&](uint64_t i, stClipVertex* v) {
    const uint8_t* p = data + i * stride;
    float pos[3];
    std::memcpy(pos, p, 12);
    v->x = pos[0] * m[0] + pos[1] * m[4] + pos[2] * m[8] + m[12];
    v->y = pos[0] * m[1] + pos[1] * m[5] + pos[2] * m[9] + m[13];
    v->z = pos[0] * m[2] + pos[1] * m[6] + pos[2] * m[10] + m[14];
    v->w = pos[0] * m[3] + pos[1] * m[7] + pos[2] * m[11] + m[15];
    uint32_t diffuse = 0xFFFFFFFFu;
    if (layout.diffuseAt >= 0) std::memcpy(&diffuse, p + layout.diffuseAt, 4);
    // The lowest byte goes to color[0]: 0xFF204060 gives 96, 64, 32, 255.
    for (int k = 0; k < 4; ++k) v->color[k] = float((diffuse >> (8 * k)) & 0xFF);
    layout.CopyTex(p, v->tex);
  };

  stSoftDrawState state;
  BuildDrawState(&state);
  if (state.clip.left >= state.clip.right || state.clip.top >= state.clip.bottom) return Gpu::Ok;
  const float vx = float(viewport_.x), vy = float(viewport_.y);
  const float halfW = float(viewport_.width) * 0.5f, halfH = float(viewport_.height) * 0.5f;
  // Maps clip space to the viewport. In a viewport 640 wide at x = 0, x/w of -1, 0 and 1 land on
  // 0, 320 and 640. The sign of y is flipped because screen y grows downwards.
  auto project = [&](const stClipVertex& c, stSoftVertex* v) {
    const float rhw = 1.0f / c.w;
    v->x = vx + (1.0f + c.x * rhw) * halfW;
    v->y = vy + (1.0f - c.y * rhw) * halfH;
    v->z = viewport_.minZ + c.z * rhw * (viewport_.maxZ - viewport_.minZ);
    v->rhw = rhw;
    v->diffuse = PackColor(c.color);
    std::memcpy(v->tex, c.tex, sizeof(v->tex));
  };
  // A quad in screen space from two triangles (corners in order). Points and lines have no face to cull.
  stSoftDrawState flat = state;
  flat.cullMode = Gpu::CullNone;
  auto quad = [&](stSoftVertex* corners) {
    CSoftRasterizer::DrawTriangle(flat, corners[0], corners[1], corners[2]);
    CSoftRasterizer::DrawTriangle(flat, corners[2], corners[3], corners[0]);
  };

  if (type == Gpu::PrimPointList) {
    for (uint32_t i = 0; i < primitiveCount; ++i) {
      stClipVertex c;
      decode(i, &c);
      // A point is kept or dropped whole by its centre; there is nothing to interpolate towards,
      // so it is not clipped.
      if (c.w < kMinW || c.z < 0.0f || c.z > c.w) continue;
      stSoftVertex v;
      project(c, &v);
      stSoftVertex corners[4] = {v, v, v, v};
      corners[0].x -= 0.5f, corners[0].y -= 0.5f;
      corners[1].x += 0.5f, corners[1].y -= 0.5f;
      corners[2].x += 0.5f, corners[2].y += 0.5f;
      corners[3].x -= 0.5f, corners[3].y += 0.5f;
      quad(corners);
    }
    return Gpu::Ok;
  }
  if (type == Gpu::PrimLineList || type == Gpu::PrimLineStrip) {
    for (uint32_t i = 0; i < primitiveCount; ++i) {
      stClipVertex a, b;
      const uint64_t first = type == Gpu::PrimLineList ? 2 * uint64_t(i) : i;
      decode(first, &a);
      decode(first + 1, &b);
      if (!ClipSegment(&a, &b)) continue;
      stSoftVertex pa, pb;
      project(a, &pa);
      project(b, &pb);
      const float dx = pb.x - pa.x, dy = pb.y - pa.y;
      // Half a pixel to each side across the line's major direction.
      const bool xMajor = std::fabs(dx) >= std::fabs(dy);
      // A line from (0,0) to (10,4) is x-major, so its quad is widened by 0.5 up and down. Equal
      // extents count as x-major.
      const float ox = xMajor ? 0.0f : 0.5f, oy = xMajor ? 0.5f : 0.0f;
      // The corners run round the outline, along one side and back along the other, as quad needs
      // for its shared diagonal from 2 to 0.
      stSoftVertex corners[4] = {pa, pb, pb, pa};
      corners[0].x -= ox, corners[0].y -= oy;
      corners[1].x -= ox, corners[1].y -= oy;
      corners[2].x += ox, corners[2].y += oy;
      corners[3].x += ox, corners[3].y += oy;
      quad(corners);
    }
    return Gpu::Ok;
  }
  const auto draw = [&](const stSoftVertex& a, const stSoftVertex& b, const stSoftVertex& c) {
    CSoftRasterizer::DrawTriangle(state, a, b, c);
  };
  for (uint32_t i = 0; i < primitiveCount; ++i) {
    stClipVertex corner[3];
    uint64_t at[3];
    SoftTriangleVertices(type, i, at);
    // Shared vertices of strips and fans are decoded again for each triangle that uses them.
    for (int k = 0; k < 3; ++k) decode(at[k], &corner[k]);
    soft::ClipAndDrawTriangle<stSoftVertex>(corner[0], corner[1], corner[2], project, draw);
  }
  return Gpu::Ok;
}
