/*
 * Fixes the numbers and plain records that pass between the engine and a render device. Result
 * codes come back as a signed GpuResult, whose sign alone separates success from failure. States,
 * formats and flags travel as raw uint32_t values, so a stored number can go straight into a
 * device call and must keep its value. Many capability sets hold one bit per enum value, so a
 * caller can derive the bit to test from the value it wants to use. The records start from
 * defaults that mean nothing set or supported, apart from a few usable presets such as windowed
 * presentation.
 */
#pragma once
// Numbers of the render-device seam. The values are those of the Direct3D 9 interface, because stored
// data (3D materials, state blocks) keeps them raw; the names are our own. Keep every such number here.
#include <cstdint>

typedef int32_t GpuResult;  // 0 success, 1 "not yet", negative failure

namespace Gpu {

// The first character lands in the lowest byte, so the code reads in order in little-endian
// memory: FourCC('D', 'X', 'T', '1') is 0x31545844. The uint8_t casts stop a negative char from
// spreading its sign over the higher bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
// The top bit of 0x88760000 makes each result negative, which is what Failed tests. The code must
// stay below 0x10000 or it would alter the facility bits: 2156 is 0x86C and gives 0x8876086C.
constexpr GpuResult DeviceError(uint32_t code) { return GpuResult(0x88760000u | code); }

// Result codes.
enum : GpuResult {
  Ok = 0,
  // Positive, so Succeeded(NotYet) is true. Code that waits for a query has to compare with Ok or
  // NotYet instead of using Succeeded.
  NotYet = 1,  // a query that has no answer yet
  ErrFail = GpuResult(0x80004005u),
  ErrOutOfMemory = GpuResult(0x8007000Eu),
  ErrInvalidArg = GpuResult(0x80070057u),
  ErrOutOfVideoMemory = DeviceError(380),
  ErrWasStillDrawing = DeviceError(540),
  ErrWrongTextureFormat = DeviceError(2072),
  ErrUnsupportedColorOperation = DeviceError(2073),
  ErrUnsupportedColorArg = DeviceError(2074),
  ErrUnsupportedAlphaOperation = DeviceError(2075),
  ErrUnsupportedAlphaArg = DeviceError(2076),
  ErrTooManyOperations = DeviceError(2077),
  ErrConflictingTextureFilter = DeviceError(2078),
  ErrUnsupportedFactorValue = DeviceError(2079),
  ErrConflictingRenderState = DeviceError(2081),
  ErrUnsupportedTextureFilter = DeviceError(2082),
  ErrConflictingTexturePalette = DeviceError(2086),
  ErrDriverInternalError = DeviceError(2087),
  ErrNotFound = DeviceError(2150),
  ErrMoreData = DeviceError(2151),
  // ErrDeviceLost means wait, while ErrDeviceNotReset means the device is back and Reset may be
  // called; a recovery loop must tell the two apart.
  ErrDeviceLost = DeviceError(2152),
  ErrDeviceNotReset = DeviceError(2153),
  ErrNotAvailable = DeviceError(2154),
  ErrInvalidDevice = DeviceError(2155),
  ErrInvalidCall = DeviceError(2156),
  // Errors of the mesh and image helpers, listed for the error texts.
  ErrCannotModifyIndexBuffer = DeviceError(2900),
  ErrInvalidMesh = DeviceError(2901),
  ErrCannotAttrSort = DeviceError(2902),
  ErrSkinningNotSupported = DeviceError(2903),
  ErrTooManyInfluences = DeviceError(2904),
  ErrInvalidData = DeviceError(2905),
};
inline bool Failed(GpuResult r) { return r < 0; }
inline bool Succeeded(GpuResult r) { return r >= 0; }

// Pixel, depth and buffer formats.
enum eFormat : uint32_t {
  FmtUnknown = 0,
  FmtR8G8B8 = 20,
  // Channel names run from the highest bits down, so a pixel is 0xAARRGGBB and lies in
  // little-endian memory as B, G, R, A. FmtA8B8G8R8 lies there as R, G, B, A.
  FmtA8R8G8B8 = 21,
  FmtX8R8G8B8 = 22,
  FmtR5G6B5 = 23,
  FmtX1R5G5B5 = 24,
  FmtA1R5G5B5 = 25,
  FmtA4R4G4B4 = 26,
  FmtR3G3B2 = 27,
  FmtA8 = 28,
  FmtA8R3G3B2 = 29,
  FmtX4R4G4B4 = 30,
  FmtA2B10G10R10 = 31,
  FmtA8B8G8R8 = 32,
  FmtX8B8G8R8 = 33,
  FmtG16R16 = 34,
  FmtA2R10G10B10 = 35,
  FmtA16B16G16R16 = 36,
  FmtA8P8 = 40,
  FmtP8 = 41,
  FmtL8 = 50,
  FmtA8L8 = 51,
  FmtA4L4 = 52,
  FmtV8U8 = 60,
  FmtL6V5U5 = 61,
  FmtX8L8V8U8 = 62,
  FmtQ8W8V8U8 = 63,
  FmtV16U16 = 64,
  FmtA2W10V10U10 = 67,
  // The packed formats from here to FmtG8R8_G8B8 store two neighbouring pixels in 4 bytes with
  // shared components, so a single pixel cannot be addressed alone.
  FmtUYVY = FourCC('U', 'Y', 'V', 'Y'),
  FmtR8G8_B8G8 = FourCC('R', 'G', 'B', 'G'),
  FmtYUY2 = FourCC('Y', 'U', 'Y', '2'),
  FmtG8R8_G8B8 = FourCC('G', 'R', 'G', 'B'),
  // The DXT formats store blocks of 4 x 4 pixels, 8 bytes each for DXT1 and 16 for the others. An
  // 8 x 8 DXT1 level has 4 blocks, 32 bytes. DXT2 and DXT4 differ from DXT3 and DXT5 only in
  // holding colours already multiplied by alpha.
  FmtDXT1 = FourCC('D', 'X', 'T', '1'),
  FmtDXT2 = FourCC('D', 'X', 'T', '2'),
  FmtDXT3 = FourCC('D', 'X', 'T', '3'),
  FmtDXT4 = FourCC('D', 'X', 'T', '4'),
  FmtDXT5 = FourCC('D', 'X', 'T', '5'),
  FmtD16Lockable = 70,
  FmtD32 = 71,
  FmtD15S1 = 73,
  FmtD24S8 = 75,
  FmtD24X8 = 77,
  FmtD24X4S4 = 79,
  FmtD16 = 80,
  FmtL16 = 81,
  FmtD32FLockable = 82,
  FmtD24FS8 = 83,
  FmtVertexData = 100,
  FmtIndex16 = 101,
  FmtIndex32 = 102,
  FmtQ16W16V16U16 = 110,
  FmtR16F = 111,
  FmtG16R16F = 112,
  FmtA16B16G16R16F = 113,
  FmtR32F = 114,
  FmtG32R32F = 115,
  FmtA32B32G32R32F = 116,
  FmtCxV8U8 = 117,
};

// Render states.
enum eRenderState : uint32_t {
  RsZEnable = 7,
  RsFillMode = 8,
  RsShadeMode = 9,
  RsZWriteEnable = 14,
  RsAlphaTestEnable = 15,
  RsLastPixel = 16,
  RsSrcBlend = 19,
  RsDestBlend = 20,
  RsCullMode = 22,
  RsZFunc = 23,
  RsAlphaRef = 24,
  RsAlphaFunc = 25,
  RsDitherEnable = 26,
  RsAlphaBlendEnable = 27,
  RsFogEnable = 28,
  RsSpecularEnable = 29,
  RsFogColor = 34,
  RsFogTableMode = 35,
  // Fog start, end and density, like the point sizes and depth biases, are floats passed as their
  // bit pattern in the uint32_t value: 1.0f is 0x3F800000. A numeric cast would pass 1, a tiny
  // float.
  RsFogStart = 36,
  RsFogEnd = 37,
  RsFogDensity = 38,
  RsRangeFogEnable = 48,
  RsStencilEnable = 52,
  RsStencilFail = 53,
  RsStencilZFail = 54,
  RsStencilPass = 55,
  RsStencilFunc = 56,
  RsStencilRef = 57,
  RsStencilMask = 58,
  RsStencilWriteMask = 59,
  RsTextureFactor = 60,
  // Coordinate set n up to 7 is RsWrap0 + n. The run does not go on to set 8, because RsWrap0 + 8
  // is RsClipping; sets 8 to 15 are RsWrap8 + (n - 8).
  RsWrap0 = 128,  // to RsWrap7 = 135
  RsClipping = 136,
  RsLighting = 137,
  RsAmbient = 139,
  RsFogVertexMode = 140,
  RsColorVertex = 141,
  RsLocalViewer = 142,
  RsNormalizeNormals = 143,
  RsDiffuseMaterialSource = 145,
  RsSpecularMaterialSource = 146,
  RsAmbientMaterialSource = 147,
  RsEmissiveMaterialSource = 148,
  RsVertexBlend = 151,
  RsClipPlaneEnable = 152,
  RsPointSize = 154,
  RsPointSizeMin = 155,
  RsPointSpriteEnable = 156,
  RsPointScaleEnable = 157,
  RsPointScaleA = 158,
  RsPointScaleB = 159,
  RsPointScaleC = 160,
  RsMultisampleAntialias = 161,
  RsMultisampleMask = 162,
  RsPatchEdgeStyle = 163,
  RsDebugMonitorToken = 165,
  RsPointSizeMax = 166,
  RsIndexedVertexBlendEnable = 167,
  RsColorWriteEnable = 168,
  RsTweenFactor = 170,
  RsBlendOp = 171,
  RsPositionDegree = 172,
  RsNormalDegree = 173,
  RsScissorTestEnable = 174,
  RsSlopeScaleDepthBias = 175,
  RsAntialiasedLineEnable = 176,
  RsMinTessellationLevel = 178,
  RsMaxTessellationLevel = 179,
  RsAdaptiveTessX = 180,
  RsAdaptiveTessY = 181,
  RsAdaptiveTessZ = 182,
  RsAdaptiveTessW = 183,
  RsEnableAdaptiveTessellation = 184,
  // The RsCcwStencil states take effect only while this is on; otherwise the plain stencil states
  // serve both windings.
  RsTwoSidedStencilMode = 185,
  RsCcwStencilFail = 186,
  RsCcwStencilZFail = 187,
  RsCcwStencilPass = 188,
  RsCcwStencilFunc = 189,
  // Masks for targets 1 to 3 are 189 + n, but target 0 uses RsColorWriteEnable (168), so the index
  // formula must not be used for it.
  RsColorWriteEnable1 = 190,
  RsColorWriteEnable2 = 191,
  RsColorWriteEnable3 = 192,
  RsBlendFactor = 193,
  RsSrgbWriteEnable = 194,
  RsDepthBias = 195,
  RsWrap8 = 198,  // to RsWrap15 = 205
  RsSeparateAlphaBlendEnable = 206,
  RsSrcBlendAlpha = 207,
  RsDestBlendAlpha = 208,
  RsBlendOpAlpha = 209,
};
// One more than the highest state, RsBlendOpAlpha (209), so an array of this size can be indexed
// by state number. The numbering has gaps, so being below the count does not make a number a known
// state.
constexpr uint32_t kRenderStateCount = 210;  // state numbers are below this

enum eBlend : uint32_t {
  BlendZero = 1,
  BlendOne = 2,
  BlendSrcColor = 3,
  BlendInvSrcColor = 4,
  BlendSrcAlpha = 5,
  BlendInvSrcAlpha = 6,
  BlendDestAlpha = 7,
  BlendInvDestAlpha = 8,
  BlendDestColor = 9,
  BlendInvDestColor = 10,
  BlendSrcAlphaSat = 11,
  BlendBothSrcAlpha = 12,
  BlendBothInvSrcAlpha = 13,
  BlendBlendFactor = 14,
  BlendInvBlendFactor = 15,
};
enum eBlendOp : uint32_t {
  BlendOpAdd = 1,
  BlendOpSubtract = 2,
  BlendOpRevSubtract = 3,
  BlendOpMin = 4,
  BlendOpMax = 5
};
// The value names the winding that is thrown away, not the one that is kept.
enum eCull : uint32_t { CullNone = 1, CullCw = 2, CullCcw = 3 };
// Value minus 1 is a set of accepted outcomes: 1 less, 2 equal, 4 greater. CmpLessEqual is 1 + (1
// | 2) = 4 and CmpNotEqual is 1 + (1 | 4) = 6.
enum eCmp : uint32_t {
  CmpNever = 1,
  CmpLess = 2,
  CmpEqual = 3,
  CmpLessEqual = 4,
  CmpGreater = 5,
  CmpNotEqual = 6,
  CmpGreaterEqual = 7,
  CmpAlways = 8,
};
enum eZBuffer : uint32_t { ZbFalse = 0, ZbTrue = 1, ZbUseW = 2 };
enum eFill : uint32_t { FillPoint = 1, FillWireframe = 2, FillSolid = 3 };
enum eShade : uint32_t { ShadeFlat = 1, ShadeGouraud = 2, ShadePhong = 3 };
// The Sat operations stop at the ends of the range and the plain ones wrap: with 8 stencil bits,
// 255 stays 255 under StencilIncrSat and becomes 0 under StencilIncr.
enum eStencilOp : uint32_t {
  StencilKeep = 1,
  StencilZero = 2,
  StencilReplace = 3,
  StencilIncrSat = 4,
  StencilDecrSat = 5,
  StencilInvert = 6,
  StencilIncr = 7,
  StencilDecr = 8
};
enum eFogMode : uint32_t { FogNone = 0, FogExp = 1, FogExp2 = 2, FogLinear = 3 };
enum eMaterialSource : uint32_t { MaterialSourceMaterial = 0, MaterialSourceColor1 = 1, MaterialSourceColor2 = 2 };
enum eDegree : uint32_t { DegreeLinear = 1, DegreeQuadratic = 2, DegreeCubic = 3, DegreeQuintic = 5 };
enum eColorWrite : uint32_t { ColorWriteRed = 1, ColorWriteGreen = 2, ColorWriteBlue = 4, ColorWriteAlpha = 8 };

// Texture-stage states.
enum eTextureStageState : uint32_t {
  TssColorOp = 1,
  TssColorArg1 = 2,
  TssColorArg2 = 3,
  TssAlphaOp = 4,
  TssAlphaArg1 = 5,
  TssAlphaArg2 = 6,
  TssBumpEnvMat00 = 7,
  TssBumpEnvMat01 = 8,
  TssBumpEnvMat10 = 9,
  TssBumpEnvMat11 = 10,
  TssTexCoordIndex = 11,
  TssBumpEnvLScale = 22,
  TssBumpEnvLOffset = 23,
  TssTextureTransformFlags = 24,
  TssColorArg0 = 26,
  TssAlphaArg0 = 27,
  TssResultArg = 28,
  TssConstant = 32,
};
// Highest state plus one (TssConstant is 32). Slot 0 and the gaps in the numbering name no state.
constexpr uint32_t kTextureStageStateCount = 33;
constexpr uint32_t kStageCount = 4;  // texture stages and samplers the device offers (the engine uses 0 to 3)

enum eTextureOp : uint32_t {
  // As a stage's colour operation this ends the chain: that stage and all later ones are skipped,
  // whatever they are set to.
  TopDisable = 1,
  TopSelectArg1 = 2,
  TopSelectArg2 = 3,
  TopModulate = 4,
  TopModulate2x = 5,
  TopModulate4x = 6,
  TopAdd = 7,
  TopAddSigned = 8,
  TopAddSigned2x = 9,
  TopSubtract = 10,
  TopAddSmooth = 11,
  TopBlendDiffuseAlpha = 12,
  TopBlendTextureAlpha = 13,
  TopBlendFactorAlpha = 14,
  TopBlendTextureAlphaPm = 15,
  TopBlendCurrentAlpha = 16,
  TopPremodulate = 17,
  TopModulateAlphaAddColor = 18,
  TopModulateColorAddAlpha = 19,
  TopModulateInvAlphaAddColor = 20,
  TopModulateInvColorAddAlpha = 21,
  TopBumpEnvMap = 22,
  TopBumpEnvMapLuminance = 23,
  TopDotProduct3 = 24,
  TopMultiplyAdd = 25,
  TopLerp = 26,
};
// Texture-stage arguments: a source in the low bits, modifiers above.
enum eTextureArg : uint32_t {
  TaDiffuse = 0,
  TaCurrent = 1,
  TaTexture = 2,
  TaTFactor = 3,
  TaSpecular = 4,
  TaTemp = 5,
  TaConstant = 6,
  // Masks out the source before comparing it. TaTexture | TaComplement is 0x12: the mask leaves 2,
  // the texture, and bit 0x10 asks for one minus its value.
  TaSelectMask = 0x0F,
  TaComplement = 0x10,
  TaAlphaReplicate = 0x20,
};

// Sampler states.
enum eSamplerState : uint32_t {
  SampAddressU = 1,
  SampAddressV = 2,
  SampAddressW = 3,
  SampBorderColor = 4,
  SampMagFilter = 5,
  SampMinFilter = 6,
  SampMipFilter = 7,
  // The bias is a float passed as its bit pattern, not as an integer.
  SampMipMapLodBias = 8,
  SampMaxMipLevel = 9,
  SampMaxAnisotropy = 10,
  SampSrgbTexture = 11,
  SampElementIndex = 12,
  SampDMapOffset = 13,
};
constexpr uint32_t kSamplerStateCount = 14;
enum eTextureAddress : uint32_t { AddrWrap = 1, AddrMirror = 2, AddrClamp = 3, AddrBorder = 4, AddrMirrorOnce = 5 };
enum eTextureFilter : uint32_t {
  FilterNone = 0,
  FilterPoint = 1,
  FilterLinear = 2,
  FilterAnisotropic = 3,
  FilterPyramidalQuad = 6,
  FilterGaussianQuad = 7
};

// Flexible vertex format bits. Positions are always screen-space here (XYZRHW).
enum eFvf : uint32_t {
  FvfXyz = 0x002,
  FvfXyzRhw = 0x004,
  // Compare the masked value as a whole, since the position kinds are codes within this field and
  // not independent flags.
  FvfPositionMask = 0x400E,
  FvfNormal = 0x010,
  FvfPSize = 0x020,
  FvfDiffuse = 0x040,
  FvfSpecular = 0x080,
  // The number of coordinate sets is a count, not flags: (fvf & FvfTexCountMask) >>
  // FvfTexCountShift. FvfXyzRhw | FvfDiffuse | FvfTex1 is 0x144 and gives 1, while FvfTex1 |
  // FvfTex2 would read as 3 sets.
  FvfTexCountMask = 0xF00,
  FvfTexCountShift = 8,
  FvfTex0 = 0x000,
  FvfTex1 = 0x100,
  FvfTex2 = 0x200,
  FvfTex3 = 0x300,
  FvfTex4 = 0x400,
};

// Transform states: the fixed-function path turns untransformed vertices (FvfXyz) by world x view x
// projection, row vectors, 16 floats row by row.
enum eTransformState : uint32_t { TsView = 2, TsProjection = 3, TsWorld = 256 };

// Draw calls count primitives, not vertices. For n primitives a triangle list reads 3n vertices, a
// strip or fan n + 2, a line list 2n and a line strip n + 1; 4 triangles take 12 vertices as a
// list and 6 as a strip.
enum ePrimitive : uint32_t {
  PrimPointList = 1,
  PrimLineList = 2,
  PrimLineStrip = 3,
  PrimTriangleList = 4,
  PrimTriangleStrip = 5,
  PrimTriangleFan = 6
};

enum ePool : uint32_t { PoolDefault = 0, PoolManaged = 1, PoolSystemMem = 2, PoolScratch = 3 };
enum eUsage : uint32_t {
  UsageRenderTarget = 0x1,
  UsageDepthStencil = 0x2,
  UsageWriteOnly = 0x8,
  UsageDynamic = 0x200,
  UsageAutoGenMipMap = 0x400
};
// LockNoOverwrite is the caller's promise to leave data alone that earlier draws may still read.
// LockDiscard gives up the old contents, so everything needed must be written again.
enum eLock : uint32_t { LockReadOnly = 0x10, LockNoOverwrite = 0x1000, LockDiscard = 0x2000 };
enum eResourceType : uint32_t {
  RtypeSurface = 1,
  RtypeVolume = 2,
  RtypeTexture = 3,
  RtypeVolumeTexture = 4,
  RtypeCubeTexture = 5,
  RtypeVertexBuffer = 6,
  RtypeIndexBuffer = 7
};
enum eClear : uint32_t { ClearTarget = 0x1, ClearZBuffer = 0x2, ClearStencil = 0x4 };

enum eDeviceType : uint32_t { DevHal = 1, DevRef = 2, DevSw = 3 };
// The software, hardware and mixed vertex processing flags exclude one another, and a pure device
// goes with the hardware one.
enum eCreateFlags : uint32_t {
  CreateFpuPreserve = 0x02,
  CreateMultithreaded = 0x04,
  CreatePureDevice = 0x10,
  CreateSoftwareVertexProcessing = 0x20,
  CreateHardwareVertexProcessing = 0x40,
  CreateMixedVertexProcessing = 0x80,
};
enum eSwapEffect : uint32_t { SwapDiscard = 1, SwapFlip = 2, SwapCopy = 3 };
enum ePresentInterval : uint32_t {
  PresentIntervalDefault = 0,
  PresentIntervalOne = 1,
  PresentIntervalImmediate = 0x80000000u
};
enum ePresentFlags : uint32_t { PresentFlagLockableBackBuffer = 0x1 };
enum eMultisample : uint32_t { MultisampleNone = 0 };
enum eQuery : uint32_t { QueryEvent = 8 };
enum eIssue : uint32_t { IssueEnd = 0x1, IssueBegin = 0x2 };
// Sends queued commands on their way; without it, a loop polling a query may wait for work that
// was never submitted.
enum eGetData : uint32_t { GetDataFlush = 0x1 };

// Capability bits (stGpuCaps).
enum eDevCaps : uint32_t {
  DevCapsHwTransformAndLight = 0x10000,
  DevCapsHwRasterization = 0x80000,
  DevCapsPureDevice = 0x100000
};
enum eCaps2 : uint32_t { Caps2CanAutoGenMipMap = 0x40000000 };
enum eRasterCaps : uint32_t {
  RasterDither = 0x1,
  RasterZTest = 0x10,
  RasterAnisotropy = 0x20000,
  RasterWBuffer = 0x40000,
  RasterScissorTest = 0x1000000,
  RasterDepthBias = 0x4000000
};
// The bit for a comparison is 1 << (eCmp value - 1): CmpLessEqual is 4 and its bit is 0x8.
// eBlendCaps follows eBlend the same way up to BlendBlendFactor, and eStencilCaps follows
// eStencilOp.
enum eCmpCaps : uint32_t {
  CmpCapsNever = 0x1,
  CmpCapsLess = 0x2,
  CmpCapsEqual = 0x4,
  CmpCapsLessEqual = 0x8,
  CmpCapsGreater = 0x10,
  CmpCapsNotEqual = 0x20,
  CmpCapsGreaterEqual = 0x40,
  CmpCapsAlways = 0x80
};
enum eBlendCaps : uint32_t {
  BlendCapsZero = 0x1,
  BlendCapsOne = 0x2,
  BlendCapsSrcColor = 0x4,
  BlendCapsInvSrcColor = 0x8,
  BlendCapsSrcAlpha = 0x10,
  BlendCapsInvSrcAlpha = 0x20,
  BlendCapsDestAlpha = 0x40,
  BlendCapsInvDestAlpha = 0x80,
  BlendCapsDestColor = 0x100,
  BlendCapsInvDestColor = 0x200,
  BlendCapsSrcAlphaSat = 0x400,
  BlendCapsBothSrcAlpha = 0x800,
  BlendCapsBothInvSrcAlpha = 0x1000,
  BlendCapsBlendFactor = 0x2000,
};
enum eTextureCaps : uint32_t {
  TexCapsPerspective = 0x1,
  // A restriction, not an ability: sizes must be powers of two. With TexCapsNonPow2Conditional
  // also set, other sizes work under limits such as clamped addressing and no mip levels.
  TexCapsPow2 = 0x2,
  TexCapsAlpha = 0x4,
  TexCapsSquareOnly = 0x20,
  TexCapsNonPow2Conditional = 0x100,
  TexCapsCubeMap = 0x800,
  TexCapsMipMap = 0x4000
};
// Minifying bits are 0x100 << (filter - 1) and magnifying ones 0x1000000 << (filter - 1), for
// point, linear and anisotropic.
enum eFilterCaps : uint32_t {
  FilterCapsMinPoint = 0x100,
  FilterCapsMinLinear = 0x200,
  FilterCapsMinAnisotropic = 0x400,
  FilterCapsMagPoint = 0x1000000,
  FilterCapsMagLinear = 0x2000000,
  FilterCapsMagAnisotropic = 0x4000000
};
enum eAddressCaps : uint32_t {
  AddrCapsWrap = 0x1,
  AddrCapsMirror = 0x2,
  AddrCapsClamp = 0x4,
  AddrCapsBorder = 0x8,
  AddrCapsIndependentUV = 0x10,
  // Breaks the pattern of one bit per address mode: AddrMirrorOnce is 5, but 1 << 4 is taken by
  // AddrCapsIndependentUV.
  AddrCapsMirrorOnce = 0x20
};
enum eStencilCaps : uint32_t {
  StencilCapsKeep = 0x1,
  StencilCapsZero = 0x2,
  StencilCapsReplace = 0x4,
  StencilCapsIncrSat = 0x8,
  StencilCapsDecrSat = 0x10,
  StencilCapsInvert = 0x20,
  StencilCapsIncr = 0x40,
  StencilCapsDecr = 0x80,
  StencilCapsTwoSided = 0x100
};

// Shader versions as the device reports them.
constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
// Minor must stay below 256 to keep out of the major byte. Version 2.0 is 0xFFFF0200, so versions
// of one shader kind compare as plain numbers; vertex and pixel versions must not be compared with
// each other.
constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

// The engine's back buffer.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 576;

}  // namespace Gpu

