/*
 * Turns a parsed model document into a tree of frames with meshes, materials and animation sets,
 * and gives the finished model calls that act on one mesh or material or on all of them. The
 * loader builds the tree first and counts as it goes; then it fills the flat frame and mesh
 * tables, hands over the animation sets, binds them to the frames and links the bones, in that
 * order, because each step reads what the earlier ones filled. The manager's two create functions
 * run the loader and then load the textures that the materials name. Frames, meshes and sets are
 * reference counted, and the tables only index the tree.
 */
#include "engine/3d/CModel.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/3d/VeskKeyFrame.h"
#include "engine/3d/VeskShaderFx.h"
#include "engine/3d/XFileParser.h"
#include "engine/core/VeskFrame.h"
#include "engine/core/VeskLog.h"
#include "engine/file/VeskFile.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskTexture.h"

namespace {

// Ignores case; a null name matches nothing, not even another null.
bool SameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

void LogLine(const char* text) {
  VeskLog::Write("%s", text);
  VeskLog::WriteLineEnd();
}

void LogError(const char* text) {
  VeskLog::WriteError("%s", text);
  VeskLog::WriteLineEnd();
}

// Frame and mesh names: a 64-byte buffer in the file's interfaces; "NO_NAME" for a nameless object.
std::string ObjectName(const stXObject& o, const char* none) {
  if (o.name.empty()) return none;
  return o.name.substr(0, 63);
}

// Returns the first match in table order, so a later object with the same name can be reached only
// by index; -1 when there is none.
template <class T>
int FindByName(const std::vector<T*>& table, const char* name) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] && SameName(table[i]->GetName(), name)) return int(i);
  }
  return -1;
}

// Passed to the reader with the mesh counts and indices, next to the number of values that each
// counted item needs.
constexpr uint32_t kMaxFileCount = 1u << 24;

}  // namespace

// --- Model ---------------------------------------------------------------------------------------------------

CModel::~CModel() {
  for (CFrame* f : roots_) f->Release();
  for (CAnimationSet* s : sets_) s->Release();
}

void CModel::OnLostDevice() {
  for (CBaseMesh* m : meshes_) m->OnLostDevice();
}

void CModel::OnResetDevice() {
  for (CBaseMesh* m : meshes_) m->OnResetDevice();
}

void CModel::AllocFrameTable(uint32_t n) {
  frames_.clear();
  CFrame* root = GetRootFrame();
  if (!root || n == 0) return;
  // `n` is the loader's count and may differ from what the tree holds, so the larger of the two
  // gives the room, and the table is then cut to the number collected.
  frames_.resize(std::max(n, root->CountFrames()));
  uint32_t count = 0;
  root->CollectFrames(frames_.data(), &count);
  frames_.resize(count);
}

// Works like AllocFrameTable. Here `n` is often too high, because the loader also counts meshes
// that it later rejects.
void CModel::AllocMeshTable(uint32_t n) {
  meshes_.clear();
  CFrame* root = GetRootFrame();
  if (!root || n == 0) return;
  meshes_.resize(std::max(n, root->CountMeshes()));
  uint32_t count = 0;
  root->CollectMeshes(meshes_.data(), &count);
  meshes_.resize(count);
}

// Takes over the references in `sets` without adding any, so the caller must forget its list
// without releasing it, as LoadFromMemory does.
void CModel::SetAnimationSets(const std::vector<CAnimationSet*>& sets) {
  for (CAnimationSet* s : sets_) s->Release();
  sets_ = sets;
}

void CModel::BindAnimations() {
  // Every frame needs a table with one slot per set before BindAnimation can fill slot i. Both
  // frames_ and sets_ must therefore be complete before this call.
  for (CFrame* f : frames_) f->AllocAnimationTable(uint32_t(sets_.size()));
  for (size_t i = 0; i < sets_.size(); ++i) {
    for (CFrame* f : frames_) f->BindAnimation(uint32_t(i), sets_[i]);
  }
}

// The model takes over the caller's reference and gives it back in its destructor.
void CModel::AddFrame(CFrame* frame) {
  if (frame) roots_.push_back(frame);
}

bool CModel::IsSkinnedMesh(int index) const {
  const CBaseMesh* m = GetMeshAt(index);
  // Without a mesh at the index the answer comes from the index alone: at or past the mesh count
  // gives true, a negative index false.
  return m ? m->IsSkinned() : index >= GetMeshCount();
}

int CModel::GetAnimationSetLength(int index) const {
  const CAnimationSet* s = GetAnimationSet(index);
  return s ? s->GetLength() : 0;
}

int CModel::FindFrame(const char* name) const { return FindByName(frames_, name); }
int CModel::FindMesh(const char* name) const { return FindByName(meshes_, name); }
int CModel::FindAnimationSet(const char* name) const { return FindByName(sets_, name); }

// An index outside the table means every mesh, not an error, so a wrong index widens a change to
// the whole model.
template <class TCall>
void CModel::ForMeshes(int mesh, TCall call) {
  if (mesh < 0 || mesh >= GetMeshCount()) {
    for (CBaseMesh* m : meshes_) call(m);
  } else {
    call(meshes_[size_t(mesh)]);
  }
}

