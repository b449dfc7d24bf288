// The device half of Vesk3D: system object, adapter inspection, capabilities, device creation, loss and
// reset, present, format codes and texts.
#include "engine/graphics/Vesk3D.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/core/VeskDefaults.h"
#include "engine/core/VeskLog.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/Vesk3DModule.h"
#include "engine/graphics/VeskResource.h"
#include "engine/graphics/VeskTexture.h"

namespace {

using namespace Gpu;

stVesk3DHost DefaultHost() {
  stVesk3DHost h;
  h.getScreenInfo = [](int* w, int* hh, bool* windowed) {
    if (w) *w = kScreenWidth;
    if (hh) *hh = kScreenHeight;
    if (windowed) *windowed = true;
  };
  h.scaleX = [](float x) { return x; };
  h.scaleY = [](float y) { return y; };
  h.getGpuSync = [] { return false; };
  h.messageBox = [](const char* caption, const char* text) { std::fprintf(stderr, "[%s] %s\n", caption, text); };
  h.prePresentWait = [] {};
  h.exit = [] {};
  h.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  return h;
}

// Host and factory sit beside the module rather than inside it, so ResetModule clears the device
// state while both survive a Finalize and a later Initialize.
struct stStatics {
  stVesk3DModule module;
  stVesk3DHost host = DefaultHost();
  std::function<std::unique_ptr<IGpuSystem>()> factory;
};

// A function-local static is built on first use, so the state is ready even when another file's
// static initialiser calls in early.
stStatics& S() {
  static stStatics s;
  return s;
}

// Pairs a format with its printed name. The table below has two uses: EnumerateAdapter probes the
// adapter with it and GetFormatString looks names up in it. That is why depth and index formats
// are listed too; a format left out is not offered as a texture and prints as UNKNOWN unless
// GetFormatString handles it by itself.
struct stFormatName {
  uint32_t format;
  const char* name;
};
// Every candidate format, in the order the adapter is asked about them.
const stFormatName kCandidates[] = {
    {FmtR5G6B5, "R5G6B5"},
    {FmtX1R5G5B5, "X1R5G5B5"},
    {FmtA1R5G5B5, "A1R5G5B5"},
    {FmtA4R4G4B4, "A4R4G4B4"},
    {FmtR8G8B8, "R8G8B8"},
    {FmtA8R8G8B8, "A8R8G8B8"},
    {FmtX8R8G8B8, "X8R8G8B8"},
    {FmtR3G3B2, "R3G3B2"},
    {FmtA8, "A8"},
    {FmtA8R3G3B2, "A8R3G3B2"},
    {FmtX4R4G4B4, "X4R4G4B4"},
    {FmtA2B10G10R10, "A2B10G10R10"},
    {FmtA2R10G10B10, "A2R10G10B10"},
    {FmtA16B16G16R16, "A16B16G16R16"},
    {FmtA8P8, "A8P8"},
    {FmtP8, "P8"},
    {FmtL8, "L8"},
    {FmtL16, "L16"},
    {FmtA8L8, "A8L8"},
    {FmtA4L4, "A4L4"},
    {FmtV8U8, "V8U8"},
    {FmtQ8W8V8U8, "Q8W8V8U8"},
    {FmtV16U16, "V16U16"},
    {FmtQ16W16V16U16, "Q16W16V16U16"},
    {FmtCxV8U8, "CxV8U8"},
    {FmtL6V5U5, "L6V5U5"},
    {FmtX8L8V8U8, "X8L8V8U8"},
    {FmtA2W10V10U10, "A2W10V10U10"},
    {FmtG8R8_G8B8, "G8R8_G8B8"},
    {FmtR8G8_B8G8, "R8G8_B8G8"},
    {FmtDXT5, "DXT5"},
    {FmtDXT4, "DXT4"},
    {FmtDXT3, "DXT3"},
    {FmtDXT2, "DXT2"},
    {FmtDXT1, "DXT1"},
    {FmtUYVY, "UYVY"},
    {FmtYUY2, "YUY2"},
    {FmtD16Lockable, "D16_LOCKABLE"},
    {FmtD32, "D32"},
    {FmtD15S1, "D15S1"},
    {FmtD24S8, "D24S8"},
    {FmtD24X8, "D24X8"},
    {FmtD24X4S4, "D24X4S4"},
    {FmtD32FLockable, "D32F_LOCKABLE"},
    {FmtD24FS8, "D24FS8"},
    {FmtD16, "D16"},
    {FmtVertexData, "VERTEXDATA"},
    {FmtIndex16, "INDEX16"},
    {FmtIndex32, "INDEX32"},
    {FmtR16F, "R16F"},
    {FmtG16R16F, "G16R16F"},
    {FmtA16B16G16R16F, "A16B16G16R16F"},
    {FmtR32F, "R32F"},
    {FmtG32R32F, "G32R32F"},
    {FmtA32B32G32R32F, "A32B32G32R32F"},
    {FmtG16R16, "G16R16"},
};
// Probed separately from the table above because depth formats are asked for as surfaces with
// depth-stencil usage. A format must be here to reach the depth list that GetFormat searches.
const uint32_t kDepthCandidates[] = {FmtD16, FmtD32, FmtD24S8, FmtD24X8, FmtD24X4S4, FmtD24FS8, FmtD15S1};

// Pairs a result code with the text that GetErrorString puts in the log.
struct stErrorText {
  GpuResult result;
  const char* text;
};
// Searched from the top, so the first entry with a matching code supplies the text. Codes that are
// not listed fall back to the generic text in GetErrorString.
const stErrorText kErrors[] = {
    {Ok, "エラーは発生していない。"},
    {ErrFail, "Direct3D サブシステム内で原因不明のエラーが発生した。"},
    {ErrOutOfMemory, "Direct3D が呼び出しを完了するための十分なメモリを割り当てることができなかった。"},
    {ErrInvalidArg, "無効なパラメータが戻ってくる関数に渡された。"},
    {ErrOutOfVideoMemory, "Direct3D が処理を行うのに十分なディスプレイ メモリがない。"},
    {ErrWrongTextureFormat, "テクスチャ サーフェスのピクセル フォーマットが有効でない。"},
    {ErrUnsupportedColorOperation,
     "カラー値に対して指定されているテクスチャ ブレンディング処理を、デバイスがサポートしていない。"},
    {ErrUnsupportedColorArg,
     "カラー値に対して指定されているテクスチャ ブレンディング引数を、デバイスがサポートしていない。"},
    {ErrUnsupportedAlphaOperation,
     "アルファ チャネルに対して指定されているテクスチャ ブレンディング処理を、デバイスがサポートしていない。"},
    {ErrUnsupportedAlphaArg,
     "アルファ チャネルに対して指定されているテクスチャ ブレンディング引数を、デバイスがサポートしていない。"},
    {ErrTooManyOperations,
     "デバイスがサポートしている以上のテクスチャ フィルタリング処理を、アプリケーションが要求している。"},
    {ErrConflictingTextureFilter, "現在のテクスチャ フィルタは一緒に使用できない。"},
    {ErrUnsupportedFactorValue, "デバイスが指定されたテクスチャ係数値をサポートしていない。"},
    {ErrConflictingRenderState, "現在設定されているレンダリング ステートは一緒に使用できない。"},
    {ErrUnsupportedTextureFilter, "デバイスが指定されたテクスチャ フィルタをサポートしていない。"},
    {ErrConflictingTexturePalette,
     "現在のテクスチャは同時に使用できない。一般にマルチテクスチャ "
     "デバイスにおいて、同時に有効にされたパレット化テクスチャで同じパレットを共有する必要がある場合に発生する。"},
    {ErrDriverInternalError, "内部ドライバ エラー。"},
    {ErrNotFound, "要求された項目が見つからなかった。"},
    {ErrMoreData, "指定されたバッファ サイズに保持できる以上のデータが存在する。"},
    {ErrDeviceLost, "デバイスが失われていて、現時点では復元できないため、レンダリングは不可能である。"},
    {ErrDeviceNotReset, "デバイスはリセットできない。"},
    {ErrNotAvailable, "このデバイスは、照会されたテクニックをサポートしていない。"},
    {ErrInvalidDevice, "要求されたデバイスの種類が有効でない。"},
    {ErrInvalidCall,
     "メソッドの呼び出しが無効である。たとえば、メソッドのパラメータに無効な値が設定されている場合など。"},
    {ErrCannotModifyIndexBuffer, "インデックス バッファを変更できない。 "},
    {ErrInvalidMesh, "メッシュが無効である。 "},
    {ErrCannotAttrSort, "最適化テクニックとして属性のソート (D3DXMESHOPT_ATTRSORT) はサポートされていない。 "},
    {ErrSkinningNotSupported, "スキニングはサポートされていない。 "},
    {ErrTooManyInfluences, "指定された影響が多すぎる。 "},
    {ErrInvalidData, "データが無効である。"},
};

const char* kInstallHint = "　　　DirectX9cが正しくインストールされているか確認して下さい";

// Writes the failure and the installation hint to the log, then shows the box. Texts go through
// "%s" so that a percent sign in them is not taken as a format.
void LibraryFailure(const char* logLine, const char* boxText) {
  VeskLog::WriteError("%s", logLine);
  VeskLog::WriteLineEnd();
  VeskLog::WriteError("%s", kInstallHint);
  VeskLog::WriteLineEnd();
  Vesk3DInternal::MessageBox("Vesk3D", boxText);
}

// Creates the system object that the other start-up steps query. A factory given to
// SetSystemFactory takes precedence over the default one, which is how another implementation can
// be put in place.
bool LoadSystem() {
  stVesk3DModule& m = Vesk3DInternal::Module();
  // The rasterizer is linked in: there is no library to load nor entry point to find, so only the system
  // object itself can be missing.
  m.system = S().factory ? S().factory() : VeskDefaults::MakeGpuSystem();
  if (!m.system) {
    LibraryFailure("　　　エラー : Direct3Dオブジェクトの生成に失敗",
                   "Direct3Dオブジェクトの生成に失敗\nDirectX9cが正しくインストールされているか\n確認して下さい");
    return false;
  }
  return true;
}

// Asks the adapter what it can do and stores the answers in the module: desktop mode, display
// modes, the full-screen modes that fit the client size, and the three format lists. The order
// matters, since the full-screen search needs the mode list and the format checks need the search
// result or the desktop format. It returns false just when the identifier or desktop mode cannot
// be read; an empty list is no failure.
bool EnumerateAdapter() {
  stVesk3DModule& m = Vesk3DInternal::Module();
  IGpuSystem& sys = *m.system;
  VeskLog::WriteStrong("アダプター情報");
  VeskLog::WriteLineEnd();
  stGpuAdapterIdentifier id;
  if (Failed(sys.GetAdapterIdentifier(&id))) return false;
  VeskLog::Write("　　　Name [ %s ]", id.description);
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　Device [ %s ]", id.deviceName);
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　Driver [ %s ]", id.driver);
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　Product [ %u ]", id.product);
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　Version [ %u.%u.%u ]", id.version, id.subVersion, id.build);
  VeskLog::WriteLineEnd();
  if (id.whqlLevel == 0) {
    VeskLog::Write("　　　認証されていない。");
  } else if (id.whqlLevel == 1) {
    VeskLog::Write("　　　WHQL の認証は受けているが、利用できる日付情報はない。");
  } else {
    // Other levels pack three numbers: the upper 16 bits, then two single bytes. For example
    // 0x00030201 prints as 3.2.1.
    VeskLog::Write("　　　%u.%u.%u", id.whqlLevel >> 16, (id.whqlLevel >> 8) & 0xFF, id.whqlLevel & 0xFF);
  }
  VeskLog::WriteLineEnd();

  if (Failed(sys.GetAdapterDisplayMode(&m.desktop))) return false;
  VeskLog::WriteStrong("現在の画面情報");
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　[ %u x %u ] [ %uHz ] [ %s ]", m.desktop.width, m.desktop.height, m.desktop.refreshRate,
                 Vesk3D::GetFormatString(m.desktop.format));
  VeskLog::WriteLineEnd();

