/*
 * Implements a tree of named frames and the meshes hung on them, from loading through posing to
 * drawing and segment hit tests. In each update UpdatePose fills a frame's local matrix from its
 * animation tracks, UpdateWorld then multiplies it down the tree, and Rendering afterwards draws
 * with the results. The mesh Setup methods turn a source mesh into sorted draw ranges plus vertex
 * records, then pass them to the shared Convert, which makes the buffers, bounds and normals.
 * Skinned meshes also need LinkBones, which points them at the frames' world matrices. Frames,
 * meshes and animations are reference counted.
 */
#include "engine/3d/CFrame.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "engine/3d/VeskCamera.h"
#include "engine/3d/VeskLight.h"
#include "engine/3d/VeskShaderFx.h"
#include "engine/core/VeskLog.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/IGpuDevice.h"

namespace {

// A null name on either side matches nothing, so unnamed objects are not found by the lookups
// below. Case is ignored.
bool SameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

CVector3 Sub(const CVector3& a, const CVector3& b) { return CVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
CVector3 At(const float* p) { return CVector3(p[0], p[1], p[2]); }
void Put(float* p, const CVector3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// Angle-weighted face normals added onto the normals in `normals` (stride in floats), then normalised.
void AddAngleWeightedNormals(std::vector<stMeshVertex>& records, const std::vector<uint16_t>& indices, bool morph) {
  // The morph flag switches both the positions read and the normals written, so the same code
  // serves the base shape and the morph shape.
  auto pos = [&](uint32_t i) { return At(morph ? records[i].morphPosition : records[i].position); };
  auto nrm = [&](uint32_t i) { return morph ? records[i].morphNormal : records[i].normal; };
  // Writing the test as f + 2 < size avoids unsigned underflow on an empty list and drops an
  // incomplete last triangle.
  for (size_t f = 0; f + 2 < indices.size(); f += 3) {
    const uint32_t v[3] = {indices[f], indices[f + 1], indices[f + 2]};
    CVector3 n;
    // The cross product follows the vertex order, so reversing a triangle's winding flips its
    // normal.
    n.Cross(Sub(pos(v[1]), pos(v[0])), Sub(pos(v[2]), pos(v[0])));
    if (n.LengthSq() == 0.0f) continue;  // a degenerate triangle adds nothing (no division by a zero edge)
    n.Normalize();
    for (int c = 0; c < 3; ++c) {
      CVector3 e1 = Sub(pos(v[(c + 1) % 3]), pos(v[c])), e2 = Sub(pos(v[(c + 2) % 3]), pos(v[c]));
      if (e1.LengthSq() == 0.0f || e2.LengthSq() == 0.0f) continue;
      e1.Normalize();
      e2.Normalize();
      // Rounding can push the dot product of two unit vectors slightly past 1, and acos would then
      // return NaN and spoil the vertex normal.
      const float d = std::max(-1.0f, std::min(1.0f, e1.Dot(e2)));
      // Dividing by pi turns the corner angle into a share of the triangle's 180 degrees: a 90
      // degree corner weighs 0.5, a 60 degree one 0.333, and the three together weigh 1. Splitting
      // a flat area into more triangles thus does not skew the result.
      const float w = std::acos(d) / 3.1415927f;
      float* out = nrm(v[c]);
      out[0] += w * n.x;
      out[1] += w * n.y;
      out[2] += w * n.z;
    }
  }
  // A sum of zero length is left as zero, since there is no direction to normalise; this happens
  // for a vertex with no normal of its own and no usable face.
  for (stMeshVertex& r : records) {
    float* n = morph ? r.morphNormal : r.normal;
    CVector3 v = At(n);
    if (v.LengthSq() > 0.0f) v.Normalize();
    Put(n, v);
  }
}

}  // namespace

// --- Vertex buffer -------------------------------------------------------------------------------------------

uint32_t CVertexBuffer::KindSize(int kind) {
  // Bytes per vertex, indexed by kind; each entry must equal what WriteRecord emits. Kind 0 is
  // position 12 + normal 12 + colour 4 + uv 8 = 36, and kind 6 is 36 + 24 for the morph pair + 8
  // for two weights + 4 for indices = 72. An unknown kind gives 0, which Build treats as failure.
  static const uint32_t kSizes[kKindCount] = {36, 60, 44, 48, 52, 68, 72, 76};
  return kind >= 0 && kind < kKindCount ? kSizes[kind] : 0;
}

// Packs the chosen parts of a full record tightly, in a fixed order: position, normal, morph pair,
// weights with indices, colour, uv. A change to this order or to any size must also be made in
// KindSize.
void CVertexBuffer::WriteRecord(const stMeshVertex& r, int kind, uint8_t* out) {
  auto put = [&out](const void* p, size_t n) {
    std::memcpy(out, p, n);
    out += n;
  };
  put(r.position, 12);
  put(r.normal, 12);
  const bool morph = kind == 1 || kind >= 5;
  if (morph) {
    put(r.morphPosition, 12);
    put(r.morphNormal, 12);
  }
  // Kinds 2, 3 and 4 carry 1, 2 and 3 weights, and kinds 5, 6 and 7 carry the same numbers after
  // the morph data. The last influence is not stored, because it is 1 minus the others.
  const int weights = kind >= 2 && kind <= 4 ? kind - 1 : kind >= 5 ? kind - 4 : 0;
  if (weights > 0) {
    put(r.weights, size_t(weights) * 4);
    // All four index bytes go out whatever the weight count, which keeps the following fields
    // aligned to 4 bytes.
    put(r.indices, 4);
  }
  put(&r.color, 4);
  put(r.uv, 8);
}

// Recreates the device buffer from the records held in memory, so it can be called again after the
// records or the kind change. The old buffer is dropped first; after a false return there is no
// device buffer, but the records are still there.
bool CVertexBuffer::Build(uint32_t major, uint32_t minor, int kind) {
  buffer_.reset();
  major_ = major;
  minor_ = minor;
  kind_ = kind;
  const uint32_t size = KindSize(kind);
  IGpuDevice* device = Vesk3D::GetDevice();
  if (size == 0 || !device || records_.empty()) return false;
  const bool soft = Vesk3D::NeedSoftwareVertexProcessing(major, minor);
  const uint32_t length = uint32_t(records_.size()) * size;
  // The software path takes its memory from the system pool, the other path from the default pool.
  GpuResult r = device->CreateVertexBuffer(length, soft ? 0x18u : 0x208u, 0, soft ? Gpu::PoolSystemMem : Gpu::PoolDefault,
                                           &buffer_);
  if (Gpu::Failed(r) || !buffer_) {
    buffer_.reset();
    VeskLog::WriteError("頂点バッファの生成に失敗 [ %s ]", Vesk3D::GetErrorString(r));
    VeskLog::WriteLineEnd();
    return false;
  }
  void* data = nullptr;
  // The whole buffer is locked because every record is rewritten. If the lock fails the buffer is
  // released, so that a buffer with undefined contents is not kept.
  r = buffer_->Lock(0, length, &data, 0);
  if (Gpu::Failed(r) || !data) {
    buffer_.reset();
    VeskLog::WriteError("頂点バッファのロックに失敗 [ %s ]", Vesk3D::GetErrorString(r));
    VeskLog::WriteLineEnd();
    return false;
  }
  uint8_t* out = static_cast<uint8_t*>(data);
  for (const stMeshVertex& rec : records_) {
    WriteRecord(rec, kind, out);
    out += size;
  }
  buffer_->Unlock();
  return true;
}

// --- Frames --------------------------------------------------------------------------------------------------

CBaseFrame::CBaseFrame() { Decompose(); }

// Splits file_ into the translation, scale and rotation that UpdatePose hands to the animations.
// The matrix routine returns reciprocal scales, so they are inverted here: 0.5 becomes a scale of
// 2. A zero stays zero instead of dividing by it.
void CBaseFrame::Decompose() {
  CVector3 inverseScale;
  file_.Decompose(&translation_, &inverseScale, &rotation_);
  scale_.Set(inverseScale.x != 0.0f ? 1.0f / inverseScale.x : 0.0f, inverseScale.y != 0.0f ? 1.0f / inverseScale.y : 0.0f,
             inverseScale.z != 0.0f ? 1.0f / inverseScale.z : 0.0f);
}

// Gives back one reference per animation, child and mesh. Animation slots may be null, as
// AllocAnimationTable leaves them, whereas AddChild refuses null children.
CFrame::~CFrame() {
  for (CAnimation* a : animations_) {
    if (a) a->Release();
  }
  for (CFrame* f : children_) f->Release();
  if (mesh_) mesh_->Release();
}

// local_ times parent is row-vector order: the frame's own transform applies first, then the
// parent's. world_ must be finished before the recursion because the children and the mesh build
// on it.
void CFrame::UpdateWorld(const CMatrix& parent) {
  local_.MultiplyTo(&world_, parent);
  for (CFrame* f : children_) f->UpdateWorld(world_);
  if (mesh_) mesh_->UpdateWorld(world_);
}

void CFrame::UpdatePose(float timeA, float timeB, int mode) {
  // With an empty animation table the call ends before it reaches the mesh and the children, and
  // local_ keeps its value. Frames further down are therefore posed only if each frame above them
  // has a table.
  if (animations_.empty()) return;
  const float w = weight_;
  // A track number outside the table, such as -1, or an unbound slot counts as no track.
  CAnimation* a = trackA_ >= 0 && size_t(trackA_) < animations_.size() ? animations_[size_t(trackA_)] : nullptr;
  CAnimation* b = trackB_ >= 0 && size_t(trackB_) < animations_.size() ? animations_[size_t(trackB_)] : nullptr;
  // The file pose is used when the weight points fully at a missing track, or when both are
  // missing. At a weight of 0.3 with only track A present, A drives the frame alone; at a weight
  // of 1 the same frame falls back to file_.
  if ((w <= 0.0f && !a) || (w >= 1.0f && !b) || (!a && !b)) {
    local_ = file_;
  } else if (!a || !b) {
    if (a) a->GetMatrix(&local_, timeA, mode, &translation_, &scale_, &rotation_);
    else b->GetMatrix(&local_, timeB, mode, &translation_, &scale_, &rotation_);
  } else if (w <= 0.0f) {
    a->GetMatrix(&local_, timeA, mode, &translation_, &scale_, &rotation_);
  } else if (w >= 1.0f) {
    b->GetMatrix(&local_, timeB, mode, &translation_, &scale_, &rotation_);
  } else {
    // Translation, scale and rotation are blended separately, because mixing two matrices element
    // by element would shrink or shear the rotation. With w = 0.25, scales 1 and 2 blend to 1.25.
    CVector3 pa, sa, pb, sb;
    CQuaternion qa, qb, q;
    a->GetKeys(&pa, &sa, &qa, timeA, mode, &translation_, &scale_, &rotation_);
    b->GetKeys(&pb, &sb, &qb, timeB, mode, &translation_, &scale_, &rotation_);
    q.Slerp(qa, qb, w);
    CMatrix r;
    q.ToMatrix(&r);
    local_.Scaling(sa.x + w * (sb.x - sa.x), sa.y + w * (sb.y - sa.y), sa.z + w * (sb.z - sa.z));
    local_.Multiply(r);
    // The translation is written into the last row after the rotation has been multiplied in; set
    // earlier, it would be rotated too.
    local_.m[3][0] = pa.x + w * (pb.x - pa.x);
    local_.m[3][1] = pa.y + w * (pb.y - pa.y);
    local_.m[3][2] = pa.z + w * (pb.z - pa.z);
  }
  for (CFrame* f : children_) f->UpdatePose(timeA, timeB, mode);
  if (mesh_) mesh_->UpdatePose(timeA, timeB, mode);
}

// Returns the sum of what the meshes in this subtree report, with children drawn before the
// frame's own mesh.
uint32_t CFrame::Rendering() {
  uint32_t n = 0;
  for (CFrame* f : children_) n += f->Rendering();
  if (mesh_) n += mesh_->Rendering();
  return n;
}

void CFrame::Dump(int depth) {
  for (int i = 0; i < depth; ++i) VeskLog::Write("　");
  VeskLog::Write("[ %s ]", GetName());
  VeskLog::WriteLineEnd();
  if (mesh_) mesh_->Dump(depth + 1);
  for (CFrame* f : children_) f->Dump(depth + 1);
}

// Walks parents before children. The array needs room for *count + CountFrames() entries, since
// nothing is checked while writing, and *count must be set by the caller before the first call.
void CFrame::CollectFrames(CFrame** array, uint32_t* count) {
  // `count` holds the room left on entry in the caller's view; here it is the index of the next entry.
  if (!array || !count) return;
  array[(*count)++] = this;
  for (CFrame* f : children_) f->CollectFrames(array, count);
}

// The same contract as CollectFrames, with CountMeshes giving the number of entries added. A
// frame's mesh comes before those of its children.
void CFrame::CollectMeshes(CBaseMesh** array, uint32_t* count) {
  if (!array || !count) return;
  if (mesh_) array[(*count)++] = mesh_;
  for (CFrame* f : children_) f->CollectMeshes(array, count);
}

uint32_t CFrame::CountFrames() const {
  uint32_t n = 1;
  for (const CFrame* f : children_) n += f->CountFrames();
  return n;
}

uint32_t CFrame::CountMeshes() const {
  uint32_t n = mesh_ ? 1 : 0;
  for (const CFrame* f : children_) n += f->CountMeshes();
  return n;
}

// The token is compared by address, so it has to be the g_typeAnimationSet object itself. On
// success the caller receives a new reference and must release it; on failure *out is not written.
bool CFrame::GetAnimation(int setIndex, const stTypeName* token, CAnimation** out) {
  if (token != &g_typeAnimationSet || !out || setIndex < 0 || size_t(setIndex) >= animations_.size() ||
      !animations_[size_t(setIndex)]) {
    return false;
  }
  *out = animations_[size_t(setIndex)];
  (*out)->AddRef();
  return true;
}

// An unknown name becomes index -1, which GetAnimation rejects, so no separate check is needed.
bool CFrame::GetAnimationByName(const char* name, const stTypeName* token, CAnimation** out) {
  return GetAnimation(FindAnimation(name), token, out);
}

int CFrame::FindAnimation(const char* name) const {
  for (size_t i = 0; i < animations_.size(); ++i) {
    if (animations_[i] && SameName(animations_[i]->GetName(), name)) return int(i);
  }
  return -1;
}

// Stores the values unchecked for this frame alone; UpdatePose sorts out bad track numbers, and
// weights outside 0 to 1 act like the nearer end.
void CFrame::SetAnimationTracks(int trackA, int trackB, float weight) {
  trackA_ = trackA;
  trackB_ = trackB;
  weight_ = weight;
}

// Takes over the caller's reference: none is added here, yet the destructor releases one.
void CFrame::AddChild(CFrame* frame) {
  if (frame) children_.push_back(frame);
}

// A frame holds at most one mesh. On true the frame owns the caller's reference; on false that
// reference stays with the caller.
bool CFrame::SetMesh(CBaseMesh* mesh) {
  if (mesh_ || !mesh) return false;
  mesh_ = mesh;
  return true;
}

// Sets the pose used when no animation applies. local_ is copied as well so that UpdateWorld is
// right before any UpdatePose, and Decompose keeps the animation defaults in step with the new
// matrix.
void CFrame::SetMatrix(const float m[16]) {
  std::memcpy(&file_.m[0][0], m, 64);
  local_ = file_;
  Decompose();
}

// Releases the old bindings, then makes n empty slots, one per animation set, for BindAnimation to
// fill.
void CFrame::AllocAnimationTable(uint32_t n) {
  for (CAnimation* a : animations_) {
    if (a) a->Release();
  }
  animations_.assign(n, nullptr);
}

// Binds the first animation in the set whose name equals this frame's name. If none matches, the
// slot keeps what it had. The cast relies on the set's children being CAnimation objects.
void CFrame::BindAnimation(uint32_t setIndex, CAnimationSet* set) {
  if (!set || setIndex >= animations_.size()) return;
  for (CBaseObject* c = set->GetChild(); c; c = c->GetSibling()) {
    if (SameName(c->GetName(), GetName())) {
      if (animations_[setIndex]) animations_[setIndex]->Release();
      animations_[setIndex] = static_cast<CAnimation*>(c);
      c->AddRef();
      return;
    }
  }
}

// --- Meshes --------------------------------------------------------------------------------------------------

CBaseMesh::~CBaseMesh() {
  // The entries of materials_ are not released here, because BuildMaterialTable stores them
  // without adding references.
  if (effect_) VeskShaderFx::Release(effect_);
  if (collision_) collision_->Release();
  if (vertices_) vertices_->Release();
  if (index_) index_->Release();
}

// A mesh has no transform of its own and takes over the frame's world matrix. The hull must be
// rebuilt with it, because CMesh::Rendering culls against the hull.
void CBaseMesh::UpdateWorld(const CMatrix& parent) {
  world_ = parent;
  BuildBoxHull(&hull_, boxMin_, boxMax_, world_);
}

void CBaseMesh::Dump(int depth) {
  for (int i = 0; i < depth; ++i) VeskLog::Write("　");
  VeskLog::WriteBold("[ %s ]", GetName());
  VeskLog::WriteLineEnd();
}

void CBaseMesh::CreateCollisionBuffer() {
  if (collision_) collision_->Release();
  // The argument is a tenth of the index count, rounded down: 300 indices, or 100 triangles, give
  // 30.
  collision_ = new CCollisionBuffer(index_ ? index_->GetIndexCount() / 10 : 0);
}

// Computes base and morph normals on a copy and writes them back to the records in memory. The
// device buffer is not touched, so Build must follow for the change to show. Existing normals are
// part of the sum and influence the result.
void CBaseMesh::RecomputeNormals() {
  if (!vertices_ || !index_) return;
  std::vector<stMeshVertex> records(vertices_->GetRecords(), vertices_->GetRecords() + vertices_->GetVertexCount());
  const std::vector<uint16_t> indices(index_->GetIndices(), index_->GetIndices() + index_->GetIndexCount());
  AddAngleWeightedNormals(records, indices, false);
  AddAngleWeightedNormals(records, indices, true);
  std::copy(records.begin(), records.end(), vertices_->GetRecords());
}

// Follows the same contract as CFrame::GetAnimation: the token is matched by address, and the
// caller must release the reference it gets.
bool CBaseMesh::GetMaterial(int index, const stTypeName* token, CMaterial** out) {
  if (token != &g_typeMaterial || !out || index < 0 || size_t(index) >= materials_.size()) return false;
  *out = materials_[size_t(index)];
  (*out)->AddRef();
  return true;
}

bool CBaseMesh::GetMaterialByName(const char* name, const stTypeName* token, CMaterial** out) {
  return GetMaterial(FindMaterial(name), token, out);
}

int CBaseMesh::FindMaterial(const char* name) const {
  for (size_t i = 0; i < materials_.size(); ++i) {
    if (SameName(materials_[i]->GetName(), name)) return int(i);
  }
  return -1;
}

void CBaseMesh::OnLostDevice() {
  if (vertices_) vertices_->OnLostDevice();
  if (index_) index_->OnLostDevice();
}

void CBaseMesh::OnResetDevice() {
  if (vertices_) vertices_->OnResetDevice();
  if (index_) index_->OnResetDevice();
}

// Lists the mesh's child objects in sibling order, so a material's index is its place among the
// children. The table goes stale if children are added or removed later.
void CBaseMesh::BuildMaterialTable() {
  materials_.clear();
  for (CBaseObject* c = GetChild(); c; c = c->GetSibling()) materials_.push_back(static_cast<CMaterial*>(c));
}

// The new effect is referenced before the old one is released, so passing the effect already in
// use cannot destroy it in between. Null removes the effect. The mask selects which parameters
// SetEffectParameters sends.
void CBaseMesh::SetEffect(CShader* effect, uint32_t parameterMask) {
  parameterMask_ = parameterMask;
  if (effect) effect->AddRef();
  if (effect_) VeskShaderFx::Release(effect_);
  effect_ = effect;
}

// An index outside the table, such as -1, applies the texture to all materials; SetAlpha follows
// the same rule.
void CBaseMesh::SetTexture(uint32_t stage, CTexture* texture, int material) {
  if (material < 0 || size_t(material) >= materials_.size()) {
    for (CMaterial* m : materials_) m->SetTexture(stage, texture);
  } else {
    materials_[size_t(material)]->SetTexture(stage, texture);
  }
}

void CBaseMesh::SetAlpha(float alpha, int material) {
  if (material < 0 || size_t(material) >= materials_.size()) {
    for (CMaterial* m : materials_) m->SetAlpha(alpha);
  } else {
    materials_[size_t(material)]->SetAlpha(alpha);
  }
}

// Copies the other mesh's shape into this one's morph fields, pairing vertices by index, which is
// why the counts must be equal. The data is copied, so the other mesh is not needed afterwards.
bool CBaseMesh::SetMorphTarget(CBaseMesh* other) {
  if (!other || !vertices_ || !other->vertices_ || other->vertices_->GetVertexCount() != vertices_->GetVertexCount()) {
    return false;
  }
  stMeshVertex* mine = vertices_->GetRecords();
  const stMeshVertex* theirs = other->vertices_->GetRecords();
  for (uint32_t i = 0; i < vertices_->GetVertexCount(); ++i) {
    std::memcpy(mine[i].morphPosition, theirs[i].position, 12);
    std::memcpy(mine[i].morphNormal, theirs[i].normal, 12);
  }
  // Maps each kind to its morph counterpart with the same number of weights: 0 to 1, 2 to 5, 3 to
  // 6, 4 to 7. Kinds that already have morph data stay as they are. The vertex size changes, hence
  // the rebuild below.
  static const int kMorphKind[8] = {1, 1, 5, 6, 7, 5, 6, 7};
  if (kind_ >= 0 && kind_ < 8) kind_ = kMorphKind[kind_];
  return vertices_->Build(major_, minor_, kind_);
}

void CBaseMesh::GetBoundingSphere(CVector3* centre, float* radius) const {
  if (centre) *centre = centre_;
  if (radius) *radius = radius_;
}

void CBaseMesh::GetBoundingBox(CVector3* min, CVector3* max, stCullHull* hull) const {
  if (min) *min = boxMin_;
  if (max) *max = boxMax_;
  if (hull) *hull = hull_;
}

// Tests the stored, unskinned triangles and keeps every hit in collision_, where GetHit and
// GetHitCount read it until the next test clears it.
bool CBaseMesh::HitTestSegment(const CVector3& start, const CVector3& end, bool ignored, bool wantNormal) {
  (void)ignored;
  if (!collision_ || !vertices_ || !index_) return false;
  collision_->Clear();
  CMatrix inverse;
  // The segment is moved into model space once, which is cheaper than moving every triangle into
  // world space.
  inverse.InverseFrom(world_);
  CVector3 s, e;
  s.TransformCoordFrom(start, inverse);
  e.TransformCoordFrom(end, inverse);
  // The segment's bounding box feeds the quick rejection in the loop.
  const CVector3 lo(std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z));
  const CVector3 hi(std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z));
  CVector3 dir = Sub(e, s);
  const float length = dir.Length();
  if (length <= 0.0f) return false;
  dir.Normalize();
  const stMeshVertex* r = vertices_->GetRecords();
  const uint16_t* idx = index_->GetIndices();
  for (uint32_t f = 0; f + 2 < index_->GetIndexCount(); f += 3) {
    const CVector3 p[3] = {At(r[idx[f]].position), At(r[idx[f + 1]].position), At(r[idx[f + 2]].position)};
    auto allBelow = [&](float CVector3::*axis, float bound) {
      return p[0].*axis < bound && p[1].*axis < bound && p[2].*axis < bound;
    };
    auto allAbove = [&](float CVector3::*axis, float bound) {
      return p[0].*axis > bound && p[1].*axis > bound && p[2].*axis > bound;
    };
    // A triangle is skipped when all three corners lie beyond the same side of the segment's box.
    // For x from 0 to 10, corners at 11, 12 and 15 are skipped, while 9, 12 and 15 go on to the
    // exact test. The strict comparisons keep triangles that merely touch the box.
    if (allBelow(&CVector3::x, lo.x) || allBelow(&CVector3::y, lo.y) || allBelow(&CVector3::z, lo.z) ||
        allAbove(&CVector3::x, hi.x) || allAbove(&CVector3::y, hi.y) || allAbove(&CVector3::z, hi.z)) {
      continue;
    }
    float t = 0, u = 0, v = 0;
    if (!IntersectRayTriangle(s, e, p[0], p[1], p[2], &t, &u, &v) || t < 0.0f || t > length) continue;
    const CVector3 h(s.x + t * dir.x, s.y + t * dir.y, s.z + t * dir.z);
    CVector3 wh;
    wh.TransformCoordFrom(h, world_);
    CVector3 n(0, 0, 0), wn(0, 0, 0);
    // Without wantNormal both normals are stored as zero vectors.
    if (wantNormal) {
      n.Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
      n.Normalize();
      wn.TransformNormalFrom(n, world_);
    }
    collision_->Add(h, wh, n, wn);
  }
  return collision_->GetCount() > 0;
}

