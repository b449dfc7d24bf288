/*
 * Draws one run of a mesh's faces with a surface's colours, textures and render states. The mesh
 * first hands its vertex and index arrays to Bind, which keeps them in one file-wide record, and
 * DrawSubset reads that record for each range. A draw goes through the effect's vertex program
 * when the effect supplies one; otherwise the range is expanded into a triangle list whose colours
 * are worked out here.
 */
#include "engine/3d/CMaterial.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/3d/CFrame.h"
#include "engine/3d/VeskShaderFx.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/GpuVertexProgram.h"
#include "platform/gpu/IGpuDevice.h"

namespace {

// Borrowed pointers, not copies: the arrays must stay alive and in place until the last DrawSubset
// that uses them has returned.
struct stBound {
  const stMeshVertex* vertices = nullptr;
  uint32_t vertexCount = 0;
  const uint16_t* indices = nullptr;
  uint32_t indexCount = 0;
};
// Shared by every material, so a mesh has to bind its own arrays before its draws or the previous
// mesh's geometry is used.
stBound g_bound;

// The layout the device draws: position, colour, one coordinate pair.
struct stDrawVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kDrawFvf = Gpu::FvfXyz | Gpu::FvfDiffuse | Gpu::FvfTex1;

// Scales one 8-bit channel and puts it back at the same bit position, clamped to 0..255 and
// rounded: a channel of 200 with scale 0.5 gives 100, and with scale 2 it stops at 255 instead of
// spilling into the next channel.
uint32_t Channel(uint32_t c, int shift, float scale) {
  float v = float((c >> shift) & 0xFF) * scale;
  v = std::min(255.0f, std::max(0.0f, v));
  return uint32_t(v + 0.5f) << shift;
}

}  // namespace

namespace MeshGeometry {
void Bind(const stMeshVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
  g_bound = stBound{vertices, vertexCount, indices, indexCount};
}
}  // namespace MeshGeometry

CMaterial::CMaterial() {
  // The block starts as a copy of the current device-wide states, so a material that changes one
  // state keeps the rest as they were at its creation.
  Vesk3D::GetRenderStateBlock(&block_);
  std::memset(&colors_, 0, sizeof colors_);
  for (int i = 0; i < 4; ++i) colors_.diffuse[i] = 1.0f;
  // Agrees with the rule in SetMaterial: white diffuse x 0.3 with no emissive.
  colors_.ambient[0] = colors_.ambient[1] = colors_.ambient[2] = 0.3f;
}

CMaterial::~CMaterial() {
  for (CTexture*& t : textures_) {
    if (t) VeskTexture::Release(t);
    t = nullptr;
  }
}

void CMaterial::SetMaterial(const stMaterialColors* colors) {
  if (!colors) return;
  colors_ = *colors;
  // The caller's ambient red, green and blue are overwritten; its ambient alpha stays. Diffuse 0.5
  // with emissive 0.1 gives ambient 0.25.
  for (int i = 0; i < 3; ++i) colors_.ambient[i] = colors_.diffuse[i] * 0.3f + colors_.emissive[i];
}

void CMaterial::SetTexture(uint32_t stage, CTexture* texture) {
  if (stage >= uint32_t(kStages)) return;
  // The new reference is taken before the old one is dropped, so setting the texture already held
  // cannot free it in between.
  if (texture) texture->AddRef();
  if (textures_[stage]) VeskTexture::Release(textures_[stage]);
  textures_[stage] = texture;
}

void CMaterial::SetTextureName(int stage, const char* name) {
  if (stage < 0 || stage >= kStages) return;
  // A longer name is cut to 259 characters plus the terminator; null clears the name.
  std::snprintf(names_[stage], kNameSize, "%s", name ? name : "");
}

void CMaterial::GetTextureName(uint32_t stage, char* out) const {
  if (!out) return;
  if (stage >= uint32_t(kStages)) {
    out[0] = '\0';
    return;
  }
  // Copies the whole buffer whatever the name's length, so `out` needs room for kNameSize bytes.
  std::memcpy(out, names_[stage], kNameSize);
}

void CMaterial::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
  if (stage < Gpu::kStageCount && state < Gpu::kTextureStageStateCount) block_.stageStates[stage][state] = value;
}

void CMaterial::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) {
  if (stage < Gpu::kStageCount && state < Gpu::kSamplerStateCount) block_.samplerStates[stage][state] = value;
}

