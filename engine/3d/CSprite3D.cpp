/*
 * Turns rectangles of texture pixels into coloured, textured triangles and pushes them into the
 * inherited batch. The draws read the textures at once, through StageUV, to work out texture
 * coordinates, while Rendering binds whatever textures are set by then. A texture therefore has to
 * be set before the draws that use it and stay set until Rendering. The namespace functions at the
 * end share one facade, whose manager makes the sprites once Initialize has succeeded.
 */
#include "engine/3d/CSprite3D.h"

#include <new>

#include "engine/core/VeskLog.h"
#include "engine/graphics/CResourceFacade.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskTexture.h"
#include "engine/math/CVector2.h"
#include "engine/math/VeskMath.h"

namespace {

// Starts from a zeroed vertex, so texture coordinates a caller does not fill stay 0. DrawStrip
// relies on this, as it writes stage 0 only.
stPrimitiveVertex3D Vertex(const CVector3& p, uint32_t color) {
  stPrimitiveVertex3D v{};
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
  v.color = color;
  return v;
}

// The identity is a function-local static, so the returned reference stays valid after the call. A
// style's world matrix is used as it stands; UpdateMatrix must have run after the last change to
// the style.
const CMatrix& WorldOf(const CStyle* style) {
  static const CMatrix kIdentity(CMatrix::eIdentity);
  return style ? style->GetWorld() : kIdentity;
}

}  // namespace

// Gives back the one reference SetTexture took for each stage that still has a texture.
CSprite3D::~CSprite3D() {
  VeskLog::Write("CSprite3D Destruct");
  VeskLog::WriteLineEnd();
  for (CTexture*& t : textures_) {
    if (t) t->Release();
    t = nullptr;
  }
}

// On failure the log line is left open: CSprite3DMgr::Create adds "Failed!" and ends it.
bool CSprite3D::Create(uint32_t count, int kind) {
  VeskLog::WriteStrong("CSprite3D::Create");
  VeskLog::Write(" : ");
  if (!CPrimitive3D::Create(count, kind)) return false;
  VeskLog::Write(" : ");
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return true;
}

void CSprite3D::SetTexture(uint32_t stage, CTexture* texture) {
  if (stage >= kStageCount) return;
  // The new reference is taken before the old one is dropped. Setting the texture that is already
  // there could otherwise destroy it in between, if the sprite held its last reference.
  if (texture) texture->AddRef();
  if (textures_[stage]) textures_[stage]->Release();
  textures_[stage] = texture;
}

void CSprite3D::Rendering() {
  // All four stages are bound, empty ones too, so a texture left on the device by an earlier draw
  // does not show up in this batch.
  for (uint32_t i = 0; i < kStageCount; ++i) CDeviceObject::SetTexture(i, textures_[i]);
  CPrimitive3D::Rendering();
}

// Fills all four entries of `out`, whatever `stageCount` is. `rects` needs an entry for each stage
// below `stageCount` that has a texture; no rectangles at all gives zeros.
void CSprite3D::StageUV(const stSpriteRect3D* rects, uint32_t stageCount, float vScale, stUV* out) const {
  const float o = VeskTexture::GetOffset();
  for (uint32_t s = 0; s < kStageCount; ++s) {
    CTexture* t = textures_[s];
    if (!t || s >= stageCount || !rects) {
      out[s] = stUV{0, 0, 0, 0};
      continue;
    }
    const stSpriteRect3D& r = rects[s];
    // Each edge is moved inwards by the engine's texel offset. With an offset of 0.5, x = 16 and
    // width = 32 give pixels 16.5 to 47.5; y = 0, height = 64 and a vScale of 2 give 1 to 127.
    out[s].left = t->PixelToTexelU(r.x + o);
    out[s].right = t->PixelToTexelU(r.x + r.width - o);
    out[s].top = t->PixelToTexelV((r.y + o) * vScale);
    out[s].bottom = t->PixelToTexelV((r.y + r.height - o) * vScale);
  }
}

bool CSprite3D::Draw(const CStyle* style, float x, float y, float z, float width, float height,
                     const stSpriteRect3D* rects, uint32_t color, uint32_t stageCount) {
  stUV uv[kStageCount];
  StageUV(rects, stageCount, 1.0f, uv);
  const CMatrix& m = WorldOf(style);
  const float hw = width * 0.5f, hh = height * 0.5f;
  // Corners run from (+x, +y) through (-x, +y) and (-x, -y) to (+x, -y); the coordinate choice
  // below depends on this order. A 4 x 2 quad starts at (2, 1).
  const float corners[4][2] = {{hw, hh}, {-hw, hh}, {-hw, -hh}, {hw, -hh}};
  stPrimitiveVertex3D v[4];
  for (int i = 0; i < 4; ++i) {
    CVector3 p;
    p.TransformCoordFrom(CVector3(corners[i][0], corners[i][1], 0.0f), m);
    p.Add(CVector3(x, y, z));
    v[i] = Vertex(p, color);
    for (uint32_t s = 0; s < kStageCount; ++s) {
      // The rectangle's left edge goes to the +x side (corners 0 and 3) and its top to the +y side
      // (corners 0 and 1).
      v[i].uv[s][0] = (i == 0 || i == 3) ? uv[s].left : uv[s].right;
      v[i].uv[s][1] = (i < 2) ? uv[s].top : uv[s].bottom;
    }
  }
  // Both triangles share the diagonal from corner 0 to corner 2 and run the same way round.
  const stPrimitiveVertex3D triangles[6] = {v[0], v[1], v[2], v[2], v[3], v[0]};
  return PushTriangles(triangles, 2);
}

