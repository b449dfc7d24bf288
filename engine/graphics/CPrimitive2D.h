#pragma once
// CPrimitive2D: the triangle batch. Each pushed triangle is transformed (perspective, scale, window
// pixels), clipped against the clip rectangle in the CPU (so clipped quads keep their texture
// coordinates and colours), and stored at the batch's vertex size. With depth ordering the triangles go
// into 8,191 buckets by mean depth and are uploaded deepest first; inside a bucket the newest comes first.
#include <cstdint>

#include "engine/graphics/CPrimitive2DBase.h"

class CPrimitive2D : public CPrimitive2DBase {
 public:
  static constexpr uint32_t kBucketCount = 8191;
  // Every depth-ordered triangle takes one record: three vertices of up to 52 bytes, then the index of
  // the next record of its bucket.
  static constexpr uint32_t kRecordSize = 160;
  static constexpr uint32_t kRecordLinkOffset = 3 * Vertex2D::kFullSize;
  // A triangle clipped by four edges has at most 7 corners, fanned into 5 triangles.
  static constexpr uint32_t kMaxClippedVertices = 15;
  static constexpr uint32_t kClipStageVertices = 16;

  explicit CPrimitive2D(CBaseMgr* manager);
  ~CPrimitive2D() override;

  // Vertex buffer of `capacity` vertices of format index `formatIndex` (0 to 4 texture-coordinate sets),
  // and the store (with `depthOrdering`, the triangle records and the buckets). Logs each step.
  bool Create(uint32_t capacity, uint32_t formatIndex, bool depthOrdering);
  // Makes buffer and store again for a new capacity; the collected triangles are forgotten.
  bool Resize(uint32_t capacity);

  bool Push(const stVertex2D* vertices, uint32_t count) override { return PushTriangle(vertices, count); }
  void Begin() override;
  void End() override;
  void Rendering() override;

  // `count` triangles, three whole vertices each.
  bool PushTriangle(const stVertex2D* triangles, uint32_t count);
  // A rectangle's corners TL, TR, BR, BL: exactly PushTriangle of (TL, TR, BR) and (BR, BL, TL), with
  // each corner transformed once; but a rectangle that stays upright on the screen, with attributes that
  // change along one side each (an unturned sprite), is clipped as a rectangle: its two triangles cover what
  // the triangle clip leaves, with the texture planes of the whole (the rasterizer's texel-for-pixel rows
  // need them exact).
  bool PushQuad(const stVertex2D* corners);

  // The steps of a push. TransformTriangle is false when a vertex lies at or behind the eye.
  static bool TransformTriangle(const st2DTransform& transform, const stVertex2D* in, stVertex2D* out);
  // The clipped triangle fanned into triangles at `out` (room for kMaxClippedVertices); the vertex count,
  // a multiple of 3 (0: nothing left).
  uint32_t ClipTriangle(const stVertex2D* triangle, stVertex2D* out) const;
  // One Sutherland-Hodgman step each; `out` has room for kClipStageVertices.
  uint32_t ClipLeft(const stVertex2D* in, uint32_t count, stVertex2D* out) const;
  uint32_t ClipTop(const stVertex2D* in, uint32_t count, stVertex2D* out) const;
  uint32_t ClipRight(const stVertex2D* in, uint32_t count, stVertex2D* out) const;
  uint32_t ClipBottom(const stVertex2D* in, uint32_t count, stVertex2D* out) const;

  // The bucket of a transformed triangle by its mean depth; -1 when the mean is outside [0, 1).
  static int32_t BucketOf(const stVertex2D* triangle);

 private:
  bool AllocateStore(const char* failurePrefix);
  // Clips one transformed triangle and stores what is left; false (nothing stored) when it does not fit.
  bool PushTransformed(const stVertex2D* triangle);
  void StoreOrdered(const stVertex2D* triangle);
};

class CPrimitive2DMgr : public CPrimitive2DBaseMgr {
 public:
  using CPrimitive2DBaseMgr::CPrimitive2DBaseMgr;
  // A new batch listed here with the manager's current 2D settings, or none (logged) when it cannot be made.
  CPrimitive2D* Create(uint32_t capacity, uint32_t formatIndex, bool depthOrdering);
};
