#pragma once
// The software render device: Direct3D 9's states and resources over CSoftRasterizer. The back buffer is
// 32-bit; Present hands it to the window. Device loss never happens by itself here; SimulateLoss lets
// tests walk the engine through it.
#include <memory>
#include <vector>

#include "platform/gpu/IGpuDevice.h"
#include "platform/gpu/soft/CSoftRasterizer.h"
#include "platform/gpu/soft/CSoftResources.h"

struct stSoftGpuConfig;

// Where a vertex's diffuse colour and texture coordinates lie, from its format and the size of its position
// (16 bytes for a transformed vertex, 12 for an untransformed one).
struct stSoftVertexLayout {
  int32_t diffuseAt = -1;  // -1: none (white)
  uint32_t texCount = 0;
  uint32_t texAt[8] = {};
  uint32_t texFloats[8] = {};
  stSoftVertexLayout(uint32_t fvf, uint32_t positionBytes);
  // Copies the texture coordinates of the vertex at `p` (unused sets stay 0).
  void CopyTex(const uint8_t* p, float (*tex)[2]) const;
};

// How many vertices `primitiveCount` primitives of `type` read; 0 for a type the device does not know.
uint64_t SoftVertexCount(uint32_t type, uint32_t primitiveCount);
// The vertices of triangle i of a list, fan or strip (strips alternate their winding).
void SoftTriangleVertices(uint32_t type, uint32_t i, uint64_t out[3]);

class CSoftGpuDevice : public IGpuDevice {
 public:
  CSoftGpuDevice(const stGpuCaps& caps, uint32_t textureMemory, IGpuWindow* focusWindow,
                 const stGpuPresentParams& params);

  // Test hooks. SimulateLoss: the device is lost; while the system holds it, TestCooperativeLevel and
  // Reset answer ErrDeviceLost; once released (SimulateRelease), ErrDeviceNotReset until Reset.
  void SimulateLoss(bool systemHoldsDevice);
  void SimulateRelease();
  bool IsLost() const { return lost_; }
  // The number of resources of the default pool still alive (Reset needs 0).
  size_t LiveDefaultPoolResources();

  GpuResult TestCooperativeLevel() override;
  GpuResult Reset(stGpuPresentParams* params) override;
  GpuResult Present(IGpuWindow* destination) override;
  uint32_t GetAvailableTextureMem() override { return textureMemory_; }
  GpuResult GetDeviceCaps(stGpuCaps* caps) override;
  IGpuWindow* GetFocusWindow() override { return focusWindow_; }
  GpuResult SetDialogBoxMode(bool) override { return Gpu::Ok; }
  GpuResult SetSoftwareVertexProcessing(bool on) override;
  bool GetSoftwareVertexProcessing() override { return softwareVertexProcessing_; }

  GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, std::shared_ptr<IGpuTexture>* texture) override;
  GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               std::shared_ptr<IGpuVertexBuffer>* buffer) override;
  GpuResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool lockable,
                               std::shared_ptr<IGpuSurface>* surface) override;
  GpuResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                      std::shared_ptr<IGpuSurface>* surface) override;
  GpuResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                        std::shared_ptr<IGpuSurface>* surface) override;
  GpuResult CreateQuery(uint32_t type, std::shared_ptr<IGpuQuery>* query) override;
  GpuResult GetBackBuffer(std::shared_ptr<IGpuSurface>* surface) override;

  GpuResult UpdateTexture(IGpuTexture* source, IGpuTexture* destination) override;
  GpuResult UpdateSurface(IGpuSurface* source, const stGpuRect* sourceRect, IGpuSurface* destination, int32_t destX,
                          int32_t destY) override;
  GpuResult GetRenderTargetData(IGpuSurface* renderTarget, IGpuSurface* destination) override;
  GpuResult StretchRect(IGpuSurface* source, const stGpuRect* sourceRect, IGpuSurface* destination,
                        const stGpuRect* destRect, uint32_t filter) override;
  GpuResult ColorFill(IGpuSurface* surface, const stGpuRect* rect, uint32_t argb) override;

  GpuResult SetRenderTarget(uint32_t index, const std::shared_ptr<IGpuSurface>& surface) override;
  GpuResult GetRenderTarget(uint32_t index, std::shared_ptr<IGpuSurface>* surface) override;
  GpuResult SetDepthStencilSurface(const std::shared_ptr<IGpuSurface>& surface) override;
  GpuResult GetDepthStencilSurface(std::shared_ptr<IGpuSurface>* surface) override;

  GpuResult BeginScene() override;
  GpuResult EndScene() override;
  GpuResult Clear(uint32_t rectCount, const stGpuRect* rects, uint32_t flags, uint32_t argb, float z,
                  uint32_t stencil) override;
  GpuResult SetViewport(const stGpuViewport& viewport) override;
  GpuResult GetViewport(stGpuViewport* viewport) override;

  GpuResult SetRenderState(uint32_t state, uint32_t value) override;
  GpuResult GetRenderState(uint32_t state, uint32_t* value) override;
  GpuResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
  GpuResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) override;
  GpuResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
  GpuResult GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) override;
  GpuResult SetTexture(uint32_t stage, const std::shared_ptr<IGpuTexture>& texture) override;

  GpuResult SetTransform(uint32_t state, const float* matrix) override;
  GpuResult GetTransform(uint32_t state, float* matrix) override;
  GpuResult SetFVF(uint32_t fvf) override;
  GpuResult GetFVF(uint32_t* fvf) override;
  GpuResult SetStreamSource(uint32_t stream, const std::shared_ptr<IGpuVertexBuffer>& buffer, uint32_t offset,
                            uint32_t stride) override;
  GpuResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
  GpuResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;
  GpuResult SetVertexProgram(const stGpuVertexProgram* program) override;
  GpuResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount,
                                   const uint16_t* indices, const void* vertices, uint32_t stride) override;

  // The vertex size of a screen-space or untransformed vertex format, or 0 when we cannot draw it.
  static uint32_t VertexSize(uint32_t fvf);

 private:
  void ResetStates();
  void CreateBackBuffer();
  void Track(const std::shared_ptr<void>& resource, uint32_t pool);
  GpuResult Draw(uint32_t type, uint32_t primitiveCount, const uint8_t* data, uint64_t available, uint32_t stride);
  void BuildDrawState(stSoftDrawState* state);
  // Untransformed vertices: world x view x projection, clipping to 0 <= z <= w, the viewport, then the
  // rasterizer; points become one-pixel squares and lines one-pixel-wide quads. No lighting stage: the
  // vertex colour is used as it is.
  GpuResult Draw3D(uint32_t type, uint32_t primitiveCount, const uint8_t* data, uint64_t available, uint32_t stride);
  // Indexed triangles through the vertex program (CSoftGpuDeviceProgram.cpp): each vertex once through the
  // program, then clipping and the rasterizer as Draw3D, with the fog render state applied to the pixels.
  GpuResult DrawProgram(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount,
                        const uint16_t* indices, const uint8_t* vertices, uint32_t stride);

  stGpuCaps caps_;
  uint32_t textureMemory_;
  IGpuWindow* focusWindow_;
  stGpuPresentParams params_;
  bool lost_ = false, systemHolds_ = false;
  bool softwareVertexProcessing_ = false;
  bool inScene_ = false;

  std::shared_ptr<CSoftSurface> backBuffer_;
  std::shared_ptr<CSoftSurface> renderTarget_;
  std::shared_ptr<CSoftSurface> depthStencil_;
  stGpuViewport viewport_;
  uint32_t renderStates_[Gpu::kRenderStateCount];
  uint32_t stageStates_[Gpu::kStageCount][Gpu::kTextureStageStateCount];
  uint32_t samplerStates_[Gpu::kStageCount][Gpu::kSamplerStateCount];
  std::shared_ptr<CSoftTexture> textures_[Gpu::kStageCount];
  uint32_t fvf_ = 0;
  float transforms_[3][16];  // world, view, projection
  std::shared_ptr<CSoftVertexBuffer> stream_;
  uint32_t streamOffset_ = 0, streamStride_ = 0;
  std::vector<std::weak_ptr<void>> defaultPool_;
  std::unique_ptr<stGpuVertexProgram> program_;  // none: the transforms
  std::vector<float> programBones_;
};