void CSprite3D::DrawRing(const CStyle* style, float x, float y, float z, const stSpriteRect3D* rects, float radius1,
                         float radius2, uint32_t color1, uint32_t color2, int segments, float vScale,
                         uint32_t stageCount) {
  stUV uv[kStageCount];
  StageUV(rects, stageCount, vScale, uv);
  const CMatrix& m = WorldOf(style);
  const CVector3 at(x, y, z);
  // Builds one rim vertex: the point on the circle is turned by the style first and moved to the
  // centre afterwards, so the centre itself is not turned.
  auto make = [&](int32_t angle, float radius, uint32_t color, bool left, bool bottom) {
    CVector3 p;
    p.TransformNormalFrom(CVector3(VeskMath::Cos(angle) * radius, VeskMath::Sin(angle) * radius, 0.0f), m);
    p.Add(at);
    stPrimitiveVertex3D v = Vertex(p, color);
    for (uint32_t s = 0; s < kStageCount; ++s) {
      v.uv[s][0] = left ? uv[s].left : uv[s].right;
      v.uv[s][1] = bottom ? uv[s].bottom : uv[s].top;
    }
    return v;
  };
  for (int i = 0; i < segments; ++i) {
    // A full turn is 65536 units, and taking off 16384 starts at -y. Four segments give -16384, 0,
    // 16384 and 32768. Each bound is computed from i instead of being summed up, so neighbours
    // meet exactly even when the division leaves a remainder: three segments split at 21845 and
    // 43690 before the shift. The 64-bit product keeps large counts from overflowing, and a count
    // of 0 or less never reaches the division.
    const int32_t a0 = int32_t(int64_t(i) * 65536 / segments) - 16384;
    const int32_t a1 = int32_t(int64_t(i + 1) * 65536 / segments) - 16384;
    // The left edge of the rectangle lies on radius2 and the right edge on radius1; the bottom is
    // at the segment's first angle and the top at its second. Every segment repeats the whole
    // rectangle.
    const stPrimitiveVertex3D a = make(a0, radius2, color2, true, true);
    const stPrimitiveVertex3D b = make(a1, radius2, color2, true, false);
    const stPrimitiveVertex3D c = make(a0, radius1, color1, false, true);
    const stPrimitiveVertex3D d = make(a1, radius1, color1, false, false);
    const stPrimitiveVertex3D triangles[6] = {a, b, c, c, d, a};
    PushTriangles(triangles, 2);
  }
}

void CSprite3D::DrawCylinder(const CStyle* style, float x, float y, float z, const stSpriteRect3D* rects, float radius,
                             float height, uint32_t color, int segments, float vScale, uint32_t stageCount) {
  stUV uv[kStageCount];
  StageUV(rects, stageCount, vScale, uv);
  const CMatrix& m = WorldOf(style);
  const CVector3 at(x, y, z);
  const float hh = height * 0.5f;
  // `pz` is the height along the style's own z axis, so the style's matrix also tilts the
  // cylinder. A height of 10 gives ends at -5 and 5.
  auto make = [&](int32_t angle, float pz, bool left, bool bottom) {
    CVector3 p;
    p.TransformNormalFrom(CVector3(VeskMath::Cos(angle) * radius, VeskMath::Sin(angle) * radius, pz), m);
    p.Add(at);
    stPrimitiveVertex3D v = Vertex(p, color);
    for (uint32_t s = 0; s < kStageCount; ++s) {
      v.uv[s][0] = left ? uv[s].left : uv[s].right;
      v.uv[s][1] = bottom ? uv[s].bottom : uv[s].top;
    }
    return v;
  };
  for (int i = 0; i < segments; ++i) {
    const int32_t a0 = int32_t(int64_t(i) * 65536 / segments) - 16384;
    const int32_t a1 = int32_t(int64_t(i + 1) * 65536 / segments) - 16384;
    // The left edge of the rectangle lies at +hh and the right at -hh, with the top at the first
    // angle, the other way round from DrawRing. Only the wall is built; the ends stay open.
    const stPrimitiveVertex3D a = make(a0, -hh, false, false);
    const stPrimitiveVertex3D b = make(a0, hh, true, false);
    const stPrimitiveVertex3D c = make(a1, hh, true, true);
    const stPrimitiveVertex3D d = make(a1, -hh, false, true);
    const stPrimitiveVertex3D triangles[6] = {a, b, c, c, d, a};
    PushTriangles(triangles, 2);
  }
}