bool CBaseMesh::GetHit(uint32_t index, CVector3* a, CVector3* b, CVector3* c, CVector3* d) const {
  return collision_ && collision_->Get(index, a, b, c, d);
}

uint32_t CBaseMesh::GetHitCount() const { return collision_ ? collision_->GetCount() : 0; }

// Shared last step of both Setup methods, which must have set kind_ beforehand. Rejected input
// leaves the existing buffers in place. Materials must already be attached as children, because
// the table is built from them at the end.
bool CBaseMesh::Convert(const std::vector<stMeshVertex>& records, const std::vector<uint32_t>& triangles) {
  if (records.empty() || records.size() > kMaxVertices || triangles.empty() || triangles.size() % 3 != 0) {
    VeskLog::WriteError("メッシュのコンバートに失敗 [ %s ]",
                        records.size() > kMaxVertices ? "too many vertices for 16-bit indices" : "empty mesh");
    VeskLog::WriteLineEnd();
    return false;
  }
  if (vertices_) vertices_->Release();
  if (index_) index_->Release();
  vertices_ = new CVertexBuffer(uint32_t(records.size()));
  index_ = new CMeshIndex(uint32_t(triangles.size()));
  std::copy(records.begin(), records.end(), vertices_->GetRecords());
  // Narrowing is lossless as long as each index refers to an existing record, because the record
  // count was limited above.
  for (size_t i = 0; i < triangles.size(); ++i) index_->GetIndices()[i] = uint16_t(triangles[i]);

  boxMin_ = boxMax_ = At(records[0].position);
  for (const stMeshVertex& r : records) {
    boxMin_.Set(std::min(boxMin_.x, r.position[0]), std::min(boxMin_.y, r.position[1]), std::min(boxMin_.z, r.position[2]));
    boxMax_.Set(std::max(boxMax_.x, r.position[0]), std::max(boxMax_.y, r.position[1]), std::max(boxMax_.z, r.position[2]));
  }
  for (float CVector3::*axis : {&CVector3::x, &CVector3::y, &CVector3::z}) {
    // A mesh that is flat along an axis gets a thin box instead of one with no volume: a plane at
    // y = 0 spans -0.001 to 0.001.
    if (boxMin_.*axis == boxMax_.*axis) {
      boxMin_.*axis -= 0.001f;
      boxMax_.*axis += 0.001f;
    }
  }
  centre_.Set((boxMin_.x + boxMax_.x) * 0.5f, (boxMin_.y + boxMax_.y) * 0.5f, (boxMin_.z + boxMax_.z) * 0.5f);
  radius_ = 0.0f;
  // The sphere is centred on the box and reaches the farthest vertex, so it encloses the mesh but
  // need not be the smallest such sphere.
  for (const stMeshVertex& r : records) radius_ = std::max(radius_, Sub(At(r.position), centre_).Length());
  BuildBoxHull(&hull_, boxMin_, boxMax_, world_);

  // Normals come before Build, since Build copies the records into the device buffer.
  RecomputeNormals();
  // Both builds run even if the first fails; the collision buffer and material table are refreshed
  // only when both succeed.
  const bool built = vertices_->Build(major_, minor_, kind_);
  const bool indexed = index_->Build(major_, minor_);
  if (!built || !indexed) return false;
  CreateCollisionBuffer();
  BuildMaterialTable();
  return true;
}

