/*
 * Holds what the 2D batches share: settings, a vertex store in main memory and a dynamic vertex
 * buffer on the device. Pushed vertices gather in the store, an upload copies them to the buffer,
 * and a draw uses just the uploaded count, so a failed upload draws nothing. Because the store
 * outlives the buffer, a batch can be filled again after a device reset. The manager records clip,
 * scale and perspective settings and passes each change on to its listed batches.
 */
#include "engine/graphics/CPrimitive2DBase.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/core/VeskFrame.h"
#include "engine/core/VeskLog.h"
#include "engine/graphics/Vesk3D.h"

namespace {

// Largest vertex capacity of a batch: keeps every byte count (up to 160 bytes a vertex) in 32 bits.
constexpr uint32_t kMaxCapacity = 1u << 24;

inline float Lerp(float a, float b, float t) { return a + t * (b - a); }

}  // namespace

CPrimitive2DBase::CPrimitive2DBase(CBaseMgr* manager) : CDeviceObject(manager) {}

CPrimitive2DBase::~CPrimitive2DBase() = default;

IGpuDevice* CPrimitive2DBase::GetGpuDevice() {
  IResourceDevice* device = GetDevice();
  return device ? device->GetGpuDevice() : nullptr;
}

void CPrimitive2DBase::OnLostDevice() { ReleaseVertexBuffer(); }

// An empty store means the batch was never successfully created, so there is nothing to restore.
// Otherwise End uploads the kept vertices again; if the new buffer could not be made, End finds
// none and leaves the uploaded count at zero.
void CPrimitive2DBase::OnResetDevice() {
  if (store_.empty()) return;
  const GpuResult r = CreateVertexBuffer();
  if (Gpu::Failed(r)) {
    VeskLog::WriteError("頂点バッファのリストアに失敗 [ %s ]", GetErrorString(r));
    VeskLog::WriteLineEnd();
  }
  End();
}

// Null turns clipping off but keeps the old edges, so GetClipRect still returns the last rectangle
// and does not tell whether clipping is on.
void CPrimitive2DBase::SetClipRect(const stGpuRect* rect) {
  clip_ = rect != nullptr;
  if (!rect) return;
  clipLeft_ = float(rect->left);
  clipTop_ = float(rect->top);
  clipRight_ = float(rect->right);
  clipBottom_ = float(rect->bottom);
}

stGpuRect CPrimitive2DBase::GetClipRect() const {
  stGpuRect r;
  r.left = int32_t(clipLeft_);
  r.top = int32_t(clipTop_);
  r.right = int32_t(clipRight_);
  r.bottom = int32_t(clipBottom_);
  return r;
}

void CPrimitive2DBase::SetPerspective(bool on, float x, float y, float focus) {
  perspective_ = on;
  perspectiveX_ = x;
  perspectiveY_ = y;
  focus_ = focus;
}

void CPrimitive2DBase::SetScale(bool on, float x, float y, float factor) {
  scale_ = on;
  scaleX_ = x;
  scaleY_ = y;
  scaleFactor_ = factor;
}

st2DTransform CPrimitive2DBase::GetTransform() const {
  st2DTransform t;
  t.perspective = perspective_;
  t.perspectiveX = perspectiveX_;
  t.perspectiveY = perspectiveY_;
  t.focus = focus_;
  t.scale = scale_;
  t.scaleX = scaleX_;
  t.scaleY = scaleY_;
  t.scaleFactor = scaleFactor_;
  // Vesk::ScaleX and ScaleY multiply by the window's factor: read it once here, not per vertex.
  const stVesk3DHost& host = Vesk3D::GetHost();
  // Passing 1 to the host's scaling function yields the bare factor; without a function the factor
  // 1 leaves coordinates as they are.
  t.windowX = host.scaleX ? host.scaleX(1.0f) : 1.0f;
  t.windowY = host.scaleY ? host.scaleY(1.0f) : 1.0f;
  return t;
}

void CPrimitive2DBase::Interpolate(const stVertex2D& a, const stVertex2D& b, float t, stVertex2D* out) {
  // Built in a local because the output may be one of the inputs, as when a rectangle corner is
  // moved in place.
  stVertex2D r;
  r.x = Lerp(a.x, b.x, t);
  r.y = Lerp(a.y, b.y, t);
  r.z = Lerp(a.z, b.z, t);
  r.rhw = Lerp(a.rhw, b.rhw, t);
  for (int i = 0; i < 4; ++i) {
    r.tex[i].u = Lerp(a.tex[i].u, b.tex[i].u, t);
    r.tex[i].v = Lerp(a.tex[i].v, b.tex[i].v, t);
  }
  uint32_t color = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = int((a.color >> shift) & 0xFF), cb = int((b.color >> shift) & 0xFF);
    // Each colour byte is blended separately and the fraction cut off: from 200 to 100 at 0.25
    // gives 175, from 0 to 255 at 0.5 gives 127.
    float c = float(ca) + t * float(cb - ca);
    if (!(c > 0.0f)) c = 0.0f;  // also a NaN from degenerate input
    if (c > 255.0f) c = 255.0f;
    color |= uint32_t(int32_t(c)) << shift;
  }
  r.color = color;
  *out = r;
}

