/*
 * Creates device surfaces of three kinds and rebuilds them after a device reset. Each creator
 * first calls Begin, which drops any earlier surface and records size, kind and format, and then
 * Make, which issues the device call that fits the kind. Those records outlive a device loss, so
 * OnResetDevice can call Make again without the original arguments. The manager's methods wrap
 * this: they allocate an object, run one creator, and either name the result or release it and
 * return null.
 */
#include "engine/graphics/CSurface.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/file/VeskFile.h"
#include "engine/graphics/Vesk3D.h"

using Gpu::Failed;

CSurface::CSurface(CSurfaceMgr* manager) : CBaseSurface(manager) {}

CSurface::~CSurface() {
  VeskLog::Write("CSurface Destruct [%s]", GetName());
  VeskLog::WriteLineEnd();
  // The device facade keeps no reference to its render target; it must not keep a destroyed one.
  if (Vesk3D::GetRenderTargetSurface() == this) Vesk3D::ResetRenderTarget();
  system_.reset();
  surface_.reset();
}

// Starts every creation, so an object that already holds a surface can be created again.
void CSurface::Begin(const char* heading, uint32_t width, uint32_t height, int formatCode, eKind kind) {
  VeskLog::WriteStrong("%s", heading);
  surface_.reset();
  system_.reset();
  info_ = stImageFileInfo{};
  // The size is kept twice, in info_ and in the members; both are set here together.
  info_.width = width_ = width;
  info_.height = height_ = height;
  info_.resourceType = Gpu::RtypeSurface;
  formatCode_ = formatCode;
  kind_ = kind;
  format_ = Vesk3D::GetFormat(formatCode, 0);
  info_.format = format_;
}

// Drops whatever part of the creation succeeded, so no half-made pair of surfaces remains. The
// result is always false, which lets creators return the call directly.
bool CSurface::Fail(GpuResult result) {
  surface_.reset();
  system_.reset();
  VeskLog::WriteError("サーフェイスの生成に失敗 [ %s ]", GetErrorString(result));
  VeskLog::WriteLineEnd();
  return false;
}

GpuResult CSurface::Make(IGpuDevice* device) {
  // The creators and OnResetDevice may pass a null device and rely on this error instead of
  // testing for it.
  if (!device) return Gpu::ErrInvalidDevice;
  switch (kind_) {
    case KindRenderTarget:
      return device->CreateRenderTarget(width_, height_, format_, true, &surface_);
    case KindDepthStencil:
      return device->CreateDepthStencilSurface(width_, height_, format_, &surface_);
    default:
      // OnResetDevice relies on this being the same call as at creation, so the new surface
      // matches the old in size, format and pool.
      return device->CreateOffscreenPlainSurface(width_, height_, format_, Gpu::PoolDefault, &surface_);
  }
}

bool CSurface::Create(uint32_t width, uint32_t height, int formatCode) {
  Begin("CSurface::Create", width, height, formatCode, KindOffscreen);
  VeskLog::Write("[ %u x %u ] : [ %s ] : ", width, height, Vesk3D::GetFormatString(format_));
  const GpuResult r = Make(GetGpuDevice());
  // A success code without a surface counts as a failure too.
  if (Failed(r) || !surface_) return Fail(r);
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return true;
}

bool CSurface::CreateRenderTarget(uint32_t width, uint32_t height, int formatCode) {
  Begin("CSurface::CreateRenderTarget", width, height, formatCode, KindRenderTarget);
  VeskLog::Write("[ %u x %u ] : [ %s ] : ", width, height, Vesk3D::GetFormatString(format_));
  const GpuResult r = Make(GetGpuDevice());
  if (Failed(r) || !surface_) return Fail(r);
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return true;
}