void CBaseMesh::BindForDraw(const stMeshVertex* records) {
  MeshGeometry::Bind(records, vertices_->GetVertexCount(), index_->GetIndices(), index_->GetIndexCount());
}

// Sends only the parameters whose mask bits are set. With modelSpace true, the camera and lights
// are moved into the mesh's space through the inverse of w, so a shader can light untransformed
// vertices; otherwise they stay in world space.
void CBaseMesh::SetEffectParameters(const CMatrix& w, bool modelSpace) {
  CShader* fx = effect_;
  const uint32_t mask = parameterMask_;
  CMatrix view, viewProjection;
  VeskCamera::GetMatrices(nullptr, &view, &viewProjection, nullptr);
  CMatrix inverse;
  inverse.InverseFrom(w);
  if (mask & kParamFog) {
    float n = 0, f = 0;
    uint32_t color = 0;
    Vesk3D::GetFog(&n, &f, &color);
    // The pair makes depth * first + second equal 1 at the near distance and 0 at the far one. For
    // 10 and 110 it is -0.01 and 1.1, giving 0.5 at depth 60. Equal distances give two zeros
    // instead of a division by zero.
    const float fog[2] = {f != n ? -1.0f / (f - n) : 0.0f, f != n ? f / (f - n) : 0.0f};
    VeskShaderFx::SetFloatArray(fx, "FogParameter", fog, 2);
    CMatrix wv;
    w.MultiplyTo(&wv, view);
    // This is the third column of world times view; its dot product with (x, y, z, 1) is the
    // vertex's view-space depth.
    VeskShaderFx::SetVector(fx, "FogTransform", {wv.m[0][2], wv.m[1][2], wv.m[2][2], wv.m[3][2]});
  }
  if (mask & kParamSlide) {
    VeskShaderFx::SetFloat(fx, "SlideTextureU", slideU_);
    VeskShaderFx::SetFloat(fx, "SlideTextureV", slideV_);
  }
  if (mask & kParamExtrusion) VeskShaderFx::SetFloat(fx, "VertexExtrusion", extrusion_);
  if (mask & kParamMorph) VeskShaderFx::SetFloat(fx, "MorphWeight", morphWeight_);
  if (mask & kParamCameraPos) {
    float p[3] = {0, 0, 0};
    VeskCamera::GetPosition(-1, p);
    CVector3 c(p[0], p[1], p[2]);
    if (modelSpace) c.TransformCoord(inverse);
    VeskShaderFx::SetVector(fx, "vCameraPos", {c.x, c.y, c.z, 1.0f});
  }
  if (mask & kParamTransform) {
    CMatrix m;
    w.MultiplyTo(&m, viewProjection);
    VeskShaderFx::SetMatrix(fx, "mTransform", m);
  }
  if (mask & kParamWorld) VeskShaderFx::SetMatrix(fx, "mWorld", w);
  if (mask & kParamWorldView) {
    CMatrix m;
    w.MultiplyTo(&m, view);
    VeskShaderFx::SetMatrix(fx, "mWorldView", m);
  }
  if (mask & kParamLights) {
    stLightShaderParameter l{};
    VeskLight::FillShaderParameter(&l);
    stFxVector parameter[4];
    for (int i = 0; i < 4; ++i) {
      // One array carries a direction or a position for each light, and LightIsDirectional tells
      // the shader which it is.
      const stLightFloat4& src = l.directional[i] ? l.direction[i] : l.position[i];
      CVector3 v(src.x, src.y, src.z);
      if (modelSpace && l.use[i]) {
        if (l.directional[i]) {
          // Directions ignore translation, and scaling changes their length, so they are
          // normalised again: a world scale of 2 would leave a unit direction at 0.5.
          v.TransformNormal(inverse);
          if (v.LengthSq() > 0.0f) v.Normalize();
        } else {
          v.TransformCoord(inverse);
        }
      }
      parameter[i] = {v.x, v.y, v.z, src.w};
    }
    const stFxVector colors[4] = {{l.color[0].x, l.color[0].y, l.color[0].z, l.color[0].w},
                                  {l.color[1].x, l.color[1].y, l.color[1].z, l.color[1].w},
                                  {l.color[2].x, l.color[2].y, l.color[2].z, l.color[2].w},
                                  {l.color[3].x, l.color[3].y, l.color[3].z, l.color[3].w}};
    VeskShaderFx::SetVector(fx, "LightAmbient", {l.ambient.x, l.ambient.y, l.ambient.z, l.ambient.w});
    VeskShaderFx::SetVector(fx, "LightSpecular", {l.specular.x, l.specular.y, l.specular.z, l.specular.w});
    VeskShaderFx::SetBoolArray(fx, "LightIsUse", l.use, 4);
    VeskShaderFx::SetBoolArray(fx, "LightIsDirectional", l.directional, 4);
    VeskShaderFx::SetFloatArray(fx, "LightAttenuation", l.attenuation, 4);
    VeskShaderFx::SetVectorArray(fx, "LightColor", colors, 4);
    VeskShaderFx::SetVectorArray(fx, "LightParameter", parameter, 4);
  }
}

