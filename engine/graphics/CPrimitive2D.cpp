#include "engine/graphics/CPrimitive2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/VeskLog.h"

namespace {

enum eEdge { EdgeLeft, EdgeTop, EdgeRight, EdgeBottom };

// One Sutherland-Hodgman step against one edge. A vertex is outside when its coordinate is strictly
// beyond the edge, so a vertex on the edge stays. A crossing is only made between an inside and an
// outside vertex, whose coordinates differ: the division is safe.
template <eEdge kEdge>
uint32_t ClipEdge(const stVertex2D* in, uint32_t count, float edge, stVertex2D* out) {
  auto coordinate = [](const stVertex2D& v) { return kEdge == EdgeLeft || kEdge == EdgeRight ? v.x : v.y; };
  auto outside = [edge](float c) { return kEdge == EdgeLeft || kEdge == EdgeTop ? c < edge : c > edge; };
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const stVertex2D& p = in[i];
    const stVertex2D& q = in[i + 1 == count ? 0 : i + 1];
    const float pc = coordinate(p), qc = coordinate(q);
    const bool pOut = outside(pc), qOut = outside(qc);
    if (!pOut) out[n++] = p;
    if (pOut != qOut) CPrimitive2DBase::Interpolate(p, q, (edge - pc) / (qc - pc), &out[n++]);
  }
  return n;
}

// Corners TL, TR, BR, BL of an upright rectangle whose every attribute changes along one side only (a sprite
// unturned: its texture along the screen axes, one colour, one depth). Each attribute is then the same plane over
// both triangles, and a smaller rectangle cut from it with corners moved along its sides keeps that plane exactly,
// where the triangle clip would cut the diagonal and leave triangles whose planes are a last bit apart.
bool IsUprightRectangle(const stVertex2D* c, uint32_t sets) {
  for (int k = 0; k < 4; ++k) {
    if (!std::isfinite(c[k].x) || !std::isfinite(c[k].y)) return false;
  }
  if (c[0].y != c[1].y || c[3].y != c[2].y || c[0].x != c[3].x || c[1].x != c[2].x) return false;
  if (c[0].x == c[1].x || c[0].y == c[3].y) return false;  // flat
  auto oneSide = [c](auto get) {
    const auto a = get(c[0]), b = get(c[1]), d = get(c[2]), e = get(c[3]);
    return (a == e && b == d) || (a == b && e == d);
  };
  if (!oneSide([](const stVertex2D& v) { return v.z; }) || !oneSide([](const stVertex2D& v) { return v.rhw; }) ||
      !oneSide([](const stVertex2D& v) { return v.color; })) {
    return false;
  }
  for (uint32_t i = 0; i < sets; ++i) {
    if (!oneSide([i](const stVertex2D& v) { return v.tex[i].u; }) ||
        !oneSide([i](const stVertex2D& v) { return v.tex[i].v; })) {
      return false;
    }
  }
  return true;
}

// Moves the corners of such a rectangle that lie beyond one clip edge onto it, along the rectangle's sides; the
// two corners moved lie at one coordinate, so they get the same fraction and keep the attributes' planes. False
// when the whole rectangle lies beyond the edge.
template <eEdge kEdge>
bool ClipRectangleEdge(stVertex2D* c, float edge) {
  constexpr bool kAlongX = kEdge == EdgeLeft || kEdge == EdgeRight;
  auto coordinate = [](stVertex2D& v) -> float& { return kAlongX ? v.x : v.y; };
  auto outside = [edge](float v) { return kEdge == EdgeLeft || kEdge == EdgeTop ? v < edge : v > edge; };
  // Pairs of corners across the edge: TL-TR and BL-BR for a left or right edge, TL-BL and TR-BR otherwise.
  constexpr int kPairs[2][2] = {{0, kAlongX ? 1 : 3}, {kAlongX ? 3 : 1, 2}};
  const bool out0 = outside(coordinate(c[kPairs[0][0]])), out1 = outside(coordinate(c[kPairs[0][1]]));
  if (out0 && out1) return false;
  if (!out0 && !out1) return true;
  for (const auto& pair : kPairs) {
    const int moved = out0 ? pair[0] : pair[1], kept = out0 ? pair[1] : pair[0];
    const float from = coordinate(c[moved]);
    CPrimitive2DBase::Interpolate(c[moved], c[kept], (edge - from) / (coordinate(c[kept]) - from), &c[moved]);
    coordinate(c[moved]) = edge;
  }
  return true;
}