// Arguments are checked before anything is written, so a refused call keeps the former layout. For
// 100 vertices of 20 bytes the buffer length is 2000.
bool CPrimitive2DBase::SetLayout(uint32_t capacity, uint32_t formatIndex) {
  if (formatIndex > Vertex2D::kMaxFormatIndex || capacity == 0 || capacity > kMaxCapacity) return false;
  formatIndex_ = formatIndex;
  fvf_ = Vertex2D::Fvf(formatIndex);
  vertexSize_ = Vertex2D::Size(formatIndex);
  capacity_ = capacity;
  bufferLength_ = capacity * vertexSize_;
  return true;
}

GpuResult CPrimitive2DBase::CreateVertexBuffer() {
  // The old buffer is let go first, so after a failure the batch has none.
  vertexBuffer_.reset();
  IGpuDevice* device = GetGpuDevice();
  if (!device) return Gpu::ErrInvalidCall;
  std::shared_ptr<IGpuVertexBuffer> buffer;
  const GpuResult r = device->CreateVertexBuffer(bufferLength_, Gpu::UsageDynamic | Gpu::UsageWriteOnly, fvf_,
                                                 Gpu::PoolDefault, &buffer);
  if (Gpu::Succeeded(r)) vertexBuffer_ = std::move(buffer);
  // Success without a buffer is turned into a failure, so callers need to test only the result.
  return Gpu::Succeeded(r) && !vertexBuffer_ ? Gpu::ErrFail : r;
}

uint8_t* CPrimitive2DBase::LockVertexBuffer(uint32_t bytes) {
  if (!vertexBuffer_) return nullptr;
  void* data = nullptr;
  // The lock discards the old contents, which is why each upload writes the whole collection
  // again.
  if (Gpu::Failed(vertexBuffer_->Lock(0, bytes, &data, Gpu::LockDiscard)) || !data) return nullptr;
  return static_cast<uint8_t*>(data);
}

void CPrimitive2DBase::UnlockVertexBuffer() {
  if (vertexBuffer_) vertexBuffer_->Unlock();
}

void CPrimitive2DBase::DrawUploaded(uint32_t type, uint32_t primitiveCount) {
  IGpuDevice* device = GetGpuDevice();
  // Tested before any device state is set, so an empty or unbuffered batch changes nothing and
  // adds no polygons.
  if (!device || !vertexBuffer_ || primitiveCount == 0) return;
  Vesk3D::SelectVertexProcessing(0, 0);
  device->SetFVF(fvf_);
  device->SetStreamSource(0, vertexBuffer_, 0, vertexSize_);
  device->DrawPrimitive(type, 0, primitiveCount);
  Vesk::AddPolygonCount2D(primitiveCount);
}

void CPrimitive2DBase::ClearCollected() {
  vertexCount_ = bytesUsed_ = requestedCount_ = uploadedCount_ = 0;
  overflowCount_ = behindEyeCount_ = 0;
}

// Expects the untransformed vertices, since it transforms copies again to find the first one that
// fails and log its original depth. Every dropped primitive is counted, but ClearCollected leaves
// the logged flag set, so later passes stay quiet.
void CPrimitive2DBase::DropBehindEye(const st2DTransform& transform, const stVertex2D* vertices, uint32_t count) {
  ++behindEyeCount_;
  if (behindEyeLogged_) return;
  behindEyeLogged_ = true;
  float depth = vertices[0].z;
  for (uint32_t i = 0; i < count; ++i) {
    stVertex2D v = vertices[i];
    if (!TransformVertex(transform, &v)) {
      depth = vertices[i].z;
      break;
    }
  }
  VeskLog::WriteError("2D batch: a primitive at depth %.1f lies at or behind the eye and is not drawn "
                      "(logged once per batch)", static_cast<double>(depth));
  VeskLog::WriteLineEnd();
}

void CPrimitive2DBase::UploadStore(uint32_t lockBytes) {
  // Zeroed first so that each early return leaves nothing to draw; the count is set again only
  // after the copy is complete.
  uploadedCount_ = 0;
  if (vertexCount_ == 0) return;
  uint8_t* dst = LockVertexBuffer(lockBytes);
  if (!dst) return;
  std::memcpy(dst, store_.data(), bytesUsed_);
  UnlockVertexBuffer();
  uploadedCount_ = vertexCount_;
}

