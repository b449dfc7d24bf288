/*
 * Passes textures and quads on to the engine, and redirects drawing into a canvas while Compose
 * runs. Compose switches the render target, clears it, runs the callback and notes which device
 * texture received the picture; IsComposedKept later compares against that note. During the
 * callback Draw and DrawRotated divide their destinations by the window scale, so composing_ and
 * the two scales must be set before it starts. A scope object undoes the switch on every way out.
 */
#include "src/talk/DrawPhysicalLayer.h"

#include <cmath>

#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskTexture.h"

namespace {

constexpr int kTextureFormat = 12;
constexpr int kRenderTargetFormat = 9;
constexpr uint32_t kCanvasClear = 0x00FFFFFFu;
constexpr double kTwoPi = 6.283185307179586;

// Mirrored: from the right edge leftwards, so the flipped picture covers the same rectangle.
stRect2D Destination(const CADVRect& d, bool mirror) {
  // A rectangle at x 100 of width 50 becomes x 150 with width -50.
  if (mirror) return stRect2D{d.p.Px + d.Sx, d.p.Py, -d.Sx, d.Sy};
  return stRect2D{d.p.Px, d.p.Py, d.Sx, d.Sy};
}

stRect2D Source(const CADVRect& s) { return stRect2D{s.p.Px, s.p.Py, s.Sx, s.Sy}; }

// Samples the scale function at 1. A missing function, or a result that is zero, negative or not
// finite, counts as 1, since Unscaled divides by it.
float ScaleOf(const std::function<float(float)>& scale) {
  const float s = scale ? scale(1.0f) : 1.0f;
  return std::isfinite(s) && s > 0 ? s : 1.0f;
}

// Puts back the target and filtering that Compose found, also when the draws throw.
class CComposeScope {
 public:
  CComposeScope(IDeviceSurface* texture, IDeviceSurface* surface, bool filter, bool* composing)
      : texture_(texture), surface_(surface), filter_(filter), composing_(composing) {}
  // Filtering comes back first, because the returns below leave as soon as a target is accepted.
  // The previous texture is tried before the previous surface, and a null texture is set when
  // neither can be restored.
  ~CComposeScope() {
    *composing_ = false;
    if (filter_) Vesk3D::SetFilterEnable(true);
    if (texture_ != nullptr && Vesk3D::SetRenderTargetTexture(texture_)) return;
    if (surface_ != nullptr && Vesk3D::SetRenderTargetSurface(surface_)) return;
    Vesk3D::SetRenderTargetTexture(nullptr);
  }
  CComposeScope(const CComposeScope&) = delete;
  CComposeScope& operator=(const CComposeScope&) = delete;

 private:
  IDeviceSurface* texture_;
  IDeviceSurface* surface_;
  bool filter_;
  bool* composing_;
};

}  // namespace

CTexture* DrawPhysicalLayer::CreateTexture(int width, int height, uint32_t color) {
  if (width <= 0 || height <= 0) return nullptr;
  CTexture* t = VeskTexture::Create(uint32_t(width), uint32_t(height), kTextureFormat);
  if (t != nullptr) VeskTexture::ColorFill(t, color);
  return t;
}

CTexture* DrawPhysicalLayer::LoadTexture(const char* path) {
  if (path == nullptr) return nullptr;
  return VeskTexture::CreateFromFile(path, kTextureFormat, 0);
}

void DrawPhysicalLayer::ReleaseTexture(CTexture* texture) {
  if (texture == nullptr) return;
  // The map is keyed by raw pointer, so the entry must go with the texture: a later one may get
  // the same address.
  composed_.erase(texture);
  VeskTexture::Release(texture);
}

CTexture* DrawPhysicalLayer::CreateRenderTarget(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  return VeskTexture::CreateRenderTarget(uint32_t(width), uint32_t(height), kRenderTargetFormat);
}

// Returns false without touching the target for a null canvas, an empty callback or a call from
// inside another Compose. The scales and the target are single values, so compositions cannot
// nest.
bool DrawPhysicalLayer::Compose(CTexture* canvas, const std::function<void()>& draws) {
  if (canvas == nullptr || !draws || composing_) return false;
  IDeviceSurface* previousTexture = Vesk3D::GetRenderTargetTexture();
  IDeviceSurface* previousSurface = Vesk3D::GetRenderTargetSurface();
  if (!Vesk3D::SetRenderTargetTexture(canvas)) return false;
  const bool filter = Vesk3D::GetFilterEnable();
  // Created only once the switch has succeeded, so a refused canvas restores nothing, and before
  // the callback, which may throw.
  CComposeScope restore(previousTexture, previousSurface, filter, &composing_);
  if (filter) Vesk3D::SetFilterEnable(false);
  // The device refuses the depth and stencil clear when no depth buffer fits the canvas; the colour
  // clear is what the composition needs.
  if (!Vesk3D::Clear(Gpu::ClearTarget | Gpu::ClearZBuffer | Gpu::ClearStencil, kCanvasClear, 1.0f, 0, nullptr)) {
    Vesk3D::Clear(Gpu::ClearTarget, kCanvasClear, 1.0f, 0, nullptr);
  }
  const stVesk3DHost& host = Vesk3D::GetHost();
  composeScaleX_ = ScaleOf(host.scaleX);
  composeScaleY_ = ScaleOf(host.scaleY);
  composing_ = true;
  draws();
  composed_[canvas] = canvas->PeekGpuTexture();
  return true;
}

// The weak pointer does not keep a replaced device texture alive; once expired it locks to null.
// The null test on the current texture stops two nulls from counting as a match.
bool DrawPhysicalLayer::IsComposedKept(CTexture* canvas) {
  auto it = composed_.find(canvas);
  if (it == composed_.end()) return false;
  const std::shared_ptr<IGpuTexture> now = canvas->PeekGpuTexture();
  return now != nullptr && it->second.lock() == now;
}

// At a scale of 1.5 a canvas width of 300 is passed on as 200, which the drawer scales back to
// 300.
CADVRect DrawPhysicalLayer::Unscaled(const CADVRect& d) const {
  if (!composing_) return d;
  return CADVRect(d.p.Px / composeScaleX_, d.p.Py / composeScaleY_, d.Sx / composeScaleX_, d.Sy / composeScaleY_);
}

void DrawPhysicalLayer::Draw(CTexture* texture, const CADVRect& destination, const CADVRect& source, uint32_t color,
                             bool mirror) {
  // The quad drawer would fill an untextured quad; a missing picture (or an icon without one) shows nothing.
  if (texture == nullptr) return;
  VeskSimple::Draw(texture, Destination(Unscaled(destination), mirror), Source(source), color);
}

void DrawPhysicalLayer::DrawRotated(CTexture* texture, const CADVRect& destination, const CADVRect& source,
                                    uint32_t color, double angle, bool mirror) {
  if (texture == nullptr) return;
  VeskSimple::DrawRotate(texture, Destination(Unscaled(destination), mirror), Source(source), color, EngineAngle(angle),
                         0, 0);
}

// Whole turns are removed before scaling, so large angles still fit the integer, and the sign is
// kept: pi and 3 pi both give 32767, -pi/2 gives -16383. Infinite and NaN angles give 0, as their
// cast would be undefined.
int32_t DrawPhysicalLayer::EngineAngle(double radians) {
  if (!std::isfinite(radians)) return 0;
  const double turns = std::trunc(radians / kTwoPi);
  return int32_t(std::trunc((radians - turns * kTwoPi) * 65535.0 / kTwoPi));
}
