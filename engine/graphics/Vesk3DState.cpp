// The drawing-state half of Vesk3D: caches in front of the device, presets, viewport, scenes, render
// targets, the default state block, and the 2D settings.
#include <cmath>
#include <cstring>

#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/Vesk3DModule.h"

namespace {

using namespace Gpu;
using Vesk3DInternal::Module;

// The render states read at set-up and written back on restore.
const uint32_t kListedRenderStates[] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,  38,
    48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139,
    140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165,
    166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188,
    189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
// The stage-state and sampler-state lists pick the entries that SetDefaultState reads from the
// device, that the default block holds and that RestoreState writes back. SetDefaultState uses
// these numbers as array indexes without a range check, so each must stay below its count
// constant.
const uint32_t kListedStageStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};
const uint32_t kListedSamplerStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

struct stPreset {
  uint32_t op, src, dst;
};
const stPreset kPresets[8] = {
    {BlendOpAdd, BlendOne, BlendZero},
    {BlendOpAdd, BlendSrcAlpha, BlendInvSrcAlpha},
    {BlendOpAdd, BlendSrcAlpha, BlendOne},
    {BlendOpAdd, BlendOne, BlendOne},
    {BlendOpRevSubtract, BlendSrcAlpha, BlendOne},
    {BlendOpRevSubtract, BlendOne, BlendOne},
    {BlendOpAdd, BlendZero, BlendSrcColor},
    {BlendOpAdd, BlendInvDestColor, BlendZero},
};

struct st2DStatics {
  Vesk3D::st2DReceiver receivers[Vesk3D::Kind2DCount];
  void (*setTexelOffset)(float) = nullptr;
};
// Built on first use, so a facade may register before anything else here has run. It sits outside
// stVesk3DModule, so SetDefaultState leaves the registrations alone.
st2DStatics& R() {
  static st2DStatics r;
  return r;
}

stGpuViewport ClientViewport() {
  int w = 0, h = 0;
  Vesk3DInternal::ClientSize(&w, &h, nullptr);
  return stGpuViewport{0, 0, uint32_t(w), uint32_t(h), 0.0f, 1.0f};
}

// The record is written even when there is no device, so GetViewport answers and RestoreState can
// send it later.
void ApplyViewport(const stGpuViewport& vp) {
  Module().viewport = vp;
  if (IGpuDevice* d = Vesk3D::GetDevice()) d->SetViewport(vp);
}

}  // namespace

namespace Vesk3D {

void Register2DReceiver(e2DKind kind, const st2DReceiver& receiver) {
  if (kind < 0 || kind >= Kind2DCount) return;
  // Replaces the whole entry. A default-constructed receiver therefore unregisters the kind, since
  // its null callbacks are skipped by the 2D setters.
  R().receivers[kind] = receiver;
}

void SetTexelOffsetReceiver(void (*setOffset)(float offset)) { R().setTexelOffset = setOffset; }

void SetRenderState(uint32_t state, uint32_t value) {
  stVesk3DModule& m = Module();
  // A value equal to the cached one is not sent. The cache must therefore match the device: a
  // state changed on the device directly would make a later call here skip a set that is needed.
  if (state >= kRenderStateCount || m.renderStates[state] == value) return;
  // Cached before the device is checked, so a value set while there is no device is still
  // remembered.
  m.renderStates[state] = value;
  if (m.device) m.device->SetRenderState(state, value);
}

void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  stVesk3DModule& m = Module();
  if (stage >= kStageCount || type >= kTextureStageStateCount || m.stageStates[stage][type] == value) return;
  m.stageStates[stage][type] = value;
  if (m.device) m.device->SetTextureStageState(stage, type, value);
}

void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) {
  stVesk3DModule& m = Module();
  if (stage >= kStageCount || type >= kSamplerStateCount || m.samplerStates[stage][type] == value) return;
  m.samplerStates[stage][type] = value;
  if (m.device) m.device->SetSamplerState(stage, type, value);
}

