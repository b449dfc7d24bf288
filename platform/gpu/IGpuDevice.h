#pragma once
// The render-device seam: what the engine's device facade and its resources ask of a device. One backend,
// platform/gpu/soft (our software rasterizer), draws on every machine and in every test; tests may wrap it
// (CGpuRecordingDevice) or give the system other capabilities and format lists.
//
// Calls return GpuResult codes (GpuTypes.h). Resources are shared: a surface taken from a texture keeps the
// texture alive. Resources of the default pool must all be released before IGpuDevice::Reset.
#include <cstdint>
#include <memory>

#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/GpuVertexProgram.h"

// Where presented frames go: the video backend's window uploads them, a headless window ignores them.
class IGpuWindow {
 public:
  virtual ~IGpuWindow() = default;
  // Called by IGpuDevice::Present with the whole back buffer: rows of 32-bit ARGB pixels (alpha is 0xFF),
  // `pitch` bytes apart. The pixels are only valid during the call.
  virtual void PresentFrame(const uint32_t* argb, int width, int height, int pitch) = 0;
};

class IGpuSurface {
 public:
  virtual ~IGpuSurface() = default;
  virtual GpuResult GetDesc(stGpuSurfaceDesc* desc) = 0;
  // Gives the pixels of `rect` (none: the whole surface). One lock at a time; render targets and depth
  // buffers need the lockable flag they were created with.
  virtual GpuResult LockRect(stGpuLockedRect* locked, const stGpuRect* rect, uint32_t flags) = 0;
  virtual GpuResult UnlockRect() = 0;
};

class IGpuTexture {
 public:
  virtual ~IGpuTexture() = default;
  virtual uint32_t GetLevelCount() = 0;
  virtual GpuResult GetLevelDesc(uint32_t level, stGpuSurfaceDesc* desc) = 0;
  virtual GpuResult GetSurfaceLevel(uint32_t level, std::shared_ptr<IGpuSurface>* surface) = 0;
  virtual GpuResult LockRect(uint32_t level, stGpuLockedRect* locked, const stGpuRect* rect, uint32_t flags) = 0;
  virtual GpuResult UnlockRect(uint32_t level) = 0;
  virtual GpuResult AddDirtyRect(const stGpuRect* rect) = 0;  // none marks the whole texture
};

class IGpuVertexBuffer {
 public:
  virtual ~IGpuVertexBuffer() = default;
  virtual GpuResult GetDesc(stGpuVertexBufferDesc* desc) = 0;
  // size 0 locks from offset to the end.
  virtual GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual GpuResult Unlock() = 0;
};

class IGpuQuery {
 public:
  virtual ~IGpuQuery() = default;
  virtual GpuResult Issue(uint32_t flags) = 0;
  // Ok when the issued work is done, Gpu::NotYet while it is not.
  virtual GpuResult GetData(void* data, uint32_t size, uint32_t flags) = 0;
};

class IGpuDevice {
 public:
  virtual ~IGpuDevice() = default;

  // Life of the device. TestCooperativeLevel answers Ok, ErrDeviceLost (wait) or ErrDeviceNotReset
  // (call Reset). Reset restores every state to its default and fails with ErrInvalidCall while resources
  // of the default pool still exist.
  virtual GpuResult TestCooperativeLevel() = 0;
  virtual GpuResult Reset(stGpuPresentParams* params) = 0;
  virtual GpuResult Present(IGpuWindow* destination) = 0;  // none: the device window
  virtual uint32_t GetAvailableTextureMem() = 0;           // bytes
  virtual GpuResult GetDeviceCaps(stGpuCaps* caps) = 0;
  virtual IGpuWindow* GetFocusWindow() = 0;
  virtual GpuResult SetDialogBoxMode(bool on) = 0;
  virtual GpuResult SetSoftwareVertexProcessing(bool on) = 0;
  virtual bool GetSoftwareVertexProcessing() = 0;