// --- Static meshes -------------------------------------------------------------------------------------------

namespace {

// Builds one full record per source position. Missing normals stay zero until RecomputeNormals
// fills them, and missing colours become 0xFFFFFFFF. Texture coordinates lie in pairs, so vertex 2
// reads entries 4 and 5.
std::vector<stMeshVertex> RecordsOf(const stMeshSource& s) {
  std::vector<stMeshVertex> records(s.positions.size());
  for (size_t i = 0; i < records.size(); ++i) {
    stMeshVertex& r = records[i];
    std::memset(&r, 0, sizeof r);
    Put(r.position, s.positions[i]);
    if (i < s.normals.size()) Put(r.normal, s.normals[i]);
    // The morph shape starts equal to the base, so blending towards it changes nothing until
    // SetMorphTarget is called.
    std::memcpy(r.morphPosition, r.position, 12);
    std::memcpy(r.morphNormal, r.normal, 12);
    r.color = i < s.colors.size() ? s.colors[i] : 0xFFFFFFFFu;
    if (2 * i + 1 < s.uvs.size()) {
      r.uv[0] = s.uvs[2 * i];
      r.uv[1] = s.uvs[2 * i + 1];
    }
  }
  return records;
}

// Face order sorted by attribute, keeping file order within one attribute.
std::vector<uint32_t> SortedFaces(const stMeshSource& s) {
  // Attributes {1, 0, 1, 0} give the order 1, 3, 0, 2.
  std::vector<uint32_t> order(s.attributes.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&s](uint32_t a, uint32_t b) { return s.attributes[a] < s.attributes[b]; });
  return order;
}

}  // namespace