// Material 0 or less, or not below the mesh's count: every material of the mesh.
template <class TCall>
void CModel::ForMaterials(int mesh, int material, TCall call) {
  ForMeshes(mesh, [&](CBaseMesh* m) {
    const int count = int(m->GetMaterialCount());
    // With 3 materials, index 1 gives the range 1 to 2, while 0, -1 and 3 all give 0 to 3. The
    // first material therefore cannot be picked alone through this helper.
    const int first = material <= 0 || material >= count ? 0 : material;
    const int last = material <= 0 || material >= count ? count : material + 1;
    for (int i = first; i < last; ++i) {
      CMaterial* mat = nullptr;
      if (!m->GetMaterial(i, &g_typeMaterial, &mat)) continue;
      call(mat);
      // GetMaterial hands out a reference, which is given back once the call is done.
      mat->Release();
    }
  });
}

void CModel::SetRenderStateEnable(int value, int mesh, int material) {
  ForMaterials(mesh, material, [&](CMaterial* m) { m->SetRenderStateEnable(value); });
}

void CModel::CreateEffects(int shadingKind, int mesh) {
  // Indexed by shadingKind; a kind outside 0..5 adds no shading bits and leaves just the vertex
  // bit.
  static const uint32_t kShading[6] = {0x208, 0x808, 0x280, 0x880, 0x1080, 0x408};
  ForMeshes(mesh, [&](CBaseMesh* m) {
    // Skinned wins over morph, and morph over plain. A skinned mesh with shading kind 1 asks for 4
    // | 0x808 = 0x80C.
    const uint32_t vertexBits = m->IsSkinned() ? 4 : m->IsMorph() ? 2 : 1;
    const uint32_t shading = shadingKind >= 0 && shadingKind < 6 ? kShading[shadingKind] : 0;
    uint32_t parameterMask = 0;
    CShader* effect =
        VeskShaderFx::Create(vertexBits | shading, m->GetMaxInfluences(), m->GetPaletteSize(), &parameterMask);
    // A failed Create still reaches the mesh as null, unlike CModel::SetEffect, which ignores a
    // null effect.
    m->SetEffect(effect, parameterMask);
    // Gives back the reference that came from Create; from here on the effect lives by the
    // references others hold.
    if (effect) VeskShaderFx::Release(effect);
  });
}

void CModel::SetEffect(CShader* effect, int mesh, uint32_t parameterMask) {
  if (!effect) return;
  ForMeshes(mesh, [&](CBaseMesh* m) { m->SetEffect(effect, parameterMask); });
}

// The material index goes to the mesh unchanged, so the mesh's rule applies: 0 means the first
// material here, not all of them as in ForMaterials. SetAlpha works the same way.
void CModel::SetTexture(uint32_t stage, CTexture* texture, int mesh, int material) {
  ForMeshes(mesh, [&](CBaseMesh* m) { m->SetTexture(stage, texture, material); });
}

void CModel::SetAlpha(float alpha, int mesh, int material) {
  ForMeshes(mesh, [&](CBaseMesh* m) { m->SetAlpha(alpha, material); });
}

void CModel::SetVertexExtrusion(float value, int mesh) {
  ForMeshes(mesh, [&](CBaseMesh* m) { m->SetVertexExtrusion(value); });
}
void CModel::SetSlideTextureU(float value, int mesh) {
  ForMeshes(mesh, [&](CBaseMesh* m) { m->SetSlideTextureU(value); });
}
void CModel::SetSlideTextureV(float value, int mesh) {
  ForMeshes(mesh, [&](CBaseMesh* m) { m->SetSlideTextureV(value); });
}
void CModel::SetMorphWeight(float value, int mesh) {
  ForMeshes(mesh, [&](CBaseMesh* m) { m->SetMorphWeight(value); });
}

// Fails on a bad index for either mesh instead of widening to all meshes; the target mesh itself
// compares the vertex counts.
bool CModel::SetMorphTarget(int mesh, CModel* other, int otherMesh) {
  // Indices come from the game: checked here rather than read outside the tables.
  CBaseMesh* mine = GetMeshAt(mesh);
  CBaseMesh* theirs = other ? other->GetMeshAt(otherMesh) : nullptr;
  return mine && theirs && mine->SetMorphTarget(theirs);
}

// Only the root is called here; the frames below it are reached through the tree, not through the
// table.
void CModel::UpdateWorld(const CMatrix& matrix) {
  if (CFrame* root = GetRootFrame()) root->UpdateWorld(matrix);
}

void CModel::UpdatePose(float timeA, float timeB, int mode) {
  if (CFrame* root = GetRootFrame()) root->UpdatePose(timeA, timeB, mode);
}

// Draws in table order, adds the triangle total to the 3D polygon counter and also returns it.
uint32_t CModel::Rendering() {
  uint32_t n = 0;
  for (CBaseMesh* m : meshes_) n += m->Rendering();
  Vesk::AddPolygonCount3D(n);
  return n;
}

