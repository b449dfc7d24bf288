#pragma once
// 3D batches: points, line segments and triangles with up to four texture-coordinate sets, collected in
// memory between Begin and End, copied into one dynamic vertex buffer at End and drawn with one call at
// Rendering, placed in the world by the batch's own CStyle. A batch keeps its vertices through device
// loss; the reset makes the buffer again and uploads them, so it draws the same without a new Begin.
//
// Capacities as callers have always had them: a batch of capacity C holds C - 1 points, (C - 1) / 2
// segments (one vertex short of what fits) or C / 3 triangles.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/3d/CStyle.h"
#include "engine/graphics/CBaseMgr.h"
#include "engine/graphics/CDeviceObject.h"
#include "platform/gpu/GpuTypes.h"

class IGpuDevice;
class IGpuVertexBuffer;

// The record callers hand vertices in: position, ARGB colour, (u, v) for stages 0 to 3 (48 bytes). A batch of
// vertex kind k keeps the position, the colour and the first k pairs.
struct stPrimitiveVertex3D {
  float x, y, z;
  uint32_t color;
  float uv[4][2];
};
static_assert(sizeof(stPrimitiveVertex3D) == 48, "the vertex record is 48 bytes");

class CPrimitive3DBase : public CDeviceObject {
 public:
  // Vertex kinds 0 to 4: position and colour plus 0 to 4 coordinate pairs.
  static constexpr int kKindCount = 5;
  static uint32_t KindFvf(int kind) { return 0x042u | (uint32_t(kind) << 8); }
  static uint32_t KindSize(int kind) { return 16u + 8u * uint32_t(kind); }
  // Largest capacity: keeps every byte count in 32 bits.
  static constexpr uint32_t kMaxCapacity = 1u << 24;

  explicit CPrimitive3DBase(CBaseMgr* manager) : CDeviceObject(manager) {}
  ~CPrimitive3DBase() override;

  // Loss releases the buffer (the vertices stay); reset makes it again and runs End.
  void OnLostDevice() override;
  void OnResetDevice() override;

  // Collects n primitives of consecutive records. False at the first one that does not fit (those before
  // it stay); every primitive offered is counted in the requested count, refused ones too.
  virtual bool Push(const stPrimitiveVertex3D* records, uint32_t n) = 0;
  // Forgets the collected vertices; 0.
  virtual int Begin() = 0;
  // Copies the collected vertices into the buffer; the device's result (an error without a buffer).
  virtual GpuResult End() = 0;
  // Draws what End copied with the batch's world matrix and the device's other states as they are.
  virtual void Rendering() = 0;
  virtual int GetRequestedCount() const { return requestedCount_; }

  int GetKind() const { return kind_; }
  uint32_t GetFvf() const { return fvf_; }
  int GetCapacity() const { return capacity_; }
  int GetVertexCount() const { return vertexCount_; }
  int GetVertexSize() const { return vertexSize_; }
  bool HasVertexBuffer() const { return vertexBuffer_ != nullptr; }
  const std::vector<uint8_t>& GetStore() const { return store_; }

 protected:
  IGpuDevice* GetGpuDevice();
  // Buffer and store for `count` vertices of `kind`, logged under `heading`.
  bool CreateBatch(const char* heading, uint32_t count, int kind);
  // k vertices a primitive; `refuse` tells whether one more primitive does not fit.
  template <class TRefuse>
  bool PushPrimitives(const stPrimitiveVertex3D* records, uint32_t n, int k, TRefuse refuse);
  GpuResult Upload(uint32_t lockBytes);
  void Draw(uint32_t type, uint32_t primitiveCount, const CMatrix& world);

  std::shared_ptr<IGpuVertexBuffer> vertexBuffer_;
  std::vector<uint8_t> store_;
  int kind_ = 0;
  uint32_t fvf_ = 0;
  int bufferLength_ = 0, vertexSize_ = 0, capacity_ = 0, vertexCount_ = 0, byteCount_ = 0, requestedCount_ = 0;
};

class CPoint3D : public CStyle, public CPrimitive3DBase {
 public:
  explicit CPoint3D(CBaseMgr* manager) : CPrimitive3DBase(manager) {}
  ~CPoint3D() override;
  virtual bool Create(uint32_t count);
  bool Push(const stPrimitiveVertex3D* records, uint32_t n) override { return PushPoints(records, n); }
  bool PushPoints(const stPrimitiveVertex3D* records, uint32_t n);
  // Keeps the requested count: it grows across batches.
  int Begin() override;
  GpuResult End() override;
  void Rendering() override;
};

class CLine3D : public CStyle, public CPrimitive3DBase {
 public:
  explicit CLine3D(CBaseMgr* manager) : CPrimitive3DBase(manager) {}
  ~CLine3D() override;
  virtual bool Create(uint32_t count);
  bool Push(const stPrimitiveVertex3D* records, uint32_t n) override { return PushLines(records, n); }
  bool PushLines(const stPrimitiveVertex3D* records, uint32_t n);
  int Begin() override;
  GpuResult End() override;
  void Rendering() override;
};

class CPrimitive3D : public CStyle, public CPrimitive3DBase {
 public:
  explicit CPrimitive3D(CBaseMgr* manager) : CPrimitive3DBase(manager) {}
  ~CPrimitive3D() override;
  // Kinds outside 0 to 4 are refused.
  virtual bool Create(uint32_t count, int kind);
  bool Push(const stPrimitiveVertex3D* records, uint32_t n) override { return PushTriangles(records, n); }
  virtual bool PushTriangles(const stPrimitiveVertex3D* records, uint32_t n);
  // Also clears the requested count.
  int Begin() override;
  GpuResult End() override;
  void Rendering() override;

 protected:
  // The destructor's log line: a sprite writes its own.
  bool logDestruct_ = true;
};

class CPrimitive3DBaseMgr : public CDeviceObjectMgr {
 public:
  using CDeviceObjectMgr::CDeviceObjectMgr;
};

class CPoint3DMgr : public CPrimitive3DBaseMgr {
 public:
  using CPrimitive3DBaseMgr::CPrimitive3DBaseMgr;
  // A new batch with one reference for the caller, or none.
  virtual CPoint3D* Create(uint32_t count);
};

class CLine3DMgr : public CPrimitive3DBaseMgr {
 public:
  using CPrimitive3DBaseMgr::CPrimitive3DBaseMgr;
  virtual CLine3D* Create(uint32_t count);
};

class CPrimitive3DMgr : public CPrimitive3DBaseMgr {
 public:
  using CPrimitive3DBaseMgr::CPrimitive3DBaseMgr;
  virtual CPrimitive3D* Create(uint32_t count, int kind);
};

// The facades: a manager on the engine's device, told of device loss and reset. Batches are made through
// the manager.
#define VESK_3D_BATCH_FACADE(Name, Mgr) \
  namespace Name {                      \
  bool Initialize();                    \
  void Finalize();                      \
  void OnLostDevice();                  \
  void OnResetDevice();                 \
  bool IsStarted();                     \
  Mgr* GetManager();                    \
  }
VESK_3D_BATCH_FACADE(VeskPoint3D, CPoint3DMgr)
VESK_3D_BATCH_FACADE(VeskLine3D, CLine3DMgr)
VESK_3D_BATCH_FACADE(VeskPrimitive3D, CPrimitive3DMgr)
#undef VESK_3D_BATCH_FACADE
