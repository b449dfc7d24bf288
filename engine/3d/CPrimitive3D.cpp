/*
 * Batches points, lines and triangles in system memory and draws each batch with one call from a
 * dynamic vertex buffer. A manager makes a batch through CreateBatch; each round then runs Begin,
 * pushes, End and Rendering, and End must follow the last push because drawing reads the GPU
 * buffer, not store_. The system copy outlives a lost device, so the buffer can be rebuilt and
 * refilled after a reset. One macro at the end gives each batch manager its start-up, shut-down
 * and device-loss functions.
 */
#include "engine/3d/CPrimitive3D.h"

#include <cstring>
#include <new>

#include "engine/core/VeskFrame.h"
#include "engine/core/VeskLog.h"
#include "engine/graphics/CResourceFacade.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/gpu/IGpuDevice.h"

CPrimitive3DBase::~CPrimitive3DBase() = default;

IGpuDevice* CPrimitive3DBase::GetGpuDevice() {
  IResourceDevice* device = GetDevice();
  return device ? device->GetGpuDevice() : nullptr;
}

// Sets up both halves of a batch: the GPU buffer and the equally large store_ that pushes write
// to. The size fields are set only once the buffer exists, so a failed call leaves them as they
// were.
bool CPrimitive3DBase::CreateBatch(const char* heading, uint32_t count, int kind) {
  VeskLog::WriteStrong("%s", heading);
  VeskLog::Write("描画用頂点バッファ生成 : ");
  // Runs before KindSize and KindFvf, so neither sees a kind outside 0 to kKindCount - 1.
  if (kind < 0 || kind >= kKindCount || count == 0 || count > kMaxCapacity) {
    VeskLog::WriteError("頂点バッファの生成に失敗 [ %s ]", GetErrorString(Gpu::ErrInvalidCall));
    VeskLog::WriteLineEnd();
    return false;
  }
  const uint32_t size = KindSize(kind), fvf = KindFvf(kind);
  IGpuDevice* device = GetGpuDevice();
  // Dynamic usage is what permits the discard lock in Upload. Default-pool memory does not survive
  // a device reset, hence the release and rebuild in OnLostDevice and OnResetDevice.
  const GpuResult r = device ? device->CreateVertexBuffer(count * size, Gpu::UsageDynamic | Gpu::UsageWriteOnly, fvf,
                                                          Gpu::PoolDefault, &vertexBuffer_)
                             : Gpu::ErrInvalidCall;
  if (Gpu::Failed(r)) {
    VeskLog::WriteError("頂点バッファの生成に失敗 [ %s ]", GetErrorString(r));
    VeskLog::WriteLineEnd();
    return false;
  }
  VeskLog::Write("頂点保存用バッファ生成 { ");
  VeskLog::WriteLineEnd();
  // Sized in bytes, not vertices: 100 vertices of 24 bytes would give 2400, the same figure kept
  // in bufferLength_ for the rebuild.
  store_.assign(size_t(count) * size, 0);
  kind_ = kind;
  fvf_ = fvf;
  bufferLength_ = int(count * size);
  vertexSize_ = int(size);
  capacity_ = int(count);
  vertexCount_ = byteCount_ = 0;
  VeskLog::Write(" VERTEX COUNT [ %4d ] : VERTEX SIZE [ %3dBYTE ] : ", int(count), int(size));
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return true;
}

// Appends n primitives of k vertices each, so records must hold n * k entries. It stops at the
// first primitive that refuse() turns down and returns false; those before it stay in the batch. A
// null array is accepted only when n is 0.
template <class TRefuse>
bool CPrimitive3DBase::PushPrimitives(const stPrimitiveVertex3D* records, uint32_t n, int k, TRefuse refuse) {
  if (n != 0 && !records) return false;
  for (uint32_t i = 0; i < n; ++i) {
    // Counted before the capacity test, so the refused primitive is included but those after it
    // are not. With capacity 8, pushing four triangles stores 6 vertices and adds 9 here.
    requestedCount_ += k;
    if (refuse()) return false;
    for (int j = 0; j < k; ++j) {
      // Takes only the leading vertexSize_ bytes of each record and packs them without gaps, so a
      // kind's layout has to match the start of stPrimitiveVertex3D.
      std::memcpy(&store_[size_t(byteCount_)], &records[size_t(i) * size_t(k) + size_t(j)], size_t(vertexSize_));
      byteCount_ += vertexSize_;
      ++vertexCount_;
    }
  }
  return true;
}

