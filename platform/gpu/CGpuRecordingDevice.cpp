/*
 * Keeps a text log of device calls while standing in for, or in front of, a real device. Most
 * overrides share one shape: they append an entry to calls_, then return the inner device's
 * answer, or a fixed one when there is no inner device. Because the entry goes in first, a call
 * that the inner device rejects is still logged, and the result itself is not. Pointer arguments
 * leave no trace, apart from the matrix of SetTransform and the program fields of
 * SetVertexProgram. Count then searches the log by call name and leading arguments.
 */
#include "platform/gpu/CGpuRecordingDevice.h"

#include <cstdio>
#include <string>

int CGpuRecordingDevice::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& c : calls_) {
    // The match must end at the end of the entry or at a space, so that whole words are compared.
    // "SetTexture" therefore does not count "SetTextureStageState 0 1 4", and "SetRenderState 27"
    // counts "SetRenderState 27 1" but not "SetRenderState 271 0". An entry shorter than the
    // prefix already fails the compare, which keeps the index after it in range.
    if (c.compare(0, prefix.size(), prefix) == 0 && (c.size() == prefix.size() || c[prefix.size()] == ' ')) ++n;
  }
  return n;
}

// Builds the entry as the name plus one space before each number, with no trailing space, which is
// the form Count relies on. The long long type holds both uint32_t and int32_t values exactly:
// 0xFFFFFFFF is written as 4294967295 and a negative coordinate keeps its minus sign.
void CGpuRecordingDevice::Record(const char* name, std::initializer_list<long long> args) {
  std::string entry = name;
  for (long long a : args) entry += " " + std::to_string(a);
  calls_.push_back(std::move(entry));
}

GpuResult CGpuRecordingDevice::TestCooperativeLevel() {
  Record("TestCooperativeLevel");
  // Without an inner device the answer is a constant Ok, so a caller never sees a lost device in
  // that setup.
  return inner_ ? inner_->TestCooperativeLevel() : Gpu::Ok;
}

