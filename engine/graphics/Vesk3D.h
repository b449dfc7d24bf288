#pragma once
// The engine's render device: creation, loss and reset, present, format codes and texts, and the drawing
// state in front of the device (state caches, blending presets, viewport, scenes, render targets, the
// default state block, the 2D settings shared by every 2D kind).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/graphics/IDeviceSurface.h"
#include "engine/graphics/IResourceDevice.h"
#include "platform/gpu/IGpuDevice.h"

// The engine's copy of the device capabilities.
struct stDeviceCaps {
  bool pureDevice, hwTransformAndLight, hwRasterization;
  uint32_t deviceType;
  bool minAnisotropic, magAnisotropic, dither, depthBias, wBuffer, autoGenMipMap;
  bool zCmpAlways, zCmpEqual, zCmpGreater, zCmpGreaterEqual, zCmpLess, zCmpLessEqual, zCmpNever, zCmpNotEqual;
  bool srcBlendFactor, srcBothInvSrcAlpha, srcBothSrcAlpha, srcDestAlpha, srcDestColor, srcInvDestAlpha,
      srcInvDestColor, srcInvSrcAlpha, srcInvSrcColor, srcOne, srcSrcAlpha, srcSrcAlphaSat, srcSrcColor, srcZero;
  bool destBlendFactor, destBothInvSrcAlpha, destBothSrcAlpha, destDestAlpha, destDestColor, destInvDestAlpha,
      destInvDestColor, destInvSrcAlpha, destInvSrcColor, destOne, destSrcAlpha, destSrcAlphaSat, destSrcColor,
      destZero;
  bool cubeMap, mipMap, perspective, pow2, squareOnly;
  bool addressBorder, addressClamp, addressIndependentUV, addressMirror, addressMirrorOnce, addressWrap;
  uint32_t maxAnisotropy, maxTextureWidth, maxTextureHeight, maxTextureRepeat, maxTextureAspectRatio;
  bool stencilKeep, stencilZero, stencilReplace, stencilIncrSat, stencilDecrSat, stencilInvert, stencilIncr,
      stencilDecr, stencilTwoSided;
  float maxVertexW, guardBandLeft, guardBandTop, guardBandRight, guardBandBottom, maxPointSize;
  uint32_t maxPrimitiveCount, maxVertexIndex, maxTextureBlendStages, maxSimultaneousTextures, maxActiveLights,
      maxVertexBlendMatrices, maxVertexBlendMatrixIndex, vertexShaderVersion, pixelShaderVersion, maxVertexShaderConst;
  int32_t dynamicFlowControlDepth, staticFlowControlDepth;
};

// The 2D defaults that the engine's 3D code returns to.
struct stRenderStateBlock {
  uint32_t samplerStates[Gpu::kStageCount][Gpu::kSamplerStateCount];
  uint32_t stageStates[Gpu::kStageCount][Gpu::kTextureStageStateCount];
  int32_t blendingType;
  bool alphaTest, filter, zBuffer, zWrite;
};

// What the device needs of the rest of the engine (screen settings, message box, frame pacing). The engine
// core connects these at start-up; the defaults describe a 1024 x 576 window and print boxes to stderr.
struct stVesk3DHost {
  std::function<void(int* width, int* height, bool* windowed)> getScreenInfo;
  std::function<float(float)> scaleX, scaleY;  // virtual screen units to window pixels
  std::function<bool()> getGpuSync;
  std::function<void(const char* caption, const char* text)> messageBox;  // error icon
  std::function<void()> prePresentWait;
  std::function<void()> exit;
  std::function<void(int milliseconds)> sleep;
};

