#pragma once
// X-file models: CModel owns a frame tree, flat tables of its frames, meshes and animation sets, and a
// CStyle; CModelLoader builds one from a file's bytes; CModelMgr makes models (loading their textures) and
// forwards device loss and reset; VeskModelEx runs that manager. VeskModel is a table of model slots that
// nothing fills: it is cleared at start-up and released at shut-down.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/3d/CFrame.h"
#include "engine/3d/CStyle.h"
#include "engine/graphics/CDeviceObject.h"

struct stXObject;
class CModelMgr;

class CModel : public CDeviceObject, public CStyle {
 public:
  explicit CModel(CBaseMgr* manager) : CDeviceObject(manager) {}
  ~CModel() override;

  void OnLostDevice() override;
  void OnResetDevice() override;
  virtual CFrame* GetRootFrame() const { return roots_.empty() ? nullptr : roots_.front(); }
  // Tables filled from the first top-level frame's tree; `n` larger than the tree leaves no empty entry
  // (the table takes the tree's size).
  virtual void AllocFrameTable(uint32_t n);
  virtual void AllocMeshTable(uint32_t n);
  virtual void SetAnimationSets(const std::vector<CAnimationSet*>& sets);
  virtual void BindAnimations();
  virtual void AddFrame(CFrame* frame);
  virtual bool IsSkinnedMesh(int index) const;
  virtual int GetAnimationSetLength(int index) const;
  virtual int GetAnimationSetCount() const { return int(sets_.size()); }
  virtual int FindFrame(const char* name) const;
  virtual int FindMesh(const char* name) const;
  virtual int FindAnimationSet(const char* name) const;
  virtual int GetMeshCount() const { return int(meshes_.size()); }
  virtual int GetFrameCount() const { return int(frames_.size()); }
  virtual CBaseMesh* const* GetMeshTable() const { return meshes_.data(); }
  virtual void SetRenderStateEnable(int value, int mesh, int material);
  // Shading kinds 0 to 5 (see the source); a mesh index outside the table: every mesh.
  virtual void CreateEffects(int shadingKind, int mesh);
  virtual void SetEffect(CShader* effect, int mesh, uint32_t parameterMask);
  using CDeviceObject::SetTexture;
  virtual void SetTexture(uint32_t stage, CTexture* texture, int mesh, int material);
  virtual void SetAlpha(float alpha, int mesh, int material);
  virtual void SetVertexExtrusion(float value, int mesh);
  virtual void SetSlideTextureU(float value, int mesh);
  virtual void SetSlideTextureV(float value, int mesh);
  virtual void SetMorphWeight(float value, int mesh);
  // False when an index is outside its table or the vertex counts differ.
  virtual bool SetMorphTarget(int mesh, CModel* other, int otherMesh);
  virtual void UpdateWorld(const CMatrix& matrix);
  virtual void UpdatePose(float timeA, float timeB, int mode);
  virtual uint32_t Rendering();
  virtual void SetStyle(const CStyle* style) {
    if (style) CStyle::Set(*style);
  }
  virtual void GetStyle(CStyle* style) const {
    if (style) CStyle::Get(style);
  }
  virtual void SetHideFlags(uint32_t value, uint32_t mask, int mesh);
  virtual uint32_t GetHideFlags(int mesh) const;
  virtual void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value, int mesh, int material);
  virtual void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value, int mesh, int material);
  virtual void SetBlendingType(int value, int mesh, int material);
  virtual void SetFilterEnable(bool value, int mesh, int material);
  virtual void SetAlphaTestEnable(bool value, int mesh, int material);
  virtual void SetZBufferEnable(bool value, int mesh, int material);
  virtual void SetZWriteEnable(bool value, int mesh, int material);
  // Mesh token: the mesh table; frame token: the frame table; a reference is added for the caller.
  virtual bool GetObject(int index, const stTypeName* token, CBaseObject** out);
  virtual bool GetObjectByName(const char* name, const stTypeName* token, CBaseObject** out);

  CAnimationSet* GetAnimationSet(int index) const {
    return index >= 0 && size_t(index) < sets_.size() ? sets_[size_t(index)] : nullptr;
  }
  CFrame* GetFrameAt(int index) const {
    return index >= 0 && size_t(index) < frames_.size() ? frames_[size_t(index)] : nullptr;
  }
  CBaseMesh* GetMeshAt(int index) const {
    return index >= 0 && size_t(index) < meshes_.size() ? meshes_[size_t(index)] : nullptr;
  }

 private:
  template <class TCall>
  void ForMeshes(int mesh, TCall call);
  template <class TCall>
  void ForMaterials(int mesh, int material, TCall call);

  std::vector<CFrame*> frames_;
  std::vector<CBaseMesh*> meshes_;
  std::vector<CAnimationSet*> sets_;
  std::vector<CFrame*> roots_;
};

