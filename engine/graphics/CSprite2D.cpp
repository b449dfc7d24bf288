/*
 * Turns rectangles, rings, bands, triangles and ribbons into textured triangles for the batch. The
 * rectangle, ring, band and ribbon shapes first turn their source rectangles into texture boxes,
 * then build vertices around a centre, a pivot or a line of points, and hand them to the base
 * class through PushQuad or PushTriangle. Texture coordinates are scaled by the textures set at
 * the moment a shape is pushed, while Rendering binds those set at draw time, so SetTexture
 * belongs before the shapes. Replacing a texture by one of another size in between leaves the
 * queued coordinates scaled for the old one.
 */
#include "engine/graphics/CSprite2D.h"

#include "engine/core/VeskLog.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/VeskTexture.h"
#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"
#include "engine/math/VeskMath.h"

namespace {

// The order is a contract: the rectangle shapes build their corner arrays in it and pass the loop
// index straight on as the corner.
enum eCorner { TL, TR, BR, BL };

stVertex2D MakeVertex(float x, float y, float z, uint32_t color) {
  // Clearing the whole vertex matters, because later code writes only some stages' texture
  // coordinates and relies on the rest being 0.
  stVertex2D v = {};
  v.x = x;
  v.y = y;
  v.z = z;
  v.rhw = 1.0f;
  v.color = color;
  return v;
}

// Limits a caller's count to what textures_ and the boxes can hold: -1 becomes 0, 6 becomes 4.
int ClampStageCount(int stageCount) {
  return stageCount < 0 ? 0 : stageCount > int(CSprite2D::kStageCount) ? int(CSprite2D::kStageCount) : stageCount;
}

// The start angle of segment k of n: the circle starts at the top (-0x4000) and runs clockwise.
int32_t SegmentAngle(int64_t k, int32_t n) { return int32_t(k * 65536 / n) - 0x4000; }

}  // namespace

CSprite2D::CSprite2D(CBaseMgr* manager) : CPrimitive2D(manager) {}

CSprite2D::~CSprite2D() {
  VeskLog::WriteError("CSprite2D Destruct");
  VeskLog::WriteLineEnd();
  // The loop variable is a reference to the pointer, so setting it to null clears the array entry
  // itself.
  for (CTexture*& t : textures_) {
    if (t) t->Release();
    t = nullptr;
  }
}

void CSprite2D::SetTexture(uint32_t stage, CTexture* texture) {
  if (stage >= kStageCount) return;
  // Take the new reference first: the same texture set again must not pass through a count of 0.
  if (texture) texture->AddRef();
  // A null texture empties the stage: the old reference is given back and null is stored.
  if (textures_[stage]) textures_[stage]->Release();
  textures_[stage] = texture;
}

void CSprite2D::Rendering() {
  if (IGpuDevice* device = GetGpuDevice()) {
    // A font renders every sheet's batch each frame; a sheet none of whose glyphs was queued is bound
    // but stays undecoded until something is drawn from it.
    const bool draws = uploadedCount_ >= 3;
    // All four stages are set, the empty ones to null, so a texture bound by an earlier batch
    // cannot stay on a stage this one leaves unused.
    for (uint32_t i = 0; i < kStageCount; ++i) {
      CTexture* t = textures_[i];
      device->SetTexture(i, !t ? nullptr : draws ? t->GetGpuTexture() : t->PeekGpuTexture());
    }
  }
  // The base class does the drawing, so the textures have to be bound before this call.
  CPrimitive2D::Rendering();
}

void CSprite2D::GetTexBoxes(const stRect2D* sources, int stageCount, float verticalFactor,
                            stTexBox boxes[kStageCount]) const {
  // Without source rectangles no stage counts as used, whatever stageCount says, and sources is
  // never read.
  const int stages = sources ? ClampStageCount(stageCount) : 0;
  const float off = VeskTexture::GetOffset();
  for (int i = 0; i < int(kStageCount); ++i) {
    CTexture* t = textures_[i];
    if (i >= stages || !t) {
      // Every entry of boxes gets written, so callers can pass an uninitialised array.
      boxes[i] = stTexBox{0, 0, 0, 0};
      continue;
    }
    const stRect2D& s = sources[i];
    // A positive offset pulls both edges inwards. With an offset of 0.5, x 10 and width 20 give
    // the pixel positions 10.5 and 29.5 before the conversion.
    boxes[i].left = t->PixelToTexelU(s.x + off);
    boxes[i].right = t->PixelToTexelU(s.x + s.width - off);
    // The factor is applied after the offset and so scales the offset too: with y 0, height 16,
    // offset 0.5 and factor 2 the edges are 1 and 31.
    boxes[i].top = t->PixelToTexelV((s.y + off) * verticalFactor);
    boxes[i].bottom = t->PixelToTexelV((s.y + s.height - off) * verticalFactor);
  }
}