void LogBufferFailure(CDeviceObject* object, GpuResult r) {
  VeskLog::WriteError("頂点バッファの生成に失敗 [ %s ]", object->GetErrorString(r));
  VeskLog::WriteLineEnd();
}

}  // namespace

CPrimitive2D::CPrimitive2D(CBaseMgr* manager) : CPrimitive2DBase(manager) {}

CPrimitive2D::~CPrimitive2D() {
  VeskLog::WriteError("CPrimitive2D Destruct");
  VeskLog::WriteLineEnd();
}

bool CPrimitive2D::Create(uint32_t capacity, uint32_t formatIndex, bool depthOrdering) {
  VeskLog::Write(" : 描画用頂点バッファ生成 : ");
  if (!SetLayout(capacity, formatIndex)) {
    LogBufferFailure(this, Gpu::ErrInvalidArg);
    return false;
  }
  const GpuResult r = CreateVertexBuffer();
  if (Gpu::Failed(r)) {
    LogBufferFailure(this, r);
    return false;
  }
  depthOrdering_ = depthOrdering;
  if (!AllocateStore(nullptr)) return false;
  vertexCount_ = bytesUsed_ = requestedCount_ = uploadedCount_ = 0;
  VeskLog::Write("VERTEX COUNT [ %4u ] : VERTEX SIZE [ %3uBYTE ] : ", capacity_, vertexSize_);
  return true;
}

bool CPrimitive2D::Resize(uint32_t capacity) {
  // A batch that was never created has no vertex size to keep.
  if (capacity_ == 0 || vertexSize_ == 0) return false;
  ReleaseVertexBuffer();
  store_.clear();
  store_.shrink_to_fit();
  buckets_.clear();
  buckets_.shrink_to_fit();
  vertexCount_ = bytesUsed_ = requestedCount_ = uploadedCount_ = 0;
  if (!SetLayout(capacity, formatIndex_)) {
    capacity_ = 0;
    VeskLog::Write("CPrimitive2D::Resize");
    VeskLog::Write(" : ");
    LogBufferFailure(this, Gpu::ErrInvalidArg);
    return false;
  }
  const GpuResult r = CreateVertexBuffer();
  if (Gpu::Failed(r)) {
    VeskLog::Write("CPrimitive2D::Resize");
    VeskLog::Write(" : ");
    LogBufferFailure(this, r);
    return false;
  }
  if (!AllocateStore("CPrimitive2D::Resize : ")) return false;
  Begin();
  End();
  return true;
}

bool CPrimitive2D::AllocateStore(const char* failurePrefix) {
  auto fail = [failurePrefix](const char* text) {
    if (failurePrefix) VeskLog::Write("%s", failurePrefix);
    VeskLog::WriteError("%s", text);
    VeskLog::WriteLineEnd();
    return false;
  };
  try {
    if (depthOrdering_) {
      VeskLog::Write("頂点ソート用バッファ生成 : ");
      store_.clear();
      store_.resize(size_t(capacity_) * kRecordSize / 3);
    } else {
      VeskLog::Write("頂点保存用バッファ生成 : ");
      store_.clear();
      store_.resize(size_t(capacity_) * vertexSize_);
    }
  } catch (const std::bad_alloc&) {
    store_.clear();
    return fail(depthOrdering_ ? "頂点ソート用メモリの確保に失敗" : "頂点用メモリの確保に失敗");
  }
  if (!depthOrdering_) return true;
  try {
    VeskLog::Write("頂点ソート用リストバッファ生成 : ");
    buckets_.assign(kBucketCount, -1);
  } catch (const std::bad_alloc&) {
    store_.clear();
    buckets_.clear();
    return fail("頂点ソート用リストメモリの確保に失敗");
  }
  return true;
}

void CPrimitive2D::Begin() {
  ClearCollected();
  if (depthOrdering_) std::fill(buckets_.begin(), buckets_.end(), -1);
}

bool CPrimitive2D::TransformTriangle(const st2DTransform& transform, const stVertex2D* in, stVertex2D* out) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
  // All three are transformed even when one is dropped, so the work does not depend on the order.
  const bool a = TransformVertex(transform, &out[0]);
  const bool b = TransformVertex(transform, &out[1]);
  const bool c = TransformVertex(transform, &out[2]);
  return a && b && c;
}