// An index out of range reads as 0, the same as a real cached 0. A state that is neither listed
// nor set since SetDefaultState reads as 0xFFFFFFFF.
uint32_t GetRenderState(uint32_t state) { return state < kRenderStateCount ? Module().renderStates[state] : 0; }

uint32_t GetTextureStageState(uint32_t stage, uint32_t type) {
  return stage < kStageCount && type < kTextureStageStateCount ? Module().stageStates[stage][type] : 0;
}

uint32_t GetSamplerState(uint32_t stage, uint32_t type) {
  return stage < kStageCount && type < kSamplerStateCount ? Module().samplerStates[stage][type] : 0;
}

void SetBlendingType(int preset) {
  if (preset < 0 || preset > 7) return;
  // Each part goes through the cache, so going from preset 2 to preset 3 sends only the source
  // factor. Blending itself is not switched on here; SetDefaultState and SetAlphaTestEnable do
  // that.
  SetRenderState(RsBlendOp, kPresets[preset].op);
  SetRenderState(RsSrcBlend, kPresets[preset].src);
  SetRenderState(RsDestBlend, kPresets[preset].dst);
}

// Covers the magnify and minify filters of every stage; the mip filter keeps its value. The texel
// offset goes to 0 whether filtering is turned on or off.
void SetFilterEnable(bool on) {
  if (R().setTexelOffset) R().setTexelOffset(0.0f);
  for (uint32_t s = 0; s < kStageCount; ++s) {
    SetSamplerState(s, SampMagFilter, on ? FilterLinear : FilterPoint);
    SetSamplerState(s, SampMinFilter, on ? FilterLinear : FilterPoint);
  }
  Module().filter = on;
}

bool GetFilterEnable() { return Module().filter; }

void SetAlphaTestEnable(bool on) {
  // Blending is turned on in both cases, so passing false ends only the alpha test. With "greater
  // than 0" as the test, a pixel of alpha 0 is dropped and one of alpha 1/255 is kept.
  SetRenderState(RsAlphaBlendEnable, 1);
  if (on) {
    SetRenderState(RsAlphaTestEnable, 1);
    SetRenderState(RsAlphaFunc, CmpGreater);
    SetRenderState(RsAlphaRef, 0);
  } else {
    SetRenderState(RsAlphaTestEnable, 0);
  }
}

void SetZBufferEnable(bool on) { SetRenderState(RsZEnable, on ? ZbTrue : ZbFalse); }
void SetZWriteEnable(bool on) { SetRenderState(RsZWriteEnable, on ? 1 : 0); }

void SetTexture(uint32_t stage, IDeviceSurface* texture) {
  IGpuDevice* d = GetDevice();
  if (stage >= kStageCount || !d) return;
  // Textures are not cached: each valid call reaches the device, and RestoreState does not bind
  // them again.
  d->SetTexture(stage, texture ? texture->GetGpuTexture() : nullptr);
}

namespace {
struct stFog {
  float start = 0.0f, end = 0.0f;
  uint32_t color = 0;
} g_fog;
}  // namespace

void GetFog(float* start, float* end, uint32_t* color) {
  if (start) *start = g_fog.start;
  if (end) *end = g_fog.end;
  if (color) *color = g_fog.color;
}

void SetFog(float start, float end, uint32_t color) {
  // The distances are only stored for GetFog; no render state is set from them here.
  g_fog = stFog{start, end, color};
  SetRenderState(RsFogColor, color);
}

bool Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil, const stGpuRect* rect) {
  IGpuDevice* d = GetDevice();
  return d && Succeeded(d->Clear(rect ? 1 : 0, rect, flags, color, z, stencil));
}

// Only the outermost pair reaches the device. Begin, Begin, End, End takes the count through 1, 2,
// 1, 0, with the device called on the first and the last. Call EndScene only after a begin that
// returned true, or it closes an outer scene early.
bool BeginScene() {
  stVesk3DModule& m = Module();
  if (m.sceneNesting == 0) {
    // A refused begin leaves the count alone, so the next frame asks the device again.
    if (!m.device || Failed(m.device->BeginScene())) return false;
  }
  ++m.sceneNesting;
  return true;
}