// Picks one corner out of each stage's box. formatIndex_ serves here as the number of texture
// stages and indexes boxes, so it must not exceed kStageCount.
void CSprite2D::SetQuadTexCoords(stVertex2D* v, int corner, const stTexBox boxes[kStageCount]) const {
  const bool right = corner == TR || corner == BR, bottom = corner == BR || corner == BL;
  // Stages past the batch's format are never stored: they keep the 0 the vertex was made with.
  for (uint32_t i = 0; i < formatIndex_; ++i) {
    v->tex[i].u = right ? boxes[i].right : boxes[i].left;
    v->tex[i].v = bottom ? boxes[i].bottom : boxes[i].top;
  }
}

bool CSprite2D::DrawSquare(const stRect2D& d, float depth, const stRect2D* sources, uint32_t color, int stageCount) {
  stTexBox boxes[kStageCount];
  GetTexBoxes(sources, stageCount, 1.0f, boxes);
  const float x1 = d.x + d.width, y1 = d.y + d.height;
  stVertex2D c[4] = {MakeVertex(d.x, d.y, depth, color), MakeVertex(x1, d.y, depth, color),
                     MakeVertex(x1, y1, depth, color), MakeVertex(d.x, y1, depth, color)};
  for (int k = 0; k < 4; ++k) SetQuadTexCoords(&c[k], k, boxes);
  return PushQuad(c);
}

// The offset moves the pivot, not the rectangle. For a rectangle at (0, 0) sized 100 by 50, the
// offset (-50, -25) puts the pivot at (0, 0), so the rectangle swings about its top left corner.
bool CSprite2D::DrawSquareRotate(const stRect2D& d, float depth, const stRect2D* sources, uint32_t color, int32_t angle,
                                 int stageCount, float offsetX, float offsetY) {
  stTexBox boxes[kStageCount];
  GetTexBoxes(sources, stageCount, 1.0f, boxes);
  const float x1 = d.x + d.width, y1 = d.y + d.height;
  const float cx = (d.x + x1) * 0.5f + offsetX, cy = (d.y + y1) * 0.5f + offsetY;
  const float s = VeskMath::Sin(angle), co = VeskMath::Cos(angle);
  const float px[4] = {d.x, x1, x1, d.x}, py[4] = {d.y, d.y, y1, y1};
  stVertex2D c[4];
  for (int k = 0; k < 4; ++k) {
    // CVector2::Rotate's arithmetic, with the sine and cosine looked up once for the four corners.
    const float dx = px[k] - cx, dy = py[k] - cy;
    // For a quarter turn (0x4000) the sine is 1 and the cosine 0, so a corner 10 to the right of
    // the pivot, (10, 0), moves to (0, 10), which is below it.
    const float rx = co * dx - s * dy, ry = s * dx + co * dy;
    c[k] = MakeVertex(cx + rx, cy + ry, depth, color);
    SetQuadTexCoords(&c[k], k, boxes);
  }
  return PushQuad(c);
}

bool CSprite2D::DrawSquareRotate3D(const stRect2D& d, float depth, const stRect2D* sources, uint32_t color, int32_t a,
                                   int32_t b, int32_t cAngle, int stageCount) {
  stTexBox boxes[kStageCount];
  GetTexBoxes(sources, stageCount, 1.0f, boxes);
  CMatrix turn;
  turn.Rotation(a, b, cAngle);
  const float hw = d.width * 0.5f, hh = d.height * 0.5f;
  const float cx = d.x + hw, cy = d.y + hh;
  // The corners are laid out around the origin because the matrix turns about the origin; the
  // centre is added back after the turn.
  const float ox[4] = {-hw, hw, hw, -hw}, oy[4] = {-hh, -hh, hh, hh};
  stVertex2D c[4];
  for (int k = 0; k < 4; ++k) {
    CVector3 p(ox[k], oy[k], 0.0f);
    p.TransformCoord(turn);
    // The turned z changes only the depth. This method does not scale x and y by it, so it adds no
    // perspective of its own.
    c[k] = MakeVertex(cx + p.x, cy + p.y, depth + p.z, color);
    SetQuadTexCoords(&c[k], k, boxes);
  }
  return PushQuad(c);
}