  VeskLog::WriteStrong("使用可能な画面モードを列挙");
  VeskLog::WriteLineEnd();
  // Cleared first so that a second Initialize does not mix old modes with new ones.
  m.modes.clear();
  // This order also decides the 16-bit choice below: R5G6B5 modes are appended last and so win
  // over X1R5G5B5.
  for (uint32_t format : {FmtX8R8G8B8, FmtX1R5G5B5, FmtR5G6B5}) {
    const uint32_t count = sys.GetAdapterModeCount(format);
    for (uint32_t i = 0; i < count; ++i) {
      stGpuDisplayMode mode;
      if (Failed(sys.EnumAdapterModes(format, i, &mode))) continue;
      bool known = false;
      // Modes that differ just in refresh rate become one entry holding the highest rate. If
      // 640x480 is reported at 60 Hz and then at 75 Hz in one format, a single entry with 75
      // remains, while the log line shows the 60 it was first seen with.
      for (stGpuDisplayMode& e : m.modes) {
        if (e.width == mode.width && e.height == mode.height && e.format == mode.format) {
          known = true;
          if (mode.refreshRate > e.refreshRate) e.refreshRate = mode.refreshRate;
        }
      }
      if (known) continue;
      m.modes.push_back(mode);
      VeskLog::Write("　　　[ %u x %u ] [ %uHz ]", mode.width, mode.height, mode.refreshRate);
      VeskLog::WriteLineEnd();
    }
  }