void EndScene() {
  stVesk3DModule& m = Module();
  if (m.sceneNesting == 0) return;  // an end without its begin
  if (--m.sceneNesting == 0 && m.device) m.device->EndScene();
}

int GetSceneNesting() { return Module().sceneNesting; }

void SetViewport(const stGpuRect* rect) {
  if (!rect) {
    ApplyViewport(ClientViewport());
    return;
  }
  // The rectangle holds edges and the viewport holds sizes: left 10 and right 110 give a width of
  // 100. Right and bottom must not be less than left and top, as the differences become unsigned.
  ApplyViewport(stGpuViewport{uint32_t(rect->left), uint32_t(rect->top), uint32_t(rect->right - rect->left),
                              uint32_t(rect->bottom - rect->top), 0.0f, 1.0f});
}

stGpuViewport GetViewport() { return Module().viewport; }

// A refused switch leaves the current objects and the viewport as they were.
bool SetRenderTargetTexture(IDeviceSurface* texture) {
  stVesk3DModule& m = Module();
  // Null means going back to the back buffer, which fails when there is no device or no back
  // buffer.
  if (!texture) {
    if (!ResetRenderTarget()) return false;
    ApplyViewport(ClientViewport());
    UpdateDepthStencil();
    return true;
  }
  if (!texture->SetRenderTarget()) return false;
  // At most one of the two target pointers is set, and RestoreState relies on this to choose what
  // to bind. Neither is owned, so the object must outlive its time as the target.
  m.renderTargetTexture = texture;
  m.renderTargetSurface = nullptr;
  ApplyViewport(stGpuViewport{0, 0, texture->GetWidth(), texture->GetHeight(), 0.0f, 1.0f});
  // Must follow the switch, because the size check asks the device for its current target.
  UpdateDepthStencil();
  return true;
}

bool SetRenderTargetSurface(IDeviceSurface* surface) {
  stVesk3DModule& m = Module();
  if (!surface) {
    if (!ResetRenderTarget()) return false;
    ApplyViewport(ClientViewport());
    UpdateDepthStencil();
    return true;
  }
  if (!surface->SetRenderTarget()) return false;
  m.renderTargetSurface = surface;
  m.renderTargetTexture = nullptr;
  ApplyViewport(stGpuViewport{0, 0, surface->GetWidth(), surface->GetHeight(), 0.0f, 1.0f});
  UpdateDepthStencil();
  return true;
}

bool ResetRenderTarget() {
  stVesk3DModule& m = Module();
  if (!m.device || !m.backBuffer || Failed(m.device->SetRenderTarget(0, m.backBuffer))) return false;
  UpdateDepthStencil();
  ApplyViewport(ClientViewport());
  // Both pointers null stands for the back buffer.
  m.renderTargetTexture = nullptr;
  m.renderTargetSurface = nullptr;
  return true;
}

IDeviceSurface* GetRenderTargetTexture() { return Module().renderTargetTexture; }
IDeviceSurface* GetRenderTargetSurface() { return Module().renderTargetSurface; }

// Binds without comparing sizes and leaves the z states alone; UpdateDepthStencil does both. The
// pointer is kept, not owned, and is used again on later target switches and on restore.
bool SetDepthStencilSurface(IDeviceSurface* surface) {
  stVesk3DModule& m = Module();
  m.depthStencil = surface;
  if (surface) {
    surface->SetDepthStencil();
  } else if (m.device) {
    m.device->SetDepthStencilSurface(nullptr);
  }
  return true;
}