// Records of the seam.
struct stGpuRect {  // left and top inside, right and bottom outside
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct stGpuViewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct stGpuDisplayMode {
  uint32_t width = 0, height = 0, refreshRate = 0;
  uint32_t format = Gpu::FmtUnknown;
};

struct stGpuAdapterIdentifier {
  char driver[512] = {};
  char description[512] = {};
  char deviceName[32] = {};
  uint32_t product = 0, version = 0, subVersion = 0, build = 0;  // driver version parts
  // Test for 0 and 1 before unpacking: the day is the low byte, the month the next one and the
  // year the upper 16 bits.
  uint32_t whqlLevel =
      0;  // 0 not certified, 1 certified without a date, else the date as (year << 16 | month << 8 | day)
};

struct stGpuSurfaceDesc {
  uint32_t format = Gpu::FmtUnknown;
  uint32_t type = Gpu::RtypeSurface;
  uint32_t usage = 0;
  uint32_t pool = Gpu::PoolDefault;
  uint32_t width = 0, height = 0;
};

struct stGpuLockedRect {
  // May be larger than the width times the pixel size, so row y starts at bits + y * pitch,
  // counted in bytes.
  int32_t pitch = 0;  // bytes per row
  void* bits = nullptr;
};

struct stGpuVertexBufferDesc {
  uint32_t usage = 0, fvf = 0, pool = Gpu::PoolDefault, size = 0;
};

// Declared only by name, as a pointer needs no more; IGpuDevice.h, which defines it, includes this
// header.
class IGpuWindow;
struct stGpuPresentParams {
  uint32_t backBufferWidth = 0, backBufferHeight = 0;
  uint32_t backBufferFormat = Gpu::FmtUnknown;
  uint32_t backBufferCount = 1;
  uint32_t multisampleType = Gpu::MultisampleNone, multisampleQuality = 0;
  uint32_t swapEffect = Gpu::SwapDiscard;
  // A plain pointer that owns nothing, so the window must outlive its use by the device.
  IGpuWindow* deviceWindow = nullptr;
  bool windowed = true;
  bool enableAutoDepthStencil = false;
  // Counts only when enableAutoDepthStencil is set.
  uint32_t autoDepthStencilFormat = Gpu::FmtUnknown;
  uint32_t flags = 0;
  uint32_t fullScreenRefreshRate = 0;
  uint32_t presentationInterval = Gpu::PresentIntervalDefault;
};

// The device's capabilities, with the bit sets of the Direct3D 9 capability record.
struct stGpuCaps {
  // The zero defaults below mean no support, so a record that was not filled in claims no
  // abilities.
  uint32_t deviceType = Gpu::DevHal;
  uint32_t caps2 = 0;
  uint32_t devCaps = 0;
  uint32_t rasterCaps = 0;
  uint32_t zCmpCaps = 0;
  uint32_t srcBlendCaps = 0, destBlendCaps = 0;
  uint32_t textureCaps = 0, textureFilterCaps = 0, textureAddressCaps = 0;
  uint32_t stencilCaps = 0;
  uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
  uint32_t maxTextureRepeat = 0, maxTextureAspectRatio = 0, maxAnisotropy = 0;
  float maxVertexW = 0.0f;
  float guardBandLeft = 0.0f, guardBandTop = 0.0f, guardBandRight = 0.0f, guardBandBottom = 0.0f;
  float maxPointSize = 0.0f;
  uint32_t maxPrimitiveCount = 0, maxVertexIndex = 0;
  uint32_t maxTextureBlendStages = 0, maxSimultaneousTextures = 0;
  uint32_t maxActiveLights = 0, maxVertexBlendMatrices = 0, maxVertexBlendMatrixIndex = 0;
  uint32_t vertexShaderVersion = 0, pixelShaderVersion = 0, maxVertexShaderConst = 0;
  int32_t vs20DynamicFlowControlDepth = 0, vs20StaticFlowControlDepth = 0;
};