// Copies the whole batch on each call, since the discard lock gives up the buffer's earlier
// contents. lockBytes must cover byteCount_ or be 0, which under Direct3D 9 lock rules means the
// entire buffer.
GpuResult CPrimitive3DBase::Upload(uint32_t lockBytes) {
  if (!vertexBuffer_) return Gpu::ErrInvalidCall;
  void* data = nullptr;
  const GpuResult r = vertexBuffer_->Lock(0, lockBytes, &data, Gpu::LockDiscard);
  if (Gpu::Failed(r)) return r;
  if (byteCount_ > 0) std::memcpy(data, store_.data(), size_t(byteCount_));
  return vertexBuffer_->Unlock();
}

// Does nothing for an empty batch, a missing buffer or no device. The vertex format and the stride
// both come from the kind given to CreateBatch and must stay in step. Points and lines also add to
// the polygon count.
void CPrimitive3DBase::Draw(uint32_t type, uint32_t primitiveCount, const CMatrix& world) {
  IGpuDevice* device = GetGpuDevice();
  if (vertexCount_ == 0 || !vertexBuffer_ || !device) return;
  Vesk3D::SelectVertexProcessing(0, 0);
  device->SetTransform(Gpu::TsWorld, &world.m[0][0]);
  device->SetFVF(fvf_);
  device->SetStreamSource(0, vertexBuffer_, 0, uint32_t(vertexSize_));
  device->DrawPrimitive(type, 0, primitiveCount);
  Vesk::AddPolygonCount3D(primitiveCount);
}

// Only the GPU buffer goes; store_ and the counts stay for OnResetDevice to upload again.
void CPrimitive3DBase::OnLostDevice() { vertexBuffer_.reset(); }

void CPrimitive3DBase::OnResetDevice() {
  // A zero length means no buffer was ever created, so there is nothing to rebuild.
  if (bufferLength_ == 0) return;
  IGpuDevice* device = GetGpuDevice();
  const GpuResult r = device ? device->CreateVertexBuffer(uint32_t(bufferLength_), Gpu::UsageDynamic | Gpu::UsageWriteOnly,
                                                          fvf_, Gpu::PoolDefault, &vertexBuffer_)
                             : Gpu::ErrInvalidCall;
  if (Gpu::Failed(r)) {
    vertexBuffer_.reset();
    VeskLog::WriteError("頂点バッファのリストアに失敗 [ %s ]", GetErrorString(r));
    VeskLog::WriteLineEnd();
  }
  // Refills the new buffer from store_, so a batch filled before the loss can be drawn without
  // pushing again. If the rebuild failed, Upload finds no buffer and returns an error, which is
  // ignored here.
  End();
}

// --- Points and lines ---------------------------------------------------------------------------------------

CPoint3D::~CPoint3D() {
  VeskLog::Write("CPoint3D Destruct [%s]", GetName());
  VeskLog::WriteLineEnd();
}

bool CPoint3D::Create(uint32_t count) { return CreateBatch("CPoint3D::Create", count, 0); }

bool CPoint3D::PushPoints(const stPrimitiveVertex3D* records, uint32_t n) {
  return PushPrimitives(records, n, 1, [this] { return vertexCount_ + 1 >= capacity_; });
}

// Rewinds the counts only; old bytes remain in store_ until pushes overwrite them.
int CPoint3D::Begin() {
  vertexCount_ = byteCount_ = 0;
  return 0;
}

GpuResult CPoint3D::End() { return Upload(0); }

void CPoint3D::Rendering() { Draw(Gpu::PrimPointList, uint32_t(vertexCount_), GetWorld()); }

CLine3D::~CLine3D() {
  VeskLog::Write("CLine3D Destruct");
  VeskLog::WriteLineEnd();
}

bool CLine3D::Create(uint32_t count) { return CreateBatch("CLine3D::Create", count, 0); }

bool CLine3D::PushLines(const stPrimitiveVertex3D* records, uint32_t n) {
  return PushPrimitives(records, n, 2, [this] { return vertexCount_ + 2 >= capacity_; });
}

int CLine3D::Begin() {
  vertexCount_ = byteCount_ = 0;
  return 0;
}

GpuResult CLine3D::End() { return Upload(0); }

// Vertices are pushed in pairs, so the division leaves no remainder: 10 vertices draw 5 lines.
void CLine3D::Rendering() { Draw(Gpu::PrimLineList, uint32_t(vertexCount_ / 2), GetWorld()); }

// --- Triangles ------------------------------------------------------------------------------------------------