  VeskLog::WriteStrong("フルスクリーン用ディスプレイモードの検索");
  VeskLog::WriteLineEnd();
  int cw = 0, ch = 0;
  // The size comes from the host, not the desktop, because full screen has to match what the game
  // draws.
  Vesk3DInternal::ClientSize(&cw, &ch, nullptr);
  m.has16 = m.has32 = false;
  // There is no early exit, so a later match overwrites an earlier one. With both 16-bit formats
  // present at the client size, mode16 ends up as R5G6B5.
  for (const stGpuDisplayMode& e : m.modes) {
    if (int(e.width) != cw || int(e.height) != ch) continue;
    if (e.format == FmtX8R8G8B8) {
      m.mode32 = e;
      m.has32 = true;
    } else if (e.format == FmtR5G6B5 || e.format == FmtX1R5G5B5) {
      m.mode16 = e;
      m.has16 = true;
    }
  }
  VeskLog::Write("　　　16BitColor [ %s ]", Vesk3D::GetFormatString(m.has16 ? m.mode16.format : FmtUnknown));
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　32BitColor [ %s ]", Vesk3D::GetFormatString(m.has32 ? m.mode32.format : FmtUnknown));
  VeskLog::WriteLineEnd();

  // Format support depends on the display format in use, so the checks below are made against the
  // 32-bit full-screen mode, or the desktop format if none fits.
  const uint32_t adapterFormat = m.has32 ? m.mode32.format : m.desktop.format;
  struct stList {
    const char* heading;
    uint32_t usage, type;
  } lists[2] = {{"使用可能なテクスチャフォーマットを列挙", 0, RtypeTexture},
                {"使用可能なレンダリングターゲットテクスチャフォーマットを列挙", UsageRenderTarget, RtypeTexture}};
  // The index doubles as the place in m.formats, so the order of these two entries must agree with
  // FormatListTexture and FormatListRenderTarget, by which GetFormat reads them.
  for (int l = 0; l < 2; ++l) {
    VeskLog::WriteStrong("%s", lists[l].heading);
    VeskLog::WriteLineEnd();
    m.formats[l].clear();
    for (const stFormatName& c : kCandidates) {
      if (Failed(sys.CheckDeviceFormat(DevHal, adapterFormat, lists[l].usage, lists[l].type, c.format))) continue;
      m.formats[l].push_back(c.format);
      VeskLog::Write("　　　[ %s ]", c.name);
      VeskLog::WriteLineEnd();
    }
  }
  VeskLog::WriteStrong("使用可能な深度バッファフォーマットを列挙");
  VeskLog::WriteLineEnd();
  m.formats[Vesk3D::FormatListDepthStencil].clear();
  for (uint32_t f : kDepthCandidates) {
    // The list keeps probe order, but GetFormat picks by its own order of preference and uses this
    // one just to test for presence.
    if (Failed(sys.CheckDeviceFormat(DevHal, adapterFormat, UsageDepthStencil, RtypeSurface, f))) continue;
    m.formats[Vesk3D::FormatListDepthStencil].push_back(f);
    VeskLog::Write("　　　[ %s ]", Vesk3D::GetFormatString(f));
    VeskLog::WriteLineEnd();
  }
  return true;
}

// Translates the device's capability words into the engine's record: masked bits become flags and
// limits are copied over. It is applied to the adapter's caps during Initialize and again to the
// created device's own caps, so both paths yield the same fields.
stDeviceCaps ConvertCaps(const stGpuCaps& c) {
  stDeviceCaps d = {};
  d.pureDevice = c.devCaps & DevCapsPureDevice;
  d.hwTransformAndLight = c.devCaps & DevCapsHwTransformAndLight;
  d.hwRasterization = c.devCaps & DevCapsHwRasterization;
  d.deviceType = c.deviceType;
  d.minAnisotropic = c.textureFilterCaps & FilterCapsMinAnisotropic;
  d.magAnisotropic = c.textureFilterCaps & FilterCapsMagAnisotropic;
  d.dither = c.rasterCaps & RasterDither;
  d.depthBias = c.rasterCaps & RasterDepthBias;
  d.wBuffer = c.rasterCaps & RasterWBuffer;
  d.autoGenMipMap = c.caps2 & Caps2CanAutoGenMipMap;
  d.zCmpAlways = c.zCmpCaps & CmpCapsAlways;
  d.zCmpEqual = c.zCmpCaps & CmpCapsEqual;
  d.zCmpGreater = c.zCmpCaps & CmpCapsGreater;
  d.zCmpGreaterEqual = c.zCmpCaps & CmpCapsGreaterEqual;
  d.zCmpLess = c.zCmpCaps & CmpCapsLess;
  d.zCmpLessEqual = c.zCmpCaps & CmpCapsLessEqual;
  d.zCmpNever = c.zCmpCaps & CmpCapsNever;
  d.zCmpNotEqual = c.zCmpCaps & CmpCapsNotEqual;
  // Source and destination factors are tested with the same BlendCaps bits but in different words;
  // mixing up the two would report one side's abilities for the other.
  const uint32_t s = c.srcBlendCaps, t = c.destBlendCaps;
  d.srcBlendFactor = s & BlendCapsBlendFactor;
  d.srcBothInvSrcAlpha = s & BlendCapsBothInvSrcAlpha;
  d.srcBothSrcAlpha = s & BlendCapsBothSrcAlpha;
  d.srcDestAlpha = s & BlendCapsDestAlpha;
  d.srcDestColor = s & BlendCapsDestColor;
  d.srcInvDestAlpha = s & BlendCapsInvDestAlpha;
  d.srcInvDestColor = s & BlendCapsInvDestColor;
  d.srcInvSrcAlpha = s & BlendCapsInvSrcAlpha;
  d.srcInvSrcColor = s & BlendCapsInvSrcColor;
  d.srcOne = s & BlendCapsOne;
  d.srcSrcAlpha = s & BlendCapsSrcAlpha;
  d.srcSrcAlphaSat = s & BlendCapsSrcAlphaSat;
  d.srcSrcColor = s & BlendCapsSrcColor;
  d.srcZero = s & BlendCapsZero;
  d.destBlendFactor = t & BlendCapsBlendFactor;
  d.destBothInvSrcAlpha = t & BlendCapsBothInvSrcAlpha;
  d.destBothSrcAlpha = t & BlendCapsBothSrcAlpha;
  d.destDestAlpha = t & BlendCapsDestAlpha;
  d.destDestColor = t & BlendCapsDestColor;
  d.destInvDestAlpha = t & BlendCapsInvDestAlpha;
  d.destInvDestColor = t & BlendCapsInvDestColor;
  d.destInvSrcAlpha = t & BlendCapsInvSrcAlpha;
  d.destInvSrcColor = t & BlendCapsInvSrcColor;
  d.destOne = t & BlendCapsOne;
  d.destSrcAlpha = t & BlendCapsSrcAlpha;
  d.destSrcAlphaSat = t & BlendCapsSrcAlphaSat;
  d.destSrcColor = t & BlendCapsSrcColor;
  d.destZero = t & BlendCapsZero;
  d.cubeMap = c.textureCaps & TexCapsCubeMap;
  d.mipMap = c.textureCaps & TexCapsMipMap;
  d.perspective = c.textureCaps & TexCapsPerspective;
  d.pow2 = c.textureCaps & TexCapsPow2;
  d.squareOnly = c.textureCaps & TexCapsSquareOnly;
  d.addressBorder = c.textureAddressCaps & AddrCapsBorder;
  d.addressClamp = c.textureAddressCaps & AddrCapsClamp;
  d.addressIndependentUV = c.textureAddressCaps & AddrCapsIndependentUV;
  d.addressMirror = c.textureAddressCaps & AddrCapsMirror;
  d.addressMirrorOnce = c.textureAddressCaps & AddrCapsMirrorOnce;
  d.addressWrap = c.textureAddressCaps & AddrCapsWrap;
  d.maxAnisotropy = c.maxAnisotropy;
  d.maxTextureWidth = c.maxTextureWidth;
  d.maxTextureHeight = c.maxTextureHeight;
  d.maxTextureRepeat = c.maxTextureRepeat;
  d.maxTextureAspectRatio = c.maxTextureAspectRatio;
  d.stencilKeep = c.stencilCaps & StencilCapsKeep;
  d.stencilZero = c.stencilCaps & StencilCapsZero;
  d.stencilReplace = c.stencilCaps & StencilCapsReplace;
  d.stencilIncrSat = c.stencilCaps & StencilCapsIncrSat;
  d.stencilDecrSat = c.stencilCaps & StencilCapsDecrSat;
  d.stencilInvert = c.stencilCaps & StencilCapsInvert;
  d.stencilIncr = c.stencilCaps & StencilCapsIncr;
  d.stencilDecr = c.stencilCaps & StencilCapsDecr;
  d.stencilTwoSided = c.stencilCaps & StencilCapsTwoSided;
  d.maxVertexW = c.maxVertexW;
  d.guardBandLeft = c.guardBandLeft;
  d.guardBandTop = c.guardBandTop;
  d.guardBandRight = c.guardBandRight;
  d.guardBandBottom = c.guardBandBottom;
  d.maxPointSize = c.maxPointSize;
  d.maxPrimitiveCount = c.maxPrimitiveCount;
  d.maxVertexIndex = c.maxVertexIndex;
  d.maxTextureBlendStages = c.maxTextureBlendStages;
  d.maxSimultaneousTextures = c.maxSimultaneousTextures;
  d.maxActiveLights = c.maxActiveLights;
  d.maxVertexBlendMatrices = c.maxVertexBlendMatrices;
  d.maxVertexBlendMatrixIndex = c.maxVertexBlendMatrixIndex;
  // Shader versions stay packed, which lets NeedSoftwareVertexProcessing compare them as plain
  // numbers; CreateDevice splits them into major and minor for the log.
  d.vertexShaderVersion = c.vertexShaderVersion;
  d.pixelShaderVersion = c.pixelShaderVersion;
  d.maxVertexShaderConst = c.maxVertexShaderConst;
  d.dynamicFlowControlDepth = c.vs20DynamicFlowControlDepth;
  d.staticFlowControlDepth = c.vs20StaticFlowControlDepth;
  return d;
}