bool CSurface::CreateDepthStencil(uint32_t width, uint32_t height, int formatCode) {
  Begin("CSurface::CreateDepthStencil", width, height, formatCode, KindDepthStencil);
  VeskLog::Write(" : SIZE [ %u x %u ] : FORMAT [ %s ] : ", width, height, Vesk3D::GetFormatString(format_));
  const GpuResult r = Make(GetGpuDevice());
  if (Failed(r) || !surface_) return Fail(r);
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return true;
}

bool CSurface::CreateFromFile(const char* path, int formatCode) {
  // The size stays 0 until the file's header has been read. If loading fails before that,
  // OnResetDevice sees width 0 and leaves the object alone.
  Begin("CSurface::CreateFromFile", 0, 0, formatCode, KindOffscreen);
  std::vector<uint8_t> data;
  if (!path || !VeskFile::FileLoad(path, &data)) {
    VeskLog::WriteError("ファイルがみつかりません");
    VeskLog::Write(" : ");
    VeskLog::WriteLineEnd();
    return false;
  }
  // Fills info_ from the file's bytes; size and format below are taken from it.
  if (!GetImageInfo(data.data(), uint32_t(data.size()))) {
    VeskLog::WriteLineEnd();
    return false;
  }
  width_ = info_.width;
  height_ = info_.height;
  // Code 0 keeps the file's own format, as it does for textures.
  format_ = Vesk3D::GetFormat(formatCode, info_.format);
  VeskLog::Write("[ %u x %u ] : [ %s ] : ", width_, height_, Vesk3D::GetFormatString(format_));
  IGpuDevice* device = GetGpuDevice();
  // The image is decoded into this system-memory surface and copied from there. It is kept
  // afterwards, because OnResetDevice refills the device surface from it without reading the file
  // again.
  GpuResult r = device ? device->CreateOffscreenPlainSurface(width_, height_, format_, Gpu::PoolSystemMem, &system_)
                       : Gpu::ErrInvalidDevice;
  if (Gpu::Succeeded(r)) r = Make(device);
  if (Failed(r) || !surface_ || !system_) return Fail(r);
  r = LoadImage(system_.get(), data.data(), uint32_t(data.size()), width_, height_, 0);
  if (Failed(r)) {
    surface_.reset();
    system_.reset();
    VeskLog::WriteError("画像の読み込みに失敗しました [ %s ]", GetErrorString(r));
    VeskLog::WriteLineEnd();
    return false;
  }
  // Both surfaces were made with the same size and format, so the whole image is copied one to
  // one.
  r = device->UpdateSurface(system_.get(), nullptr, surface_.get(), 0, 0);
  if (Failed(r)) return Fail(r);
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return true;
}

// Only the device surface goes. The system copy, size, kind and format code must stay, as
// OnResetDevice rebuilds from them.
void CSurface::OnLostDevice() { surface_.reset(); }

void CSurface::OnResetDevice() {
  // Nothing to do when the surface still exists or when no size was ever recorded.
  if (surface_ || width_ == 0) return;
  IGpuDevice* device = GetGpuDevice();
  // Code 0 means the format may have come from the image file. Looking it up again with a fallback
  // of 0 would lose that, so the stored format_ is used.
  if (formatCode_ != 0) format_ = Vesk3D::GetFormat(formatCode_, 0);
  GpuResult r = Make(device);
  // Only surfaces loaded from a file have a system copy; the others come back without their former
  // contents.
  if (Gpu::Succeeded(r) && kind_ == KindOffscreen && system_)
    r = device->UpdateSurface(system_.get(), nullptr, surface_.get(), 0, 0);
  if (Failed(r) || !surface_) {
    // With the surface empty and the size kept, the next reset tries again.
    surface_.reset();
    VeskLog::WriteError("サーフェイスのリストアに失敗 [ %s ]", GetErrorString(r));
    VeskLog::WriteLineEnd();
  }
}

bool CSurface::SetRenderTarget() {
  IGpuDevice* device = GetGpuDevice();
  // The kind is tested before the device is called, so a surface of another kind is turned down
  // without touching the current target.
  return device && surface_ && kind_ == KindRenderTarget && Gpu::Succeeded(device->SetRenderTarget(0, surface_));
}

