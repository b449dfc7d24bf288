#pragma once
// Frames and meshes of a model. A frame has a file transform, a pose from two blended animation tracks and
// a world matrix from its parent; it may carry one mesh. A mesh keeps one 76-byte record per vertex in
// system memory, builds the device buffer from it (again after device loss), and draws its attribute ranges
// with its materials. A skinned mesh places its vertices by a palette of bone matrices, which its effect's
// vertex program applies on the device.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/3d/CAnimation.h"
#include "engine/3d/CMaterial.h"
#include "engine/3d/CullHull.h"
#include "engine/graphics/CBaseList.h"
#include "engine/graphics/CBaseObject.h"
#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"

class CShader;
class CTexture;
class IGpuVertexBuffer;

struct stMeshVertex {
  float position[3], normal[3], morphPosition[3], morphNormal[3];
  float weights[3];
  uint8_t indices[4];
  uint32_t color;
  float uv[2];
};
static_assert(sizeof(stMeshVertex) == 76, "the vertex record is 76 bytes");

// A mesh as the file gives it, faces already cut into triangles.
struct stMeshSource {
  struct stBone {
    std::string name;
    CMatrix offset{CMatrix::eIdentity};
    std::vector<uint32_t> vertices;
    std::vector<float> weights;
  };
  std::vector<CVector3> positions, normals;  // normals: one per vertex or none
  std::vector<uint32_t> colors;              // one per vertex or none
  std::vector<float> uvs;                    // two per vertex or none
  std::vector<uint32_t> triangles;           // three per face
  std::vector<uint32_t> attributes;          // one per face
  std::vector<stBone> bones;
};

// One draw of a skinned mesh: its faces and vertices and the bones of its palette (kNoBone: unused entry).
struct stBoneCombination {
  static constexpr uint32_t kNoBone = 0xFFFFFFFFu;
  stAttributeRange range;
  std::vector<uint32_t> boneIds;
};

class CVertexBuffer : public CBaseObject {
 public:
  static constexpr int kKindCount = 8;
  static uint32_t KindSize(int kind);

  explicit CVertexBuffer(uint32_t count) : records_(count) {}
  virtual void OnLostDevice() { buffer_.reset(); }
  virtual void OnResetDevice() { Build(major_, minor_, kind_); }
  // The device buffer of the records in the kind's layout.
  virtual bool Build(uint32_t major, uint32_t minor, int kind);
  stMeshVertex* GetRecords() { return records_.data(); }
  const stMeshVertex* GetRecords() const { return records_.data(); }
  uint32_t GetVertexCount() const { return uint32_t(records_.size()); }
  int GetKind() const { return kind_; }
  bool HasDeviceBuffer() const { return buffer_ != nullptr; }
  // The bytes written for one record in a kind's layout.
  static void WriteRecord(const stMeshVertex& r, int kind, uint8_t* out);

 private:
  std::vector<stMeshVertex> records_;
  std::shared_ptr<IGpuVertexBuffer> buffer_;
  int kind_ = 0;
  uint32_t major_ = 0, minor_ = 0;
};

class CMeshIndex : public CBaseObject {
 public:
  explicit CMeshIndex(uint32_t count) : indices_(count) {}
  // The device keeps no index buffers: the indices stay in system memory and are always "built".
  virtual void OnLostDevice() { built_ = false; }
  virtual void OnResetDevice() { built_ = true; }
  virtual bool Build(uint32_t, uint32_t) { return built_ = true; }
  uint16_t* GetIndices() { return indices_.data(); }
  const uint16_t* GetIndices() const { return indices_.data(); }
  uint32_t GetIndexCount() const { return uint32_t(indices_.size()); }
  bool IsBuilt() const { return built_; }

 private:
  std::vector<uint16_t> indices_;
  bool built_ = false;
};

class CBaseFrame : public CBaseObject {
 public:
  CBaseFrame();
  virtual const CMatrix& GetWorldMatrix() const { return world_; }
  virtual void UpdateWorld(const CMatrix& parent) = 0;
  virtual void UpdatePose(float timeA, float timeB, int mode) = 0;
  virtual uint32_t Rendering() = 0;
  virtual void Dump(int depth) = 0;

  const CMatrix& GetLocal() const { return local_; }
  const CMatrix& GetFileMatrix() const { return file_; }
  const CVector3& GetTranslation() const { return translation_; }
  const CVector3& GetScale() const { return scale_; }
  const CMatrix& GetRotation() const { return rotation_; }