// Writes one capability line, with a circle for present and a cross for absent.
void LogFlag(bool on, const char* label) {
  VeskLog::Write("　　　[ %s ] %s", on ? "○" : "×", label);
  VeskLog::WriteLineEnd();
}

// Writes the caps to the log in titled groups. It changes nothing and decides nothing, so lines
// can be added or moved freely as long as labels stay with their flags.
void LogCaps(const stDeviceCaps& d) {
  VeskLog::WriteStrong("デバイス能力の取得");
  VeskLog::WriteLineEnd();
  VeskLog::WriteBold("　デバイス能力");
  VeskLog::WriteLineEnd();
  LogFlag(d.pureDevice, "ピュアデバイス");
  LogFlag(d.hwTransformAndLight, "ハードウェアトランスフォーム＆ライティング");
  LogFlag(d.hwRasterization, "ハードウェアラスタライズ");
  LogFlag(d.minAnisotropic, "縮小異方性フィルタ");
  LogFlag(d.magAnisotropic, "拡大異方性フィルタ");
  LogFlag(d.dither, "ディザリング");
  LogFlag(d.depthBias, "深度バイアス");
  LogFlag(d.wBuffer, "Ｗバッファ");
  LogFlag(d.autoGenMipMap, "ミップマップ自動生成");
  VeskLog::WriteBold("　深度テスト能力");
  VeskLog::WriteLineEnd();
  const struct {
    bool on;
    const char* label;
  } z[] = {{d.zCmpAlways, "ALWAYS"},   {d.zCmpEqual, "EQUAL"},
           {d.zCmpGreater, "GREATER"}, {d.zCmpGreaterEqual, "GREATER EQUAL"},
           {d.zCmpLess, "LESS"},       {d.zCmpLessEqual, "LESS EQUAL"},
           {d.zCmpNever, "NEVER"},     {d.zCmpNotEqual, "NOT EQUAL"}};
  for (const auto& e : z) LogFlag(e.on, e.label);
  // The names and the two flag arrays below are matched by position: index 9, for example, is
  // "ONE", srcOne and destOne. A new blend factor must go in at the same place in all three, and
  // the 14 in both loops must grow with them.
  const char* blendNames[] = {"BLEND FACTOR",   "BOTH INVSRC",    "BOTH SRC",      "DEST ALPHA",    "DEST COLOR",
                              "INV DEST ALPHA", "INV DEST COLOR", "INV SRC ALPHA", "INV SRC COLOR", "ONE",
                              "SRC ALPHA",      "SRC ALPHA SAT",  "SRC COLOR",     "ZERO"};
  const bool src[] = {d.srcBlendFactor,  d.srcBothInvSrcAlpha, d.srcBothSrcAlpha, d.srcDestAlpha,   d.srcDestColor,
                      d.srcInvDestAlpha, d.srcInvDestColor,    d.srcInvSrcAlpha,  d.srcInvSrcColor, d.srcOne,
                      d.srcSrcAlpha,     d.srcSrcAlphaSat,     d.srcSrcColor,     d.srcZero};
  const bool dst[] = {d.destBlendFactor,  d.destBothInvSrcAlpha, d.destBothSrcAlpha, d.destDestAlpha,   d.destDestColor,
                      d.destInvDestAlpha, d.destInvDestColor,    d.destInvSrcAlpha,  d.destInvSrcColor, d.destOne,
                      d.destSrcAlpha,     d.destSrcAlphaSat,     d.destSrcColor,     d.destZero};
  VeskLog::WriteBold("　ソースブレンド能力");
  VeskLog::WriteLineEnd();
  for (int i = 0; i < 14; ++i) LogFlag(src[i], blendNames[i]);
  VeskLog::WriteBold("　デストブレンド能力");
  VeskLog::WriteLineEnd();
  for (int i = 0; i < 14; ++i) LogFlag(dst[i], blendNames[i]);
  VeskLog::WriteBold("　テクスチャ能力");
  VeskLog::WriteLineEnd();
  LogFlag(d.cubeMap, "キューブマップ");
  LogFlag(d.mipMap, "ミップマップ");
  LogFlag(d.perspective, "パースペクティブ補正");
  LogFlag(!d.pow2, "２のべき乗以外のサイズ");  // the circle means the restriction is absent
  LogFlag(!d.squareOnly, "正方形以外のサイズ");
  LogFlag(d.addressBorder, "BORDER");
  LogFlag(d.addressClamp, "CLAMP");
  LogFlag(d.addressIndependentUV, "INDEPENDENT");
  LogFlag(d.addressMirror, "MIRROR");
  LogFlag(d.addressMirrorOnce, "MIRROR ONCE");
  LogFlag(d.addressWrap, "WRAP");
  VeskLog::Write("　　　テクスチャ最大横幅 [ %u ]", d.maxTextureWidth);
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　テクスチャ最大縦幅 [ %u ]", d.maxTextureHeight);
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　最大異方性 [ %u ]", d.maxAnisotropy);
  VeskLog::WriteLineEnd();
  VeskLog::WriteBold("　ステンシル能力");
  VeskLog::WriteLineEnd();
  const struct {
    bool on;
    const char* label;
  } st[] = {{d.stencilKeep, "KEEP"},       {d.stencilZero, "ZERO"},       {d.stencilReplace, "REPLACE"},
            {d.stencilIncrSat, "INCRSAT"}, {d.stencilDecrSat, "DECRSAT"}, {d.stencilInvert, "INVERT"},
            {d.stencilIncr, "INCR"},       {d.stencilDecr, "DECR"},       {d.stencilTwoSided, "両面ステンシル"}};
  for (const auto& e : st) LogFlag(e.on, e.label);
  VeskLog::WriteBold("　その他");
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　最大プリミティブ数 [ %u ]", d.maxPrimitiveCount);
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　最大インデックス [ %u ]", d.maxVertexIndex);
  VeskLog::WriteLineEnd();
}