// A negative index means all meshes, but one at or past the count changes nothing, unlike the
// setters built on ForMeshes. Only bits in `mask` change: flags 5 with value 2 and mask 3 become
// 6.
void CModel::SetHideFlags(uint32_t value, uint32_t mask, int mesh) {
  if (mesh < 0) {
    for (CBaseMesh* m : meshes_) m->SetHideFlags(value, mask);
  } else if (mesh < GetMeshCount()) {
    meshes_[size_t(mesh)]->SetHideFlags(value, mask);
  }
}

uint32_t CModel::GetHideFlags(int mesh) const {
  const CBaseMesh* m = GetMeshAt(mesh);
  return m ? m->GetHideFlags() : 0;
}

// This and the setters below write into each material's own state block, which reaches the device
// only while SetRenderStateEnable is on for that material.
void CModel::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value, int mesh, int material) {
  ForMaterials(mesh, material, [&](CMaterial* m) { m->SetTextureStageState(stage, state, value); });
}
void CModel::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value, int mesh, int material) {
  ForMaterials(mesh, material, [&](CMaterial* m) { m->SetSamplerState(stage, state, value); });
}
void CModel::SetBlendingType(int value, int mesh, int material) {
  ForMaterials(mesh, material, [&](CMaterial* m) { m->SetBlendingType(value); });
}
void CModel::SetFilterEnable(bool value, int mesh, int material) {
  ForMaterials(mesh, material, [&](CMaterial* m) { m->SetFilterEnable(value); });
}
void CModel::SetAlphaTestEnable(bool value, int mesh, int material) {
  ForMaterials(mesh, material, [&](CMaterial* m) { m->SetAlphaTestEnable(value); });
}
void CModel::SetZBufferEnable(bool value, int mesh, int material) {
  ForMaterials(mesh, material, [&](CMaterial* m) { m->SetZBufferEnable(value); });
}
void CModel::SetZWriteEnable(bool value, int mesh, int material) {
  ForMaterials(mesh, material, [&](CMaterial* m) { m->SetZWriteEnable(value); });
}

// The token is compared by address, so it must be the global object itself and not a copy. On
// success the caller gets a reference to release; on failure `out` is left untouched.
bool CModel::GetObject(int index, const stTypeName* token, CBaseObject** out) {
  if (!out) return false;
  CBaseObject* o = nullptr;
  if (token == &g_typeMesh) o = GetMeshAt(index);
  else if (token == &g_typeFrame) o = GetFrameAt(index);
  if (!o) return false;
  o->AddRef();
  *out = o;
  return true;
}

bool CModel::GetObjectByName(const char* name, const stTypeName* token, CBaseObject** out) {
  // A token of another type gives -1, and GetObject then refuses it by the same comparison.
  const int index = token == &g_typeMesh ? FindMesh(name) : token == &g_typeFrame ? FindFrame(name) : -1;
  return GetObject(index, token, out);
}

// --- Loader --------------------------------------------------------------------------------------------------

CModelLoader::~CModelLoader() {
  if (model_) model_->Release();
  // Holds sets only until they are handed to the model, so this matters when a load stops before
  // that point.
  for (CAnimationSet* s : sets_) s->Release();
}

// Adds a reference for the caller, which lets the model outlive the loader.
bool CModelLoader::GetModel(CModel** out) {
  if (!out || !model_) return false;
  model_->AddRef();
  *out = model_;
  return true;
}

bool CModelLoader::LoadFromFile(const char* fileName, short shaderMajor, short shaderMinor, CModelMgr* manager) {
  std::vector<uint8_t> data;
  if (!fileName || !VeskFile::FileLoad(fileName, &data)) {
    // Closes the log block that CreateFromFile opened, since no later step will do so.
    VeskLog::Write("} : ");
    VeskLog::WriteError("ファイルが読み込めませんでした");
    VeskLog::WriteLineEnd();
    return false;
  }
  const bool ok = LoadFromMemory(data.data(), uint32_t(data.size()), shaderMajor, shaderMinor, manager);
  if (ok && model_) {
    std::string path;
    // The model is named only after a successful load, because LoadFromMemory replaces model_ with
    // a new object.
    if (VeskFile::GetFilePath(&path, fileName)) model_->SetName(path.c_str());
  }
  return ok;
}