CPrimitive3D::~CPrimitive3D() {
  if (!logDestruct_) return;
  VeskLog::Write("CPrimitive3D Destruct [%s]", GetName());
  VeskLog::WriteLineEnd();
}

bool CPrimitive3D::Create(uint32_t count, int kind) { return CreateBatch("CPrimitive3D::Create", count, kind); }

bool CPrimitive3D::PushTriangles(const stPrimitiveVertex3D* records, uint32_t n) {
  // A triangle may fill the batch exactly: with capacity 9 the third one fits (6 + 3 = 9), while
  // with capacity 8 it is refused whole, never cut short.
  return PushPrimitives(records, n, 3, [this] { return vertexCount_ + 3 > capacity_; });
}

// Also clears requestedCount_, which then totals the vertices asked for since this call, including
// a refused triangle's.
int CPrimitive3D::Begin() {
  vertexCount_ = byteCount_ = requestedCount_ = 0;
  return 0;
}

// Locks just the bytes in use, unlike points and lines, which pass 0.
GpuResult CPrimitive3D::End() { return Upload(uint32_t(byteCount_)); }

void CPrimitive3D::Rendering() { Draw(Gpu::PrimTriangleList, uint32_t(vertexCount_ / 3), GetWorld()); }

// --- Managers -------------------------------------------------------------------------------------------------

namespace {

// Turns a failed allocation or a failed create into a null result. The half-made batch is released
// here, so the caller has nothing to clean up.
template <class TBatch, class TCreate>
TBatch* FinishCreate(const char* heading, TBatch* batch, TCreate create) {
  if (!batch) return nullptr;
  VeskLog::WriteStrong("%s", heading);
  if (!create(batch)) {
    VeskLog::WriteError("Failed!");
    VeskLog::WriteLineEnd();
    batch->Release();
    return nullptr;
  }
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return batch;
}

}  // namespace

CPoint3D* CPoint3DMgr::Create(uint32_t count) {
  return FinishCreate("CPoint3D::Create", new (std::nothrow) CPoint3D(this),
                      [count](CPoint3D* b) { return b->Create(count); });
}

CLine3D* CLine3DMgr::Create(uint32_t count) {
  return FinishCreate("CLine3D::Create", new (std::nothrow) CLine3D(this),
                      [count](CLine3D* b) { return b->Create(count); });
}

CPrimitive3D* CPrimitive3DMgr::Create(uint32_t count, int kind) {
  return FinishCreate("CPrimitive3D::Create", new (std::nothrow) CPrimitive3D(this),
                      [count, kind](CPrimitive3D* b) { return b->Create(count, kind); });
}

// --- Facades --------------------------------------------------------------------------------------------------

#define VESK_3D_BATCH_FACADE(Name, Mgr, Listener)                                          \
  namespace Name {                                                                         \
  namespace {                                                                              \
  CResourceFacade<Mgr>& Facade() {                                                         \
    static CResourceFacade<Mgr> facade;                                                    \
    return facade;                                                                         \
  }                                                                                        \
  }                                                                                        \
  bool Initialize() {                                                                      \
    IResourceDevice* device = Vesk3D::GetResourceDevice();                                 \
    if (!device || !Facade().Initialize(device)) return false;                             \
    Vesk3D::RegisterDeviceListener(Listener, OnLostDevice, OnResetDevice);                 \
    return true;                                                                           \
  }                                                                                        \
  void Finalize() {                                                                        \
    if (Facade().GetManager()) Vesk3D::RegisterDeviceListener(Listener, nullptr, nullptr); \
    Facade().Finalize();                                                                   \
  }                                                                                        \
  void OnLostDevice() { Facade().OnLostDevice(); }                                         \
  void OnResetDevice() { Facade().OnResetDevice(); }                                       \
  bool IsStarted() { return Facade().GetManager() != nullptr; }                            \
  Mgr* GetManager() { return Facade().GetManager(); }                                      \
  }

// Each use gets its own facade, built on first call. Initialize needs the 3D device and registers
// for device events only after the manager has started. Finalize unregisters first, while the
// manager still exists, so no loss or reset callback reaches a finished facade; if none was
// started, the listener slot is left alone.
VESK_3D_BATCH_FACADE(VeskPoint3D, CPoint3DMgr, Vesk3D::ListenerPoint3D)
VESK_3D_BATCH_FACADE(VeskLine3D, CLine3DMgr, Vesk3D::ListenerLine3D)
VESK_3D_BATCH_FACADE(VeskPrimitive3D, CPrimitive3DMgr, Vesk3D::ListenerPrimitive3D)
#undef VESK_3D_BATCH_FACADE