 protected:
  void Decompose();

  CMatrix file_{CMatrix::eIdentity};
  CVector3 translation_{0, 0, 0}, scale_{1, 1, 1};
  CMatrix rotation_{CMatrix::eIdentity}, local_{CMatrix::eIdentity}, world_{CMatrix::eIdentity};
};

class CBaseMesh;

class CFrame : public CBaseFrame {
 public:
  ~CFrame() override;
  void UpdateWorld(const CMatrix& parent) override;
  void UpdatePose(float timeA, float timeB, int mode) override;
  uint32_t Rendering() override;
  void Dump(int depth) override;
  // Appends this frame and its subtree (depth first); `count` is the room in and the number written out.
  virtual void CollectFrames(CFrame** array, uint32_t* count);
  virtual void CollectMeshes(CBaseMesh** array, uint32_t* count);
  virtual bool GetAnimation(int setIndex, const stTypeName* token, CAnimation** out);
  virtual bool GetAnimationByName(const char* name, const stTypeName* token, CAnimation** out);
  virtual int FindAnimation(const char* name) const;
  virtual void SetAnimationTracks(int trackA, int trackB, float weight);
  virtual void AddChild(CFrame* frame);
  // A frame that has a mesh keeps it; false then (the caller still owns the one offered).
  virtual bool SetMesh(CBaseMesh* mesh);
  virtual void SetMatrix(const float m[16]);
  virtual void AllocAnimationTable(uint32_t n);
  virtual void BindAnimation(uint32_t setIndex, CAnimationSet* set);

  CBaseMesh* GetMesh() const { return mesh_; }
  const std::vector<CFrame*>& GetChildren() const { return children_; }
  uint32_t CountFrames() const;
  uint32_t CountMeshes() const;

 private:
  CBaseMesh* mesh_ = nullptr;
  std::vector<CAnimation*> animations_;
  std::vector<CFrame*> children_;
  int trackA_ = 0, trackB_ = 0;
  float weight_ = 0.0f;
};

class CBaseMesh : public CBaseFrame {
 public:
  static constexpr int kKindNone = 8;

  CBaseMesh(uint32_t major, uint32_t minor) : major_(major), minor_(minor) {}
  ~CBaseMesh() override;

  void UpdateWorld(const CMatrix& parent) override;
  void UpdatePose(float, float, int) override {}
  void Dump(int depth) override;
  virtual void CreateCollisionBuffer();
  virtual void RecomputeNormals();
  virtual bool GetMaterial(int index, const stTypeName* token, CMaterial** out);
  virtual bool GetMaterialByName(const char* name, const stTypeName* token, CMaterial** out);
  virtual void OnLostDevice();
  virtual void OnResetDevice();
  virtual void BuildMaterialTable();
  virtual void SetEffect(CShader* effect, uint32_t parameterMask);
  virtual void SetVertexExtrusion(float v) { extrusion_ = v; }
  virtual void SetSlideTextureU(float v) { slideU_ = v; }
  virtual void SetSlideTextureV(float v) { slideV_ = v; }
  virtual void SetMorphWeight(float v) { morphWeight_ = v; }
  // A material index below 0 or not below the count: every material.
  virtual void SetTexture(uint32_t stage, CTexture* texture, int material);
  virtual void SetAlpha(float alpha, int material);
  // The other mesh's positions and normals become the morph target; false (nothing changes) when the vertex
  // counts differ.
  virtual bool SetMorphTarget(CBaseMesh* other);
  virtual void GetBoundingSphere(CVector3* centre, float* radius) const;
  virtual void GetBoundingBox(CVector3* min, CVector3* max, stCullHull* hull) const;
  virtual void CopyWorldMatrix(CMatrix* out) const { *out = world_; }
  virtual bool HitTestSegment(const CVector3& start, const CVector3& end, bool ignored, bool wantNormal);
  virtual bool GetHit(uint32_t index, CVector3* a, CVector3* b, CVector3* c, CVector3* d) const;
  virtual uint32_t GetHitCount() const;
  virtual uint32_t GetMaterialCount() const { return uint32_t(materials_.size()); }
  virtual int FindMaterial(const char* name) const;
  virtual bool IsMorph() const { return kind_ == 1; }
  virtual void LinkBones(CFrame* const* frames, uint32_t count) = 0;
  // Builds the records, the index list and the ranges; false (logged) when the mesh cannot be used.
  virtual bool Setup(const stMeshSource& source) = 0;
  virtual bool IsSkinned() const = 0;
  virtual uint32_t GetMaxInfluences() const = 0;
  virtual uint32_t GetPaletteSize() const = 0;
  virtual void SetHideFlags(uint32_t value, uint32_t mask) { hide_ = uint8_t((hide_ & ~mask) | (value & mask)); }
  virtual uint32_t GetHideFlags() const { return hide_; }