// Merges the sorted faces into one range per attribute, so each material is drawn in one go.
// Vertices keep their source order here; only the faces are rearranged.
bool CMesh::Setup(const stMeshSource& source) {
  const std::vector<uint32_t> order = SortedFaces(source);
  std::vector<uint32_t> triangles;
  triangles.reserve(order.size() * 3);
  ranges_.clear();
  for (uint32_t f = 0; f < order.size(); ++f) {
    const uint32_t face = order[f], attrib = source.attributes[face];
    // The start value 0xFFFFFFFF marks a range that has no vertex yet.
    if (ranges_.empty() || ranges_.back().attribId != attrib) ranges_.push_back({attrib, f, 0, 0xFFFFFFFFu, 0});
    stAttributeRange& r = ranges_.back();
    ++r.faceCount;
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = source.triangles[size_t(face) * 3 + size_t(c)];
      triangles.push_back(v);
      // The end must be worked out before vertexStart moves, since it depends on the old start.
      // Corners 5, 2, 7 give start 5 count 1, then start 2 count 4, then start 2 count 6.
      const uint32_t end = r.vertexStart == 0xFFFFFFFFu ? v + 1 : std::max(r.vertexStart + r.vertexCount, v + 1);
      r.vertexStart = std::min(r.vertexStart, v);
      r.vertexCount = end - r.vertexStart;
    }
  }
  sourceVertex_.clear();
  kind_ = 0;
  return Convert(RecordsOf(source), triangles);
}