// Reads the caps from the system object, as no device exists yet. CreateDevice uses them to choose
// its first attempt, so this has to run before it.
bool ReadDeviceCaps() {
  stVesk3DModule& m = Vesk3DInternal::Module();
  stGpuCaps caps;
  if (Failed(m.system->GetDeviceCaps(DevHal, &caps))) return false;
  m.caps = ConvertCaps(caps);
  LogCaps(m.caps);
  return true;
}

// Fills the parameters for one screen mode from the host's size and the modes found by
// EnumerateAdapter. ResetDevice later rewrites just the sizes, so the format and presentation
// interval chosen here stay until the next CreateDevice.
stGpuPresentParams MakePresentParameters(IGpuWindow* window, bool windowed) {
  stVesk3DModule& m = Vesk3DInternal::Module();
  int w = 0, h = 0;
  Vesk3DInternal::ClientSize(&w, &h, nullptr);
  stGpuPresentParams p;
  p.backBufferWidth = uint32_t(w);
  p.backBufferHeight = uint32_t(h);
  // A window takes the desktop's format. Full screen takes the 16-bit mode that fits the client
  // size, or FmtUnknown when there is none; code 7 of GetFormat follows the same rule and must
  // change along with this.
  p.backBufferFormat = windowed ? m.desktop.format : (m.has16 ? m.mode16.format : FmtUnknown);
  p.backBufferCount = 1;
  p.multisampleType = MultisampleNone;
  p.multisampleQuality = 0;
  p.swapEffect = SwapDiscard;
  p.deviceWindow = window;
  p.windowed = windowed;
  // The device makes no depth buffer of its own, so one has to be created and bound separately.
  p.enableAutoDepthStencil = false;
  // Direct3D 9 refuses to lock a back buffer made without this flag, and LockBackBuffer depends on
  // it.
  p.flags = PresentFlagLockableBackBuffer;
  p.fullScreenRefreshRate = 0;
  // With GPU sync on, presents follow the display's refresh; otherwise they go out at once.
  p.presentationInterval = S().host.getGpuSync() ? PresentIntervalDefault : PresentIntervalImmediate;
  return p;
}

// Creates the event query that Present waits on. Failure is logged but not passed on: the query
// stays empty and Present then skips the wait. It runs after device creation and again after a
// reset, because ResetDevice drops the old query.
void CreateQuery() {
  stVesk3DModule& m = Vesk3DInternal::Module();
  const GpuResult r = m.device->CreateQuery(QueryEvent, &m.query);
  if (Failed(r)) {
    m.query.reset();
    VeskLog::WriteError("　　　エラー：クエリの作成に失敗 [ %s ]", Vesk3D::GetErrorString(r));
    VeskLog::WriteLineEnd();
  }
}

}  // namespace

namespace Vesk3DInternal {

stVesk3DModule& Module() { return S().module; }

// Assigning a fresh record also lets go of whatever the old one still owns, in the order of its
// members. Finalize therefore releases the device objects by hand first, in the order they need.
void ResetModule() { S().module = stVesk3DModule(); }

// Reads the screen size and mode from the host. The locals start with defaults, so a host that
// leaves an output alone still gives a usable value, and a caller may pass null for what it does
// not need.
void ClientSize(int* width, int* height, bool* windowed) {
  int w = kScreenWidth, h = kScreenHeight;
  bool win = true;
  if (S().host.getScreenInfo) S().host.getScreenInfo(&w, &h, &win);
  if (width) *width = w;
  if (height) *height = h;
  if (windowed) *windowed = win;
}

// Shows a message through the host. Dialog box mode is on just for the duration of that call, so
// that the box can appear over a full-screen device; the host's function should thus return after
// the box is closed. Before a device exists the box is shown without it.
void MessageBox(const char* caption, const char* text) {
  stVesk3DModule& m = Module();
  if (m.device) m.device->SetDialogBoxMode(true);
  if (S().host.messageBox) S().host.messageBox(caption, text);
  if (m.device) m.device->SetDialogBoxMode(false);
}

}  // namespace Vesk3DInternal