bool CModelLoader::LoadFromMemory(const void* data, uint32_t size, short shaderMajor, short shaderMinor,
                                  CModelMgr* manager) {
  major_ = shaderMajor;
  minor_ = shaderMinor;
  stXDocument doc;
  std::string error;
  // Parsing comes before anything is released, so bad data leaves a model from an earlier load in
  // place.
  if (!XFile::Parse(data, size, &doc, &error)) {
    VeskLog::WriteError("列挙オブジェクトの作成に失敗 / ファイルがないか無効な可能性があります [ %s ]", error.c_str());
    VeskLog::WriteLineEnd();
    return false;
  }
  if (model_) model_->Release();
  for (CAnimationSet* s : sets_) s->Release();
  sets_.clear();
  model_ = new CModel(manager);
  frameCount_ = meshCount_ = 0;
  // Lets ReadMesh look up materials by name. It points into the local document, so it is cleared
  // again as soon as the tree is built.
  topLevel_ = &doc.objects;
  const bool ok = LoadTopLevel(doc.objects);
  topLevel_ = nullptr;
  if (!ok) return false;
  if (CFrame* root = model_->GetRootFrame()) root->Dump(0);
  model_->AllocFrameTable(frameCount_);
  model_->AllocMeshTable(meshCount_);
  model_->SetAnimationSets(sets_);
  // Cleared without releasing, as the model now owns these references.
  sets_.clear();
  model_->BindAnimations();
  // Bones are linked after the whole tree is in the table, since a bone may name a frame that
  // comes later in the document than its mesh.
  LinkBones();
  // Gives the model a pose at time 0 and world matrices under an identity parent before the
  // caller's first update.
  model_->UpdatePose(0, 0, 1);
  model_->UpdateWorld(CMatrix(CMatrix::eIdentity));
  return true;
}

bool CModelLoader::LoadTopLevel(const std::vector<stXObject>& objects) {
  bool haveFrame = false;
  for (const stXObject& o : objects) {
    if (o.isReference) continue;
    if (o.type == "Frame") {
      CFrame* frame = new CFrame();
      ++frameCount_;
      if (LoadFrame(o, frame)) {
        model_->AddFrame(frame);
        haveFrame = true;
      } else {
        frame->Release();
      }
    } else if (o.type == "Mesh") {
      // A top-level mesh needs a frame to hold it, so one is made if none has come yet. With two
      // top-level meshes and no frame, the first goes into FRAME_ROOT; the second is offered to
      // the same frame, which already has a mesh, and is released.
      if (!haveFrame) {
        CFrame* frame = new CFrame();
        frame->SetName("FRAME_ROOT");
        ++frameCount_;
        model_->AddFrame(frame);
        haveFrame = true;
      }
      // Counted before loading, so the number is an upper limit rather than the number of meshes
      // kept.
      ++meshCount_;
      LoadMesh(o, model_->GetRootFrame());
    } else if (o.type == "AnimationSet") {
      CAnimationSet* set = new CAnimationSet();
      // Stored before it is filled, so the loader already owns the set if reading it stops
      // halfway.
      sets_.push_back(set);
      LoadAnimationSet(o, set);
    }
  }
  return true;
}

// Calls itself for nested frames, so each child is complete with its own subtree before it joins
// its parent.
bool CModelLoader::LoadFrame(const stXObject& data, CFrame* frame) {
  frame->SetName(ObjectName(data, "NO_NAME").c_str());
  for (const stXObject& c : data.children) {
    if (c.isReference) continue;
    if (c.type == "FrameTransformMatrix") {
      LoadTransformMatrix(c, frame);
    } else if (c.type == "Frame") {
      CFrame* child = new CFrame();
      ++frameCount_;
      if (LoadFrame(c, child)) frame->AddChild(child);
      else child->Release();
    } else if (c.type == "Mesh") {
      ++meshCount_;
      LoadMesh(c, frame);
    }
  }
  return true;
}

void CModelLoader::LoadTransformMatrix(const stXObject& data, CFrame* frame) {
  // Anything but exactly 16 values leaves the frame's matrix as it was, identity for a new frame.
  if (data.values.size() != 16) return;
  float m[16];
  XFile::CValueReader r(data);
  for (float& f : m) f = r.Float();
  if (r.ok()) frame->SetMatrix(m);
}