uint32_t CMesh::Rendering() {
  if (hide_ != 0 || !vertices_ || !index_) return 0;
  // The hull comes from the last UpdateWorld, so that call has to precede drawing.
  if (!VeskCamera::IsBoxVisible(hull_)) return 0;
  BindForDraw(vertices_->GetRecords());
  Vesk3D::SelectVertexProcessing(major_, minor_);
  if (IGpuDevice* d = Vesk3D::GetDevice()) d->SetTransform(Gpu::TsWorld, &world_.m[0][0]);
  SetEffectParameters(world_, true);
  uint32_t passes = 0, triangles = 0;
  if (!VeskShaderFx::Begin(effect_, &passes)) return 0;
  for (uint32_t p = 0; p < passes; ++p) {
    VeskShaderFx::BeginPass(effect_, p);
    for (const stAttributeRange& r : ranges_) {
      // A range without a material is skipped. Triangles are summed over the passes, so a two-pass
      // effect counts each drawn range twice.
      if (CMaterial* m = GetMaterialAt(r.attribId)) triangles += m->DrawSubset(parameterMask_, effect_, &r);
    }
    VeskShaderFx::EndPass(effect_);
  }
  VeskShaderFx::End(effect_);
  return triangles;
}

// --- Skinned meshes ------------------------------------------------------------------------------------------