namespace Vesk3D {

// The facades' places are those of the resource framework's one listener table.
static_assert(static_cast<int>(ListenerCount) == static_cast<int>(VeskResource::eDeviceListener::Count),
              "one order of device listeners");
// Forwards to the resource framework's table, whose slots are numbered alike as asserted above.
// Slots outside the range are ignored. A null function is passed on as an empty call instead of
// being wrapped, so the table can tell that there is nothing to run.
void RegisterDeviceListener(eDeviceListener slot, void (*onLostDevice)(), void (*onResetDevice)()) {
  if (slot < 0 || slot >= ListenerCount) return;
  VeskResource::RegisterDeviceListener(static_cast<VeskResource::eDeviceListener>(slot),
                                       onLostDevice ? VeskResource::DeviceCall(onLostDevice) : nullptr,
                                       onResetDevice ? VeskResource::DeviceCall(onResetDevice) : nullptr);
}

// Installs the host and fills its empty functions with the defaults. Present and
// MakePresentParameters call host functions without a test and would throw on an empty one, so a
// new host function needs a line here as well.
void SetHost(const stVesk3DHost& host) {
  const stVesk3DHost d = DefaultHost();
  stVesk3DHost& h = S().host;
  h = host;
  if (!h.getScreenInfo) h.getScreenInfo = d.getScreenInfo;
  if (!h.scaleX) h.scaleX = d.scaleX;
  if (!h.scaleY) h.scaleY = d.scaleY;
  if (!h.getGpuSync) h.getGpuSync = d.getGpuSync;
  if (!h.messageBox) h.messageBox = d.messageBox;
  if (!h.prePresentWait) h.prePresentWait = d.prePresentWait;
  if (!h.exit) h.exit = d.exit;
  if (!h.sleep) h.sleep = d.sleep;
}

const stVesk3DHost& GetHost() { return S().host; }

// Takes effect at the next Initialize, where LoadSystem reads it; an empty function brings back
// the default system.
void SetSystemFactory(std::function<std::unique_ptr<IGpuSystem>()> factory) { S().factory = std::move(factory); }

// Runs the three start-up steps in the order of their needs: the system object first, then the
// adapter's modes and formats, then its caps. The first failure stops the chain and shows a box.
// CreateDevice relies on what is stored here.
bool Initialize() {
  VeskLog::WriteTitle("Vesk3Dクラスの初期化");
  VeskLog::WriteLineEnd();
  if (!LoadSystem() || !EnumerateAdapter() || !ReadDeviceCaps()) {
    Vesk3DInternal::MessageBox("Vesk3D", "アダプターの初期化に失敗");
    return false;
  }
  return true;
}

// Creates the device, trying from the best supported kind downwards, then prepares what rendering
// needs: query, back buffer, default states and the device's own caps. It returns false if
// Initialize has made no system object or if no attempt succeeds.
bool CreateDevice(IGpuWindow* focusWindow, bool windowed) {
  stVesk3DModule& m = Vesk3DInternal::Module();
  VeskLog::WriteTitle("Vesk3Dクラスの起動");
  VeskLog::WriteLineEnd();
  if (!m.system) return false;
  // Picks the first entry of kTries worth trying. Without hardware rasterization it is 2, the
  // reference device; with hardware transform and lighting it is 0, mixed processing; with
  // rasterization alone it is 1, software vertex processing on the hardware device.
  const int start = !m.caps.hwRasterization ? 2 : m.caps.hwTransformAndLight ? 0 : 1;
  m.focusWindow = focusWindow;
  m.windowed = windowed;
  // Both sets are kept, whichever is used now, because ResetDevice may be called after the host
  // has switched between window and full screen.
  m.presentWindowed = MakePresentParameters(focusWindow, true);
  m.presentFullScreen = MakePresentParameters(focusWindow, false);
  stGpuPresentParams params = windowed ? m.presentWindowed : m.presentFullScreen;
  VeskLog::Write("　Direct3Dデバイスの生成");
  VeskLog::WriteLineEnd();

  // Ordered from fastest to slowest; the loop starts at the chosen entry and moves down on
  // failure.
  static const struct {
    uint32_t type, flags;
    const char* text;
  } kTries[] = {
      {DevHal, CreateMixedVertexProcessing,
       "　　　Direct3Dデバイスを [ D3DDEVTYPE_HAL ] [ D3DCREATE_MIXED_VERTEXPROCESSING ] で生成"},
      {DevHal, CreateSoftwareVertexProcessing,
       "　　　Direct3Dデバイスを [ D3DDEVTYPE_HAL ] [ D3DCREATE_SOFTWARE_VERTEXPROCESSING ] で生成"},
      {DevRef, CreateSoftwareVertexProcessing,
       "　　　Direct3Dデバイスを [ D3DDEVTYPE_REF ] [ D3DCREATE_SOFTWARE_VERTEXPROCESSING ] で生成"},
  };
  GpuResult r = ErrFail;
  for (int i = start; i < 3; ++i) {
    // Device creation may write into its parameters, so each attempt gets its own copy and a
    // failed one cannot affect the next.
    stGpuPresentParams p = params;
    r = m.system->CreateDevice(kTries[i].type, focusWindow, kTries[i].flags | CreateMultithreaded, &p, &m.device);
    if (Succeeded(r) && m.device) {
      VeskLog::Write("%s", kTries[i].text);
      VeskLog::WriteLineEnd();
      break;
    }
    // Empties the pointer after a failed attempt, since the test after the loop takes a set
    // pointer to mean success.
    m.device.reset();
  }
  if (!m.device) {
    VeskLog::WriteError("　　　エラー：デバイスの作成に失敗 [ %s ]", GetErrorString(r));
    VeskLog::WriteLineEnd();
    VeskLog::WriteError(
        "　　　　　　：DirectX側のエラーで無い場合は他のソフトがビデオカードを占有してる可能性があります。");
    VeskLog::WriteLineEnd();
    return false;
  }
  CreateQuery();
  VeskLog::Write("　推定残テクスチャメモリ容量 <%dMB>", GetTextureMemory());
  VeskLog::WriteLineEnd();
  // Keeps hold of the render target the device starts with. This reference must be given up before
  // a reset, which ResetDevice does.
  m.device->GetRenderTarget(0, &m.backBuffer);
  SetDefaultState();
  RestoreState();

  stGpuCaps caps;
  // The created device may differ from the adapter's general answer, for example after falling
  // back to the reference device, so its caps replace the earlier ones. If the query fails, the
  // earlier ones stay.
  if (Succeeded(m.device->GetDeviceCaps(&caps))) m.caps = ConvertCaps(caps);
  VeskLog::Write("　現在のデバイス情報を取得");
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　ポイントサイズ [ %f ] プリミティブ数 [ %u ] インデックス [ %u ]", double(m.caps.maxPointSize),
                 m.caps.maxPrimitiveCount, m.caps.maxVertexIndex);
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　テクスチャステージ [ %u ] 同時テクスチャ [ %u ] 頂点シェーダ定数 [ %u ]",
                 m.caps.maxTextureBlendStages, m.caps.maxSimultaneousTextures, m.caps.maxVertexShaderConst);
  VeskLog::WriteLineEnd();
  // The major version is in the second-lowest byte and the minor in the lowest: a low word of
  // 0x0300 prints as 3.0.
  VeskLog::Write("　　　頂点シェーダ [ %u.%u ] ピクセルシェーダ [ %u.%u ] フロー制御 [ %d / %d ]",
                 (m.caps.vertexShaderVersion >> 8) & 0xFF, m.caps.vertexShaderVersion & 0xFF,
                 (m.caps.pixelShaderVersion >> 8) & 0xFF, m.caps.pixelShaderVersion & 0xFF,
                 m.caps.dynamicFlowControlDepth, m.caps.staticFlowControlDepth);
  VeskLog::WriteLineEnd();
  return true;
}

// Resets the device after a loss, or on demand with force, for instance after a change of size or
// screen mode. Without force, a device that reports Ok is left alone. Size and mode are read again
// from the host, so a change there has to be made before the call.
void ResetDevice(bool force) {
  stVesk3DModule& m = Vesk3DInternal::Module();
  if (!m.device) return;
  if (!force && m.device->TestCooperativeLevel() == Ok) return;
  int w = 0, h = 0;
  bool windowed = true;
  Vesk3DInternal::ClientSize(&w, &h, &windowed);
  // Both sets get the new size, so that the one not used now is up to date for a later switch.
  for (stGpuPresentParams* p : {&m.presentWindowed, &m.presentFullScreen}) {
    p->backBufferWidth = uint32_t(w);
    p->backBufferHeight = uint32_t(h);
  }
  m.windowed = windowed;
  // A copy is handed to Reset, which keeps the stored sets free of anything the device writes
  // back.
  stGpuPresentParams params = windowed ? m.presentWindowed : m.presentFullScreen;
  // Direct3D 9 refuses a reset while default-pool resources, queries or extra references to the
  // back buffer remain. The query, the listeners' resources and the back buffer are therefore let
  // go before Reset.
  m.query.reset();
  VeskResource::BroadcastLostDevice();
  m.backBuffer.reset();
  if (Failed(m.device->Reset(&params))) Vesk3DInternal::MessageBox("ERROR", "デバイスの復帰に失敗");
  // Rebuilds in the reverse sense: the new back buffer and query come first, then the listeners
  // recreate their resources, and the render states are put back last because a reset returns them
  // to the device's defaults.
  m.device->GetRenderTarget(0, &m.backBuffer);
  CreateQuery();
  VeskResource::BroadcastResetDevice();
  RestoreState();
}