// Position, size and depth on screen come from the matrix alone, as there is no destination
// rectangle; a translation in it places the centre.
bool CSprite2D::DrawSquareMatrix(const CMatrix& matrix, const stRect2D* sources, uint32_t color, int stageCount) {
  stTexBox boxes[kStageCount];
  GetTexBoxes(sources, stageCount, 1.0f, boxes);
  // The size is taken from sources[0] whatever stageCount is. A source of 64 by 32 gives corners
  // at ±32 and ±16; without sources all four corners fall on one point.
  const float w = sources ? sources[0].width * 0.5f : 0.0f, h = sources ? sources[0].height * 0.5f : 0.0f;
  const float ox[4] = {-w, w, w, -w}, oy[4] = {-h, -h, h, h};
  stVertex2D c[4];
  for (int k = 0; k < 4; ++k) {
    CVector3 p(ox[k], oy[k], 0.0f);
    p.TransformCoord(matrix);
    c[k] = MakeVertex(p.x, p.y, p.z, color);
    SetQuadTexCoords(&c[k], k, boxes);
  }
  return PushQuad(c);
}

// Shared builder of the three ring shapes. Each segment is a quad between the two radii that shows
// the complete texture box, so the image repeats once per segment instead of being stretched round
// the circle.
void CSprite2D::PushRing(float centerX, float centerY, float depth, const stRect2D* sources, float radius1,
                         float radius2, uint32_t color1, uint32_t color2, int32_t segments, int32_t startAngle,
                         const CMatrix* turn, float verticalFactor, int stageCount) {
  // SegmentAngle divides by the segment count, so 0 must not get past here.
  if (segments < 1) return;
  stTexBox boxes[kStageCount];
  GetTexBoxes(sources, stageCount, verticalFactor, boxes);
  auto point = [&](float radius, int32_t angle, uint32_t color, int corner) {
    const float x = VeskMath::Cos(angle) * radius, y = VeskMath::Sin(angle) * radius;
    stVertex2D v;
    // The point is turned relative to the ring's centre, which is added afterwards, so the ring
    // tilts in place.
    if (turn) {
      CVector3 p(x, y, 0.0f);
      p.TransformCoord(*turn);
      v = MakeVertex(centerX + p.x, centerY + p.y, depth + p.z, color);
    } else {
      v = MakeVertex(centerX + x, centerY + y, depth, color);
    }
    SetQuadTexCoords(&v, corner, boxes);
    return v;
  };
  for (int32_t k = 0; k < segments; ++k) {
    // Each end is computed from its own index, so rounding does not add up and a segment ends on
    // exactly the angle where the next begins. With 4 segments, k = 1 runs from 16384 - 16384 = 0
    // to 32768 - 16384 = 16384, from the right of the circle to its bottom.
    const int32_t a0 = SegmentAngle(k, segments) + startAngle, a1 = SegmentAngle(k + 1, segments) + startAngle;
    // The start angle gets the bottom of the texture and the end angle the top, so v falls from
    // bottom to top going clockwise.
    const stVertex2D outer0 = point(radius2, a0, color2, BL), outer1 = point(radius2, a1, color2, TL);
    const stVertex2D inner1 = point(radius1, a1, color1, TR), inner0 = point(radius1, a0, color1, BR);
    const stVertex2D triangles[6] = {outer0, outer1, inner1, inner1, inner0, outer0};
    PushTriangle(triangles, 2);
  }
}

void CSprite2D::DrawRing(float centerX, float centerY, float depth, const stRect2D* sources, float radius1,
                         float radius2, uint32_t color1, uint32_t color2, int32_t segments, float verticalFactor,
                         int stageCount) {
  PushRing(centerX, centerY, depth, sources, radius1, radius2, color1, color2, segments, 0, nullptr, verticalFactor,
           stageCount);
}

