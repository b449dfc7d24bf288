#pragma once
// CPrimitive2DBase: what every 2D batch (triangles, sprites, points, lines) shares: one dynamic vertex
// buffer on the render device, the store of collected vertices, and three settings applied to every
// vertex as it is pushed: a depth perspective about a centre, a scale about a centre and a clip
// rectangle in window pixels. CPrimitive2DBaseMgr lists batches of one kind and broadcasts the settings.
//
// A frame runs Begin -> pushes -> End (upload) -> Rendering (one draw call). Everything but creation,
// release and the device broadcasts runs on the main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/graphics/CBaseMgr.h"
#include "engine/graphics/CDeviceObject.h"
#include "engine/graphics/Vertex2D.h"
#include "platform/gpu/IGpuDevice.h"
#include "platform/os/ByteBuffer.h"

// The per-vertex transform, read from a batch once per push.
struct st2DTransform {
  bool perspective = false, scale = false;
  float perspectiveX = 0, perspectiveY = 0, focus = 0;
  float scaleX = 0, scaleY = 0, scaleFactor = 1;
  float windowX = 1, windowY = 1;  // virtual screen units to window pixels (the factors of Vesk::ScaleX/Y)

  // The perspective's values for the last depth seen: the vertices of a shape mostly share one depth,
  // and the same depth gives the same values, so they are worked out once (three divisions saved).
  mutable bool memoValid = false, memoInFront = false;
  mutable float memoDepth = 0, memoS = 0, memoZ = 0, memoRhw = 0;
};

class CPrimitive2DBase : public CDeviceObject {
 public:
  // Depths are 0 to 65,535 engine units; this one keeps its size under the perspective.
  static constexpr float kNeutralDepth = 32767.0f;
  static constexpr float kDepthScale = 1.5259022e-05f;  // 1 / 65,535 in single precision

  explicit CPrimitive2DBase(CBaseMgr* manager);
  ~CPrimitive2DBase() override;

  // Loss releases the vertex buffer; reset makes it again and uploads the collected vertices anew.
  void OnLostDevice() override;
  void OnResetDevice() override;

  // Queues `count` items (a triangle, point or line is 3, 1 or 2 whole vertices in a row). False when
  // the batch is full: the item that did not fit and the rest of the call are dropped (and counted),
  // those queued before stay.
  virtual bool Push(const stVertex2D* vertices, uint32_t count) = 0;
  // Forgets the collected vertices.
  virtual void Begin() = 0;
  // Uploads the collected vertices to the vertex buffer.
  virtual void End() = 0;
  // Draws what the last End uploaded, with the textures and states current on the device.
  virtual void Rendering() = 0;

  // Every vertex a push offered since Begin (after clipping), counted before the capacity test.
  virtual uint32_t GetRequestedVertexCount() const { return requestedCount_; }
  // A rectangle in window pixels (left, top, right, bottom; a vertex on an edge is inside) turns
  // clipping on; none turns it off.
  virtual void SetClipRect(const stGpuRect* rect);
  // Depth perspective: a vertex at depth 32,767 keeps its place, deeper ones move towards the centre.
  virtual void SetPerspective(bool on, float x, float y, float focus);
  virtual void SetScale(bool on, float x, float y, float factor);

  // Every float of the vertex becomes a + t (b - a); each colour channel truncate(a + t (b - a)).
  static void Interpolate(const stVertex2D& a, const stVertex2D& b, float t, stVertex2D* out);
  // Perspective (or the plain depth scaling), scale, then window pixels with the half-pixel shift.
  // False when the perspective puts the vertex at or behind the eye (its primitive is then dropped).
  static bool TransformVertex(const st2DTransform& transform, stVertex2D* v);

  st2DTransform GetTransform() const;
  bool IsClipping() const { return clip_; }
  stGpuRect GetClipRect() const;  // as integers
  uint32_t GetFormatIndex() const { return formatIndex_; }
  uint32_t GetFvf() const { return fvf_; }
  uint32_t GetVertexSize() const { return vertexSize_; }
  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetVertexCount() const { return vertexCount_; }
  bool IsDepthOrdered() const { return depthOrdering_; }
  bool HasVertexBuffer() const { return vertexBuffer_ != nullptr; }
  // Items refused since Begin because the batch was full.
  uint32_t GetOverflowCount() const { return overflowCount_; }
  // Items dropped since Begin because the perspective put them at or behind the eye. The first one
  // of the batch's life is also logged with its depth.
  uint32_t GetBehindEyeCount() const { return behindEyeCount_; }

 protected:
  // The render device of this batch's manager; none once detached or without a device.
  IGpuDevice* GetGpuDevice();
  // Makes the vertex buffer (bufferLength_ bytes, fvf_, dynamic and write-only, default pool).
  GpuResult CreateVertexBuffer();
  void ReleaseVertexBuffer() { vertexBuffer_.reset(); }
  // The first `bytes` bytes of the vertex buffer, locked with discard (0: the whole buffer); none when
  // there is no buffer or the lock fails.
  uint8_t* LockVertexBuffer(uint32_t bytes);
  void UnlockVertexBuffer();
  // Forgets the collected vertices and the counts of a frame.
  void ClearCollected();
  // Copies the used bytes of the store into the vertex buffer, locked with discard over `lockBytes`
  // bytes (0: the whole buffer). A failed lock uploads nothing, and nothing is drawn until the next End.
  void UploadStore(uint32_t lockBytes);
  // Counts an item of `count` vertices dropped at or behind the eye. The first of the batch is logged
  // with the depth that put it there: a wrong depth in the data would otherwise only be a missing sprite.
  void DropBehindEye(const st2DTransform& transform, const stVertex2D* vertices, uint32_t count);
  // Appends vertices to the plain store at the vertex size (the caller checked the capacity).
  void StoreVertices(const stVertex2D* vertices, uint32_t count);
  // Creates buffer and store of a plain (never depth-ordered) batch, logging as the point and line kinds do.
  bool CreatePlain(uint32_t capacity, uint32_t formatIndex);
  // One draw call of the uploaded vertices as a list of `type`.
  void DrawUploaded(uint32_t type, uint32_t primitiveCount);
  // Sets format, capacity and sizes; false for a format index above 4 or a size the device cannot hold.
  bool SetLayout(uint32_t capacity, uint32_t formatIndex);

