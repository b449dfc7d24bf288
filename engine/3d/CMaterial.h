#pragma once
// CMaterial: the surface of one subset of a mesh: a material colour set, up to four textures with their file
// names, an optional render-state block of its own, and the draw of one attribute range.
#include <cstdint>

#include "engine/graphics/CBaseObject.h"
#include "engine/graphics/Vesk3D.h"

class CShader;
class CTexture;

struct stMaterialColors {
  float diffuse[4], ambient[4], specular[4], emissive[4];
  float power;
};

// One run of faces that share an attribute id, and the vertices they use.
struct stAttributeRange {
  uint32_t attribId, faceStart, faceCount, vertexStart, vertexCount;
};

// What the device draws from (the mesh binds it): a triangle list is expanded from it for each range, since
// the device has no index buffers. Positions are in the space of the device's world transform.
struct stMeshVertex;
namespace MeshGeometry {
void Bind(const stMeshVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
}  // namespace MeshGeometry

class CMaterial : public CBaseObject {
 public:
  static constexpr int kStages = 4;
  static constexpr int kNameSize = 260;

  CMaterial();
  ~CMaterial() override;

  // Copies the colours; the ambient red, green and blue become diffuse x 0.3 + emissive.
  virtual void SetMaterial(const stMaterialColors* colors);
  // Stages above 3 are ignored; the texture (none allowed) is held by a reference.
  virtual void SetTexture(uint32_t stage, CTexture* texture);
  virtual void SetAlpha(float alpha) { colors_.diffuse[3] = alpha; }
  virtual void SetTextureName(int stage, const char* name);
  // An empty string for a stage above 3.
  virtual void GetTextureName(uint32_t stage, char* out) const;
  // The faces of the range from the bound geometry; the number of triangles drawn.
  virtual uint32_t DrawSubset(uint32_t parameterMask, CShader* effect, const stAttributeRange* range);
  virtual void SetRenderStateEnable(int enable) { ownStates_ = enable; }
  virtual void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
  virtual void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value);
  virtual void SetBlendingType(int preset) { block_.blendingType = preset; }
  virtual void SetFilterEnable(bool on) { block_.filter = on; }
  virtual void SetAlphaTestEnable(bool on) { block_.alphaTest = on; }
  virtual void SetZBufferEnable(bool on) { block_.zBuffer = on; }
  virtual void SetZWriteEnable(bool on) { block_.zWrite = on; }

  const stMaterialColors& GetColors() const { return colors_; }
  CTexture* GetTexture(uint32_t stage) const { return stage < kStages ? textures_[stage] : nullptr; }
  const stRenderStateBlock& GetBlock() const { return block_; }
  int GetRenderStateEnable() const { return ownStates_; }

 private:
  int ownStates_ = 0;
  stRenderStateBlock block_;
  stMaterialColors colors_;
  CTexture* textures_[kStages] = {};
  char names_[kStages][kNameSize] = {};
};