// Reads the vertices and faces from the object's own values, then one child object at a time,
// since normals, coordinates, colours, materials and bones each come as a child. False means the
// mesh cannot be used. The material pointers refer into the document, so they are valid only while
// it lives.
bool CModelLoader::ReadMesh(const stXObject& data, stMeshSource* out, std::vector<const stXObject*>* materials) {
  XFile::CValueReader r(data);
  const uint32_t nVertices = r.Count(kMaxFileCount, 3);
  for (uint32_t i = 0; i < nVertices && r.ok(); ++i) {
    const float x = r.Float(), y = r.Float(), z = r.Float();
    out->positions.emplace_back(x, y, z);
  }
  const uint32_t nFaces = r.Count(kMaxFileCount, 1);
  std::vector<std::vector<uint32_t>> faces(r.ok() ? nFaces : 0);
  for (uint32_t f = 0; f < nFaces && r.ok(); ++f) {
    const uint32_t n = r.Count(kMaxFileCount, 1);
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
      const uint32_t v = r.Count(kMaxFileCount, 0);
      // Failing the reader ends both loops and makes the check below reject the mesh, so later
      // code can use face entries as vertex indices without testing them again.
      if (v >= nVertices) r.Fail();
      faces[f].push_back(v);
    }
  }
  if (!r.ok()) return false;

  // Faces use material 0 unless a material list says otherwise.
  std::vector<uint32_t> faceAttrib(nFaces, 0);
  for (const stXObject& c : data.children) {
    if (c.isReference) continue;
    XFile::CValueReader cr(c);
    if (c.type == "MeshNormals") {
      const uint32_t n = cr.Count(kMaxFileCount, 3);
      std::vector<CVector3> normals;
      for (uint32_t i = 0; i < n && cr.ok(); ++i) {
        const float x = cr.Float(), y = cr.Float(), z = cr.Float();
        normals.emplace_back(x, y, z);
      }
      const uint32_t nf = cr.Count(kMaxFileCount, 1);
      // The file numbers normals separately from vertices, with a second face list that runs
      // parallel to the first. If a face has vertices 4, 5, 6 and normals 0, 0, 1, then vertices 4
      // and 5 get normal 0 and vertex 6 gets normal 1. A vertex shared by several faces keeps the
      // normal written last.
      std::vector<CVector3> perVertex(nVertices, CVector3(0, 0, 0));
      for (uint32_t f = 0; f < nf && cr.ok(); ++f) {
        const uint32_t k = cr.Count(kMaxFileCount, 1);
        for (uint32_t i = 0; i < k && cr.ok(); ++i) {
          const uint32_t ni = cr.Count(kMaxFileCount, 0);
          if (ni >= n || f >= nFaces || i >= faces[f].size()) continue;  // a mismatched entry is ignored
          perVertex[faces[f][i]] = normals[ni];
        }
      }
      if (cr.ok()) out->normals = std::move(perVertex);
    } else if (c.type == "MeshTextureCoords") {
      const uint32_t n = cr.Count(kMaxFileCount, 2);
      std::vector<float> uvs;
      for (uint32_t i = 0; i < 2 * n && cr.ok(); ++i) uvs.push_back(cr.Float());
      // Coordinates are matched to vertices by position in the list, so a list of another length
      // is dropped as a whole.
      if (cr.ok() && n == nVertices) out->uvs = std::move(uvs);
    } else if (c.type == "MeshVertexColors") {
      const uint32_t n = cr.Count(kMaxFileCount, 5);
      // Vertices that the list does not mention stay opaque white.
      std::vector<uint32_t> colors(nVertices, 0xFFFFFFFFu);
      for (uint32_t i = 0; i < n && cr.ok(); ++i) {
        const uint32_t v = cr.Count(kMaxFileCount, 0);
        float rgba[4];
        for (float& f : rgba) f = std::min(1.0f, std::max(0.0f, cr.Float()));
        if (v < nVertices) {
          // The file gives red, green, blue, alpha, and the packed colour has alpha on top: 1,
          // 0.5, 0, 1 becomes 0xFFFF8000.
          colors[v] = uint32_t(rgba[3] * 255.0f + 0.5f) << 24 | uint32_t(rgba[0] * 255.0f + 0.5f) << 16 |
                      uint32_t(rgba[1] * 255.0f + 0.5f) << 8 | uint32_t(rgba[2] * 255.0f + 0.5f);
        }
      }
      if (cr.ok()) out->colors = std::move(colors);
    } else if (c.type == "MeshMaterialList") {
      const uint32_t nMaterials = cr.Count(kMaxFileCount, 0);
      const uint32_t nIndexes = cr.Count(kMaxFileCount, 1);
      for (uint32_t i = 0; i < nIndexes && cr.ok(); ++i) {
        const uint32_t a = cr.Count(kMaxFileCount, 0);
        // Ids beyond the last face are read but ignored.
        if (i < nFaces) faceAttrib[i] = a;
      }
      // Fewer ids than faces: the rest take the last id given.
      for (uint32_t i = nIndexes; i < nFaces && nIndexes > 0; ++i) faceAttrib[i] = faceAttrib[nIndexes - 1];
      if (!cr.ok()) return false;
      for (const stXObject& m : c.children) {
        const stXObject* found = nullptr;
        if (!m.isReference && m.type == "Material") {
          found = &m;
        } else if (m.isReference && topLevel_) {
          // A reference is resolved by exact name among the top-level materials; with duplicate
          // names the last one wins, as the search runs to the end.
          for (const stXObject& t : *topLevel_) {
            if (!t.isReference && t.type == "Material" && t.name == m.name) found = &t;
          }
        }
        if (found) materials->push_back(found);
      }
      // Attribute ids are positions in this list, so one unresolved entry would shift the ones
      // after it to the wrong material; the mesh is rejected instead.
      if (materials->size() != nMaterials) {
        LogError("material list does not match its count");
        return false;
      }
    } else if (c.type == "SkinWeights") {
      stMeshSource::stBone bone;
      bone.name = cr.String();
      const uint32_t n = cr.Count(kMaxFileCount, 2);
      // All vertex numbers come first and then all weights, so entry i of one list belongs to
      // entry i of the other. The 16 values of the offset matrix follow.
      for (uint32_t i = 0; i < n && cr.ok(); ++i) bone.vertices.push_back(cr.Count(kMaxFileCount, 0));
      for (uint32_t i = 0; i < n && cr.ok(); ++i) bone.weights.push_back(cr.Float());
      float m[16];
      for (float& f : m) f = cr.Float();
      if (!cr.ok()) return false;
      std::memcpy(&bone.offset.m[0][0], m, 64);
      for (uint32_t v : bone.vertices) {
        if (v >= nVertices) return false;
      }
      out->bones.push_back(std::move(bone));
    }
  }

  // Faces are cut into fans; every attribute id must name a material.
  const uint32_t materialCount = std::max<uint32_t>(1, uint32_t(materials->size()));
  for (uint32_t f = 0; f < nFaces; ++f) {
    if (faceAttrib[f] >= materialCount) {
      LogError("attribute id beyond the material list");
      return false;
    }
    // A face 0, 1, 2, 3 gives triangles 0, 1, 2 and 0, 2, 3, each with the face's attribute id. A
    // face with fewer than three corners gives none.
    for (size_t i = 2; i < faces[f].size(); ++i) {
      out->triangles.insert(out->triangles.end(), {faces[f][0], faces[f][i - 1], faces[f][i]});
      out->attributes.push_back(faceAttrib[f]);
    }
  }
  return true;
}