void CSprite2D::DrawRingRotate(float centerX, float centerY, float depth, const stRect2D* sources, float radius1,
                               float radius2, uint32_t color1, uint32_t color2, int32_t segments, int32_t startAngle,
                               float verticalFactor, int stageCount) {
  PushRing(centerX, centerY, depth, sources, radius1, radius2, color1, color2, segments, startAngle, nullptr,
           verticalFactor, stageCount);
}

void CSprite2D::DrawRing3D(float centerX, float centerY, float depth, const stRect2D* sources, float radius1,
                           float radius2, uint32_t color1, uint32_t color2, int32_t segments, int32_t a, int32_t b,
                           int32_t c, float verticalFactor, int stageCount) {
  CMatrix turn;
  turn.Rotation(a, b, c);
  // PushRing uses the matrix only during the call, so passing the address of a local is enough.
  PushRing(centerX, centerY, depth, sources, radius1, radius2, color1, color2, segments, 0, &turn, verticalFactor,
           stageCount);
}

// Shared builder of the three band shapes. It works like PushRing, but both edges have the same
// radius and lie half the height before and behind the centre depth.
void CSprite2D::PushBand(float centerX, float centerY, float depth, const stRect2D* sources, float radius, float height,
                         uint32_t color, int32_t segments, int32_t startAngle, const CMatrix* turn,
                         float verticalFactor, int stageCount) {
  if (segments < 1) return;
  stTexBox boxes[kStageCount];
  GetTexBoxes(sources, stageCount, verticalFactor, boxes);
  // A height of 100 at depth 1000 gives edges at 950 and 1050.
  const float half = height / 2;
  auto point = [&](int32_t angle, float e, int corner) {
    const float x = VeskMath::Cos(angle) * radius, y = VeskMath::Sin(angle) * radius;
    stVertex2D v;
    if (turn) {
      CVector3 p(x, y, e);
      p.TransformCoord(*turn);
      v = MakeVertex(centerX + p.x, centerY + p.y, depth + p.z, color);
    } else {
      // Without a turn the two edges share x and y and differ only in depth; with one, the edge
      // offset goes through the matrix and can also move the point across the screen.
      v = MakeVertex(centerX + x, centerY + y, depth + e, color);
    }
    SetQuadTexCoords(&v, corner, boxes);
    return v;
  };
  for (int32_t k = 0; k < segments; ++k) {
    const int32_t a0 = SegmentAngle(k, segments) + startAngle, a1 = SegmentAngle(k + 1, segments) + startAngle;
    // The turned band maps its texture corners differently from the flat one.
    const stVertex2D A = turn ? point(a0, -half, BL) : point(a0, -half, TR);
    const stVertex2D B = turn ? point(a1, -half, TL) : point(a0, half, TL);
    const stVertex2D C = turn ? point(a1, half, TR) : point(a1, half, BL);
    const stVertex2D D = turn ? point(a0, half, BR) : point(a1, -half, BR);
    const stVertex2D triangles[6] = {A, B, C, C, D, A};
    PushTriangle(triangles, 2);
  }
}

void CSprite2D::DrawBand(float centerX, float centerY, float depth, const stRect2D* sources, float radius, float height,
                         uint32_t color, int32_t segments, float verticalFactor, int stageCount) {
  PushBand(centerX, centerY, depth, sources, radius, height, color, segments, 0, nullptr, verticalFactor, stageCount);
}

void CSprite2D::DrawBandRotate(float centerX, float centerY, float depth, const stRect2D* sources, float radius,
                               float height, uint32_t color, int32_t segments, int32_t startAngle, float verticalFactor,
                               int stageCount) {
  PushBand(centerX, centerY, depth, sources, radius, height, color, segments, startAngle, nullptr, verticalFactor,
           stageCount);
}

void CSprite2D::DrawBand3D(float centerX, float centerY, float depth, const stRect2D* sources, float radius,
                           float height, uint32_t color, int32_t segments, int32_t a, int32_t b, int32_t c,
                           float verticalFactor, int stageCount) {
  CMatrix turn;
  turn.Rotation(a, b, c);
  PushBand(centerX, centerY, depth, sources, radius, height, color, segments, 0, &turn, verticalFactor, stageCount);
}