// The depth surface must be at least as large as the target in both directions: for a 1024 x 576
// target, 1024 x 1024 fits and 512 x 1024 does not. The z test and z writes are then set to the
// result, so a target switch overrides what the caller chose for them earlier.
bool UpdateDepthStencil() {
  stVesk3DModule& m = Module();
  bool ok = false;
  if (m.depthStencil && m.device) {
    std::shared_ptr<IGpuSurface> target;
    stGpuSurfaceDesc desc;
    if (Succeeded(m.device->GetRenderTarget(0, &target)) && target && Succeeded(target->GetDesc(&desc))) {
      ok = m.depthStencil->GetWidth() >= desc.width && m.depthStencil->GetHeight() >= desc.height;
    }
  }
  if (ok) m.depthStencil->SetDepthStencil();
  SetZBufferEnable(ok);
  SetZWriteEnable(ok);
  return ok;
}

void SetDefaultState() {
  stVesk3DModule& m = Module();
  int w = 0, h = 0;
  Vesk3DInternal::ClientSize(&w, &h, nullptr);
  // Only recorded here; the device gets it when RestoreState runs.
  m.viewport = stGpuViewport{0, 0, uint32_t(w), uint32_t(h), 1.0e-25f, 1.0f};
  m.renderTargetTexture = m.renderTargetSurface = m.depthStencil = nullptr;
  g_fog = stFog{};

  // Fills every entry with 0xFFFFFFFF as a mark for "not known". The listed entries are then read
  // from the device, so the setters below skip a value only where the device already has it.
  std::memset(m.renderStates, 0xFF, sizeof(m.renderStates));
  std::memset(m.stageStates, 0xFF, sizeof(m.stageStates));
  std::memset(m.samplerStates, 0xFF, sizeof(m.samplerStates));
  if (m.device) {
    for (uint32_t rs : kListedRenderStates) m.device->GetRenderState(rs, &m.renderStates[rs]);
    for (uint32_t s = 0; s < kStageCount; ++s) {
      for (uint32_t t : kListedStageStates) m.device->GetTextureStageState(s, t, &m.stageStates[s][t]);
      for (uint32_t t : kListedSamplerStates) m.device->GetSamplerState(s, t, &m.samplerStates[s][t]);
    }
  }

  SetRenderState(RsLighting, 0);
  SetRenderState(RsZEnable, ZbFalse);
  SetRenderState(RsZWriteEnable, 0);
  SetRenderState(RsAlphaBlendEnable, 1);
  SetRenderState(RsAlphaTestEnable, 0);
  SetRenderState(RsCullMode, CullNone);
  for (uint32_t s = 0; s < kStageCount; ++s) {
    SetSamplerState(s, SampAddressU, AddrWrap);
    SetSamplerState(s, SampAddressV, AddrWrap);
    SetSamplerState(s, SampMagFilter, FilterLinear);
    SetSamplerState(s, SampMinFilter, FilterLinear);
    SetSamplerState(s, SampMipFilter, FilterLinear);
    SetSamplerState(s, SampMaxAnisotropy, m.caps.maxAnisotropy);
    // Only stage 0 combines its texture with the current colour and alpha; the other stages are
    // disabled.
    SetTextureStageState(s, TssColorOp, s == 0 ? TopModulate : TopDisable);
    SetTextureStageState(s, TssColorArg1, TaTexture);
    SetTextureStageState(s, TssColorArg2, TaCurrent);
    SetTextureStageState(s, TssAlphaOp, s == 0 ? TopModulate : TopDisable);
    SetTextureStageState(s, TssAlphaArg1, TaTexture);
    SetTextureStageState(s, TssAlphaArg2, TaCurrent);
  }
  // Set by hand to agree with the linear filters above, since SetFilterEnable was not called.
  m.filter = true;

  stRenderStateBlock& b = m.defaultBlock;
  std::memset(&b, 0, sizeof(b));
  // Copied after the sets above, so the block holds the defaults and not what the device first
  // reported. Unlisted entries stay 0.
  for (uint32_t s = 0; s < kStageCount; ++s) {
    for (uint32_t t : kListedStageStates) b.stageStates[s][t] = m.stageStates[s][t];
    for (uint32_t t : kListedSamplerStates) b.samplerStates[s][t] = m.samplerStates[s][t];
  }
  // Fixed values, not read back from the render states set above.
  b.blendingType = 0;
  b.alphaTest = b.filter = b.zBuffer = b.zWrite = true;
}