// A mesh that cannot be used is logged and left out while the result stays true, so the rest of
// the model still loads.
bool CModelLoader::LoadMesh(const stXObject& data, CFrame* frame) {
  const std::string name = ObjectName(data, "NO_NAME");
  VeskLog::Write("<--- メッシュのロード [ %s ]", name.c_str());
  VeskLog::WriteLineEnd();
  stMeshSource source;
  std::vector<const stXObject*> materials;
  if (!ReadMesh(data, &source, &materials) || source.triangles.empty()) {
    VeskLog::WriteError("メッシュのロードに失敗 [ %s ]", name.c_str());
    VeskLog::WriteLineEnd();
    return true;
  }
  // Exactly 65535 vertices are still accepted, as their highest index is 65534.
  if (source.positions.size() > CBaseMesh::kMaxVertices) {
    VeskLog::WriteError("メッシュのロードに失敗 [ %s ]", "more vertices than 16-bit indices reach");
    VeskLog::WriteLineEnd();
    return true;
  }
  CBaseMesh* mesh = nullptr;
  // Bones in the source decide the class: any bone makes a skinned mesh, none a plain one.
  if (!source.bones.empty()) {
    if (source.bones.size() > CBoneMesh::kMaxBones) {
      VeskLog::WriteError("１つのメッシュに使えるボーン数は %d までです", int(CBoneMesh::kMaxBones));
      VeskLog::WriteLineEnd();
      return true;
    }
    mesh = new CBoneMesh(uint32_t(major_), uint32_t(minor_));
  } else {
    mesh = new CMesh(uint32_t(major_), uint32_t(minor_));
  }
  mesh->SetName(name.c_str());
  // The steps run left to right and stop at the first failure, so the frame is offered only a mesh
  // that is ready. On success the frame owns the mesh.
  if (LoadMaterials(mesh, materials) && mesh->Setup(source) && frame->SetMesh(mesh)) {
    VeskLog::WriteSuccess("Complete --->");
    VeskLog::WriteLineEnd();
  } else {
    mesh->Release();  // also a second mesh of a frame, which would otherwise be neither kept nor freed
  }
  return true;
}

bool CModelLoader::LoadMaterials(CBaseMesh* mesh, const std::vector<const stXObject*>& materials) {
  if (materials.empty()) {
    // A mesh without a material list draws with one white material.
    mesh->AddChild(new CMaterial());
    return true;
  }
  for (const stXObject* m : materials) {
    CMaterial* material = new CMaterial();
    stMaterialColors colors{};
    XFile::CValueReader r(*m);
    // The values come in a fixed order: four diffuse, power, three specular, three emissive.
    // Ambient is not among them; SetMaterial derives it.
    for (float& f : colors.diffuse) f = r.Float();
    colors.power = r.Float();
    for (int i = 0; i < 3; ++i) colors.specular[i] = r.Float();
    for (int i = 0; i < 3; ++i) colors.emissive[i] = r.Float();
    if (!r.ok()) {
      material->Release();
      LogError("material values missing");
      return false;
    }
    material->SetName(m->name.c_str());
    for (const stXObject& c : m->children) {
      if (c.isReference || c.type != "TextureFilename" || c.values.empty() || !c.values[0].isString) continue;
      const std::string& file = c.values[0].text;
      if (file.empty()) continue;
      // Keeps just the part after the last backslash, so "art\wood.png" becomes "wood.png"; a name
      // with forward slashes stays whole.
      const size_t slash = file.rfind('\\');
      material->SetTextureName(0, slash == std::string::npos ? file.c_str() : file.c_str() + slash + 1);
      // With a texture the diffuse colour turns white, so the file's colour does not tint it;
      // diffuse alpha is kept.
      colors.diffuse[0] = colors.diffuse[1] = colors.diffuse[2] = 1.0f;
    }
    // Comes after the child loop because a texture name changes the diffuse colour from which the
    // ambient is computed.
    material->SetMaterial(&colors);
    mesh->AddChild(material);
  }
  return true;
}