uint32_t CPrimitive2D::ClipLeft(const stVertex2D* in, uint32_t count, stVertex2D* out) const {
  return ClipEdge<EdgeLeft>(in, count, clipLeft_, out);
}
uint32_t CPrimitive2D::ClipTop(const stVertex2D* in, uint32_t count, stVertex2D* out) const {
  return ClipEdge<EdgeTop>(in, count, clipTop_, out);
}
uint32_t CPrimitive2D::ClipRight(const stVertex2D* in, uint32_t count, stVertex2D* out) const {
  return ClipEdge<EdgeRight>(in, count, clipRight_, out);
}
uint32_t CPrimitive2D::ClipBottom(const stVertex2D* in, uint32_t count, stVertex2D* out) const {
  return ClipEdge<EdgeBottom>(in, count, clipBottom_, out);
}

uint32_t CPrimitive2D::ClipTriangle(const stVertex2D* t, stVertex2D* out) const {
  if (clip_) {
    const float l = clipLeft_, r = clipRight_, top = clipTop_, b = clipBottom_;
    if ((t[0].x < l && t[1].x < l && t[2].x < l) || (t[0].x > r && t[1].x > r && t[2].x > r) ||
        (t[0].y < top && t[1].y < top && t[2].y < top) || (t[0].y > b && t[1].y > b && t[2].y > b)) {
      return 0;
    }
    auto inside = [&](const stVertex2D& v) { return v.x >= l && v.x <= r && v.y >= top && v.y <= b; };
    // A triangle wholly inside passes every step unchanged: skip them.
    if (!inside(t[0]) || !inside(t[1]) || !inside(t[2])) {
      stVertex2D a[kClipStageVertices], c[kClipStageVertices];
      uint32_t n = ClipLeft(t, 3, a);
      n = ClipRight(a, n, c);
      n = ClipTop(c, n, a);
      n = ClipBottom(a, n, c);
      if (n < 3) return 0;
      for (uint32_t k = 1; k + 1 < n; ++k) {
        out[3 * (k - 1)] = c[0];
        out[3 * (k - 1) + 1] = c[k];
        out[3 * (k - 1) + 2] = c[k + 1];
      }
      return 3 * (n - 2);
    }
  }
  out[0] = t[0];
  out[1] = t[1];
  out[2] = t[2];
  return 3;
}

int32_t CPrimitive2D::BucketOf(const stVertex2D* t) {
  const float mean = (t[0].z + t[1].z + t[2].z) * 0.33333334f;
  const double key = std::trunc(double(mean) * double(kBucketCount));
  // Out of [0, 8191) (and NaN) is no bucket; a mean a little below 0 truncates to bucket 0 and stays.
  if (!(key >= 0.0 && key < double(kBucketCount))) return -1;
  return int32_t(key);
}

void CPrimitive2D::StoreOrdered(const stVertex2D* triangle) {
  const int32_t bucket = BucketOf(triangle);
  if (bucket < 0) return;
  const uint32_t record = bytesUsed_ / kRecordSize;
  uint8_t* dst = store_.data() + bytesUsed_;
  for (int i = 0; i < 3; ++i) std::memcpy(dst + i * vertexSize_, &triangle[i], vertexSize_);
  std::memcpy(dst + kRecordLinkOffset, &buckets_[size_t(bucket)], sizeof(int32_t));
  buckets_[size_t(bucket)] = int32_t(record);
  bytesUsed_ += kRecordSize;
  vertexCount_ += 3;
}

bool CPrimitive2D::PushTransformed(const stVertex2D* triangle) {
  stVertex2D clipped[kMaxClippedVertices];
  const uint32_t k = ClipTriangle(triangle, clipped);
  requestedCount_ += k;
  if (vertexCount_ + k > capacity_) return false;
  if (!depthOrdering_) {
    StoreVertices(clipped, k);
  } else {
    for (uint32_t t = 0; t < k; t += 3) StoreOrdered(&clipped[t]);
  }
  return true;
}