  // Resources.
  virtual GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                  uint32_t pool, std::shared_ptr<IGpuTexture>* texture) = 0;
  virtual GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       std::shared_ptr<IGpuVertexBuffer>* buffer) = 0;
  virtual GpuResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool lockable,
                                       std::shared_ptr<IGpuSurface>* surface) = 0;
  virtual GpuResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              std::shared_ptr<IGpuSurface>* surface) = 0;
  virtual GpuResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                                std::shared_ptr<IGpuSurface>* surface) = 0;
  virtual GpuResult CreateQuery(uint32_t type, std::shared_ptr<IGpuQuery>* query) = 0;
  virtual GpuResult GetBackBuffer(std::shared_ptr<IGpuSurface>* surface) = 0;

  // Copies between resources. UpdateTexture copies a system-memory texture into a default-pool one of the
  // same size and format; GetRenderTargetData reads a render target into a system-memory surface;
  // StretchRect copies (and scales) between default-pool surfaces; ColorFill fills a surface (none: whole).
  virtual GpuResult UpdateTexture(IGpuTexture* source, IGpuTexture* destination) = 0;
  virtual GpuResult UpdateSurface(IGpuSurface* source, const stGpuRect* sourceRect, IGpuSurface* destination,
                                  int32_t destX, int32_t destY) = 0;
  virtual GpuResult GetRenderTargetData(IGpuSurface* renderTarget, IGpuSurface* destination) = 0;
  virtual GpuResult StretchRect(IGpuSurface* source, const stGpuRect* sourceRect, IGpuSurface* destination,
                                const stGpuRect* destRect, uint32_t filter) = 0;
  virtual GpuResult ColorFill(IGpuSurface* surface, const stGpuRect* rect, uint32_t argb) = 0;

  // Targets. Setting a render target also sets the viewport to the whole target.
  virtual GpuResult SetRenderTarget(uint32_t index, const std::shared_ptr<IGpuSurface>& surface) = 0;
  virtual GpuResult GetRenderTarget(uint32_t index, std::shared_ptr<IGpuSurface>* surface) = 0;
  virtual GpuResult SetDepthStencilSurface(const std::shared_ptr<IGpuSurface>& surface) = 0;  // none clears
  virtual GpuResult GetDepthStencilSurface(std::shared_ptr<IGpuSurface>* surface) = 0;

  // Frame.
  virtual GpuResult BeginScene() = 0;
  virtual GpuResult EndScene() = 0;
  virtual GpuResult Clear(uint32_t rectCount, const stGpuRect* rects, uint32_t flags, uint32_t argb, float z,
                          uint32_t stencil) = 0;
  virtual GpuResult SetViewport(const stGpuViewport& viewport) = 0;
  virtual GpuResult GetViewport(stGpuViewport* viewport) = 0;

  // States, by their numbers (GpuTypes.h). Stages and samplers are 0 to Gpu::kStageCount - 1.
  virtual GpuResult SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual GpuResult GetRenderState(uint32_t state, uint32_t* value) = 0;
  virtual GpuResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual GpuResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) = 0;
  virtual GpuResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
  virtual GpuResult GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) = 0;
  virtual GpuResult SetTexture(uint32_t stage, const std::shared_ptr<IGpuTexture>& texture) = 0;  // none clears

  // The fixed-function transforms (Gpu::TsWorld, TsView, TsProjection), each 16 floats row by row; every
  // one is the identity after creation and Reset. Devices without a transform stage refuse them.
  virtual GpuResult SetTransform(uint32_t state, const float* matrix) {
    (void)state;
    (void)matrix;
    return Gpu::ErrInvalidCall;
  }
  virtual GpuResult GetTransform(uint32_t state, float* matrix) {
    (void)state;
    (void)matrix;
    return Gpu::ErrInvalidCall;
  }

  // Drawing of screen-space vertices (Gpu::FvfXyzRhw with optional diffuse colour and texture coordinates),
  // and of untransformed ones (Gpu::FvfXyz) through the transforms: points, lines and triangles.
  virtual GpuResult SetFVF(uint32_t fvf) = 0;
  virtual GpuResult GetFVF(uint32_t* fvf) = 0;
  virtual GpuResult SetStreamSource(uint32_t stream, const std::shared_ptr<IGpuVertexBuffer>& buffer, uint32_t offset,
                                    uint32_t stride) = 0;
  virtual GpuResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  virtual GpuResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) = 0;

  // The vertex program (GpuVertexProgram.h) that untransformed draws go through in place of the transforms;
  // none goes back to them. The device keeps a copy (the bones too). Devices without one refuse it.
  virtual GpuResult SetVertexProgram(const stGpuVertexProgram* program) {
    (void)program;
    return Gpu::ErrInvalidCall;
  }
  // Triangles of 16-bit indices into `vertices`; every index must lie in [minIndex, minIndex + vertexCount),
  // the vertices a draw may read, each of which goes through the vertex stage once.
  virtual GpuResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t primitiveCount, const uint16_t* indices, const void* vertices,
                                           uint32_t stride) {
    (void)type, (void)minIndex, (void)vertexCount, (void)primitiveCount, (void)indices, (void)vertices, (void)stride;
    return Gpu::ErrInvalidCall;
  }
};

// The adapter and device factory (the "system" object): what the device facade inspects before it creates
// the device.
class IGpuSystem {
 public:
  virtual ~IGpuSystem() = default;
  virtual GpuResult GetAdapterIdentifier(stGpuAdapterIdentifier* identifier) = 0;
  virtual GpuResult GetAdapterDisplayMode(stGpuDisplayMode* mode) = 0;
  virtual uint32_t GetAdapterModeCount(uint32_t format) = 0;
  virtual GpuResult EnumAdapterModes(uint32_t format, uint32_t index, stGpuDisplayMode* mode) = 0;
  // Ok when `format` can be used with that usage and resource type; ErrNotAvailable otherwise.
  virtual GpuResult CheckDeviceFormat(uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                                      uint32_t resourceType, uint32_t format) = 0;
  virtual GpuResult GetDeviceCaps(uint32_t deviceType, stGpuCaps* caps) = 0;
  virtual GpuResult CreateDevice(uint32_t deviceType, IGpuWindow* focusWindow, uint32_t behaviorFlags,
                                 stGpuPresentParams* params, std::shared_ptr<IGpuDevice>* device) = 0;
};