bool CBoneMesh::Setup(const stMeshSource& source) {
  const uint32_t boneCount = uint32_t(source.bones.size());
  paletteSize_ = std::min(boneCount, kMaxPalette);
  VeskLog::Write("LoadMesh -> Bone [ %d ]", int(paletteSize_));
  VeskLog::WriteLineEnd();
  const size_t vertexCount = source.positions.size();

  // Influences per vertex: the strongest four, their weights made to add up to 1.
  std::vector<std::vector<std::pair<float, uint32_t>>> influences(vertexCount);
  for (uint32_t b = 0; b < boneCount; ++b) {
    const stMeshSource::stBone& bone = source.bones[b];
    for (size_t i = 0; i < bone.vertices.size(); ++i) {
      // Entries that name a vertex outside the mesh or carry no positive weight are ignored. Each
      // bone's weights must be at least as long as its vertices.
      if (bone.vertices[i] < vertexCount && bone.weights[i] > 0.0f) {
        influences[bone.vertices[i]].push_back({bone.weights[i], b});
      }
    }
  }
  maxInfluences_ = 1;
  for (auto& list : influences) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (list.size() > kMaxInfluences) list.resize(kMaxInfluences);
    if (list.empty()) list.push_back({1.0f, 0});  // an unweighted vertex follows the first bone
    float sum = 0.0f;
    for (const auto& e : list) sum += e.first;
    // Cutting the list can leave a sum below 1: from 0.4, 0.3, 0.2, 0.06 and 0.04 the last is
    // dropped, and dividing by 0.96 lifts the first to about 0.417.
    for (auto& e : list) e.first /= sum;
    maxInfluences_ = std::max(maxInfluences_, uint32_t(list.size()));
  }

  // Draws: runs of faces of one attribute whose bones fit one palette.
  const std::vector<uint32_t> order = SortedFaces(source);
  combinations_.clear();
  std::vector<std::set<uint32_t>> comboBones;
  std::vector<std::vector<uint32_t>> comboFaces;
  for (uint32_t face : order) {
    std::set<uint32_t> bones;
    for (int c = 0; c < 3; ++c) {
      for (const auto& e : influences[source.triangles[size_t(face) * 3 + size_t(c)]]) bones.insert(e.second);
    }
    // Only the latest draw is considered, so faces stay grouped by attribute. With a palette of 4,
    // a draw using bones {0, 1, 2} accepts a face on {2, 3}, but a following face on {4} opens a
    // new draw.
    bool fits = !combinations_.empty() && combinations_.back().range.attribId == source.attributes[face];
    if (fits) {
      std::set<uint32_t> merged = comboBones.back();
      merged.insert(bones.begin(), bones.end());
      fits = merged.size() <= paletteSize_;
      if (fits) comboBones.back() = std::move(merged);
    }
    if (!fits) {
      stBoneCombination c;
      // Only the attribute is known now; the face and vertex numbers are filled in once the
      // records are laid out.
      c.range = {source.attributes[face], 0, 0, 0, 0};
      combinations_.push_back(c);
      comboBones.push_back(bones);
      comboFaces.emplace_back();
    }
    comboFaces.back().push_back(face);
  }

  // Records: each draw has its own copy of the vertices it uses, in file order, with palette-slot indices.
  const std::vector<stMeshVertex> base = RecordsOf(source);
  std::vector<stMeshVertex> records;
  std::vector<uint32_t> triangles;
  sourceVertex_.clear();
  uint32_t faceStart = 0;
  for (size_t k = 0; k < combinations_.size(); ++k) {
    stBoneCombination& c = combinations_[k];
    c.boneIds.assign(paletteSize_, stBoneCombination::kNoBone);
    std::map<uint32_t, uint32_t> slot;
    // The set iterates in ascending order, so bones {3, 7, 9} take slots 0, 1 and 2. boneIds is
    // the way back from slot to bone, and its unused tail stays kNoBone.
    for (uint32_t b : comboBones[k]) {
      const uint32_t s = uint32_t(slot.size());
      slot[b] = s;
      c.boneIds[s] = b;
    }
    std::set<uint32_t> used;
    for (uint32_t face : comboFaces[k]) {
      for (int i = 0; i < 3; ++i) used.insert(source.triangles[size_t(face) * 3 + size_t(i)]);
    }
    std::map<uint32_t, uint32_t> remap;
    c.range.vertexStart = uint32_t(records.size());
    // A vertex used by two draws is stored twice, because its bones may sit in different slots in
    // each. sourceVertex_ remembers which source vertex each record came from.
    for (uint32_t v : used) {
      remap[v] = uint32_t(records.size());
      stMeshVertex r = base[v];
      for (size_t j = 0; j < influences[v].size(); ++j) {
        // The fourth weight is not stored; Skin recovers it as 1 minus the other three, which
        // works because the weights were normalised.
        if (j < 3) r.weights[j] = influences[v][j].first;
        r.indices[j] = uint8_t(slot[influences[v][j].second]);
      }
      records.push_back(r);
      sourceVertex_.push_back(v);
    }
    c.range.vertexCount = uint32_t(used.size());
    c.range.faceStart = faceStart;
    c.range.faceCount = uint32_t(comboFaces[k].size());
    // Draws of 10 and 6 faces start at faces 0 and 10, matching the order in which their triangles
    // are appended.
    faceStart += c.range.faceCount;
    for (uint32_t face : comboFaces[k]) {
      for (int i = 0; i < 3; ++i) triangles.push_back(remap[source.triangles[size_t(face) * 3 + size_t(i)]]);
    }
  }

  offsets_.clear();
  boneNames_.clear();
  for (const stMeshSource::stBone& b : source.bones) {
    offsets_.push_back(b.offset);
    boneNames_.push_back(b.name);
  }
  boneWorld_.assign(boneCount, nullptr);
  // Maps the largest influence count to a vertex kind. Two, three and four influences need one,
  // two and three stored weights, which are kinds 2, 3 and 4. A single influence shares kind 2,
  // and entry 0 is not reached because the count starts at 1.
  static const int kKindOf[5] = {0, 2, 2, 3, 4};
  kind_ = kKindOf[std::min(maxInfluences_, kMaxInfluences)];
  return Convert(records, triangles);
}