bool CPrimitive2D::PushTriangle(const stVertex2D* triangles, uint32_t count) {
  if (!triangles || store_.empty()) return count == 0;
  const st2DTransform transform = GetTransform();
  stVertex2D transformed[3];
  for (uint32_t i = 0; i < count; ++i) {
    if (!TransformTriangle(transform, &triangles[3 * size_t(i)], transformed)) {
      DropBehindEye(transform, &triangles[3 * size_t(i)], 3);
      continue;
    }
    if (!PushTransformed(transformed)) {
      overflowCount_ += count - i;
      return false;
    }
  }
  return true;
}

bool CPrimitive2D::PushQuad(const stVertex2D* corners) {
  if (!corners || store_.empty()) return false;
  const st2DTransform transform = GetTransform();
  stVertex2D c[4] = {corners[0], corners[1], corners[2], corners[3]};
  bool front[4], inFront = true;
  for (int k = 0; k < 4; ++k) {
    front[k] = TransformVertex(transform, &c[k]);
    inFront = inFront && front[k];
  }
  auto inside = [this](const stVertex2D& v) {
    return v.x >= clipLeft_ && v.x <= clipRight_ && v.y >= clipTop_ && v.y <= clipBottom_;
  };
  const bool wholeInside = inside(c[0]) && inside(c[1]) && inside(c[2]) && inside(c[3]);
  if (inFront && clip_ && !wholeInside && IsUprightRectangle(c, formatIndex_)) {
    if (!ClipRectangleEdge<EdgeLeft>(c, clipLeft_) || !ClipRectangleEdge<EdgeRight>(c, clipRight_) ||
        !ClipRectangleEdge<EdgeTop>(c, clipTop_) || !ClipRectangleEdge<EdgeBottom>(c, clipBottom_)) {
      return true;  // wholly outside: nothing to store, as for its two triangles
    }
  }
  // The common case: both triangles pass clipping unchanged and are stored straight from the corners.
  if (inFront && !depthOrdering_ && (!clip_ || (inside(c[0]) && inside(c[1]) && inside(c[2]) && inside(c[3])))) {
    requestedCount_ += 3;
    if (vertexCount_ + 3 > capacity_) {
      overflowCount_ += 2;
      return false;
    }
    StoreVertices(c, 3);
    requestedCount_ += 3;
    if (vertexCount_ + 3 > capacity_) {
      ++overflowCount_;
      return false;
    }
    const stVertex2D second[3] = {c[2], c[3], c[0]};
    StoreVertices(second, 3);
    return true;
  }
  const int index[2][3] = {{0, 1, 2}, {2, 3, 0}};
  for (int i = 0; i < 2; ++i) {
    const int a = index[i][0], b = index[i][1], d = index[i][2];
    if (!front[a] || !front[b] || !front[d]) {
      const stVertex2D original[3] = {corners[a], corners[b], corners[d]};
      DropBehindEye(transform, original, 3);
      continue;
    }
    const stVertex2D t[3] = {c[a], c[b], c[d]};
    if (!PushTransformed(t)) {
      overflowCount_ += 2 - uint32_t(i);
      return false;
    }
  }
  return true;
}

void CPrimitive2D::End() {
  if (!depthOrdering_) {
    UploadStore(bytesUsed_);
    return;
  }
  uploadedCount_ = 0;
  if (vertexCount_ == 0) return;
  uint8_t* dst = LockVertexBuffer(0);
  if (!dst) return;
  const uint32_t triangleBytes = 3 * vertexSize_;
  for (int32_t b = int32_t(kBucketCount) - 1; b >= 0; --b) {
    for (int32_t r = buckets_[size_t(b)]; r >= 0;) {
      const uint8_t* record = store_.data() + size_t(r) * kRecordSize;
      std::memcpy(dst, record, triangleBytes);
      dst += triangleBytes;
      std::memcpy(&r, record + kRecordLinkOffset, sizeof r);
    }
  }
  UnlockVertexBuffer();
  uploadedCount_ = vertexCount_;
}

void CPrimitive2D::Rendering() { DrawUploaded(Gpu::PrimTriangleList, uploadedCount_ / 3); }

CPrimitive2D* CPrimitive2DMgr::Create(uint32_t capacity, uint32_t formatIndex, bool depthOrdering) {
  return FinishCreate("CPrimitive2D::Create", new CPrimitive2D(this),
                      [&](CPrimitive2D* b) { return b->Create(capacity, formatIndex, depthOrdering); });
}