bool CModelLoader::LoadAnimationSet(const stXObject& data, CAnimationSet* set) {
  set->SetName(data.name.substr(0, 63).c_str());
  for (const stXObject& c : data.children) {
    if (c.isReference || c.type != "Animation") continue;
    CAnimation* animation = new CAnimation();
    // Added to its set before its keys are read, so the set owns it even if reading stops early.
    set->AddChild(animation);
    if (!LoadAnimation(c, animation, set)) return false;
  }
  return true;
}

bool CModelLoader::LoadAnimation(const stXObject& data, CAnimation* animation, CAnimationSet* set) {
  // Highest key time over all key blocks of this animation; it stays 0 when no block can be read.
  float largest = 0.0f;
  for (const stXObject& c : data.children) {
    if (c.isReference) {
      // The animation takes the name of the object it refers to.
      if (c.name.size() >= 1) animation->SetName(c.name.c_str());
      continue;
    }
    if (c.type != "AnimationKey") continue;
    XFile::CValueReader r(c);
    const uint32_t type = r.Count(0xFFFFFFFFu, 0);
    // Floats per key for each type: 0 is a quaternion, 1 a scale, 2 a position and 4 a whole
    // matrix.
    static const uint32_t kFloats[5] = {4, 3, 3, 0, 16};
    if (!r.ok() || type > 4 || type == 3) continue;  // unknown kinds are skipped
    // The extra two are the key's time and its value count, so a position key takes 5 values.
    const uint32_t per = 2 + kFloats[type];
    const uint32_t n = r.Count(uint32_t(VeskKeyFrame::kMaxKeys), per);
    if (!r.ok() || n == 0) {
      LogError("animation key block shorter than its count");
      continue;
    }
    std::vector<float> times(n);
    std::vector<std::vector<float>> values(n);
    for (uint32_t i = 0; i < n; ++i) {
      const double t = r.Number();  // ticks: an unsigned 32-bit value; anything else is clamped
      times[i] = float(t <= 0.0 ? 0u : t >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(t));
      r.Number();  // the value count: the sizes follow from the type
      for (uint32_t k = 0; k < kFloats[type]; ++k) values[i].push_back(r.Float());
      largest = std::max(largest, times[i]);
    }
    // Builds one curve from the block's times, with `value` giving the number for key i, and
    // returns its handle.
    auto curve = [&](auto value) {
      const int h = VeskKeyFrame::Create(int32_t(n));
      for (uint32_t i = 0; i < n; ++i) VeskKeyFrame::SetKey(h, int32_t(i), times[i], value(i), false, false, 0, 0);
      return h;
    };
    // Rotations are kept as whole quaternions in a table, and the RotIndex curve says which entry
    // applies at which time. Three keys give curve values 0, 1, 2 and four entries: the last is
    // repeated so that entry i + 1 exists at the final key too.
    auto table = [&](auto quaternion) {
      std::vector<CQuaternion> t;
      for (uint32_t i = 0; i < n; ++i) t.push_back(quaternion(i));
      t.push_back(t.back());
      animation->SetRotationTable(std::move(t));
      animation->SetCurve(CAnimation::RotIndex, curve([](uint32_t i) { return float(i); }));
    };
    if (type == 0) {
      // The first file value goes last and the other three are negated: 0.7, 0, 0.7, 0 is passed
      // as 0, -0.7, 0, 0.7.
      table([&](uint32_t i) { return CQuaternion(-values[i][1], -values[i][2], -values[i][3], values[i][0]); });
    } else if (type == 1 || type == 2) {
      const int base = type == 1 ? CAnimation::ScaleX : CAnimation::PosX;
      for (int axis = 0; axis < 3; ++axis) {
        animation->SetCurve(CAnimation::eCurve(base + axis), curve([&](uint32_t i) { return values[i][size_t(axis)]; }));
      }
    } else {
      // A matrix key is split into position, scale and rotation, so it ends up in the same curves
      // and table as the separate key types.
      std::vector<CVector3> pos(n), scale(n);
      std::vector<CQuaternion> rot(n);
      for (uint32_t i = 0; i < n; ++i) {
        CMatrix m, rotation;
        std::memcpy(&m.m[0][0], values[i].data(), 64);
        CVector3 inverseScale;
        m.Decompose(&pos[i], &inverseScale, &rotation);
        // Decompose yields the inverse of the scale, so 0.5 becomes 2; a zero stays 0 to avoid
        // dividing by it.
        scale[i].Set(inverseScale.x != 0 ? 1 / inverseScale.x : 0, inverseScale.y != 0 ? 1 / inverseScale.y : 0,
                     inverseScale.z != 0 ? 1 / inverseScale.z : 0);
        rot[i] = QuaternionFromMatrix(rotation);
      }
      for (int axis = 0; axis < 3; ++axis) {
        auto pick = [axis](const CVector3& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
        animation->SetCurve(CAnimation::eCurve(CAnimation::PosX + axis), curve([&](uint32_t i) { return pick(pos[i]); }));
        animation->SetCurve(CAnimation::eCurve(CAnimation::ScaleX + axis),
                            curve([&](uint32_t i) { return pick(scale[i]); }));
      }
      table([&](uint32_t i) { return rot[i]; });
    }
  }
  // Key times reach 2^32 - 1; the length is an int.
  set->SetLength(largest >= 2147483647.0f ? 2147483647 : int(largest));
  return true;
}

// Every mesh is offered the model's full frame list; CMesh ignores it. Both tables must be filled
// first.
void CModelLoader::LinkBones() {
  for (int i = 0; i < model_->GetMeshCount(); ++i) {
    std::vector<CFrame*> frames;
    for (int f = 0; f < model_->GetFrameCount(); ++f) frames.push_back(model_->GetFrameAt(f));
    model_->GetMeshAt(i)->LinkBones(frames.data(), uint32_t(frames.size()));
  }
}

// --- Manager and facades -------------------------------------------------------------------------------------

namespace {

// Loads the textures named by the materials and returns the model with the reference obtained from
// the loader, which passes to the caller.
CModel* LoadTextures(CModelLoader& loader, bool fromFile, int argument1, uint32_t argument2) {
  CModel* model = nullptr;
  if (!loader.GetModel(&model)) return nullptr;
  LogLine("} : Load Textures : {");
  for (int i = 0; i < model->GetMeshCount(); ++i) {
    CBaseObject* o = nullptr;
    if (!model->GetObject(i, &g_typeMesh, &o)) continue;
    CBaseMesh* mesh = static_cast<CBaseMesh*>(o);
    for (uint32_t m = 0; m < mesh->GetMaterialCount(); ++m) {
      CMaterial* material = mesh->GetMaterialAt(m);
      for (uint32_t stage = 0; stage < uint32_t(CMaterial::kStages); ++stage) {
        char name[CMaterial::kNameSize];
        material->GetTextureName(stage, name);
        if (name[0] == '\0') continue;
        VeskLog::Write("　　");
        const char* use = name;
        // For a model from memory, a name with a drive letter is cut to its file name:
        // "C:\art\wood.png" is looked up as "wood.png".
        if (!fromFile && name[1] == ':') {
          const char* slash = std::strrchr(name, '\\');
          if (slash) use = slash + 1;
        }
        CTexture* texture = VeskTexture::CreateFromFile(use, argument1, argument2);
        // From a file, a texture that fails to load leaves the stage as it is; from memory, the
        // null result is set and clears the stage.
        if (fromFile) {
          if (texture) {
            VeskLog::Write("　MATERIAL [%d] [0x%08X] -> [0x%08X]", int(stage),
                           uint32_t(reinterpret_cast<uintptr_t>(material)), uint32_t(reinterpret_cast<uintptr_t>(texture)));
            material->SetTexture(stage, texture);
          }
        } else {
          material->SetTexture(stage, texture);
        }
        // SetTexture took its own reference, so the one from creation is given back.
        if (texture) VeskTexture::Release(texture);
        VeskLog::WriteLineEnd();
      }
    }
    // Pairs with the reference that GetObject added.
    mesh->Release();
  }
  VeskLog::Write("} : ");
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return model;
}

}  // namespace

CModel* CModelMgr::CreateFromMemory(const void* data, uint32_t size, short shaderMajor, short shaderMinor,
                                    int textureArgument1, uint32_t textureArgument2) {
  // The loader is reference counted, so the deleter calls Release instead of delete, and it runs
  // on every return path. The returned model survives because LoadTextures holds its own
  // reference.
  std::unique_ptr<CModelLoader, void (*)(CModelLoader*)> loader(new CModelLoader(),
                                                                [](CModelLoader* l) { l->Release(); });
  VeskLog::WriteStrong("VeskModelEx::CreateFromMemory");
  LogLine(" : {");
  if (!loader->LoadFromMemory(data, size, shaderMajor, shaderMinor, this)) return nullptr;
  return LoadTextures(*loader, false, textureArgument1, textureArgument2);
}

CModel* CModelMgr::CreateFromFile(const char* fileName, short shaderMajor, short shaderMinor, int textureArgument1,
                                  uint32_t textureArgument2) {
  std::unique_ptr<CModelLoader, void (*)(CModelLoader*)> loader(new CModelLoader(),
                                                                [](CModelLoader* l) { l->Release(); });
  VeskLog::WriteStrong("VeskModelEx::CreateFromFile");
  // A null name is logged as empty text here, and LoadFromFile then rejects it.
  VeskLog::Write(" : [ %s ] : {", fileName ? fileName : "");
  VeskLog::WriteLineEnd();
  if (!loader->LoadFromFile(fileName, shaderMajor, shaderMinor, this)) return nullptr;
  return LoadTextures(*loader, true, textureArgument1, textureArgument2);
}