class CModelLoader : public CBaseObject {
 public:
  ~CModelLoader() override;

  virtual bool LoadFromFile(const char* fileName, short shaderMajor, short shaderMinor, CModelMgr* manager);
  virtual bool LoadFromMemory(const void* data, uint32_t size, short shaderMajor, short shaderMinor,
                              CModelMgr* manager);
  // The model with a reference added for the caller; false when none was built.
  virtual bool GetModel(CModel** out);

  uint32_t GetFrameCount() const { return frameCount_; }
  uint32_t GetMeshCount() const { return meshCount_; }

 protected:
  virtual bool LoadTopLevel(const std::vector<stXObject>& objects);
  virtual bool LoadFrame(const stXObject& data, CFrame* frame);
  virtual void LoadTransformMatrix(const stXObject& data, CFrame* frame);
  virtual bool LoadMesh(const stXObject& data, CFrame* frame);
  virtual bool LoadAnimationSet(const stXObject& data, CAnimationSet* set);
  virtual bool LoadAnimation(const stXObject& data, CAnimation* animation, CAnimationSet* set);
  virtual bool LoadMaterials(CBaseMesh* mesh, const std::vector<const stXObject*>& materials);
  virtual void LinkBones();

 private:
  bool ReadMesh(const stXObject& data, stMeshSource* out, std::vector<const stXObject*>* materials);

  short major_ = 0, minor_ = 0;
  CModel* model_ = nullptr;
  std::vector<CAnimationSet*> sets_;
  uint32_t frameCount_ = 0, meshCount_ = 0;
  const std::vector<stXObject>* topLevel_ = nullptr;
};

class CModelMgr : public CDeviceObjectMgr {
 public:
  using CDeviceObjectMgr::CDeviceObjectMgr;
  // A model with one reference for the caller and its textures loaded, or none.
  CModel* CreateFromMemory(const void* data, uint32_t size, short shaderMajor, short shaderMinor,
                           int textureArgument1, uint32_t textureArgument2);
  CModel* CreateFromFile(const char* fileName, short shaderMajor, short shaderMinor, int textureArgument1,
                         uint32_t textureArgument2);
};

namespace VeskModelEx {
bool Initialize();
void Finalize();
void OnLostDevice();
void OnResetDevice();
bool IsStarted();
// The running manager, or none.
CModelMgr* GetManager();
}  // namespace VeskModelEx

struct stModelSlot {
  bool used;
  int32_t references;
  char name[260];
  void* animation;
  void* root;
  void* buffer;
};

namespace VeskModel {
// Slot count for the next Initialize (0: 64).
void SetConfiguredCount(uint32_t count);
bool Initialize();
// False for -1 or a slot not in use; the last reference clears the slot.
bool Release(int index);
void Finalize();
void ClearSlot(int index);
bool IsStarted();
uint32_t GetSlotCount();
const stModelSlot* GetSlot(int index);
}  // namespace VeskModel