// Turns the triangle about the mean of its x and y; z takes no part in the pivot and only receives
// the turned offset. For (0, 0), (30, 0) and (0, 30) the pivot is (10, 10) and the first vertex is
// turned as (-10, -10).
void CSprite2D::PushTurnedTriangle(const stVertex2D& p, const stVertex2D& q, const stVertex2D& r, const CMatrix& turn) {
  const float gx = (p.x + q.x + r.x) / 3, gy = (p.y + q.y + r.y) / 3;
  CTexture* t = textures_[0];
  stVertex2D out[3];
  const stVertex2D* in[3] = {&p, &q, &r};
  for (int k = 0; k < 3; ++k) {
    CVector3 o(in[k]->x - gx, in[k]->y - gy, 0.0f);
    o.TransformCoord(turn);
    out[k] = MakeVertex(gx + o.x, gy + o.y, in[k]->z + o.z, in[k]->color);
    // The callers' coordinates are converted as they are, without the texel offset that
    // GetTexBoxes applies.
    out[k].tex[0].u = t ? t->PixelToTexelU(in[k]->tex[0].u) : 0.0f;
    out[k].tex[0].v = t ? t->PixelToTexelV(in[k]->tex[0].v) : 0.0f;
  }
  PushTriangle(out, 1);
}

void CSprite2D::DrawTriangle(const stVertex2D& p, const stVertex2D& q, const stVertex2D& r, int32_t angle) {
  CMatrix turn;
  turn.Rotation(0, 0, angle);
  PushTurnedTriangle(p, q, r, turn);
}

void CSprite2D::DrawTriangle3D(const stVertex2D& p, const stVertex2D& q, const stVertex2D& r, int32_t a, int32_t b,
                               int32_t c) {
  CMatrix turn;
  turn.Rotation(a, b, c);
  PushTurnedTriangle(p, q, r, turn);
}

void CSprite2D::DrawRibbon(const float* xs, const float* ys, const float* depths, const float* halfWidths,
                           const int32_t* angles, const uint32_t* colors, int32_t count, const stRect2D& source) {
  // Two points are the least that make a piece, and v below is divided by count - 1.
  if (count < 2 || !xs || !ys || !depths || !halfWidths || !angles || !colors) return;
  stTexBox boxes[kStageCount];
  GetTexBoxes(&source, 1, 1.0f, boxes);
  const stTexBox& box = boxes[0];
  auto side = [&](int32_t k, bool right) {
    const float hw = halfWidths[k];
    // This is the angle's direction turned a quarter: at angle 0 it is (0, hw), so the right side
    // lies below the point and the left side above it.
    const float sx = -VeskMath::Sin(angles[k]) * hw, sy = VeskMath::Cos(angles[k]) * hw;
    stVertex2D v = right ? MakeVertex(xs[k] + sx, ys[k] + sy, depths[k], colors[k])
                         : MakeVertex(xs[k] - sx, ys[k] - sy, depths[k], colors[k]);
    v.tex[0].u = right ? box.right : box.left;
    // v follows the point's index, not the distance travelled: with 5 points, point 1 is always a
    // quarter of the way down the source. Unevenly spaced points therefore stretch the image
    // unevenly.
    v.tex[0].v = box.top + (box.bottom - box.top) * float(k) / float(count - 1);
    return v;
  };
  // Five points give four pieces. Neighbouring pieces compute their shared points from the same
  // inputs, so their edges coincide.
  for (int32_t k = 0; k + 1 < count; ++k) {
    const stVertex2D l0 = side(k, false), r0 = side(k, true), l1 = side(k + 1, false), r1 = side(k + 1, true);
    const stVertex2D triangles[6] = {l0, r0, l1, l1, r1, r0};
    PushTriangle(triangles, 2);
  }
}

CSprite2D* CSprite2DMgr::Create(uint32_t capacity, uint32_t formatIndex, bool depthOrdering) {
  // The callback captures the arguments by reference, so FinishCreate has to run it before this
  // method returns.
  return FinishCreate("CSprite2D::Create", new CSprite2D(this),
                      [&](CSprite2D* b) { return b->Create(capacity, formatIndex, depthOrdering); });
}