namespace Vesk3D {

// --- Engine format codes ------------------------------------------------------------------------------
enum eFormatList { FormatListTexture, FormatListRenderTarget, FormatListDepthStencil };

// --- Facades told of device loss and reset, in this order -------------------------------------------
enum eDeviceListener {
  ListenerTexture,
  ListenerSurface,
  ListenerSprite,
  ListenerSprite3D,
  ListenerPrimitive,
  ListenerPrimitive3D,
  ListenerLine,
  ListenerLine3D,
  ListenerPoint,
  ListenerPoint3D,
  ListenerModelEx,
  ListenerGridMesh,
  ListenerSimple,  // loss: VeskSimple::Finalize, reset: VeskSimple::OnResetDevice
  ListenerShaderFx,
  ListenerDialog,
  ListenerCount
};
// A facade registers its two operations when it starts and clears them (none, none) when it stops.
void RegisterDeviceListener(eDeviceListener slot, void (*onLostDevice)(), void (*onResetDevice)());

// --- The 2D kinds that share the clip rectangle, scale and perspective, in this order --------------------
enum e2DKind { Kind2DPrimitive, Kind2DSprite, Kind2DLine, Kind2DPoint, Kind2DCount };
struct st2DReceiver {
  void (*setClipRect)(const stGpuRect* rect) = nullptr;  // none: clipping off
  void (*setScale)(bool on, float x, float y, float factor) = nullptr;
  void (*setPerspective)(bool on, float x, float y, float focus) = nullptr;
};
void Register2DReceiver(e2DKind kind, const st2DReceiver& receiver);
// The texture facade's texel offset (VeskTexture::SetOffset), set to 0 by SetFilterEnable.
void SetTexelOffsetReceiver(void (*setOffset)(float offset));

// --- Seams ------------------------------------------------------------------------------------------------
void SetHost(const stVesk3DHost& host);
const stVesk3DHost& GetHost();
// Makes the system object (the adapter and device factory). Default: the software rasterizer. A factory
// that gives none makes Initialize fail as a missing system object does.
void SetSystemFactory(std::function<std::unique_ptr<IGpuSystem>()> factory);

// --- Device (life, present, formats, texts) ------------------------------------------------------------
bool Initialize();
bool CreateDevice(IGpuWindow* focusWindow, bool windowed);
void ResetDevice(bool force);
void Present(IGpuWindow* destination);
void Finalize();
IGpuDevice* GetDevice();
// The device as the resource managers hold it (CGpuResourceDevice.h); none while there is no device.
IResourceDevice* GetResourceDevice();
IGpuSystem* GetSystem();
void GetDeviceCaps(stDeviceCaps* caps);
uint32_t GetFormat(int code, uint32_t format);
const char* GetFormatString(uint32_t format, char* out = nullptr);  // `out` takes at least 32 bytes
const char* GetErrorString(GpuResult result);
bool NeedSoftwareVertexProcessing(uint32_t major, uint32_t minor);
void SelectVertexProcessing(uint32_t major, uint32_t minor);
int GetTextureMemory();  // megabytes
bool LockBackBuffer(void** bits, int* pitch, uint32_t* format, int* width, int* height);
void UnlockBackBuffer();
bool ClipBlitRects(stGpuRect* destination, stGpuRect* source);

// What adapter inspection found (read by tests and the log).
const std::vector<stGpuDisplayMode>& GetDisplayModes();
const std::vector<uint32_t>& GetFormatList(eFormatList list);
stGpuDisplayMode GetDesktopMode();
bool GetFullScreenMode(bool bits32, stGpuDisplayMode* mode);
stGpuPresentParams GetPresentParameters(bool windowed);

// --- Drawing state ------------------------------------------------------------------------------------------
void SetRenderState(uint32_t state, uint32_t value);
void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value);
uint32_t GetRenderState(uint32_t state);  // the cached value
uint32_t GetTextureStageState(uint32_t stage, uint32_t type);
uint32_t GetSamplerState(uint32_t stage, uint32_t type);
void SetBlendingType(int preset);
void SetFilterEnable(bool on);
bool GetFilterEnable();
void SetAlphaTestEnable(bool on);
void SetZBufferEnable(bool on);
void SetZWriteEnable(bool on);
void SetTexture(uint32_t stage, IDeviceSurface* texture);
// The 3D fog's distances and colour: zero until set. SetFog also gives the device the colour; whether draws
// fog is the fog render state's.
void GetFog(float* start, float* end, uint32_t* color);
void SetFog(float start, float end, uint32_t color);

bool Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil, const stGpuRect* rect);
bool BeginScene();
void EndScene();
int GetSceneNesting();
void SetViewport(const stGpuRect* rect);
stGpuViewport GetViewport();  // the viewport record

bool SetRenderTargetTexture(IDeviceSurface* texture);
bool SetRenderTargetSurface(IDeviceSurface* surface);
bool ResetRenderTarget();
IDeviceSurface* GetRenderTargetTexture();
IDeviceSurface* GetRenderTargetSurface();
bool SetDepthStencilSurface(IDeviceSurface* surface);
bool UpdateDepthStencil();

void SetDefaultState();
void RestoreState();
void GetRenderStateBlock(stRenderStateBlock* block);
void SetRenderStateBlock(const stRenderStateBlock& block);

void SetClipRect2D(bool on, stGpuRect* rect);
void SetScale2D(bool on, float x, float y, float factor);
void SetPerspective2D(bool on, float x, float y, float focus);

}  // namespace Vesk3D