// The log survives a Reset; only ClearCalls empties it. The parameters are handed on but not
// written down.
GpuResult CGpuRecordingDevice::Reset(stGpuPresentParams* params) {
  Record("Reset");
  return inner_ ? inner_->Reset(params) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::Present(IGpuWindow* destination) {
  Record("Present");
  return inner_ ? inner_->Present(destination) : Gpu::Ok;
}

uint32_t CGpuRecordingDevice::GetAvailableTextureMem() {
  Record("GetAvailableTextureMem");
  // Without an inner device the caller is told that no texture memory is available, so code that
  // sizes itself by this figure sees 0.
  return inner_ ? inner_->GetAvailableTextureMem() : 0;
}

GpuResult CGpuRecordingDevice::GetDeviceCaps(stGpuCaps* caps) {
  Record("GetDeviceCaps");
  // With no inner device `caps` is left as the caller filled it, although the result is Ok.
  // Initialise the structure before the call.
  return inner_ ? inner_->GetDeviceCaps(caps) : Gpu::Ok;
}

IGpuWindow* CGpuRecordingDevice::GetFocusWindow() {
  Record("GetFocusWindow");
  // Null is a normal answer here when nothing is wrapped.
  return inner_ ? inner_->GetFocusWindow() : nullptr;
}

GpuResult CGpuRecordingDevice::SetDialogBoxMode(bool on) {
  Record("SetDialogBoxMode", {(long long)(on)});
  return inner_ ? inner_->SetDialogBoxMode(on) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::SetSoftwareVertexProcessing(bool on) {
  Record("SetSoftwareVertexProcessing", {(long long)(on)});
  return inner_ ? inner_->SetSoftwareVertexProcessing(on) : Gpu::Ok;
}

bool CGpuRecordingDevice::GetSoftwareVertexProcessing() {
  Record("GetSoftwareVertexProcessing");
  // No state is kept in this class: without an inner device this stays false even after
  // SetSoftwareVertexProcessing(true).
  return inner_ ? inner_->GetSoftwareVertexProcessing() : false;
}

GpuResult CGpuRecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                             uint32_t format, uint32_t pool, std::shared_ptr<IGpuTexture>* texture) {
  // The numbers follow the parameter order, so a 256 x 128 texture with one level starts as
  // "CreateTexture 256 128 1" and can be counted by that prefix.
  Record("CreateTexture", {(long long)(width), (long long)(height), (long long)(levels), (long long)(usage),
                           (long long)(format), (long long)(pool)});
  // Without an inner device the result is Ok but `texture` is not assigned. The same holds for the
  // other Create calls, so a caller must be ready for an empty pointer after success.
  return inner_ ? inner_->CreateTexture(width, height, levels, usage, format, pool, texture) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                                  std::shared_ptr<IGpuVertexBuffer>* buffer) {
  Record("CreateVertexBuffer", {(long long)(length), (long long)(usage), (long long)(fvf), (long long)(pool)});
  return inner_ ? inner_->CreateVertexBuffer(length, usage, fvf, pool, buffer) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool lockable,
                                                  std::shared_ptr<IGpuSurface>* surface) {
  // The flag is logged as 0 or 1 and comes last, after the format.
  Record("CreateRenderTarget", {(long long)(width), (long long)(height), (long long)(format), (long long)(lockable)});
  return inner_ ? inner_->CreateRenderTarget(width, height, format, lockable, surface) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                         std::shared_ptr<IGpuSurface>* surface) {
  Record("CreateDepthStencilSurface", {(long long)(width), (long long)(height), (long long)(format)});
  return inner_ ? inner_->CreateDepthStencilSurface(width, height, format, surface) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                           uint32_t pool, std::shared_ptr<IGpuSurface>* surface) {
  Record("CreateOffscreenPlainSurface",
         {(long long)(width), (long long)(height), (long long)(format), (long long)(pool)});
  return inner_ ? inner_->CreateOffscreenPlainSurface(width, height, format, pool, surface) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::CreateQuery(uint32_t type, std::shared_ptr<IGpuQuery>* query) {
  Record("CreateQuery", {(long long)(type)});
  return inner_ ? inner_->CreateQuery(type, query) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::GetBackBuffer(std::shared_ptr<IGpuSurface>* surface) {
  Record("GetBackBuffer");
  // Ok with nothing wrapped does not mean that a surface was delivered: `surface` keeps its
  // earlier content.
  return inner_ ? inner_->GetBackBuffer(surface) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::UpdateTexture(IGpuTexture* source, IGpuTexture* destination) {
  Record("UpdateTexture");
  return inner_ ? inner_->UpdateTexture(source, destination) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::UpdateSurface(IGpuSurface* source, const stGpuRect* sourceRect, IGpuSurface* destination,
                                             int32_t destX, int32_t destY) {
  // Only the destination position is logged. Copies of different source rectangles to the same
  // place give identical entries.
  Record("UpdateSurface", {(long long)(destX), (long long)(destY)});
  return inner_ ? inner_->UpdateSurface(source, sourceRect, destination, destX, destY) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::GetRenderTargetData(IGpuSurface* renderTarget, IGpuSurface* destination) {
  Record("GetRenderTargetData");
  return inner_ ? inner_->GetRenderTargetData(renderTarget, destination) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::StretchRect(IGpuSurface* source, const stGpuRect* sourceRect, IGpuSurface* destination,
                                           const stGpuRect* destRect, uint32_t filter) {
  // The filter is the one number in the entry; neither rectangle can be checked from the log.
  Record("StretchRect", {(long long)(filter)});
  return inner_ ? inner_->StretchRect(source, sourceRect, destination, destRect, filter) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::ColorFill(IGpuSurface* surface, const stGpuRect* rect, uint32_t argb) {
  // The colour appears in decimal, so 0xFF000000 is logged as 4278190080.
  Record("ColorFill", {(long long)(argb)});
  return inner_ ? inner_->ColorFill(surface, rect, argb) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::SetRenderTarget(uint32_t index, const std::shared_ptr<IGpuSurface>& surface) {
  // The entry shows which index was set but not whether a surface was bound or removed, since an
  // empty pointer logs the same text.
  Record("SetRenderTarget", {(long long)(index)});
  return inner_ ? inner_->SetRenderTarget(index, surface) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::GetRenderTarget(uint32_t index, std::shared_ptr<IGpuSurface>* surface) {
  Record("GetRenderTarget", {(long long)(index)});
  return inner_ ? inner_->GetRenderTarget(index, surface) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::SetDepthStencilSurface(const std::shared_ptr<IGpuSurface>& surface) {
  Record("SetDepthStencilSurface");
  return inner_ ? inner_->SetDepthStencilSurface(surface) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::GetDepthStencilSurface(std::shared_ptr<IGpuSurface>* surface) {
  Record("GetDepthStencilSurface");
  return inner_ ? inner_->GetDepthStencilSurface(surface) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::BeginScene() {
  Record("BeginScene");
  // Pairing with EndScene is not checked here; the order of entries in the log is what shows it.
  return inner_ ? inner_->BeginScene() : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::EndScene() {
  Record("EndScene");
  return inner_ ? inner_->EndScene() : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::Clear(uint32_t rectCount, const stGpuRect* rects, uint32_t flags, uint32_t argb, float z,
                                     uint32_t stencil) {
  // The depth passes through an integer cast and loses its fraction: 1.0 is logged as 1, while 0.5
  // and 0.0 both become 0. The inner device still receives the exact float.
  Record("Clear",
         {(long long)(rectCount), (long long)(flags), (long long)(argb), (long long)(z), (long long)(stencil)});
  return inner_ ? inner_->Clear(rectCount, rects, flags, argb, z, stencil) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::SetViewport(const stGpuViewport& viewport) {
  // The viewport's fields are not logged, so entries tell how often it was set and when, but not
  // to what.
  Record("SetViewport");
  return inner_ ? inner_->SetViewport(viewport) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::GetViewport(stGpuViewport* viewport) {
  Record("GetViewport");
  return inner_ ? inner_->GetViewport(viewport) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::SetRenderState(uint32_t state, uint32_t value) {
  // Repeated values are not filtered: setting the same state to the same value twice leaves two
  // entries, which lets a test detect redundant calls.
  Record("SetRenderState", {(long long)(state), (long long)(value)});
  return inner_ ? inner_->SetRenderState(state, value) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::GetRenderState(uint32_t state, uint32_t* value) {
  // Only the state number is logged, because the value is not yet known when the entry is made.
  Record("GetRenderState", {(long long)(state)});
  return inner_ ? inner_->GetRenderState(state, value) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  Record("SetTextureStageState", {(long long)(stage), (long long)(type), (long long)(value)});
  return inner_ ? inner_->SetTextureStageState(stage, type, value) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) {
  Record("GetTextureStageState", {(long long)(stage), (long long)(type)});
  return inner_ ? inner_->GetTextureStageState(stage, type, value) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  Record("SetSamplerState", {(long long)(sampler), (long long)(type), (long long)(value)});
  return inner_ ? inner_->SetSamplerState(sampler, type, value) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) {
  Record("GetSamplerState", {(long long)(sampler), (long long)(type)});
  return inner_ ? inner_->GetSamplerState(sampler, type, value) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::SetTexture(uint32_t stage, const std::shared_ptr<IGpuTexture>& texture) {
  // Binding a texture and unbinding one with an empty pointer both read "SetTexture 0" for stage
  // 0.
  Record("SetTexture", {(long long)(stage)});
  return inner_ ? inner_->SetTexture(stage, texture) : Gpu::Ok;
}

// Builds its entry by hand because Record takes integers only and would cut off the fractions of
// the matrix.
GpuResult CGpuRecordingDevice::SetTransform(uint32_t state, const float* matrix) {
  std::string entry = "SetTransform " + std::to_string(state);
  // A null matrix skips the loop, leaving just the name and state in the entry; the null is still
  // passed on.
  for (int i = 0; matrix && i < 16; ++i) {
    char value[32];
    // %g keeps six significant digits and drops trailing zeros, so 1.0f gives " 1" and 0.5f gives
    // " 0.5". Expected strings in tests must use that form. Even a value such as -1.17549e-38 fits
    // easily in 32 bytes.
    std::snprintf(value, sizeof(value), " %g", double(matrix[i]));
    entry += value;
  }
  calls_.push_back(entry);
  return inner_ ? inner_->SetTransform(state, matrix) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::GetTransform(uint32_t state, float* matrix) {
  return inner_ ? inner_->GetTransform(state, matrix) : Gpu::ErrInvalidCall;
}

GpuResult CGpuRecordingDevice::SetFVF(uint32_t fvf) {
  Record("SetFVF", {(long long)(fvf)});
  return inner_ ? inner_->SetFVF(fvf) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::GetFVF(uint32_t* fvf) {
  Record("GetFVF");
  return inner_ ? inner_->GetFVF(fvf) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::SetStreamSource(uint32_t stream, const std::shared_ptr<IGpuVertexBuffer>& buffer,
                                               uint32_t offset, uint32_t stride) {
  // The stride is the third number, after stream and offset; the buffer's identity is not logged.
  Record("SetStreamSource", {(long long)(stream), (long long)(offset), (long long)(stride)});
  return inner_ ? inner_->SetStreamSource(stream, buffer, offset, stride) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
  // The last number counts primitives, not vertices.
  Record("DrawPrimitive", {(long long)(type), (long long)(startVertex), (long long)(primitiveCount)});
  return inner_ ? inner_->DrawPrimitive(type, startVertex, primitiveCount) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                               uint32_t stride) {
  Record("DrawPrimitiveUP", {(long long)(type), (long long)(primitiveCount), (long long)(stride)});
  return inner_ ? inner_->DrawPrimitiveUP(type, primitiveCount, vertices, stride) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::SetVertexProgram(const stGpuVertexProgram* program) {
  // Null is an accepted argument and is forwarded as such. It is logged as the bare name, so
  // Count("SetVertexProgram") covers both forms, while adding a blend number to the prefix selects
  // only calls with a program.
  if (program) {
    Record("SetVertexProgram", {(long long)(program->blend), (long long)(program->influences),
                                (long long)(program->lights), (long long)(program->texGen)});
  } else {
    Record("SetVertexProgram");
  }
  return inner_ ? inner_->SetVertexProgram(program) : Gpu::Ok;
}

GpuResult CGpuRecordingDevice::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                                      uint32_t primitiveCount, const uint16_t* indices,
                                                      const void* vertices, uint32_t stride) {
  // The index and vertex pointers are left out, so the stride follows the primitive count directly
  // as the fifth number.
  Record("DrawIndexedPrimitiveUP", {(long long)(type), (long long)(minIndex), (long long)(vertexCount),
                                    (long long)(primitiveCount), (long long)(stride)});
  return inner_ ? inner_->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices, vertices,
                                                 stride)
                : Gpu::Ok;
}