// Does not check for room: callers must compare with the capacity first. Only the leading
// vertexSize_ bytes of each vertex are kept, so two vertices of 20 bytes advance bytesUsed_ by 40.
void CPrimitive2DBase::StoreVertices(const stVertex2D* vertices, uint32_t count) {
  uint8_t* dst = store_.data() + bytesUsed_;
  // One copy loop per vertex size, so each copy is of a constant size (a few moves, no call).
  auto copy = [&](auto size) {
    for (uint32_t i = 0; i < count; ++i, dst += size) std::memcpy(dst, &vertices[i], size);
  };
  switch (vertexSize_) {
    case Vertex2D::Size(0):
      copy(std::integral_constant<uint32_t, Vertex2D::Size(0)>());
      break;
    case Vertex2D::Size(1):
      copy(std::integral_constant<uint32_t, Vertex2D::Size(1)>());
      break;
    case Vertex2D::Size(2):
      copy(std::integral_constant<uint32_t, Vertex2D::Size(2)>());
      break;
    case Vertex2D::Size(3):
      copy(std::integral_constant<uint32_t, Vertex2D::Size(3)>());
      break;
    default:
      copy(std::integral_constant<uint32_t, Vertex2D::Size(4)>());
      break;
  }
  bytesUsed_ += count * vertexSize_;
  vertexCount_ += count;
}

bool CPrimitive2DBase::CreatePlain(uint32_t capacity, uint32_t formatIndex) {
  VeskLog::Write("描画用頂点バッファ生成 : ");
  // Stays the reported error when SetLayout refuses, because CreateVertexBuffer is then not
  // called.
  GpuResult r = Gpu::ErrInvalidArg;
  if (!SetLayout(capacity, formatIndex) || Gpu::Failed(r = CreateVertexBuffer())) {
    VeskLog::WriteError("頂点バッファの生成に失敗 [ %s ]", GetErrorString(r));
    VeskLog::WriteLineEnd();
    return false;
  }
  VeskLog::Write("頂点保存用バッファ生成 { ");
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　");
  try {
    // If the allocation fails the store stays empty, which makes later pushes store nothing and a
    // device reset skip this batch.
    store_.clear();
    store_.resize(size_t(capacity_) * vertexSize_);
  } catch (const std::bad_alloc&) {
    VeskLog::WriteError("頂点用メモリの確保に失敗");
    VeskLog::WriteLineEnd();
    return false;
  }
  VeskLog::Write(" } ");
  depthOrdering_ = false;
  ClearCollected();
  VeskLog::Write(" VERTEX COUNT [ %4u ] : VERTEX SIZE [ %3uBYTE ] : ", capacity_, vertexSize_);
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return true;
}

// --- Manager ----------------------------------------------------------------------------------------------

template <class TCall>
void CPrimitive2DBaseMgr::ForEachBatch(TCall call) {
  for (CBaseObject* o = GetTop(); o; o = GetNext(o)) {
    // The list holds base objects, so anything that is not a 2D batch is passed over.
    if (auto* batch = dynamic_cast<CPrimitive2DBase*>(o)) call(batch);
  }
}

void CPrimitive2DBaseMgr::SetClipRect(const stGpuRect* rect) {
  // Recorded here as well as passed on, so batches made later can receive it through
  // ApplySettings.
  clip_ = rect != nullptr;
  if (rect) clipRect_ = *rect;
  ForEachBatch([rect](CPrimitive2DBase* b) { b->SetClipRect(rect); });
}

void CPrimitive2DBaseMgr::SetScale(bool on, float x, float y, float factor) {
  scale_ = on;
  scaleX_ = x;
  scaleY_ = y;
  scaleFactor_ = factor;
  ForEachBatch([=](CPrimitive2DBase* b) { b->SetScale(on, x, y, factor); });
}

void CPrimitive2DBaseMgr::SetPerspective(bool on, float x, float y, float focus) {
  perspective_ = on;
  perspectiveX_ = x;
  perspectiveY_ = y;
  focus_ = focus;
  ForEachBatch([=](CPrimitive2DBase* b) { b->SetPerspective(on, x, y, focus); });
}

void CPrimitive2DBaseMgr::ApplySettings(CPrimitive2DBase* batch) const {
  // The stored rectangle outlives switching clipping off, so the flag decides whether the batch
  // gets it or null.
  batch->SetClipRect(clip_ ? &clipRect_ : nullptr);
  batch->SetScale(scale_, scaleX_, scaleY_, scaleFactor_);
  batch->SetPerspective(perspective_, perspectiveX_, perspectiveY_, focus_);
}