// Keeps pointers to the frames' world matrices, so later UpdateWorld calls are seen without
// linking again, but the frames must outlive their use here. The first frame with a matching name
// wins; a bone without one stays null. Setup clears the links, so call this after it.
void CBoneMesh::LinkBones(CFrame* const* frames, uint32_t count) {
  boneWorld_.assign(boneNames_.size(), nullptr);
  for (size_t b = 0; b < boneNames_.size(); ++b) {
    for (uint32_t i = 0; i < count; ++i) {
      if (frames[i] && SameName(frames[i]->GetName(), boneNames_[b].c_str())) {
        boneWorld_[b] = &frames[i]->GetWorldMatrix();
        break;
      }
    }
  }
}

void CBoneMesh::BuildPalette(const stBoneCombination& c, std::vector<CMatrix>* palette) const {
  palette->assign(paletteSize_, CMatrix(CMatrix::eIdentity));
  for (size_t i = 0; i < c.boneIds.size(); ++i) {
    const uint32_t b = c.boneIds[i];
    if (b == stBoneCombination::kNoBone || b >= boneWorld_.size() || !boneWorld_[b]) continue;
    // The offset applies first, taking a vertex from mesh space into the bone's space, and then
    // the bone's matrix places it in the world. Slots without a linked bone keep the identity.
    offsets_[b].MultiplyTo(&(*palette)[i], *boneWorld_[b]);
  }
}

// Blends one record on the CPU with a palette from BuildPalette, so the position comes out in
// world space. The blended normal is not normalised here.
void CBoneMesh::Skin(const stMeshVertex& in, const std::vector<CMatrix>& palette, stMeshVertex* out) const {
  *out = in;
  const uint32_t n = std::max(1u, maxInfluences_);
  float rest = 1.0f;
  CVector3 p(0, 0, 0), nn(0, 0, 0);
  const CVector3 src = At(in.position), srcN = At(in.normal);
  for (uint32_t j = 0; j < n; ++j) {
    // The last influence takes whatever weight is left. Stored weights 0.4, 0.3 and 0.2 leave 0.1
    // for the fourth, and with a single influence the weight is 1.
    const float w = j + 1 < n ? in.weights[j] : rest;
    rest -= w;
    const uint32_t slot = in.indices[j];
    if (slot >= palette.size() || w == 0.0f) continue;
    CVector3 tp, tn;
    tp.TransformCoordFrom(src, palette[slot]);
    tn.TransformNormalFrom(srcN, palette[slot]);
    p.Set(p.x + w * tp.x, p.y + w * tp.y, p.z + w * tp.z);
    nn.Set(nn.x + w * tn.x, nn.y + w * tn.y, nn.z + w * tn.z);
  }
  Put(out->position, p);
  Put(out->normal, nn);
}

// Returns one world-space position per record, so vertices shared between draws appear more than
// once. Each draw needs its own palette, since the slot numbers in its records mean nothing in
// another draw.
void CBoneMesh::SkinPositions(std::vector<CVector3>* out) const {
  out->clear();
  if (!vertices_) return;
  out->resize(vertices_->GetVertexCount());
  std::vector<CMatrix> palette;
  for (const stBoneCombination& c : combinations_) {
    BuildPalette(c, &palette);
    for (uint32_t v = c.range.vertexStart; v < c.range.vertexStart + c.range.vertexCount; ++v) {
      stMeshVertex r;
      Skin(vertices_->GetRecords()[v], palette, &r);
      (*out)[v] = At(r.position);
    }
  }
}

// There is no hull test here, unlike in CMesh::Rendering: the hull is built from the unskinned
// box, which does not follow the bones.
uint32_t CBoneMesh::Rendering() {
  if (hide_ != 0 || !vertices_ || !index_) return 0;
  BindForDraw(vertices_->GetRecords());
  Vesk3D::SelectVertexProcessing(major_, minor_);
  // The palette already leads to world space, so the world matrix must be the identity or the
  // frame's transform would be applied twice. For the same reason camera and lights are sent in
  // world space.
  const CMatrix identity(CMatrix::eIdentity);
  if (IGpuDevice* d = Vesk3D::GetDevice()) d->SetTransform(Gpu::TsWorld, &identity.m[0][0]);
  SetEffectParameters(identity, false);
  uint32_t passes = 0, triangles = 0;
  if (!VeskShaderFx::Begin(effect_, &passes)) return 0;
  std::vector<CMatrix> palette;
  for (const stBoneCombination& c : combinations_) {
    // The palette changes with each draw, so the passes run inside the draw loop, and the matrices
    // are set before BeginPass.
    BuildPalette(c, &palette);
    if (parameterMask_ & kParamBones) {
      VeskShaderFx::SetMatrixArray(effect_, "mBoneMatrixArray", palette.data(), uint32_t(palette.size()));
      // This is the number of stored weights, one fewer than the influences: 4 influences send 3,
      // and a single one sends 0.
      VeskShaderFx::SetInt(effect_, "BoneWeightCount", int32_t(maxInfluences_) - 1);
    }
    for (uint32_t p = 0; p < passes; ++p) {
      VeskShaderFx::BeginPass(effect_, p);
      if (CMaterial* m = GetMaterialAt(c.range.attribId)) triangles += m->DrawSubset(parameterMask_, effect_, &c.range);
      VeskShaderFx::EndPass(effect_);
    }
  }
  VeskShaderFx::End(effect_);
  return triangles;
}