// Shows the finished frame, gives the texture manager its per-frame call and deals with a lost
// device. Without a device it does nothing, not even the host's wait.
void Present(IGpuWindow* destination) {
  stVesk3DModule& m = Vesk3DInternal::Module();
  if (!m.device) return;
  S().host.prePresentWait();
  if (S().host.getGpuSync() && m.query) {
    // The event marks the end of the commands issued so far, and the loop waits until the GPU has
    // reached it, so the CPU cannot run frames ahead. The flush flag sends pending commands on
    // their way, without which the wait might not end. A result other than NotYet, errors
    // included, leaves the loop.
    m.query->Issue(IssueEnd);
    while (m.query->GetData(nullptr, 0, GetDataFlush) == NotYet) {
    }
  }
  const GpuResult r = m.device->Present(destination);
  // Runs whatever Present returned, so the texture frame count goes on while the device is lost.
  if (CTextureMgr* textures = VeskTexture::GetManager()) textures->EndFrame();
  if (r == ErrDriverInternalError) {
    S().host.exit();
  } else if (r == ErrDeviceLost) {
    // A lost device passes through two states. While it cannot be restored yet, a sleep of 10 ms
    // keeps the caller's loop from spinning; once it reports ErrDeviceNotReset, the reset is done
    // here. ResetDevice tests the level again and goes ahead because it is not Ok.
    const GpuResult level = m.device->TestCooperativeLevel();
    if (level == ErrDeviceLost) {
      S().host.sleep(10);
    } else if (level == ErrDeviceNotReset) {
      ResetDevice(false);
    }
  }
}

// Releases everything in dependency order: the lock, the back buffer and the query belong to the
// device, and the device to the system object. Each step tests its pointer, so a partly started or
// already finalized module can be passed through again.
void Finalize() {
  stVesk3DModule& m = Vesk3DInternal::Module();
  VeskLog::WriteTitle("Vesk3Dクラスの解放");
  VeskLog::WriteLineEnd();
  // Has to come before the device goes, as the locked surface is still held by the module.
  if (m.backBufferLocked) UnlockBackBuffer();
  m.backBuffer.reset();
  if (m.query) {
    m.query.reset();
    VeskLog::Write("Direct3Dクエリを解放");
    VeskLog::WriteLineEnd();
  }
  if (m.device) {
    m.device.reset();
    VeskLog::Write("Direct3Dデバイスを解放");
    VeskLog::WriteLineEnd();
  }
  if (m.system) {
    m.system.reset();
    VeskLog::Write("Direct3Dオブジェクトを解放");
    VeskLog::WriteLineEnd();
  }
  // Clears the rest, such as modes, format lists and caps. The host and the factory remain.
  Vesk3DInternal::ResetModule();
}

// The module keeps ownership of both objects. The pointers are null before creation and become
// invalid at Finalize, so callers should fetch them anew rather than store them.
IGpuDevice* GetDevice() { return Vesk3DInternal::Module().device.get(); }
IGpuSystem* GetSystem() { return Vesk3DInternal::Module().system.get(); }

void GetDeviceCaps(stDeviceCaps* caps) {
  if (caps) *caps = Vesk3DInternal::Module().caps;
}

// Turns the engine's format code into a device format that the adapter supports, or FmtUnknown if
// none of the choices is available. Codes 1 to 3 search the depth list, 4 to 6 and 11 to 13 the
// texture list, and 8 to 10 the render-target list. The format argument matters for code 0 alone,
// which returns it unchecked. The lists must have been filled by Initialize.
uint32_t GetFormat(int code, uint32_t format) {
  stVesk3DModule& m = Vesk3DInternal::Module();
  // The order of tries is the order of preference; the adapter's list just decides what is
  // present. For code 6 on an adapter with DXT3 and DXT1 but no DXT5, the result is DXT3.
  auto first = [&](eFormatList list, std::initializer_list<uint32_t> tries) -> uint32_t {
    const std::vector<uint32_t>& have = m.formats[list];
    for (uint32_t f : tries) {
      for (uint32_t h : have) {
        if (h == f) return f;
      }
    }
    return FmtUnknown;
  };
  // Chains other codes and takes the first that yields a format. The codes passed here must not
  // lead back to 14 or 15, or the recursion would not end.
  auto firstCode = [&](std::initializer_list<int> codes) -> uint32_t {
    for (int c : codes) {
      const uint32_t f = GetFormat(c, 0);
      if (f != FmtUnknown) return f;
    }
    return FmtUnknown;
  };
  switch (code) {
    case 0:
      return format;
    case 1:
      return first(FormatListDepthStencil, {FmtD16Lockable, FmtD16, FmtD15S1});
    case 2:
      return first(FormatListDepthStencil, {FmtD32, FmtD24S8, FmtD24X8, FmtD24X4S4, FmtD24FS8});
    case 3:
      return first(FormatListDepthStencil, {FmtD24S8, FmtD24X4S4, FmtD24FS8, FmtD15S1});
    case 4:
      return first(FormatListTexture, {FmtDXT1});
    case 5:
      return first(FormatListTexture, {FmtDXT3, FmtDXT1});
    case 6:
      return first(FormatListTexture, {FmtDXT5, FmtDXT3, FmtDXT1});
    case 7:
      // The format of the back buffer for the current screen mode, by the rule used in
      // MakePresentParameters.
      return m.windowed ? m.desktop.format : (m.has16 ? m.mode16.format : FmtUnknown);
    case 8:
      return first(FormatListRenderTarget, {FmtA4R4G4B4, FmtA1R5G5B5, FmtX1R5G5B5});
    case 9:
      return first(FormatListRenderTarget, {FmtA8R8G8B8, FmtX8R8G8B8});
    case 10:
      return first(FormatListRenderTarget, {FmtA32B32G32R32F, FmtA16B16G16R16F});
    case 11:
      return first(FormatListTexture, {FmtA8, FmtA8R3G3B2, FmtA8R8G8B8, FmtA4R4G4B4});
    case 12:
      return first(FormatListTexture, {FmtA8R8G8B8});
    case 13:
      return first(FormatListTexture, {FmtA4R4G4B4, FmtA1R5G5B5, FmtA8R3G3B2});
    case 14:
      // Codes 14 and 15 draw on the same four codes in a different order: 14 prefers uncompressed
      // formats and 15 compressed ones.
      return firstCode({12, 13, 6, 5});
    case 15:
      return firstCode({6, 5, 12, 13});
    default:
      return FmtUnknown;
  }
}