void CSprite3D::DrawStrip(int plane, const float* xs, const float* ys, const float* zs, const float* widths,
                          const int* angles, const uint32_t* colors, int count, const stSpriteRect3D* rect) {
  // Two points are the least that make a band, and this also keeps count - 1 below from being 0.
  // Each array must hold `count` entries.
  if (count < 2 || !xs || !ys || !zs || !widths || !angles || !colors) return;
  stUV uv[kStageCount];
  StageUV(rect, rect ? 1 : 0, 1.0f, uv);
  // One edge point of the band: a vector of length widths[j] is turned by the angle and added with
  // either sign, so a width of 3 makes a band 6 across. `plane` picks the two axes that receive
  // it.
  auto side = [&](int j, float sign, bool left) {
    CVector2 w(0.0f, widths[j]);
    w.Rotate(angles[j]);
    const float p = w.x * sign, q = w.y * sign;
    CVector3 offset = plane == 0 ? CVector3(p, q, 0) : plane == 1 ? CVector3(0, q, p) : CVector3(p, 0, q);
    stPrimitiveVertex3D v = Vertex(CVector3(xs[j] + offset.x, ys[j] + offset.y, zs[j] + offset.z), colors[j]);
    v.uv[0][0] = left ? uv[0].left : uv[0].right;
    // Spreads the rectangle's height evenly over the points, not by distance: with five points,
    // point 2 gets the middle.
    v.uv[0][1] = uv[0].top + float(j) * (uv[0].bottom - uv[0].top) / float(count - 1);
    return v;
  };
  // Neighbouring pieces compute their common edge from the same inputs, so the band has no gaps at
  // the points.
  for (int i = 0; i + 1 < count; ++i) {
    const stPrimitiveVertex3D l0 = side(i, -1.0f, true), r0 = side(i, 1.0f, false);
    const stPrimitiveVertex3D l1 = side(i + 1, -1.0f, true), r1 = side(i + 1, 1.0f, false);
    const stPrimitiveVertex3D triangles[6] = {l0, r0, l1, l1, r1, r0};
    PushTriangles(triangles, 2);
  }
}

void CSprite3D::DrawStripXY(const float* xs, const float* ys, const float* zs, const float* widths, const int* angles,
                            const uint32_t* colors, int count, const stSpriteRect3D* rect) {
  DrawStrip(0, xs, ys, zs, widths, angles, colors, count, rect);
}
void CSprite3D::DrawStripYZ(const float* xs, const float* ys, const float* zs, const float* widths, const int* angles,
                            const uint32_t* colors, int count, const stSpriteRect3D* rect) {
  DrawStrip(1, xs, ys, zs, widths, angles, colors, count, rect);
}
void CSprite3D::DrawStripXZ(const float* xs, const float* ys, const float* zs, const float* widths, const int* angles,
                            const uint32_t* colors, int count, const stSpriteRect3D* rect) {
  DrawStrip(2, xs, ys, zs, widths, angles, colors, count, rect);
}

// The failure path uses Release, not delete, because the sprite is reference counted; that drops
// its only reference.
CSprite3D* CSprite3DMgr::Create(uint32_t count, int kind) {
  CSprite3D* sprite = new (std::nothrow) CSprite3D(this);
  if (!sprite) return nullptr;
  VeskLog::WriteStrong("CSprite3D::Create");
  if (!sprite->Create(count, kind)) {
    VeskLog::WriteError("Failed!");
    VeskLog::WriteLineEnd();
    sprite->Release();
    return nullptr;
  }
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return sprite;
}

namespace VeskSprite3D {
namespace {
CResourceFacade<CSprite3DMgr>& Facade() {
  static CResourceFacade<CSprite3DMgr> facade;
  return facade;
}
}  // namespace

bool Initialize() {
  IResourceDevice* device = Vesk3D::GetResourceDevice();
  if (!device || !Facade().Initialize(device)) return false;
  // Registered last, so the device callbacks are set only when the facade has started.
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerSprite3D, OnLostDevice, OnResetDevice);
  return true;
}

void Finalize() {
  // The callbacks are removed before the facade shuts down, so a device loss cannot call into it
  // afterwards. If it never started, the listener slot is left alone.
  if (Facade().GetManager()) Vesk3D::RegisterDeviceListener(Vesk3D::ListenerSprite3D, nullptr, nullptr);
  Facade().Finalize();
}

void OnLostDevice() { Facade().OnLostDevice(); }
void OnResetDevice() { Facade().OnResetDevice(); }
bool IsStarted() { return Facade().GetManager() != nullptr; }
CSprite3DMgr* GetManager() { return Facade().GetManager(); }

CSprite3D* Create(uint32_t count, int kind) {
  CScopedLock lock(Facade().GetLock());
  // The manager is looked up with the lock already held, and the lock lasts until the sprite is
  // made.
  CSprite3DMgr* m = Facade().GetManager();
  return m ? m->Create(count, kind) : nullptr;
}

}  // namespace VeskSprite3D
