/*
 * Declares a device wrapper whose purpose is its log: callers use it through IGpuDevice, and a
 * test reads the entries back with Calls or Count. One ordered list, calls_, collects the entries
 * of all kinds of call, so the sequence between, say, a state change and a draw can be checked
 * too. The optional inner device does the real work and supplies the results. The usual order is
 * to construct the wrapper, run the code under test, inspect the log, and call ClearCalls before
 * the next step.
 */
#pragma once
// A device that writes down every call made to it and passes it on to another device (by default none:
// the calls then succeed and do nothing). Tests use it to see which device calls a facade makes.
// Each entry is the call's name followed by its numeric arguments, e.g. "SetRenderState 27 1".
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/IGpuDevice.h"

class CGpuRecordingDevice : public IGpuDevice {
 public:
  // Shares ownership, so the inner device lives at least as long as this wrapper. A null pointer
  // is allowed and selects the fixed answers; the choice cannot be changed later.
  explicit CGpuRecordingDevice(std::shared_ptr<IGpuDevice> inner) : inner_(std::move(inner)) {}

  // Returns the live list, not a snapshot: later device calls add to it and can invalidate
  // iterators or references to entries. Copy it to compare two moments.
  const std::vector<std::string>& Calls() const { return calls_; }
  // Forgets the entries only; the inner device and its state are untouched.
  void ClearCalls() { calls_.clear(); }
  // How many entries start with `prefix` (a call name, or a name with its first arguments).
  int Count(const std::string& prefix) const;
  // The pointer is not owned by the caller and is null when nothing is wrapped. Calls made
  // straight through it bypass the log.
  IGpuDevice* Inner() const { return inner_.get(); }

  GpuResult TestCooperativeLevel() override;
  GpuResult Reset(stGpuPresentParams* params) override;
  GpuResult Present(IGpuWindow* destination) override;
  uint32_t GetAvailableTextureMem() override;
  GpuResult GetDeviceCaps(stGpuCaps* caps) override;
  IGpuWindow* GetFocusWindow() override;
  GpuResult SetDialogBoxMode(bool on) override;
  GpuResult SetSoftwareVertexProcessing(bool on) override;
  bool GetSoftwareVertexProcessing() override;
  // For this and the other Create calls, success without an inner device leaves the output pointer
  // unassigned.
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
  // The rectangle is not part of the entry, only the colour.
  GpuResult ColorFill(IGpuSurface* surface, const stGpuRect* rect, uint32_t argb) override;
  GpuResult SetRenderTarget(uint32_t index, const std::shared_ptr<IGpuSurface>& surface) override;
  GpuResult GetRenderTarget(uint32_t index, std::shared_ptr<IGpuSurface>* surface) override;
  GpuResult SetDepthStencilSurface(const std::shared_ptr<IGpuSurface>& surface) override;
  GpuResult GetDepthStencilSurface(std::shared_ptr<IGpuSurface>* surface) override;
  GpuResult BeginScene() override;
  GpuResult EndScene() override;
  // The rectangles themselves are not logged, only their number, and the depth is logged as a
  // whole number.
  GpuResult Clear(uint32_t rectCount, const stGpuRect* rects, uint32_t flags, uint32_t argb, float z,
                  uint32_t stencil) override;
  GpuResult SetViewport(const stGpuViewport& viewport) override;
  GpuResult GetViewport(stGpuViewport* viewport) override;
  GpuResult SetRenderState(uint32_t state, uint32_t value) override;
  // The log shows that a state was asked for, not what came back.
  GpuResult GetRenderState(uint32_t state, uint32_t* value) override;
  GpuResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
  GpuResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) override;
  GpuResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
  GpuResult GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) override;
  GpuResult SetTexture(uint32_t stage, const std::shared_ptr<IGpuTexture>& texture) override;
  // Recorded as "SetTransform <state>" followed by the 16 values, each printed with %g.
  GpuResult SetTransform(uint32_t state, const float* matrix) override;
  // With no inner device this returns an error and leaves `matrix` unwritten, so a caller must
  // check the result before using it.
  GpuResult GetTransform(uint32_t state, float* matrix) override;
  GpuResult SetFVF(uint32_t fvf) override;
  GpuResult GetFVF(uint32_t* fvf) override;
  GpuResult SetStreamSource(uint32_t stream, const std::shared_ptr<IGpuVertexBuffer>& buffer, uint32_t offset,
                            uint32_t stride) override;
  GpuResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
  // The vertices are neither logged nor kept here; the pointer is just passed along.
  GpuResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;
  // Recorded as "SetVertexProgram" with the blend, influences, lights and coordinate kind (none: no values).
  GpuResult SetVertexProgram(const stGpuVertexProgram* program) override;
  GpuResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount,
                                   const uint16_t* indices, const void* vertices, uint32_t stride) override;

 private:
  // The default empty list gives an entry that is the bare name. A new override should call this
  // before forwarding, so that entries stay in call order even if the inner device fails.
  void Record(const char* name, std::initializer_list<long long> args = {});

  // May be null, so each use has to be guarded.
  std::shared_ptr<IGpuDevice> inner_;
  // Oldest entry first; it grows until ClearCalls is used.
  std::vector<std::string> calls_;
};