// Returns the format's name in a buffer that belongs to the calling thread. The next call on that
// thread overwrites it, so two names in one log call need out or a copy. If given, out must hold
// the longest name with its terminator, 14 characters for "A32B32G32R32F"; 32 matches the buffer.
const char* GetFormatString(uint32_t format, char* out) {
  static thread_local char buffer[32];
  const char* name = "UNKNOWN";  // also for values without a name
  // These two have names but are not in the table, so the adapter is not asked about them.
  if (format == FmtA8B8G8R8) {
    name = "A8B8G8R8";
  } else if (format == FmtX8B8G8R8) {
    name = "X8B8G8R8";
  } else {
    for (const stFormatName& c : kCandidates) {
      if (c.format == format) name = c.name;
    }
  }
  std::snprintf(buffer, sizeof(buffer), "%s", name);
  if (out) std::strcpy(out, buffer);
  return buffer;
}

// The text is a literal, so the pointer stays valid and needs no copy.
const char* GetErrorString(GpuResult result) {
  for (const stErrorText& e : kErrors) {
    if (e.result == result) return e.text;
  }
  return "未知のエラー。";
}

// Tells whether a vertex shader of this version must run on the CPU: when the device has no
// hardware transform and lighting, or when the version is above what it supports. An equal version
// stays on the hardware.
bool NeedSoftwareVertexProcessing(uint32_t major, uint32_t minor) {
  const stDeviceCaps& c = Vesk3DInternal::Module().caps;
  return !c.hwTransformAndLight || VertexShaderVersion(major, minor) > c.vertexShaderVersion;
}

// Switches between hardware and software vertex work, which Direct3D 9 allows on a device created
// with mixed processing, the first entry of CreateDevice's table.
void SelectVertexProcessing(uint32_t major, uint32_t minor) {
  IGpuDevice* d = GetDevice();
  if (d) d->SetSoftwareVertexProcessing(NeedSoftwareVertexProcessing(major, minor));
}

// Converts bytes to whole megabytes by dropping 20 bits, so 268,435,456 bytes give 256. The result
// is 0 without a device.
int GetTextureMemory() {
  IGpuDevice* d = GetDevice();
  return d ? int(d->GetAvailableTextureMem() >> 20) : 0;
}

// Locks the back buffer for direct access and reports its memory, row pitch, format and size; each
// output may be null. A successful lock has to be ended with UnlockBackBuffer.
bool LockBackBuffer(void** bits, int* pitch, uint32_t* format, int* width, int* height) {
  stVesk3DModule& m = Vesk3DInternal::Module();
  // Locks do not nest: while one is held, this returns true and leaves the outputs as they are,
  // and a single unlock ends it.
  if (m.backBufferLocked || !m.device) return m.backBufferLocked;
  std::shared_ptr<IGpuSurface> bb;
  if (Failed(m.device->GetBackBuffer(&bb)) || !bb) return false;
  stGpuSurfaceDesc desc;
  bb->GetDesc(&desc);
  stGpuLockedRect locked;
  if (Failed(bb->LockRect(&locked, nullptr, 0))) return false;
  if (bits) *bits = locked.bits;
  if (pitch) *pitch = locked.pitch;
  if (format) *format = desc.format;
  if (width) *width = int(desc.width);
  if (height) *height = int(desc.height);
  // The surface is kept so that the unlock reaches the very one that was locked, and so that it
  // lives as long as the caller uses the bits.
  m.lockedBackBuffer = bb;
  m.backBufferLocked = true;
  return true;
}

// Does nothing without a lock, so it may be called twice. The surface reference is dropped as
// well, since holding it would stand in the way of a device reset.
void UnlockBackBuffer() {
  stVesk3DModule& m = Vesk3DInternal::Module();
  if (!m.backBufferLocked) return;
  if (m.lockedBackBuffer) m.lockedBackBuffer->UnlockRect();
  m.lockedBackBuffer.reset();
  m.backBufferLocked = false;
}

// Cuts the destination to the viewport and trims the source by the matching share, so that the
// visible part keeps its scale. Both rectangles are changed in place, even when the result is
// false because nothing is left to draw.
bool ClipBlitRects(stGpuRect* d, stGpuRect* s) {
  if (!d || !s) return false;
  const int32_t dw = d->right - d->left, dh = d->bottom - d->top;
  if (dw <= 0 || dh <= 0) return false;  // nothing to scale by
  const stGpuViewport& vp = Vesk3DInternal::Module().viewport;
  const int32_t vl = int32_t(vp.x), vt = int32_t(vp.y), vr = int32_t(vp.x + vp.width), vb = int32_t(vp.y + vp.height);
  // Source pixels per destination pixel, taken before any edge moves so that both sides use the
  // original ratio.
  const float fx = float(s->right - s->left) / float(dw);
  const float fy = float(s->bottom - s->top) / float(dh);
  // With a destination from -20 to 80, a source from 0 to 200 and a viewport starting at 0, the
  // ratio is 2: 20 hidden pixels move the source's left edge to 40 and the destination's to 0.
  // Fractions of a source pixel are cut off.
  if (d->left < vl) {
    s->left += int32_t(float(vl - d->left) * fx);
    d->left = vl;
  }
  if (d->right > vr) {
    s->right -= int32_t(float(d->right - vr) * fx);
    d->right = vr;
  }
  if (d->top < vt) {
    s->top += int32_t(float(vt - d->top) * fy);
    d->top = vt;
  }
  if (d->bottom > vb) {
    s->bottom -= int32_t(float(d->bottom - vb) * fy);
    d->bottom = vb;
  }
  // A destination wholly outside the viewport ends up with its edges crossed or equal, which this
  // test catches.
  return d->left < d->right && d->top < d->bottom;
}

// Both lists are returned by reference into the module, so their contents change with the next
// Initialize and are emptied by Finalize; copy them to keep them longer.
const std::vector<stGpuDisplayMode>& GetDisplayModes() { return Vesk3DInternal::Module().modes; }
const std::vector<uint32_t>& GetFormatList(eFormatList list) { return Vesk3DInternal::Module().formats[list]; }
stGpuDisplayMode GetDesktopMode() { return Vesk3DInternal::Module().desktop; }

// Tells whether a full-screen mode of that depth fits the client size. The output is written just
// when there is one, and null may be passed to ask without fetching it.
bool GetFullScreenMode(bool bits32, stGpuDisplayMode* mode) {
  const stVesk3DModule& m = Vesk3DInternal::Module();
  const bool has = bits32 ? m.has32 : m.has16;
  if (has && mode) *mode = bits32 ? m.mode32 : m.mode16;
  return has;
}

// Returns a copy of the stored set, with the sizes of the last CreateDevice or ResetDevice, so
// changing it has no effect on the device.
stGpuPresentParams GetPresentParameters(bool windowed) {
  const stVesk3DModule& m = Vesk3DInternal::Module();
  return windowed ? m.presentWindowed : m.presentFullScreen;
}

}  // namespace Vesk3D