  int GetKind() const { return kind_; }
  CVertexBuffer* GetVertexBuffer() const { return vertices_; }
  CMeshIndex* GetIndex() const { return index_; }
  CShader* GetEffect() const { return effect_; }
  uint32_t GetParameterMask() const { return parameterMask_; }
  CMaterial* GetMaterialAt(uint32_t i) const { return i < materials_.size() ? materials_[i] : nullptr; }
  // The file's vertex of each record (a skinned mesh may copy a vertex into several draws).
  uint32_t GetSourceVertex(uint32_t record) const {
    return record < sourceVertex_.size() ? sourceVertex_[record] : record;
  }
  // Every 16-bit index of the list must be below this.
  static constexpr uint32_t kMaxVertices = 65535;

 protected:
  // Records and indices of `records`/`triangles` (indices into records), box, sphere, normals, buffers.
  bool Convert(const std::vector<stMeshVertex>& records, const std::vector<uint32_t>& triangles);
  void SetEffectParameters(const CMatrix& world, bool modelSpace);
  void BindForDraw(const stMeshVertex* records);

  CVertexBuffer* vertices_ = nullptr;
  CMeshIndex* index_ = nullptr;
  CShader* effect_ = nullptr;
  CCollisionBuffer* collision_ = nullptr;
  int kind_ = kKindNone;
  CVector3 boxMin_{0, 0, 0}, boxMax_{0, 0, 0}, centre_{0, 0, 0};
  float radius_ = 0.0f;
  stCullHull hull_{};
  uint32_t parameterMask_ = 0;
  float slideU_ = 0, slideV_ = 0, extrusion_ = 0, morphWeight_ = 0;
  std::vector<CMaterial*> materials_;
  uint32_t major_, minor_;
  uint8_t hide_ = 0;
  std::vector<uint32_t> sourceVertex_;
};

class CMesh : public CBaseMesh {
 public:
  using CBaseMesh::CBaseMesh;
  uint32_t Rendering() override;
  void LinkBones(CFrame* const*, uint32_t) override {}
  bool Setup(const stMeshSource& source) override;
  bool IsSkinned() const override { return false; }
  uint32_t GetMaxInfluences() const override { return 0; }
  uint32_t GetPaletteSize() const override { return 0; }
  const std::vector<stAttributeRange>& GetRanges() const { return ranges_; }

 private:
  std::vector<stAttributeRange> ranges_;
};

class CBoneMesh : public CBaseMesh {
 public:
  static constexpr uint32_t kMaxBones = 48;     // per mesh
  static constexpr uint32_t kMaxPalette = 32;   // per draw
  static constexpr uint32_t kMaxInfluences = 4;

  using CBaseMesh::CBaseMesh;
  uint32_t Rendering() override;
  void LinkBones(CFrame* const* frames, uint32_t count) override;
  bool Setup(const stMeshSource& source) override;
  bool IsSkinned() const override { return true; }
  uint32_t GetMaxInfluences() const override { return maxInfluences_; }
  uint32_t GetPaletteSize() const override { return paletteSize_; }

  // Every record's position placed by the bones' current world matrices.
  void SkinPositions(std::vector<CVector3>* out) const;
  const std::vector<stBoneCombination>& GetCombinations() const { return combinations_; }
  const std::vector<CMatrix>& GetOffsets() const { return offsets_; }
  const std::vector<std::string>& GetBoneNames() const { return boneNames_; }
  bool IsBoneLinked(uint32_t bone) const { return bone < boneWorld_.size() && boneWorld_[bone] != nullptr; }

 private:
  void BuildPalette(const stBoneCombination& c, std::vector<CMatrix>* palette) const;
  void Skin(const stMeshVertex& in, const std::vector<CMatrix>& palette, stMeshVertex* out) const;

  std::vector<CMatrix> offsets_;
  std::vector<std::string> boneNames_;
  uint32_t paletteSize_ = 0, maxInfluences_ = 0;
  std::vector<stBoneCombination> combinations_;
  std::vector<const CMatrix*> boneWorld_;
};