bool CSurface::SetDepthStencil() {
  IGpuDevice* device = GetGpuDevice();
  return device && surface_ && kind_ == KindDepthStencil && Gpu::Succeeded(device->SetDepthStencilSurface(surface_));
}

bool CSurface::Blit(const stGpuRect* destRect, CSurface* source, const stGpuRect* sourceRect) {
  IGpuDevice* device = GetGpuDevice();
  if (!device || !source || !source->surface_ || !surface_) return false;
  // Clipping changes both rectangles, so it works on local copies and the callers' stay as they
  // were.
  stGpuRect d = destRect ? *destRect : stGpuRect{0, 0, int32_t(width_), int32_t(height_)};
  stGpuRect s = sourceRect ? *sourceRect : stGpuRect{0, 0, int32_t(source->width_), int32_t(source->height_)};
  if (!Vesk3D::ClipBlitRects(&d, &s)) return false;
  // Linear filtering is tried first; if the device refuses it, the same copy is tried without a
  // filter.
  for (uint32_t filter : {Gpu::FilterLinear, Gpu::FilterNone}) {
    if (Gpu::Succeeded(device->StretchRect(source->surface_.get(), &s, surface_.get(), &d, filter))) return true;
  }
  return false;
}

void* CSurface::GetDC() { return nullptr; }

void CSurface::ReleaseDC(void*) {}

// The caller receives a shared reference, which keeps the device surface alive even after
// OnLostDevice drops this object's own. A holder therefore has to let go of it on device loss as
// well. While no surface exists the caller gets null and false.
bool CSurface::GetSurface(std::shared_ptr<IGpuSurface>* surface) {
  if (!surface) return false;
  *surface = surface_;
  return surface_ != nullptr;
}

// --- Manager ----------------------------------------------------------------------------------------------

namespace {

// Takes over the fresh object: on failure it gives up the only reference held here, on success it
// passes the object on to the caller.
CSurface* Finish(CSurface* surface, bool made, const char* kind, uint32_t width, uint32_t height) {
  if (!made) {
    surface->Release();
    return nullptr;
  }
  char name[128];
  // The name shows the format actually chosen, not the code asked for; snprintf cuts a name that
  // exceeds the buffer.
  std::snprintf(name, sizeof name, "%s [%dx%d] %s", kind, int(width), int(height),
                Vesk3D::GetFormatString(surface->GetFormat()));
  surface->SetName(name);
  return surface;
}

}  // namespace

CSurface* CSurfaceMgr::Create(uint32_t width, uint32_t height, int formatCode) {
  auto* s = new CSurface(this);
  return Finish(s, s->Create(width, height, formatCode), "OFFSCREEN", width, height);
}

CSurface* CSurfaceMgr::CreateRenderTarget(uint32_t width, uint32_t height, int formatCode) {
  auto* s = new CSurface(this);
  return Finish(s, s->CreateRenderTarget(width, height, formatCode), "RENDER_TARGET", width, height);
}

CSurface* CSurfaceMgr::CreateDepthStencil(uint32_t width, uint32_t height, int formatCode) {
  auto* s = new CSurface(this);
  return Finish(s, s->CreateDepthStencil(width, height, formatCode), "DEPTH_STENCIL", width, height);
}

CSurface* CSurfaceMgr::CreateFromFile(const char* name, int formatCode) {
  std::string path;
  // The path is looked up before anything is allocated, so an unknown name leaves nothing to
  // release.
  if (!name || !VeskFile::GetFilePath(&path, name)) return nullptr;
  auto* s = new CSurface(this);
  if (!s->CreateFromFile(path.c_str(), formatCode)) {
    s->Release();
    return nullptr;
  }
  s->SetName(path.c_str());
  return s;
}
