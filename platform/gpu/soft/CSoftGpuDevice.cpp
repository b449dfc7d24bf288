/*
 * Draws a GPU-style interface in software: states, textures and surfaces are kept in memory, and
 * triangles are rasterized into the bound render target. The Set methods mainly store values; a
 * draw call gathers them into one flat stSoftDrawState through BuildDrawState, decodes the
 * vertices and hands triangles to CSoftRasterizer. Large fills and draws are cut into bands of
 * rows that SoftWorkers runs on several threads, so no two pieces write the same row. Clears reuse
 * the image's record of what was drawn since its last whole fill. A lost device ignores draws and
 * clears until Reset succeeds, which needs the default-pool resources released first.
 */
#include "platform/gpu/soft/CSoftGpuDevice.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gpu/soft/SoftPixel.h"
#include "platform/gpu/soft/SoftSpans.h"
#include "platform/gpu/soft/SoftTriangle.h"
#include "platform/gpu/soft/SoftWorkers.h"

namespace {

// Fills rows of `value`. A fill of many megabytes streams past the cache: the stores need not read the
// lines first, which halves the memory traffic; small fills stay in the cache for the draws after them.
class CRowFiller {
 public:
  // `pixels` is the size of the whole fill, not of the part this filler will write, so that the
  // pieces of a large shared fill all stream although each alone might be below the limit.
  CRowFiller(uint32_t value, uint64_t pixels) : value_(value), stream_(pixels >= kStreamPixels) {}
  // Streamed stores are weakly ordered. The fence makes them visible before anything the thread
  // does afterwards, so a piece's filler has to be destroyed before the piece counts as done.
  ~CRowFiller() {
    if (stream_) _mm_sfence();
  }
  void Fill(uint32_t* p, uint32_t* end) const {
    if (!stream_) {
      std::fill(p, end, value_);
      return;
    }
    // The streaming store needs a 16-byte aligned address, so up to three pixels are written
    // singly first. A row starting 8 bytes past a boundary takes two such stores; the vector loop
    // then writes four pixels at a time and the last loop the remaining zero to three.
    for (; p < end && (reinterpret_cast<uintptr_t>(p) & 15) != 0; ++p) *p = value_;
    const __m128i v = _mm_set1_epi32(int32_t(value_));
    for (; end - p >= 4; p += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    for (; p < end; ++p) *p = value_;
  }

 private:
  static constexpr uint64_t kStreamPixels = 1u << 19;  // 2 MB
  uint32_t value_;
  bool stream_;
};

// Fills [lo, hi) of each row y in [top, bottom) of `pixels` (span(y) gives lo and hi) with `value`. A fill of
// many rows is shared with the helper threads, cut into pieces where the pixels even out: alone, the caller
// would fill lines that sit in the helpers' caches since they drew them.
template <typename Span>
void FillRows(uint32_t* pixels, int32_t width, int32_t top, int32_t bottom, uint32_t value, Span span) {
  // The pixels are counted before anything is written, since both the choice to share the fill and
  // the places of the cuts depend on the total. Rows whose span is empty or reversed count as
  // nothing and are skipped again when filling.
  uint64_t total = 0;
  for (int32_t y = top; y < bottom; ++y) {
    const auto [lo, hi] = span(y);
    if (lo < hi) total += uint64_t(hi - lo);
  }
  constexpr uint64_t kWorthPixels = 64 * 1024;
  const int threads = SoftWorkers::Threads();
  // Piece k covers rows [cuts[k], cuts[k + 1]), so the array needs one entry more than there are
  // pieces. With no cut made, the single piece runs from top to bottom.
  int32_t cuts[SoftWorkers::kMaxPieces + 1] = {top};
  int parts = 1;
  if (threads > 1 && total >= kWorthPixels) {
    const int pieces = SoftWorkers::Pieces();
    uint64_t sum = 0;
    for (int32_t y = top; y < bottom && parts < pieces; ++y) {
      const auto [lo, hi] = span(y);
      if (lo < hi) sum += uint64_t(hi - lo);
      // Compares sum / total with parts / pieces in whole numbers, avoiding division. With 600
      // equal rows and 4 pieces the cuts fall after rows 149, 299 and 449, giving 150 rows each. A
      // row makes at most one cut, and a cut at the very end merely leaves an empty last piece.
      if (sum * uint64_t(pieces) >= total * uint64_t(parts)) cuts[parts++] = y + 1;
    }
  }
  cuts[parts] = bottom;
  auto part = [&](int k) {
    // Each piece has a filler of its own, so the fence runs on the thread that did the stores, at
    // the end of its piece.
    const CRowFiller filler(value, total);
    uint32_t* row = pixels + size_t(cuts[k]) * uint32_t(width);
    for (int32_t y = cuts[k]; y < cuts[k + 1]; ++y, row += width) {
      const auto [lo, hi] = span(y);
      if (lo < hi) filler.Fill(row + lo, row + hi);
    }
  };
  if (parts == 1) {
    part(0);
  } else {
    SoftWorkers::Run(parts, part);
  }
}

// Fills what the draws wrote since the image's last whole fill with that fill's value: then the whole image
// holds it again, at the cost of what was drawn rather than of every pixel.
void RefillWritten(CSoftImage* image) {
  // Needs both a known fill value and a record of written spans; without either the image is left
  // as it is. The cost follows the spans: a single 100 by 50 sprite on an 800 by 600 target means
  // refilling 5000 pixels instead of 480000. A row has one span, so a gap between two sprites on
  // it is refilled too.
  uint32_t value = 0;
  const stSoftWritten* written = image->Written();
  if (!image->KnownFill(&value) || !written) return;
  const int32_t width = int32_t(image->Width()), height = int32_t(image->Height());
  // The recorded spans are clamped to the row, because a span reaching past either edge would
  // otherwise spill into a neighbouring row of the same block of pixels.
  FillRows(image->DevicePixels(), width, 0, height, value, [&](int32_t y) {
    return std::pair<int32_t, int32_t>(std::max(written->lo[y], 0), std::min(written->hi[y], width));
  });
  image->SetFilled(value);
}

// Render states are stored as 32-bit integers, so float-valued ones travel as their bit pattern:
// 1.0f becomes 0x3F800000. The copy through memcpy keeps this clear of the aliasing rules.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Gives null both for a null pointer and for an object of another implementation of the interface,
// so callers cover the two cases with one check.
CSoftSurface* AsSurface(IGpuSurface* s) { return dynamic_cast<CSoftSurface*>(s); }
CSoftTexture* AsTexture(IGpuTexture* t) { return dynamic_cast<CSoftTexture*>(t); }

bool IsTextureFormat(uint32_t format) { return CSoftImage::IsColorFormat(format); }

bool ValidSize(uint32_t width, uint32_t height, const stGpuCaps& caps) {
  return width > 0 && height > 0 && width <= caps.maxTextureWidth && height <= caps.maxTextureHeight;
}

// Empty and reversed rectangles are refused along with those that stick out. The casts to unsigned
// are sound because right and bottom are already known to exceed a left and top of at least zero.
bool RectInside(const stGpuRect& r, uint32_t width, uint32_t height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && uint32_t(r.right) <= width &&
         uint32_t(r.bottom) <= height;
}

stGpuRect WholeRect(const CSoftImage& image) { return {0, 0, int32_t(image.Width()), int32_t(image.Height())}; }

// One copied pixel: an X8 destination keeps 0xFF in its top byte, an X8 source gives alpha 255.
inline uint32_t Convert(uint32_t p, const CSoftImage& src, const CSoftImage& dst) {
  return (!src.HasAlpha() || !dst.HasAlpha()) ? p | 0xFF000000u : p;
}

}  // namespace

// The back buffer has to exist before the states are reset: ResetStates binds it as the render
// target and takes the viewport's size from it.
CSoftGpuDevice::CSoftGpuDevice(const stGpuCaps& caps, uint32_t textureMemory, IGpuWindow* focusWindow,
                               const stGpuPresentParams& params)
    : caps_(caps), textureMemory_(textureMemory), focusWindow_(focusWindow), params_(params) {
  CreateBackBuffer();
  ResetStates();
}

// Zero sizes fall back to the default screen size, and the result is written back into params_ so
// that Reset can report it to its caller. The buffer is not handed to Track, so it does not count
// among the resources that would block a Reset.
void CSoftGpuDevice::CreateBackBuffer() {
  uint32_t w = params_.backBufferWidth ? params_.backBufferWidth : Gpu::kScreenWidth;
  uint32_t h = params_.backBufferHeight ? params_.backBufferHeight : Gpu::kScreenHeight;
  params_.backBufferWidth = w;
  params_.backBufferHeight = h;
  // The back buffer is always 32-bit here, whatever 16-bit format a full-screen set asks for.
  const uint32_t format = params_.backBufferFormat == Gpu::FmtA8R8G8B8 ? Gpu::FmtA8R8G8B8 : Gpu::FmtX8R8G8B8;
  const bool lockable = params_.flags & Gpu::PresentFlagLockableBackBuffer;
  backBuffer_ = std::make_shared<CSoftSurface>(
      std::make_shared<CSoftImage>(w, h, format, Gpu::UsageRenderTarget, Gpu::PoolDefault, lockable), nullptr);
}

// Puts the device in its starting state, both at construction and after a successful Reset. Arrays
// are zeroed first and then get their non-zero defaults, so a state missing from the lists below
// starts at zero. Bound textures, the vertex stream and the depth surface are let go, and an open
// scene is closed.
void CSoftGpuDevice::ResetStates() {
  using namespace Gpu;
  program_.reset();
  for (float* m : transforms_) {
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so this writes the identity.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
  std::fill(std::begin(renderStates_), std::end(renderStates_), 0u);
  uint32_t* rs = renderStates_;
  rs[RsZEnable] = params_.enableAutoDepthStencil ? ZbTrue : ZbFalse;
  rs[RsFillMode] = FillSolid;
  rs[RsShadeMode] = ShadeGouraud;
  rs[RsZWriteEnable] = 1;
  rs[RsLastPixel] = 1;
  rs[RsSrcBlend] = BlendOne;
  rs[RsDestBlend] = BlendZero;
  rs[RsCullMode] = CullCcw;
  rs[RsZFunc] = CmpLessEqual;
  rs[RsAlphaFunc] = CmpAlways;
  rs[RsFogEnd] = FloatBits(1.0f);
  rs[RsFogDensity] = FloatBits(1.0f);
  rs[RsStencilFail] = rs[RsStencilZFail] = rs[RsStencilPass] = StencilKeep;
  rs[RsStencilFunc] = CmpAlways;
  rs[RsStencilMask] = rs[RsStencilWriteMask] = 0xFFFFFFFFu;
  rs[RsTextureFactor] = 0xFFFFFFFFu;
  rs[RsClipping] = 1;
  rs[RsLighting] = 1;
  rs[RsColorVertex] = 1;
  rs[RsLocalViewer] = 1;
  rs[RsDiffuseMaterialSource] = MaterialSourceColor1;
  rs[RsSpecularMaterialSource] = MaterialSourceColor2;
  rs[RsPointSize] = FloatBits(1.0f);
  rs[RsPointSizeMin] = FloatBits(1.0f);
  rs[RsPointScaleA] = FloatBits(1.0f);
  rs[RsMultisampleAntialias] = 1;
  rs[RsMultisampleMask] = 0xFFFFFFFFu;
  rs[RsDebugMonitorToken] = 1;
  rs[RsPointSizeMax] = FloatBits(64.0f);
  rs[RsColorWriteEnable] = rs[RsColorWriteEnable1] = rs[RsColorWriteEnable2] = rs[RsColorWriteEnable3] = 0xF;
  rs[RsBlendOp] = BlendOpAdd;
  rs[RsPositionDegree] = DegreeCubic;
  rs[RsNormalDegree] = DegreeLinear;
  rs[RsMinTessellationLevel] = FloatBits(1.0f);
  rs[RsMaxTessellationLevel] = FloatBits(1.0f);
  rs[RsAdaptiveTessZ] = FloatBits(1.0f);
  rs[RsCcwStencilFail] = rs[RsCcwStencilZFail] = rs[RsCcwStencilPass] = StencilKeep;
  rs[RsCcwStencilFunc] = CmpAlways;
  rs[RsBlendFactor] = 0xFFFFFFFFu;
  rs[RsSrcBlendAlpha] = BlendOne;
  rs[RsDestBlendAlpha] = BlendZero;
  rs[RsBlendOpAlpha] = BlendOpAdd;

  for (uint32_t s = 0; s < kStageCount; ++s) {
    uint32_t* ts = stageStates_[s];
    std::fill(ts, ts + kTextureStageStateCount, 0u);
    // Stage 0 starts by multiplying the texture with the incoming colour and taking alpha from the
    // texture; the later stages start disabled. Each stage reads the texture coordinate set of its
    // own number.
    ts[TssColorOp] = s == 0 ? TopModulate : TopDisable;
    ts[TssColorArg1] = TaTexture;
    ts[TssColorArg2] = TaCurrent;
    ts[TssAlphaOp] = s == 0 ? TopSelectArg1 : TopDisable;
    ts[TssAlphaArg1] = TaTexture;
    ts[TssAlphaArg2] = TaCurrent;
    ts[TssTexCoordIndex] = s;
    ts[TssColorArg0] = ts[TssAlphaArg0] = ts[TssResultArg] = TaCurrent;
    uint32_t* ss = samplerStates_[s];
    std::fill(ss, ss + kSamplerStateCount, 0u);
    ss[SampAddressU] = ss[SampAddressV] = ss[SampAddressW] = AddrWrap;
    ss[SampMagFilter] = ss[SampMinFilter] = FilterPoint;
    ss[SampMipFilter] = FilterNone;
    ss[SampMaxAnisotropy] = 1;
    textures_[s].reset();
  }
  renderTarget_ = backBuffer_;
  depthStencil_.reset();
  viewport_ = stGpuViewport{0, 0, backBuffer_->Image().Width(), backBuffer_->Image().Height(), 0.0f, 1.0f};
  fvf_ = 0;
  stream_.reset();
  streamOffset_ = streamStride_ = 0;
  inScene_ = false;
}

// Loss has two phases. While the system holds the device, Reset fails outright; after
// SimulateRelease the device is still lost but a Reset may bring it back. Passing false starts in
// the second phase at once.
void CSoftGpuDevice::SimulateLoss(bool systemHoldsDevice) {
  lost_ = true;
  systemHolds_ = systemHoldsDevice;
}

void CSoftGpuDevice::SimulateRelease() { systemHolds_ = false; }

// Remembers default-pool resources through weak pointers, so that being listed does not keep them
// alive. Expired entries are dropped on each addition, which stops the list from growing with
// every resource ever created.
void CSoftGpuDevice::Track(const std::shared_ptr<void>& resource, uint32_t pool) {
  if (pool != Gpu::PoolDefault) return;
  defaultPool_.erase(std::remove_if(defaultPool_.begin(), defaultPool_.end(),
                                    [](const std::weak_ptr<void>& w) { return w.expired(); }),
                     defaultPool_.end());
  defaultPool_.push_back(resource);
}

size_t CSoftGpuDevice::LiveDefaultPoolResources() {
  size_t n = 0;
  for (const auto& w : defaultPool_) n += w.expired() ? 0 : 1;
  return n;
}

// Tells the caller which phase of a loss it is in: ErrDeviceLost means wait, ErrDeviceNotReset
// means Reset can be tried now.
GpuResult CSoftGpuDevice::TestCooperativeLevel() {
  if (!lost_) return Gpu::Ok;
  return systemHolds_ ? Gpu::ErrDeviceLost : Gpu::ErrDeviceNotReset;
}

GpuResult CSoftGpuDevice::Reset(stGpuPresentParams* params) {
  if (!params) return Gpu::ErrInvalidCall;
  if (lost_ && systemHolds_) return Gpu::ErrDeviceLost;
  // The device lets go of what is bound to it; what the caller still holds must be gone.
  for (auto& t : textures_) t.reset();
  renderTarget_ = backBuffer_;
  depthStencil_.reset();
  stream_.reset();
  // The count comes after the device dropped its own bindings; otherwise a texture held by nothing
  // but a stage would still be alive and make the Reset fail. A failure here leaves params_ and
  // the back buffer as they were, and the device lost until a later call succeeds.
  if (LiveDefaultPoolResources() != 0) {
    lost_ = true;  // as after a failed reset: the device waits for a good one
    return Gpu::ErrInvalidCall;
  }
  params_ = *params;
  CreateBackBuffer();
  ResetStates();
  // Hands back the sizes actually used, which differ from the request where it passed zero.
  params->backBufferWidth = params_.backBufferWidth;
  params->backBufferHeight = params_.backBufferHeight;
  lost_ = false;
  return Gpu::Ok;
}

// Refused while the device is lost or a scene is still open. The window given here takes
// precedence over the one from the present parameters; with neither, the call succeeds without
// showing anything. The last argument is the row length in bytes, four for each pixel.
GpuResult CSoftGpuDevice::Present(IGpuWindow* destination) {
  if (lost_) return Gpu::ErrDeviceLost;
  if (inScene_) return Gpu::ErrInvalidCall;
  IGpuWindow* window = destination ? destination : params_.deviceWindow;
  if (window) {
    const CSoftImage& bb = backBuffer_->Image();
    window->PresentFrame(bb.Pixels(), int(bb.Width()), int(bb.Height()), int(bb.Width() * 4));
  }
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::GetDeviceCaps(stGpuCaps* caps) {
  if (!caps) return Gpu::ErrInvalidCall;
  *caps = caps_;
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::SetSoftwareVertexProcessing(bool on) {
  softwareVertexProcessing_ = on;
  return Gpu::Ok;
}

// The output is emptied before the other checks, so a failed call leaves the caller with null
// rather than an older texture. Render-target textures must live in the default pool, and depth
// textures are refused altogether.
GpuResult CSoftGpuDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        uint32_t format, uint32_t pool, std::shared_ptr<IGpuTexture>* texture) {
  if (!texture) return Gpu::ErrInvalidCall;
  texture->reset();
  if (!ValidSize(width, height, caps_) || pool > Gpu::PoolScratch) return Gpu::ErrInvalidCall;
  if (!IsTextureFormat(format)) return Gpu::ErrInvalidCall;
  if ((usage & Gpu::UsageRenderTarget) && pool != Gpu::PoolDefault) return Gpu::ErrInvalidCall;
  if (usage & Gpu::UsageDepthStencil) return Gpu::ErrInvalidCall;
  const uint32_t full = CSoftTexture::FullChain(width, height);
  // Zero asks for the full mip chain, and a request for more levels than the chain has is cut down
  // to it rather than refused.
  if (levels == 0 || levels > full) levels = full;
  auto t = std::make_shared<CSoftTexture>(width, height, levels, usage, format, pool);
  Track(t, pool);
  *texture = std::move(t);
  return Gpu::Ok;
}

// Lengths of zero and above 64 MiB are refused. The FVF is stored with the buffer without being
// checked here; draws go by the one set with SetFVF.
GpuResult CSoftGpuDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                             std::shared_ptr<IGpuVertexBuffer>* buffer) {
  if (!buffer) return Gpu::ErrInvalidCall;
  buffer->reset();
  constexpr uint32_t kMaxLength = 64u << 20;
  if (length == 0 || length > kMaxLength || pool > Gpu::PoolScratch) return Gpu::ErrInvalidCall;
  auto b = std::make_shared<CSoftVertexBuffer>(length, usage, fvf, pool);
  Track(b, pool);
  *buffer = std::move(b);
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, bool lockable,
                                             std::shared_ptr<IGpuSurface>* surface) {
  if (!surface) return Gpu::ErrInvalidCall;
  surface->reset();
  if (!ValidSize(width, height, caps_) || !CSoftImage::IsColorFormat(format)) return Gpu::ErrInvalidCall;
  auto s = std::make_shared<CSoftSurface>(
      std::make_shared<CSoftImage>(width, height, format, Gpu::UsageRenderTarget, Gpu::PoolDefault, lockable), nullptr);
  Track(s, Gpu::PoolDefault);
  *surface = std::move(s);
  return Gpu::Ok;
}

// Depth surfaces are created non-lockable and in the default pool, so they have to be released
// before a Reset just like render targets.
GpuResult CSoftGpuDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                    std::shared_ptr<IGpuSurface>* surface) {
  if (!surface) return Gpu::ErrInvalidCall;
  surface->reset();
  if (!ValidSize(width, height, caps_) || !CSoftImage::IsDepthFormat(format)) return Gpu::ErrInvalidCall;
  auto s = std::make_shared<CSoftSurface>(
      std::make_shared<CSoftImage>(width, height, format, Gpu::UsageDepthStencil, Gpu::PoolDefault, false), nullptr);
  Track(s, Gpu::PoolDefault);
  *surface = std::move(s);
  return Gpu::Ok;
}

// These surfaces are created lockable and without render-target usage, which SetRenderTarget
// demands. The managed pool is refused; Track ignores the surface unless it is in the default
// pool.
GpuResult CSoftGpuDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                                      std::shared_ptr<IGpuSurface>* surface) {
  if (!surface) return Gpu::ErrInvalidCall;
  surface->reset();
  if (!ValidSize(width, height, caps_) || !CSoftImage::IsColorFormat(format) || pool == Gpu::PoolManaged ||
      pool > Gpu::PoolScratch) {
    return Gpu::ErrInvalidCall;
  }
  auto s = std::make_shared<CSoftSurface>(std::make_shared<CSoftImage>(width, height, format, 0, pool, true), nullptr);
  Track(s, pool);
  *surface = std::move(s);
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::CreateQuery(uint32_t type, std::shared_ptr<IGpuQuery>* query) {
  if (!query) return Gpu::ErrInvalidCall;
  query->reset();
  if (type != Gpu::QueryEvent) return Gpu::ErrNotAvailable;
  *query = std::make_shared<CSoftQuery>();
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::GetBackBuffer(std::shared_ptr<IGpuSurface>* surface) {
  if (!surface) return Gpu::ErrInvalidCall;
  *surface = backBuffer_;
  return Gpu::Ok;
}

// Uploads from a system-memory texture to a default-pool one. Only level 0 is compared: with equal
// format and size there, levels of the same index match in size as well, so the levels both
// textures have can be copied as whole blocks of four bytes a pixel.
GpuResult CSoftGpuDevice::UpdateTexture(IGpuTexture* source, IGpuTexture* destination) {
  CSoftTexture* src = AsTexture(source);
  CSoftTexture* dst = AsTexture(destination);
  if (!src || !dst || src->Pool() != Gpu::PoolSystemMem || dst->Pool() != Gpu::PoolDefault) {
    return Gpu::ErrInvalidCall;
  }
  CSoftImage& s0 = src->Level(0);
  CSoftImage& d0 = dst->Level(0);
  if (s0.Format() != d0.Format() || s0.Width() != d0.Width() || s0.Height() != d0.Height()) {
    return Gpu::ErrInvalidCall;
  }
  const uint32_t levels = std::min(src->GetLevelCount(), dst->GetLevelCount());
  for (uint32_t i = 0; i < levels; ++i) {
    std::memcpy(dst->Level(i).Pixels(), std::as_const(src->Level(i)).Pixels(),
                size_t(src->Level(i).Width()) * src->Level(i).Height() * 4);
  }
  return Gpu::Ok;
}

// Copies without scaling. A null sourceRect means the whole source, and the destination rectangle
// takes its size from it: {8, 8, 24, 40} placed at (100, 50) covers {100, 50, 116, 82}. Nothing is
// clipped; a rectangle that sticks out on either side makes the call fail before any pixel is
// written.
GpuResult CSoftGpuDevice::UpdateSurface(IGpuSurface* source, const stGpuRect* sourceRect, IGpuSurface* destination,
                                        int32_t destX, int32_t destY) {
  CSoftSurface* src = AsSurface(source);
  CSoftSurface* dst = AsSurface(destination);
  if (!src || !dst || src->Image().IsDepth() || dst->Image().IsDepth()) return Gpu::ErrInvalidCall;
  const CSoftImage& s = src->Image();
  CSoftImage& d = dst->Image();
  const stGpuRect r = sourceRect ? *sourceRect : WholeRect(s);
  if (!RectInside(r, s.Width(), s.Height()) || destX < 0 || destY < 0) return Gpu::ErrInvalidCall;
  const stGpuRect dr{destX, destY, destX + (r.right - r.left), destY + (r.bottom - r.top)};
  if (!RectInside(dr, d.Width(), d.Height())) return Gpu::ErrInvalidCall;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* in = s.Row(uint32_t(y)) + r.left;
    uint32_t* out = d.Row(uint32_t(dr.top + y - r.top)) + dr.left;
    for (int32_t x = 0; x < r.right - r.left; ++x) out[x] = Convert(in[x], s, d);
  }
  return Gpu::Ok;
}

// Format and size must agree exactly, which is what lets the pixels go over in one memcpy without
// conversion.
GpuResult CSoftGpuDevice::GetRenderTargetData(IGpuSurface* renderTarget, IGpuSurface* destination) {
  CSoftSurface* src = AsSurface(renderTarget);
  CSoftSurface* dst = AsSurface(destination);
  if (!src || !dst) return Gpu::ErrInvalidCall;
  const CSoftImage& s = src->Image();
  CSoftImage& d = dst->Image();
  if (s.IsDepth() || d.IsDepth() || s.Width() != d.Width() || s.Height() != d.Height()) return Gpu::ErrInvalidCall;
  if (s.Format() != d.Format()) return Gpu::ErrInvalidCall;
  std::memcpy(d.Pixels(), s.Pixels(), size_t(s.Width()) * s.Height() * 4);
  return Gpu::Ok;
}

// Copies with scaling between colour surfaces; null rectangles mean the whole surface. For each
// destination pixel its centre is mapped back into the source rectangle, then one texel is picked
// or four are blended. Both rectangles must lie inside their surfaces.
GpuResult CSoftGpuDevice::StretchRect(IGpuSurface* source, const stGpuRect* sourceRect, IGpuSurface* destination,
                                      const stGpuRect* destRect, uint32_t filter) {
  CSoftSurface* src = AsSurface(source);
  CSoftSurface* dst = AsSurface(destination);
  if (!src || !dst || src->Image().IsDepth() || dst->Image().IsDepth()) return Gpu::ErrInvalidCall;
  const CSoftImage& s = src->Image();
  CSoftImage& d = dst->Image();
  const stGpuRect sr = sourceRect ? *sourceRect : WholeRect(s);
  const stGpuRect dr = destRect ? *destRect : WholeRect(d);
  if (!RectInside(sr, s.Width(), s.Height()) || !RectInside(dr, d.Width(), d.Height())) return Gpu::ErrInvalidCall;
  if (filter != Gpu::FilterNone && filter != Gpu::FilterPoint && filter != Gpu::FilterLinear) {
    return Gpu::ErrInvalidCall;
  }
  const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  // Sample positions in 1/256 source pixel, texel centres as in drawing; edges clamp to the source rectangle.
  auto fixedPos = [](int32_t i, int32_t srcSize, int32_t dstSize) {
    // Stretching 2 pixels to 4 gives the positions -64, 64, 192 and 320, that is -0.25, 0.25, 0.75
    // and 1.25 source pixels. The first and last lie beyond the outer texel centres, which is why
    // the texel indices are clamped later.
    return int32_t(std::floor(((double(i) + 0.5) * srcSize / dstSize - 0.5) * 256.0 + 0.5));
  };
  auto clampTo = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
  for (int32_t y = 0; y < dh; ++y) {
    const int32_t fy = fixedPos(y, sh, dh);
    uint32_t* out = d.Row(uint32_t(dr.top + y)) + dr.left;
    for (int32_t x = 0; x < dw; ++x) {
      const int32_t fx = fixedPos(x, sw, dw);
      uint32_t p;
      // At equal size every position falls exactly on a texel centre, so blending would change
      // nothing and the cheaper branch is taken.
      if (filter == Gpu::FilterLinear && (sw != dw || sh != dh)) {
        // The shift rounds down, also below zero, and the low eight bits are the blend weight.
        // Position -64 gives texel -1 with weight 192; both neighbours clamp to texel 0, so the
        // edge colour comes out unmixed. Position 64 takes a quarter of texel 1.
        const int32_t x0 = fx >> 8, y0 = fy >> 8;
        const int32_t cx0 = sr.left + clampTo(x0, 0, sw - 1), cx1 = sr.left + clampTo(x0 + 1, 0, sw - 1);
        const int32_t cy0 = sr.top + clampTo(y0, 0, sh - 1), cy1 = sr.top + clampTo(y0 + 1, 0, sh - 1);
        p = SoftPixel::Bilinear(s.Row(uint32_t(cy0))[cx0], s.Row(uint32_t(cy0))[cx1], s.Row(uint32_t(cy1))[cx0],
                                s.Row(uint32_t(cy1))[cx1], uint32_t(fx) & 255, uint32_t(fy) & 255);
      } else {
        // Adding half a texel before the shift rounds to the nearest one: positions -64, 64, 192
        // and 320 pick texels 0, 0, 1 and 1.
        const int32_t ix = sr.left + clampTo((fx + 128) >> 8, 0, sw - 1);
        const int32_t iy = sr.top + clampTo((fy + 128) >> 8, 0, sh - 1);
        p = s.Row(uint32_t(iy))[ix];
      }
      out[x] = Convert(p, s, d);
    }
  }
  return Gpu::Ok;
}

// Fills on the calling thread, unlike Clear, and ignores the viewport. Surfaces without alpha get
// 0xFF in the top byte whatever the caller passed, as the other writes to them do.
GpuResult CSoftGpuDevice::ColorFill(IGpuSurface* surface, const stGpuRect* rect, uint32_t argb) {
  CSoftSurface* s = AsSurface(surface);
  if (!s || s->Image().IsDepth()) return Gpu::ErrInvalidCall;
  CSoftImage& img = s->Image();
  const stGpuRect r = rect ? *rect : WholeRect(img);
  if (!RectInside(r, img.Width(), img.Height())) return Gpu::ErrInvalidCall;
  const uint32_t value = img.HasAlpha() ? argb : argb | 0xFF000000u;
  const CRowFiller filler(value, uint64_t(r.right - r.left) * uint64_t(r.bottom - r.top));
  for (int32_t y = r.top; y < r.bottom; ++y) filler.Fill(img.Row(uint32_t(y)) + r.left, img.Row(uint32_t(y)) + r.right);
  return Gpu::Ok;
}

// Accepts colour surfaces created with render-target usage. Binding one resets the viewport to the
// whole of it, so a caller wanting a smaller viewport must set it after this call, not before. A
// refused surface leaves the old target and viewport in place.
GpuResult CSoftGpuDevice::SetRenderTarget(uint32_t index, const std::shared_ptr<IGpuSurface>& surface) {
  if (index != 0) return Gpu::ErrInvalidCall;  // one render target
  auto s = std::dynamic_pointer_cast<CSoftSurface>(surface);
  if (!s) return Gpu::ErrInvalidCall;
  // Taken as a copy before the pointer is moved away, since `s` is null by the time the viewport
  // is set.
  const stGpuSurfaceDesc desc = s->Image().Desc(Gpu::RtypeSurface);
  if (!(desc.usage & Gpu::UsageRenderTarget) || s->Image().IsDepth()) return Gpu::ErrInvalidCall;
  renderTarget_ = std::move(s);
  viewport_ = stGpuViewport{0, 0, desc.width, desc.height, 0.0f, 1.0f};
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::GetRenderTarget(uint32_t index, std::shared_ptr<IGpuSurface>* surface) {
  if (!surface || index != 0) return Gpu::ErrInvalidCall;
  *surface = renderTarget_;
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::SetDepthStencilSurface(const std::shared_ptr<IGpuSurface>& surface) {
  if (!surface) {
    depthStencil_.reset();
    return Gpu::Ok;
  }
  auto s = std::dynamic_pointer_cast<CSoftSurface>(surface);
  if (!s || !s->Image().IsDepth()) return Gpu::ErrInvalidCall;
  depthStencil_ = std::move(s);
  return Gpu::Ok;
}

// With no depth surface bound the caller gets both a null pointer and ErrNotFound.
GpuResult CSoftGpuDevice::GetDepthStencilSurface(std::shared_ptr<IGpuSurface>* surface) {
  if (!surface) return Gpu::ErrInvalidCall;
  *surface = depthStencil_;
  return depthStencil_ ? Gpu::Ok : Gpu::ErrNotFound;
}

GpuResult CSoftGpuDevice::BeginScene() {
  if (inScene_) return Gpu::ErrInvalidCall;
  inScene_ = true;
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::EndScene() {
  if (!inScene_) return Gpu::ErrInvalidCall;
  inScene_ = false;
  return Gpu::Ok;
}

// Clears colour, depth and stencil as the flags ask, within the given rectangles or, with none,
// the whole viewport. Arguments are checked before the loss, so a wrong call fails on a lost
// device too, while a correct one reports success and writes nothing.
GpuResult CSoftGpuDevice::Clear(uint32_t rectCount, const stGpuRect* rects, uint32_t flags, uint32_t argb, float z,
                                uint32_t stencil) {
  if (rectCount > 0 && !rects) return Gpu::ErrInvalidCall;
  if ((flags & (Gpu::ClearZBuffer | Gpu::ClearStencil)) && !depthStencil_) return Gpu::ErrInvalidCall;
  if (lost_) return Gpu::Ok;
  CSoftImage& target = renderTarget_->Image();
  // Clears stay inside the viewport.
  const stGpuRect vp{int32_t(viewport_.x), int32_t(viewport_.y), int32_t(viewport_.x + viewport_.width),
                     int32_t(viewport_.y + viewport_.height)};
  const uint32_t value = target.HasAlpha() ? argb : argb | 0xFF000000u;
  const int32_t width = int32_t(target.Width()), height = int32_t(target.Height());
  // Cuts the rectangle to the viewport and the target; what does not overlap them leaves an empty
  // range and nothing is filled.
  auto clearRect = [&](const stGpuRect& r) {
    const int32_t l = std::max(r.left, vp.left), t = std::max(r.top, vp.top);
    const int32_t rr = std::min({r.right, vp.right, width});
    const int32_t b = std::min({r.bottom, vp.bottom, height});
    if ((flags & Gpu::ClearTarget) && l < rr && t < b) {
      FillRows(target.DevicePixels(), width, t, b, value, [&](int32_t) { return std::pair<int32_t, int32_t>(l, rr); });
      // A clear of part of the image counts as drawing on it: the rows and columns are recorded,
      // last ones included, so that a later whole clear to the known value restores them too.
      if (stSoftWritten* written = target.Written()) written->Add(t, b - 1, l, rr - 1);
    }
    if (!depthStencil_ || !(flags & (Gpu::ClearZBuffer | Gpu::ClearStencil))) return;
    CSoftImage& ds = depthStencil_->Image();
    // The depth surface may be smaller than the colour target, so its own height and width bound
    // the loops as well.
    for (int32_t y = t; y < b && y < int32_t(ds.Height()); ++y) {
      const int32_t dr = std::min(rr, int32_t(ds.Width()));
      for (int32_t x = l; x < dr; ++x) {
        const size_t i = size_t(y) * ds.Width() + uint32_t(x);
        if (flags & Gpu::ClearZBuffer) ds.Depth()[i] = z;
        if (flags & Gpu::ClearStencil) ds.Stencil()[i] = uint8_t(stencil);
      }
    }
  };
  // Only a clear without rectangles and with a viewport covering the target can vouch for every
  // pixel, which both the shortcut below and the remembered fill value depend on.
  const bool whole = rectCount == 0 && vp.left <= 0 && vp.top <= 0 && vp.right >= width && vp.bottom >= height;
  uint32_t known = 0;
  if ((flags & Gpu::ClearTarget) && whole && target.KnownFill(&known) && known == value) {
    // Every pixel the draws since the last clear left alone holds the value still: refill only the others.
    RefillWritten(&target);
    // The colour part is finished, so its flag goes: clearRect then handles depth and stencil
    // alone, and the closing SetFilled is not repeated.
    flags &= ~uint32_t(Gpu::ClearTarget);
  }
  if (rectCount == 0) {
    clearRect(vp);
  } else {
    for (uint32_t i = 0; i < rectCount; ++i) clearRect(rects[i]);
  }
  if ((flags & Gpu::ClearTarget) && whole) target.SetFilled(value);
  return Gpu::Ok;
}

// The sums are made in 64 bits because x + width could wrap in 32: 0xFFFFFFF0 + 0x20 would come
// out as 0x10 and seem to fit. The depth range is tested in the negated form so that values that
// are not numbers are refused. An empty viewport is accepted, and draws into it do nothing.
GpuResult CSoftGpuDevice::SetViewport(const stGpuViewport& viewport) {
  const CSoftImage& target = renderTarget_->Image();
  if (uint64_t(viewport.x) + viewport.width > target.Width() ||
      uint64_t(viewport.y) + viewport.height > target.Height() ||
      !(viewport.minZ >= 0.0f && viewport.maxZ <= 1.0f && viewport.minZ <= viewport.maxZ)) {
    return Gpu::ErrInvalidCall;
  }
  viewport_ = viewport;
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::GetViewport(stGpuViewport* viewport) {
  if (!viewport) return Gpu::ErrInvalidCall;
  *viewport = viewport_;
  return Gpu::Ok;
}

// Only the index is checked. The value is stored as given and gets its meaning when a draw reads
// it, so setting a state costs no more than the store.
GpuResult CSoftGpuDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= Gpu::kRenderStateCount) return Gpu::ErrInvalidCall;
  renderStates_[state] = value;
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::GetRenderState(uint32_t state, uint32_t* value) {
  if (!value || state >= Gpu::kRenderStateCount) return Gpu::ErrInvalidCall;
  *value = renderStates_[state];
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= Gpu::kStageCount || type >= Gpu::kTextureStageStateCount) return Gpu::ErrInvalidCall;
  stageStates_[stage][type] = value;
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) {
  if (!value || stage >= Gpu::kStageCount || type >= Gpu::kTextureStageStateCount) return Gpu::ErrInvalidCall;
  *value = stageStates_[stage][type];
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (sampler >= Gpu::kStageCount || type >= Gpu::kSamplerStateCount) return Gpu::ErrInvalidCall;
  samplerStates_[sampler][type] = value;
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) {
  if (!value || sampler >= Gpu::kStageCount || type >= Gpu::kSamplerStateCount) return Gpu::ErrInvalidCall;
  *value = samplerStates_[sampler][type];
  return Gpu::Ok;
}

// Null unbinds the stage. The device shares ownership of what is bound, so a texture the caller
// has released stays alive until it is replaced here or the device is reset.
GpuResult CSoftGpuDevice::SetTexture(uint32_t stage, const std::shared_ptr<IGpuTexture>& texture) {
  if (stage >= Gpu::kStageCount) return Gpu::ErrInvalidCall;
  if (!texture) {
    textures_[stage].reset();
    return Gpu::Ok;
  }
  auto t = std::dynamic_pointer_cast<CSoftTexture>(texture);
  if (!t) return Gpu::ErrInvalidCall;
  textures_[stage] = std::move(t);
  return Gpu::Ok;
}

// Any value is accepted; the draw that uses it rejects a layout it cannot handle.
GpuResult CSoftGpuDevice::SetFVF(uint32_t fvf) {
  fvf_ = fvf;
  return Gpu::Ok;
}

GpuResult CSoftGpuDevice::GetFVF(uint32_t* fvf) {
  if (!fvf) return Gpu::ErrInvalidCall;
  *fvf = fvf_;
  return Gpu::Ok;
}

// There is one stream, number 0. Unbinding leaves the offset and stride as they were, which does
// no harm since DrawPrimitive refuses to run without a buffer.
GpuResult CSoftGpuDevice::SetStreamSource(uint32_t stream, const std::shared_ptr<IGpuVertexBuffer>& buffer,
                                          uint32_t offset, uint32_t stride) {
  if (stream != 0) return Gpu::ErrInvalidCall;
  if (!buffer) {
    stream_.reset();
    return Gpu::Ok;
  }
  auto b = std::dynamic_pointer_cast<CSoftVertexBuffer>(buffer);
  if (!b) return Gpu::ErrInvalidCall;
  stream_ = std::move(b);
  streamOffset_ = offset;
  streamStride_ = stride;
  return Gpu::Ok;
}

// Returns the bytes the format needs for one vertex, or 0 for a position type or texture count it
// does not support. A pre-transformed position with diffuse colour and one two-float texture set
// takes 16 + 4 + 8 = 28.
uint32_t CSoftGpuDevice::VertexSize(uint32_t fvf) {
  const uint32_t position = fvf & Gpu::FvfPositionMask;
  if (position != Gpu::FvfXyzRhw && position != Gpu::FvfXyz) return 0;
  uint32_t size = position == Gpu::FvfXyz ? 12 : 16;
  if (fvf & Gpu::FvfNormal) size += 12;
  if (fvf & Gpu::FvfPSize) size += 4;
  if (fvf & Gpu::FvfDiffuse) size += 4;
  if (fvf & Gpu::FvfSpecular) size += 4;
  const uint32_t texCount = (fvf & Gpu::FvfTexCountMask) >> Gpu::FvfTexCountShift;
  if (texCount > 8) return 0;
  for (uint32_t i = 0; i < texCount; ++i) {
    static const uint32_t kFloats[4] = {2, 3, 4, 1};
    // Two bits for each set, from bit 16 up, give its number of floats; the code 0 means two,
    // which is why the table does not start at one.
    size += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
  }
  return size;
}

GpuResult CSoftGpuDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
  if (!stream_) return Gpu::ErrInvalidCall;
  // Computed in 64 bits so that a large start vertex cannot wrap back into the buffer. A start
  // exactly at the end passes here, but Draw then finds no bytes available for the first vertex.
  const uint64_t start = uint64_t(streamOffset_) + uint64_t(startVertex) * streamStride_;
  if (start > stream_->Size()) return Gpu::ErrInvalidCall;
  return Draw(type, primitiveCount, stream_->Data() + start, stream_->Size() - start, streamStride_);
}

GpuResult CSoftGpuDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                          uint32_t stride) {
  if (!vertices) return Gpu::ErrInvalidCall;
  // The length of the caller's array is unknown, and UINT64_MAX tells Draw to skip its range
  // check. The caller must provide as many vertices as the primitive count calls for.
  return Draw(type, primitiveCount, static_cast<const uint8_t*>(vertices), UINT64_MAX, stride);
}

// Gathers target, clip, render states and stages into one flat structure for the rasterizer. The
// pointers in it are borrowed from the bound resources, so it is good for the current draw alone
// and must be built anew after a change of state.
void CSoftGpuDevice::BuildDrawState(stSoftDrawState* st) {
  using namespace Gpu;
  CSoftImage& target = renderTarget_->Image();
  st->target.pixels = target.DevicePixels();
  st->written = target.Written();
  st->target.width = int32_t(target.Width());
  st->target.height = int32_t(target.Height());
  st->target.pitch = int32_t(target.Width());
  st->target.hasAlpha = target.HasAlpha();
  // Left empty when no depth surface is bound.
  st->depth = stSoftDepthTarget{};
  if (depthStencil_) {
    CSoftImage& ds = depthStencil_->Image();
    st->depth.depth = ds.Depth();
    st->depth.width = int32_t(ds.Width());
    st->depth.height = int32_t(ds.Height());
  }
  // The clip is the viewport cut to the target, so the rasterizer has no need to look at the
  // viewport's position again.
  st->clip.left = int32_t(viewport_.x);
  st->clip.top = int32_t(viewport_.y);
  st->clip.right = std::min(int32_t(viewport_.x + viewport_.width), st->target.width);
  st->clip.bottom = std::min(int32_t(viewport_.y + viewport_.height), st->target.height);
  const uint32_t* rs = renderStates_;
  st->cullMode = rs[RsCullMode];
  st->shadeMode = rs[RsShadeMode];
  st->zEnable = rs[RsZEnable] != ZbFalse;
  st->zWrite = rs[RsZWriteEnable] != 0;
  st->zFunc = rs[RsZFunc];
  st->alphaTest = rs[RsAlphaTestEnable] != 0;
  st->alphaFunc = rs[RsAlphaFunc];
  st->alphaRef = rs[RsAlphaRef];
  st->blendEnable = rs[RsAlphaBlendEnable] != 0;
  st->srcBlend = rs[RsSrcBlend];
  st->destBlend = rs[RsDestBlend];
  st->blendOp = rs[RsBlendOp];
  st->blendFactor = rs[RsBlendFactor];
  st->textureFactor = rs[RsTextureFactor];
  st->colorWriteMask = rs[RsColorWriteEnable];
  st->minZ = viewport_.minZ;
  st->maxZ = viewport_.maxZ;
  for (uint32_t s = 0; s < kStageCount; ++s) {
    const uint32_t* ts = stageStates_[s];
    const uint32_t* ss = samplerStates_[s];
    stSoftStage& out = st->stages[s];
    out.colorOp = ts[TssColorOp];
    out.colorArg0 = ts[TssColorArg0];
    out.colorArg1 = ts[TssColorArg1];
    out.colorArg2 = ts[TssColorArg2];
    out.alphaOp = ts[TssAlphaOp];
    out.alphaArg0 = ts[TssAlphaArg0];
    out.alphaArg1 = ts[TssAlphaArg1];
    out.alphaArg2 = ts[TssAlphaArg2];
    out.resultArg = ts[TssResultArg];
    out.texCoordIndex = ts[TssTexCoordIndex];
    out.constant = ts[TssConstant];
    out.addressU = ss[SampAddressU];
    out.addressV = ss[SampAddressV];
    out.borderColor = ss[SampBorderColor];
    out.magFilter = ss[SampMagFilter];
    out.minFilter = ss[SampMinFilter];
    out.texture = stSoftTexture{};
    if (textures_[s]) {
      // Textures are sampled from their top level; the smaller levels do not enter the draw state.
      const CSoftImage& level = textures_[s]->Level(0);
      out.texture.texels = level.Pixels();
      out.texture.image = &textures_[s]->Level(0);
      out.texture.width = int32_t(level.Width());
      out.texture.height = int32_t(level.Height());
      out.texture.hasAlpha = level.HasAlpha();
    } else if (out.addressU != Gpu::AddrBorder && out.addressV != Gpu::AddrBorder) {
      // An empty stage samples opaque white; one white texel samples the same everywhere (every filter
      // weight falls on equal texels), so the fast paths can take untextured draws too.
      static const uint32_t kWhite = 0xFFFFFFFFu;
      // The texel is static because the state keeps a pointer to it after this block ends. Stages
      // with border addressing are left without a texture, since there the border colour would
      // show outside the texel.
      out.texture.texels = &kWhite;
      out.texture.width = 1;
      out.texture.height = 1;
      out.texture.hasAlpha = false;
    }
  }
  // Must come last, as the choice of a fast path is made from the completed state.
  st->fast = SoftSpans::Classify(*st);
}

namespace {

// The triangles of a call; `band`: the call is drawn in bands of rows, and this one is state.clip's rows, so
// pairs of a list that lie wholly above or below them are passed over unread.
template <typename Decode>
void DrawTriangles(const stSoftDrawState& state, uint32_t type, uint32_t primitiveCount, const Decode& decode,
                   const uint8_t* data, uint32_t stride, bool band) {
  stSoftVertex v[3];
  // Quads come as pairs of triangles: a list (TL, TR, BR) (BR, BL, TL) or a fan of four vertices.
  uint32_t i = 0;
  // Strips and states without a fast path go straight to the loop below, which draws one triangle
  // at a time.
  if (state.fast.on && (type == Gpu::PrimTriangleList || type == Gpu::PrimTriangleFan)) {
    stSoftVertex w[6];
    stSoftPairCarry carry;
    // A vertex moves by less than a pixel when snapped.
    const float above = float(state.clip.top) - 1.0f, below = float(state.clip.bottom) + 1.0f;
    // A pair needs two triangles; an odd one at the end is left for the single-triangle loop.
    while (i + 1 < primitiveCount) {
      if (band && type == Gpu::PrimTriangleList) {
        // For a band of rows 100 to 200, a pair is passed over if its six y values are all below
        // 99 or all above 201. Just y is read, 4 bytes into the vertex, which is much cheaper than
        // decoding six vertices in each band.
        bool allAbove = true, allBelow = true;  // false for a y that is not a number
        for (int k = 0; k < 6; ++k) {
          float y;
          std::memcpy(&y, data + (3 * uint64_t(i) + k) * stride + 4, 4);
          allAbove = allAbove && y < above;
          allBelow = allBelow && y > below;
        }
        if (allAbove || allBelow) {
          // What was carried over belongs to the pair before the skipped one and must not be
          // applied to the pair after it.
          carry.valid = false;
          i += 2;
          continue;
        }
      }
      if (type == Gpu::PrimTriangleList) {
        for (int k = 0; k < 6; ++k) decode(3 * uint64_t(i) + k, &w[k]);
      } else {
        // Triangles i and i + 1 of a fan are (0, i + 1, i + 2) and (0, i + 2, i + 3). They share
        // two vertices, so four decodes fill all six places.
        decode(0, &w[0]);
        decode(i + 1, &w[1]);
        decode(i + 2, &w[2]);
        w[3] = w[0];
        w[4] = w[2];
        decode(i + 3, &w[5]);
      }
      // If the two could not be taken as a pair, i moves on by one and the second triangle becomes
      // the first of the next attempt.
      i += CSoftRasterizer::DrawTrianglePair(state, w[0], w[1], w[2], w[3], w[4], w[5], &carry) ? 2 : 1;
    }
  }
  for (; i < primitiveCount; ++i) {
    uint64_t at[3];
    SoftTriangleVertices(type, i, at);
    for (int k = 0; k < 3; ++k) decode(at[k], &v[k]);
    CSoftRasterizer::DrawTriangle(state, v[0], v[1], v[2]);
  }
}

// Rows [bands[k], bands[k + 1]) of the clip for each piece of the call (several for each thread drawing it, see
// SoftWorkers); returns how many (1: the call is drawn by the caller alone). The cut evens out the work the
// triangles' bounding boxes promise, counted in strips of rows; a call promising too little for the threads to pay
// their hand-over gets one band.
int PlanBands(const stGpuRect& clip, uint32_t type, uint32_t primitiveCount, const uint8_t* data, uint32_t stride,
              int32_t* bands) {
  const int threads = SoftWorkers::Threads();
  bands[0] = clip.top;
  bands[1] = clip.bottom;
  // A single triangle is not split, however large it is.
  if (threads <= 1 || primitiveCount < 2) return 1;
  constexpr int kStrips = 128;
  constexpr double kWorthPixels = 24 * 1024;  // tens of microseconds of drawing
  const int32_t height = clip.bottom - clip.top;
  // Strips are at least 8 rows high, and higher where needed to keep within 128 of them: 480 rows
  // make 60 strips of 8, and 1080 rows make 120 strips of 9.
  const int32_t strip = std::max<int32_t>(8, (height + kStrips - 1) / kStrips);
  double work[kStrips] = {};
  double total = 0;
  for (uint32_t i = 0; i < primitiveCount; ++i) {
    uint64_t at[3];
    SoftTriangleVertices(type, i, at);
    float x[3], y[3];
    for (int k = 0; k < 3; ++k) {
      std::memcpy(&x[k], data + at[k] * stride, 4);
      std::memcpy(&y[k], data + at[k] * stride + 4, 4);
    }
    const float x0 = std::max(std::min({x[0], x[1], x[2]}), float(clip.left));
    const float x1 = std::min(std::max({x[0], x[1], x[2]}), float(clip.right));
    const float y0 = std::max(std::min({y[0], y[1], y[2]}), float(clip.top));
    const float y1 = std::min(std::max({y[0], y[1], y[2]}), float(clip.bottom));
    // Written as a negated test so that values that are not numbers are skipped as well;
    // converting them to row numbers below would be undefined.
    if (!(x0 < x1 && y0 < y1)) continue;  // outside, empty or not numbers
    const double width = double(x1) - x0;
    const int first = int(int32_t(y0) - clip.top) / strip, last = int(int32_t(y1) - clip.top) / strip;
    // A box ending exactly at the clip's bottom can name one strip too many: with 1024 rows in
    // strips of 8, y1 gives 128, one past the array. The bound on k stops it.
    for (int k = first; k <= last && k < kStrips; ++k) {
      const double top = std::max<double>(y0, clip.top + double(k) * strip);
      const double bottom = std::min<double>(y1, clip.top + double(k + 1) * strip);
      // Adds the part of the box lying inside this strip, so a tall triangle's work is spread over
      // all the strips it crosses.
      if (bottom > top) work[k] += width * (bottom - top);
    }
    total += width * (double(y1) - y0);
  }
  // The two triangles of a quad have the same box and count twice: a 100 by 100 quad promises
  // 20000 pixels and stays with the caller, while one of 160 by 160 promises 51200 and can be
  // shared.
  if (total < kWorthPixels) return 1;
  const int strips = (height + strip - 1) / strip;
  const int pieces = SoftWorkers::Pieces();
  int parts = 1;
  double sum = 0;
  for (int k = 0; k < strips && parts < pieces; ++k) {
    sum += work[k];
    // Cuts as soon as the running sum reaches the next equal share. With 480 evenly covered rows
    // and 4 pieces the bands meet at rows 120, 240 and 360 of the clip. The minimum is needed
    // because the last strip may reach past the clip.
    if (sum >= total * parts / pieces) bands[parts++] = std::min(clip.top + (k + 1) * strip, clip.bottom);
  }
  bands[parts] = clip.bottom;
  // Bands left empty by a cut at the bottom go.
  while (parts > 1 && bands[parts - 1] >= clip.bottom) --parts;
  bands[parts] = clip.bottom;
  return parts;
}

}  // namespace

// Common end of both draw calls. Positions that still need transforming go to Draw3D; the rest of
// the method handles vertices already in screen space. The checks run from format to type to data
// range, and the loss is looked at after them, so wrong calls fail on a lost device too.
GpuResult CSoftGpuDevice::Draw(uint32_t type, uint32_t primitiveCount, const uint8_t* data, uint64_t available,
                               uint32_t stride) {
  if ((fvf_ & Gpu::FvfPositionMask) == Gpu::FvfXyz) return Draw3D(type, primitiveCount, data, available, stride);
  const uint32_t size = VertexSize(fvf_);
  if (size == 0 || stride < size) return Gpu::ErrInvalidCall;
  // Has to come before the range check, which subtracts one from the vertex count and multiplies
  // by the stride.
  if (primitiveCount == 0) return Gpu::Ok;
  if (primitiveCount > caps_.maxPrimitiveCount) return Gpu::ErrInvalidCall;
  // Points and lines are never drawn by the engine's 2D path.
  if (type != Gpu::PrimTriangleList && type != Gpu::PrimTriangleStrip && type != Gpu::PrimTriangleFan) {
    return Gpu::ErrInvalidCall;
  }
  const uint64_t vertexCount = SoftVertexCount(type, primitiveCount);
  // The last vertex need only be complete, without the padding up to the stride: 6 vertices of 28
  // bytes at a stride of 32 need 5 * 32 + 28 = 188 bytes.
  if (available != UINT64_MAX && (vertexCount - 1) * stride + size > available) return Gpu::ErrInvalidCall;
  if (lost_) return Gpu::Ok;

  // Decode the vertices.
  const stSoftVertexLayout layout(fvf_, 16);
  // Called from several threads at once, so it reads shared data and writes to the given vertex
  // alone. The copies go through memcpy because caller data need not be aligned. A vertex without
  // a diffuse colour becomes opaque white, which leaves a texture multiplied by it unchanged.
  auto decode = [&](uint64_t i, stSoftVertex* v) {
    const uint8_t* p = data + i * stride;
    std::memcpy(&v->x, p, 16);
    v->diffuse = 0xFFFFFFFFu;
    if (layout.diffuseAt >= 0) std::memcpy(&v->diffuse, p + layout.diffuseAt, 4);
    layout.CopyTex(p, v->tex);
  };

  stSoftDrawState state;
  BuildDrawState(&state);
  // An empty clip ends the call here, so the band planning can count on at least one row.
  if (state.clip.left >= state.clip.right || state.clip.top >= state.clip.bottom) return Gpu::Ok;
  // A target that samples itself is drawn by one thread: a band would read rows another thread is drawing.
  bool samplesTarget = false;
  for (const stSoftStage& s : state.stages) samplesTarget = samplesTarget || s.texture.texels == state.target.pixels;
  int32_t bands[SoftWorkers::kMaxPieces + 1];
  const int parts = samplesTarget ? 1 : PlanBands(state.clip, type, primitiveCount, data, stride, bands);
  if (parts <= 1) {
    DrawTriangles(state, type, primitiveCount, decode, data, stride, false);
    return Gpu::Ok;
  }
  // Each band gets a copy of the state with its own rows as the clip. All bands go through all the
  // triangles in call order, so overlapping triangles blend in the same order as on one thread.
  auto part = [&](int k) {
    stSoftDrawState band = state;
    band.clip.top = bands[k];
    band.clip.bottom = bands[k + 1];
    DrawTriangles(band, type, primitiveCount, decode, data, stride, true);
  };
  // The pieces use locals of this call by reference, so the code relies on Run returning after the
  // last piece has finished.
  SoftWorkers::Run(parts, part);
  return Gpu::Ok;
}

// Works out where each field sits in a vertex, in the fixed order position, normal, point size,
// diffuse, specular, texture sets. Fields not needed are stepped over. With a 16-byte position,
// both colours and one texture set, diffuseAt is 16 and texAt[0] is 24; diffuseAt is -1 when there
// is no diffuse colour.
stSoftVertexLayout::stSoftVertexLayout(uint32_t fvf, uint32_t positionBytes) {
  texCount = std::min<uint32_t>((fvf & Gpu::FvfTexCountMask) >> Gpu::FvfTexCountShift, 8);
  uint32_t offset = positionBytes + ((fvf & Gpu::FvfNormal) ? 12 : 0) + ((fvf & Gpu::FvfPSize) ? 4 : 0);
  diffuseAt = (fvf & Gpu::FvfDiffuse) ? int32_t(offset) : -1;
  offset += (fvf & Gpu::FvfDiffuse) ? 4 : 0;
  offset += (fvf & Gpu::FvfSpecular) ? 4 : 0;
  for (uint32_t i = 0; i < texCount; ++i) {
    static const uint32_t kFloats[4] = {2, 3, 4, 1};
    texAt[i] = offset;
    texFloats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
    offset += 4 * texFloats[i];
  }
}

// Clears all eight sets first, so a stage pointing at a set the vertex lacks reads zeros.
// One-float sets fill u and leave v at zero; from sets of three or four floats the first two are
// taken.
void stSoftVertexLayout::CopyTex(const uint8_t* p, float (*tex)[2]) const {
  std::memset(tex, 0, sizeof(float[8][2]));
  for (uint32_t t = 0; t < texCount; ++t) std::memcpy(tex[t], p + texAt[t], texFloats[t] >= 2 ? 8 : 4);
}

// Counts in 64 bits, since three times a large primitive count does not fit in 32. The strip and
// fan figures hold for at least one primitive; for zero they would still give 2, so callers deal
// with zero first. Unknown types give 0.
uint64_t SoftVertexCount(uint32_t type, uint32_t primitiveCount) {
  switch (type) {
    case Gpu::PrimPointList:
      return primitiveCount;
    case Gpu::PrimLineList:
      return uint64_t(primitiveCount) * 2;
    case Gpu::PrimLineStrip:
      return uint64_t(primitiveCount) + 1;
    case Gpu::PrimTriangleList:
      return uint64_t(primitiveCount) * 3;
    case Gpu::PrimTriangleStrip:
    case Gpu::PrimTriangleFan:
      return uint64_t(primitiveCount) + 2;
    default:
      return 0;
  }
}

void SoftTriangleVertices(uint32_t type, uint32_t i, uint64_t out[3]) {
  switch (type) {
    case Gpu::PrimTriangleList:
      for (int k = 0; k < 3; ++k) out[k] = 3 * uint64_t(i) + k;
      break;
    case Gpu::PrimTriangleFan:
      out[0] = 0;
      out[1] = uint64_t(i) + 1;
      out[2] = uint64_t(i) + 2;
      break;
    default:
      // Strip triangles alternate in winding, so odd ones swap their first two vertices to keep
      // the facing that culling looks at: triangle 0 is (0, 1, 2), triangle 1 is (2, 1, 3) and
      // triangle 2 is (2, 3, 4).
      out[0] = uint64_t(i) + (i & 1);
      out[1] = uint64_t(i) + 1 - (i & 1);
      out[2] = uint64_t(i) + 2;
      break;
  }
}