  std::shared_ptr<IGpuVertexBuffer> vertexBuffer_;
  std::vector<int32_t> buckets_;  // depth ordering: first record of each bucket, -1 for none
  // Collected vertices, or with depth ordering the triangle records. Sized for the capacity but only
  // read where written: not zero-filled, so the unused part of a large store takes no memory.
  ByteBuffer store_;
  uint32_t formatIndex_ = 0, fvf_ = 0, bufferLength_ = 0, vertexSize_ = 0;
  uint32_t capacity_ = 0, vertexCount_ = 0, bytesUsed_ = 0;
  uint32_t requestedCount_ = 0;
  uint32_t uploadedCount_ = 0;  // vertices the last successful End put in the buffer
  uint32_t overflowCount_ = 0, behindEyeCount_ = 0;
  bool behindEyeLogged_ = false;
  bool depthOrdering_ = false, perspective_ = false, scale_ = false, clip_ = false;
  float perspectiveX_ = 0, perspectiveY_ = 0, focus_ = 0;
  float scaleX_ = 0, scaleY_ = 0, scaleFactor_ = 0;
  float clipLeft_ = 0, clipTop_ = 0, clipRight_ = 0, clipBottom_ = 0;
};

// Lists the batches of one kind; forwards device loss and reset and broadcasts the 2D settings to every
// listed batch in list order. It remembers the last settings and gives them to each batch it creates
// afterwards, so a setting made once at start-up reaches batches made later.
class CPrimitive2DBaseMgr : public CDeviceObjectMgr {
 public:
  explicit CPrimitive2DBaseMgr(IResourceDevice* device) : CDeviceObjectMgr(device) {}

  virtual void SetClipRect(const stGpuRect* rect);
  virtual void SetScale(bool on, float x, float y, float factor);
  virtual void SetPerspective(bool on, float x, float y, float focus);

 protected:
  // Gives a new batch the settings broadcast so far.
  void ApplySettings(CPrimitive2DBase* batch) const;
  // Logs the creation under `heading` and runs `create` on the new batch; a batch that fails is
  // released (none returned), one that succeeds takes the current settings.
  template <class TBatch, class TCreate>
  TBatch* FinishCreate(const char* heading, TBatch* batch, TCreate create) const {
    VeskLog::WriteStrong("%s", heading);
    if (!create(batch)) {
      VeskLog::WriteError("Failed!");
      VeskLog::WriteLineEnd();
      batch->Release();
      return nullptr;
    }
    VeskLog::WriteSuccess("Success!");
    VeskLog::WriteLineEnd();
    ApplySettings(batch);
    return batch;
  }

 private:
  template <class TCall>
  void ForEachBatch(TCall call);

  bool clip_ = false;
  stGpuRect clipRect_;
  bool scale_ = false;
  float scaleX_ = 0, scaleY_ = 0, scaleFactor_ = 0;
  bool perspective_ = false;
  float perspectiveX_ = 0, perspectiveY_ = 0, focus_ = 0;
};

inline bool CPrimitive2DBase::TransformVertex(const st2DTransform& t, stVertex2D* v) {
  if (t.perspective) {
    if (!t.memoValid || !(v->z == t.memoDepth)) {
      t.memoValid = true;
      t.memoDepth = v->z;
      const float d = (v->z - kNeutralDepth) * t.focus;
      const float denominator = (d + 65535.0f) * kDepthScale;
      // At or behind the eye the projection would mirror the vertex through the centre: drop it. A
      // depth that ends at 0 would give an infinite rhw: drop it as well.
      t.memoInFront = denominator > 0.0f;
      if (t.memoInFront) {
        t.memoS = 1.0f / denominator;
        t.memoZ = v->z * kDepthScale / t.memoS;
        t.memoInFront = t.memoZ > 0.0f;
        t.memoRhw = 1.0f / t.memoZ;
      }
    }
    if (!t.memoInFront) return false;
    const float s = t.memoS;
    v->x = (v->x - t.perspectiveX) * s + t.perspectiveX;
    v->y = (v->y - t.perspectiveY) * s + t.perspectiveY;
    v->z = t.memoZ;
    v->rhw = t.memoRhw;
  } else {
    v->z = v->z * kDepthScale;
  }
  if (t.scale) {
    v->x = (v->x - t.scaleX) * t.scaleFactor + t.scaleX;
    v->y = (v->y - t.scaleY) * t.scaleFactor + t.scaleY;
  }
  v->x = v->x * t.windowX - 0.5f;
  v->y = v->y * t.windowY - 0.5f;
  return true;
}