uint32_t CMaterial::DrawSubset(uint32_t parameterMask, CShader* effect, const stAttributeRange* range) {
  if (!range || range->faceCount == 0) return 0;
  // With its own states off, the material draws with whatever states are already set on the
  // device.
  if (ownStates_) Vesk3D::SetRenderStateBlock(block_);
  static const char* const kStageNames[kStages] = {"TextureStage0", "TextureStage1", "TextureStage2",
                                                   "TextureStage3"};
  for (int i = 0; i < kStages; ++i) {
    if (parameterMask & kParamTextures) {
      VeskShaderFx::SetTexture(effect, kStageNames[i], textures_[i]);
    } else {
      Vesk3D::SetTexture(uint32_t(i), textures_[i]);
    }
  }
  if (parameterMask & kParamMaterial) {
    const stMaterialColors& c = colors_;
    VeskShaderFx::SetVector(effect, "MaterialDiffuse", {c.diffuse[0], c.diffuse[1], c.diffuse[2], c.diffuse[3]});
    VeskShaderFx::SetVector(effect, "MaterialAmbient", {c.ambient[0], c.ambient[1], c.ambient[2], 1.0f});
  }
  VeskShaderFx::CommitChanges(effect);

  const stBound& b = g_bound;
  // 64-bit arithmetic keeps a large face number times three from wrapping round and passing the
  // bounds test below.
  const uint64_t first = uint64_t(range->faceStart) * 3, count = uint64_t(range->faceCount) * 3;
  if (!b.vertices || !b.indices || first + count > b.indexCount) return 0;
  IGpuDevice* device = Vesk3D::GetDevice();
  stGpuVertexProgram program;
  if (effect && !effect->GetActiveTechnique().empty() && effect->GetVertexProgram(&program)) {
    // The effect's textures, where it takes them, are what its pixels sample.
    for (int i = 0; (parameterMask & kParamTextures) && device && i < kStages; ++i) {
      const stFxParameter* t = effect->FindParameter(kStageNames[i]);
      device->SetTexture(uint32_t(i), t ? t->texture : nullptr);
    }
    // Tells the device where each input lies inside stMeshVertex, so the bound records are drawn
    // directly with the record size as stride and no copy is made.
    stGpuVertexElements& e = program.elements;
    e.position = int32_t(offsetof(stMeshVertex, position));
    e.normal = int32_t(offsetof(stMeshVertex, normal));
    e.position1 = int32_t(offsetof(stMeshVertex, morphPosition));
    e.normal1 = int32_t(offsetof(stMeshVertex, morphNormal));
    e.blendWeights = int32_t(offsetof(stMeshVertex, weights));
    e.blendIndices = int32_t(offsetof(stMeshVertex, indices));
    e.color = int32_t(offsetof(stMeshVertex, color));
    e.texCoord = int32_t(offsetof(stMeshVertex, uv));
    if (!device || Gpu::Failed(device->SetVertexProgram(&program)) ||
        Gpu::Failed(device->DrawIndexedPrimitiveUP(Gpu::PrimTriangleList, range->vertexStart, range->vertexCount,
                                                   range->faceCount, b.indices + first, b.vertices,
                                                   sizeof(stMeshVertex)))) {
      return 0;
    }
    return range->faceCount;
  }

  // Without a running effect the range is drawn through the fixed-function transforms as a triangle list
  // whose colours are the vertex colours times the material's diffuse colour.
  std::vector<stDrawVertex> list;
  list.reserve(size_t(count));
  for (uint64_t i = first; i < first + count; ++i) {
    const uint16_t index = b.indices[i];
    // The draw comes after the loop, so one bad index drops the whole range rather than part of
    // it.
    if (index >= b.vertexCount) return 0;
    const stMeshVertex& r = b.vertices[index];
    const uint32_t c = r.color;
    // Colours are packed alpha, red, green, blue from the top byte down, while diffuse is stored
    // red first, hence the index order 3, 0, 1, 2.
    const uint32_t color = Channel(c, 24, colors_.diffuse[3]) | Channel(c, 16, colors_.diffuse[0]) |
                           Channel(c, 8, colors_.diffuse[1]) | Channel(c, 0, colors_.diffuse[2]);
    list.push_back(stDrawVertex{r.position[0], r.position[1], r.position[2], color, r.uv[0], r.uv[1]});
  }
  if (device) {
    // Clears a program left by an earlier draw, since this path relies on the fixed-function
    // transforms.
    device->SetVertexProgram(nullptr);
    device->SetFVF(kDrawFvf);
    device->DrawPrimitiveUP(Gpu::PrimTriangleList, range->faceCount, list.data(), sizeof(stDrawVertex));
  }
  return range->faceCount;
}