void RestoreState() {
  stVesk3DModule& m = Module();
  if (!m.device) return;
  m.device->SetViewport(m.viewport);
  if (m.renderTargetTexture) {
    m.renderTargetTexture->SetRenderTarget();
  } else if (m.renderTargetSurface) {
    m.renderTargetSurface->SetRenderTarget();
  }
  if (m.depthStencil) m.depthStencil->SetDepthStencil();
  // Written straight to the device. The caching setters would find each value equal to its cached
  // copy and send nothing, although the device may have lost it. Unlisted states are not sent
  // again.
  for (uint32_t rs : kListedRenderStates) m.device->SetRenderState(rs, m.renderStates[rs]);
  for (uint32_t s = 0; s < kStageCount; ++s) {
    for (uint32_t t : kListedStageStates) m.device->SetTextureStageState(s, t, m.stageStates[s][t]);
    for (uint32_t t : kListedSamplerStates) m.device->SetSamplerState(s, t, m.samplerStates[s][t]);
  }
  // Depth and stencil are cleared only when there is a depth-stencil surface to clear.
  const uint32_t flags = ClearTarget | (m.depthStencil ? (ClearZBuffer | ClearStencil) : 0);
  m.device->Clear(0, nullptr, flags, 0, 1.0f, 0);
}

void GetRenderStateBlock(stRenderStateBlock* block) {
  if (block) *block = Module().defaultBlock;
}

void SetRenderStateBlock(const stRenderStateBlock& block) {
  SetBlendingType(block.blendingType);
  // Runs before the sampler loop, so the block's own filter values have the last word. The call
  // still updates the filter flag and the texel offset.
  SetFilterEnable(block.filter);
  SetAlphaTestEnable(block.alphaTest);
  SetZBufferEnable(block.zBuffer);
  SetZWriteEnable(block.zWrite);
  for (uint32_t s = 0; s < kStageCount; ++s) {
    // Every listed entry is applied, so a block filled in by hand needs them all; one left at 0 is
    // sent as 0.
    for (uint32_t t : kListedStageStates) SetTextureStageState(s, t, block.stageStates[s][t]);
    for (uint32_t t : kListedSamplerStates) SetSamplerState(s, t, block.samplerStates[s][t]);
  }
}

void SetClipRect2D(bool on, stGpuRect* rect) {
  const stVesk3DHost& host = GetHost();
  if (on && rect) {
    // Scales the caller's rectangle in place, so passing the same one again scales it twice. Half
    // a pixel is taken off and the fraction dropped: at a scale of 1.25, 100 becomes 125, then
    // 124.5, then 124, while 0 stays 0.
    rect->left = int32_t(std::trunc(host.scaleX(float(rect->left)) - 0.5f));
    rect->right = int32_t(std::trunc(host.scaleX(float(rect->right)) - 0.5f));
    rect->top = int32_t(std::trunc(host.scaleY(float(rect->top)) - 0.5f));
    rect->bottom = int32_t(std::trunc(host.scaleY(float(rect->bottom)) - 0.5f));
  }
  for (const st2DReceiver& r : R().receivers) {
    // Turning clipping on with a null rectangle has the same effect as turning it off.
    if (r.setClipRect) r.setClipRect(on ? rect : nullptr);
  }
}

// Nothing is stored here, so a kind that registers later does not receive the current scale. The
// same holds for clipping and perspective.
void SetScale2D(bool on, float x, float y, float factor) {
  for (const st2DReceiver& r : R().receivers) {
    if (r.setScale) r.setScale(on, x, y, factor);
  }
}

void SetPerspective2D(bool on, float x, float y, float focus) {
  for (const st2DReceiver& r : R().receivers) {
    if (r.setPerspective) r.setPerspective(on, x, y, focus);
  }
}

}  // namespace Vesk3D
