/*
 * Holds one engine texture as a device texture, for some kinds paired with a system-memory copy,
 * and manages creation, locking, copying, saving and device loss. The creation methods first drop
 * what was held, then record size, format, pool and restore kind, which OnResetDevice, Lock and
 * the texel conversions later rely on. Pictures loaded from a file may stay undecoded:
 * pendingFile_ names the file until Realise fills the texture and moves the name to sourceFile_,
 * and ReleaseIfIdle moves it back. Methods that use the pixels therefore call Realise first, and
 * those that may change them or hand them out then call KeepPixels. CPU access goes through
 * LockTarget, and UpdateTexture carries a system-memory copy to the device.
 */
#include "engine/graphics/CTexture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/file/CLagLoader.h"
#include "engine/file/VeskFile.h"
#include "engine/graphics/CGpuResourceDevice.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/gpu/GpuPng.h"
#include "platform/gpu/image/ImageDecoder.h"
#include "platform/gpu/image/PixelFormat.h"
#include "platform/os/TextEncoding.h"

namespace {

using Gpu::Failed;

// The smallest power of two not below `size`, halved while it exceeds `max` (0: no limit).
uint32_t PowerOfTwo(uint32_t size, uint32_t max) {
  // 64 bits let the shift pass 2^31 without wrapping to 0, which would make the loop endless for
  // larger sizes. Size 0 gives 1.
  uint64_t p = 1;
  while (p < size) p <<= 1;
  while (max != 0 && p > max && p > 1) p >>= 1;
  return uint32_t(p);
}

// Null for a null texture or a refused level, so callers can pass a pointer unchecked and test
// just the result.
std::shared_ptr<IGpuSurface> TopLevel(IGpuTexture* texture) {
  std::shared_ptr<IGpuSurface> surface;
  if (texture && Failed(texture->GetSurfaceLevel(0, &surface))) surface.reset();
  return surface;
}

void LineEnd() { VeskLog::WriteLineEnd(); }

}  // namespace

CTexture::CTexture(CTextureMgr* manager) : CBaseSurface(manager) {}

CTexture::~CTexture() {
  // The device facade keeps no reference to its render target; it must not keep a destroyed one.
  if (Vesk3D::GetRenderTargetTexture() == this) Vesk3D::ResetRenderTarget();
  ReleaseTextures();
}

// Ends a lock before the textures go, because lockedTexture_ is a raw pointer into one of them.
// info_, the sizes and the format stay: CreateFromImage calls this after GetImageInfo and still
// needs info_.
void CTexture::ReleaseTextures() {
  if (locked_ && lockedTexture_) lockedTexture_->UnlockRect(0);
  locked_ = false;
  lockedTexture_ = nullptr;
  system_.reset();
  systemDeferred_ = false;
  texture_.reset();
  pendingFile_.clear();
  sourceFile_.clear();
}

// The order of the two calls matters here and in the other methods that make them. Realise sets
// sourceFile_ when it decodes, and KeepPixels clears it; the other way round, the texture would
// still count as releasable when idle although its pixels had left this class's control.
IResourceTexture* CTexture::AcquireDeviceTexture() {
  Realise();
  KeepPixels();
  return texture_ ? new CGpuResourceTexture(texture_) : nullptr;
}

bool CTexture::SetRenderTarget() {
  Realise();
  KeepPixels();
  IGpuDevice* device = GetGpuDevice();
  const std::shared_ptr<IGpuSurface> surface = TopLevel(texture_.get());
  return device && surface && Gpu::Succeeded(device->SetRenderTarget(0, surface));
}

// --- Creation --------------------------------------------------------------------------------------------

bool CTexture::Create(uint32_t width, uint32_t height, int formatCode) {
  VeskLog::WriteStrong("CTexture::Create");
  ReleaseTextures();
  IGpuDevice* device = GetGpuDevice();
  stGpuCaps caps;
  // A failed query may leave the structure partly written, so it goes back to its defaults before
  // the sizes are worked out.
  if (!device || Failed(device->GetDeviceCaps(&caps))) caps = stGpuCaps{};
  // info_ keeps the requested size while width_ and height_ take the allocated one: a request of
  // 300 leaves 300 here and 512 in width_, unless the device limit is lower.
  info_ = stImageFileInfo{};
  info_.width = width;
  info_.height = height;
  restoreKind_ = RestoreRefill;
  format_ = Vesk3D::GetFormat(formatCode, 0);
  info_.format = format_;
  width_ = PowerOfTwo(width, caps.maxTextureWidth);
  height_ = PowerOfTwo(height, caps.maxTextureHeight);
  pool_ = Gpu::PoolManaged;
  usage_ = 0;
  stretched_ = false;
  // Without a device the result is still set to an error, so the failure branch below serves both
  // cases and has a reason to log.
  const GpuResult r =
      device ? device->CreateTexture(width_, height_, 1, 0, format_, pool_, &texture_) : Gpu::ErrInvalidDevice;
  if (Failed(r) || !texture_) {
    texture_.reset();
    VeskLog::WriteError(" テクスチャの生成に失敗しました [ %d x %d ] [ %s ]", int(width_), int(height_),
                        GetErrorString(r));
    LineEnd();
    return false;
  }
  VeskLog::Write(" : SIZE [ %d x %d ] FORMAT [ %s ] : ", int(width_), int(height_), Vesk3D::GetFormatString(format_));
  LineEnd();
  return true;
}

// The sizes are taken as given, so info_ and the allocated size agree. No system-memory copy is
// made or deferred, so for a default-pool texture made here LockTarget gives null and Lock fails.
bool CTexture::CreateEx(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                        uint32_t pool) {
  VeskLog::WriteStrong("CTexture::CreateEx");
  ReleaseTextures();
  IGpuDevice* device = GetGpuDevice();
  info_ = stImageFileInfo{};
  info_.width = width_ = width;
  info_.height = height_ = height;
  info_.format = format_ = format;
  info_.mipLevels = levels;
  // Decides what OnResetDevice does for a default-pool texture: a render target is made again with
  // render-target usage and left empty, anything else is refilled if a system-memory copy exists.
  restoreKind_ = (usage & Gpu::UsageRenderTarget) ? RestoreRenderTarget : RestoreRefill;
  pool_ = pool;
  usage_ = usage;
  stretched_ = false;
  const GpuResult r =
      device ? device->CreateTexture(width, height, levels, usage, format, pool, &texture_) : Gpu::ErrInvalidDevice;
  if (Failed(r) || !texture_) {
    texture_.reset();
    VeskLog::WriteError("テクスチャの生成に失敗しました [ %d x %d ] [ %s ]", int(width), int(height),
                        GetErrorString(r));
    LineEnd();
    return false;
  }
  VeskLog::Write(" : SIZE [ %d x %d ] FORMAT [ %s ] : ", int(width), int(height), Vesk3D::GetFormatString(format));
  LineEnd();
  return true;
}

bool CTexture::CreateRenderTarget(uint32_t width, uint32_t height, int formatCode) {
  VeskLog::WriteStrong("CTexture::CreateRenderTarget");
  ReleaseTextures();
  IGpuDevice* device = GetGpuDevice();
  stGpuCaps caps;
  if (!device || Failed(device->GetDeviceCaps(&caps))) caps = stGpuCaps{};
  info_ = stImageFileInfo{};
  info_.width = width;
  info_.height = height;
  restoreKind_ = RestoreRenderTarget;
  pool_ = Gpu::PoolDefault;
  usage_ = Gpu::UsageRenderTarget;
  stretched_ = false;
  format_ = Vesk3D::GetFormat(formatCode, 0);
  info_.format = format_;
  width_ = PowerOfTwo(width, caps.maxTextureWidth);
  height_ = PowerOfTwo(height, caps.maxTextureHeight);
  // The read-back copy is made when first read into or locked: most targets never are, and an X8 copy
  // would otherwise be written whole (its opaque alpha) at once.
  systemDeferred_ = true;
  const GpuResult r =
      device ? device->CreateTexture(width_, height_, 1, Gpu::UsageRenderTarget, format_, Gpu::PoolDefault, &texture_)
             : Gpu::ErrInvalidDevice;
  if (Failed(r) || !texture_) {
    ReleaseTextures();
    VeskLog::WriteError("テクスチャの生成に失敗しました [ %d x %d ] [ %s ]", int(width_), int(height_),
                        GetErrorString(r));
    LineEnd();
    return false;
  }
  VeskLog::Write(" : SIZE [ %d x %d ] FORMAT [ %s ] : ", int(width_), int(height_), Vesk3D::GetFormatString(format_));
  VeskLog::WriteSuccess("Success!");
  LineEnd();
  return true;
}

// Copies in two steps through system memory: GetRenderTargetData reads the source into system_,
// then UpdateTexture uploads system_ into texture_. Both textures take the source's allocated size
// and format, so the copy is one to one. The target of the copy is emptied first, even when the
// source is then refused.
bool CTexture::CreateFromRenderTarget(CTexture* source) {
  VeskLog::WriteStrong("CTexture::CreateFromRenderTarget");
  ReleaseTextures();
  IGpuDevice* device = GetGpuDevice();
  // The source may still be waiting for its file, so it is filled before its texture is tested and
  // read.
  if (source) source->Realise();
  if (!device || !source || source == this || !source->texture_) {
    VeskLog::WriteError("テクスチャのコピーに失敗しました [ %s ]", GetErrorString(Gpu::ErrInvalidCall));
    LineEnd();
    return false;
  }
  info_ = source->info_;
  width_ = source->width_;
  height_ = source->height_;
  format_ = source->format_;
  restoreKind_ = RestoreRenderTarget;
  pool_ = Gpu::PoolDefault;
  usage_ = 0;
  stretched_ = false;
  GpuResult r = device->CreateTexture(width_, height_, 1, 0, format_, Gpu::PoolSystemMem, &system_);
  if (Gpu::Succeeded(r)) r = device->CreateTexture(width_, height_, 1, 0, format_, Gpu::PoolDefault, &texture_);
  if (Failed(r) || !system_ || !texture_) {
    ReleaseTextures();
    VeskLog::WriteError("テクスチャの生成に失敗しました [ %d x %d ] [ %s ]", int(width_), int(height_),
                        GetErrorString(r));
    LineEnd();
    return false;
  }
  const std::shared_ptr<IGpuSurface> from = TopLevel(source->texture_.get());
  const std::shared_ptr<IGpuSurface> to = TopLevel(system_.get());
  r = from && to ? device->GetRenderTargetData(from.get(), to.get()) : Gpu::ErrInvalidCall;
  if (Failed(r)) {
    ReleaseTextures();
    VeskLog::WriteError("テクスチャのコピーに失敗しました [ %s ]", GetErrorString(r));
    LineEnd();
    return false;
  }
  UpdateTexture();
  return true;
}

bool CTexture::CreateFromLAG(const char* archive, const char* entry, int formatCode) {
  VeskLog::WriteStrong("CTexture::CreateFromLAG");
  VeskLog::Write(": [ %s / %s ] : ", archive ? archive : "", entry ? entry : "");
  CLagLoader loader;
  // Load reports success with a null pointer and failure with a message; missing names take the
  // same failure path.
  const char* error = archive && entry ? loader.Load(archive, entry) : "Can't Load LAG File";
  bool ok = false;
  if (error) {
    VeskLog::WriteError("ファイルの読み込みに失敗しました [ %s ]", error);
  } else {
    ok = LoadFromMemory(loader.GetImage(), loader.GetImageSize(), formatCode, 0);
  }
  // The image bytes come from the loader, so it is freed only after LoadFromMemory has decoded
  // them. Nothing is left pending for an archive entry, so it never becomes releasable when idle.
  loader.Free();
  if (ok) {
    VeskLog::WriteSuccess("Success!");
  } else {
    VeskLog::WriteError("Failed!");
  }
  LineEnd();
  return ok;
}

bool CTexture::CreateFromFile(const char* name, int formatCode, uint32_t colourKey) {
  VeskLog::WriteStrong("CTexture::CreateFromFile");
  VeskLog::Write(" : [ %s ] : ", name ? name : "");
  const bool ok = LoadFromFile(name, formatCode, colourKey);
  if (ok) {
    VeskLog::WriteSuccess("Success!");
  } else {
    VeskLog::WriteError("Failed!");
  }
  LineEnd();
  return ok;
}

bool CTexture::CreateFromMemory(const void* data, uint32_t size, int formatCode, uint32_t colourKey) {
  VeskLog::WriteStrong("CTexture::CreateFromMemory");
  const bool ok = LoadFromMemory(data, size, formatCode, colourKey);
  if (ok) {
    VeskLog::WriteSuccess("Success!");
  } else {
    VeskLog::WriteError("Failed!");
  }
  LineEnd();
  return ok;
}

// Decodes at once, unlike LoadFromFile, since the caller's bytes may be gone later. GetImageInfo
// must come first because CreateFromImage sizes the texture from info_. Failure at either step
// leaves no textures behind.
bool CTexture::LoadFromMemory(const void* data, uint32_t size, int formatCode, uint32_t colourKey) {
  ReleaseTextures();
  if (GetImageInfo(data, size) && CreateFromImage(data, size, formatCode, colourKey)) return true;
  ReleaseTextures();
  return false;
}

// Takes one of two ways: a deferrable image is checked and given an unfilled device texture, any
// other is decoded and uploaded now. Each failure sets a message and meets at the end, where the
// textures are released and the message is logged once.
bool CTexture::LoadFromFile(const char* name, int formatCode, uint32_t colourKey) {
  ReleaseTextures();
  VeskFile::FileBytes data;
  const char* failure = nullptr;
  std::string damage;
  if (!name || !VeskFile::FileLoad(name, &data)) {
    failure = "ファイルがみつかりません";
  } else if (!GetImageInfo(data.data(), uint32_t(data.size()))) {
    failure = "画像データの展開に失敗";
  } else if (gpuimage::IsDeferrableImage(data.data(), data.size())) {
    // Start-up loads every picture and font sheet of the game; most are not drawn for a while, some never
    // in a run. The device texture is made now, so every refusal but a PNG's damaged compressed pixels
    // shows here.
    SetUpImage(formatCode);
    if (!gpuimage::CheckDeferredImage(data.data(), data.size(), &damage)) {
      VeskLog::WriteError("画像の読み込みに失敗しました [ %s ]", damage.c_str());
      failure = "テクスチャの生成に失敗";
    } else if (!CreateImageTexture()) {
      failure = "テクスチャの生成に失敗";
    } else {
      // The file is read again when the pixels are wanted: holding every encoded sheet and picture
      // until then would keep tens of megabytes that most runs never decode.
      pendingFile_ = name;
      // Kept beside the name because Realise has no caller to ask for it. ReleaseIfIdle leaves it
      // alone, so a later decode uses the same key.
      pendingColourKey_ = colourKey;
      VeskLog::Write("SIZE [ %d x %d ] FORMAT [ %s ] : ", int(width_), int(height_), Vesk3D::GetFormatString(format_));
    }
  } else if (!CreateFromImage(data.data(), uint32_t(data.size()), formatCode, colourKey)) {
    failure = "テクスチャの生成に失敗";
  }
  if (!failure) return true;
  ReleaseTextures();
  VeskLog::WriteError("%s", failure);
  VeskLog::Write(" : ");
  return false;
}

bool CTexture::CreateFromImage(const void* data, uint32_t size, int formatCode, uint32_t colourKey) {
  ReleaseTextures();
  SetUpImage(formatCode);
  return UploadImage(data, size, colourKey);
}

// Marks the image as stretched, so texel conversion divides by the image's size and not the
// allocated one. A 300-wide image in a 512-wide texture has its pixel 150 at 150 / 300 = 0.5,
// which is texel 256.
void CTexture::SetUpImage(int formatCode) {
  IGpuDevice* device = GetGpuDevice();
  stGpuCaps caps;
  if (!device || Failed(device->GetDeviceCaps(&caps))) caps = stGpuCaps{};
  width_ = PowerOfTwo(info_.width, caps.maxTextureWidth);
  height_ = PowerOfTwo(info_.height, caps.maxTextureHeight);
  restoreKind_ = RestoreRefill;
  format_ = Vesk3D::GetFormat(formatCode, info_.format);
  pool_ = Gpu::PoolManaged;
  usage_ = 0;
  stretched_ = true;
}

void CTexture::Realise() {
  // Stamped before the early return, so that a use of an already decoded picture also puts off its
  // idle release.
  if (auto* manager = static_cast<CTextureMgr*>(GetManager())) lastUse_ = manager->GetFrame();
  if (pendingFile_.empty()) return;
  // The name is taken out before filling, because FillImage calls UpdateTexture, which calls
  // Realise again. With pendingFile_ empty that inner call returns at once; otherwise it would
  // recurse without end.
  const std::string name = std::move(pendingFile_);
  pendingFile_.clear();
  VeskFile::FileBytes data;
  if (!VeskFile::FileLoad(name.c_str(), &data)) {
    // With both the texture and the pending name gone, later uses find no texture and do not try
    // the file again.
    texture_.reset();
    VeskLog::WriteError("CTexture : [ %s ] : the file cannot be read again: Failed!", name.c_str());
    LineEnd();
    return;
  }
  if (!FillImage(data.data(), uint32_t(data.size()), pendingColourKey_)) {
    VeskLog::WriteError("CTexture : [ %s ] : Failed!", GetName());
    LineEnd();
    return;
  }
  // Set only after a complete fill, since this name is what lets ReleaseIfIdle drop the pixels and
  // trust the file to give them back.
  sourceFile_ = name;
}

bool CTexture::ReleaseIfIdle(uint64_t frame) {
  // Only the last holder of the device texture: a bound stage or a caller's copy keeps it as it is.
  if (sourceFile_.empty() || locked_ || !texture_ || texture_.use_count() != 1 || lastUse_ + kIdleFrames > frame)
    return false;
  // The decoded texture is held here until its unfilled replacement exists, so a failed creation
  // can put it back. On success it is freed when this goes out of scope.
  const std::shared_ptr<IGpuTexture> decoded = std::move(texture_);
  if (!CreateImageTexture()) {  // as loading left it: made, untouched
    texture_ = decoded;
    return false;
  }
  pendingFile_ = std::move(sourceFile_);
  sourceFile_.clear();
  return true;
}

bool CTexture::UploadImage(const void* data, uint32_t size, uint32_t colourKey) {
  return CreateImageTexture() && FillImage(data, size, colourKey);
}

// Leaves the log line open, unlike Create: CreateFromFile, CreateFromMemory and CreateFromLAG add
// their own result and end the line.
bool CTexture::CreateImageTexture() {
  IGpuDevice* device = GetGpuDevice();
  const GpuResult r =
      device ? device->CreateTexture(width_, height_, 1, 0, format_, pool_, &texture_) : Gpu::ErrInvalidDevice;
  if (Failed(r) || !texture_) {
    texture_.reset();
    VeskLog::WriteError("テクスチャの生成に失敗しました [ %d x %d ] [ %s ]", int(width_), int(height_),
                        GetErrorString(r));
    return false;
  }
  return true;
}

// Needs texture_ to exist: UploadImage creates it just before, and a pending picture has had one
// since loading. On failure the texture is dropped, so no partly filled one remains in use.
bool CTexture::FillImage(const void* data, uint32_t size, uint32_t colourKey) {
  GpuResult r = Gpu::Ok;
  const uint32_t levels = texture_->GetLevelCount();
  for (uint32_t level = 0; level < levels; ++level) {
    std::shared_ptr<IGpuSurface> surface;
    stGpuSurfaceDesc desc;
    r = texture_->GetSurfaceLevel(level, &surface);
    if (Gpu::Succeeded(r) && surface) r = surface->GetDesc(&desc);
    if (Failed(r) || !surface) {
      texture_.reset();
      VeskLog::WriteError("サーフェイスの取得に失敗しました [ %s ]", GetErrorString(r));
      return false;
    }
    // The whole file is passed again for each level, together with that level's own size, so a
    // level does not depend on the one above it.
    r = LoadImage(surface.get(), data, size, desc.width, desc.height, colourKey);
    if (Failed(r)) {
      texture_.reset();
      VeskLog::WriteError("画像の読み込みに失敗しました [ %s ]", GetErrorString(r));
      return false;
    }
  }
  VeskLog::Write("SIZE [ %d x %d ] FORMAT [ %s ] MIPMAP [ %d ] : ", int(width_), int(height_),
                 Vesk3D::GetFormatString(format_), int(levels));
  // The result is ignored: image textures are managed and have no system-memory copy, so there is
  // nothing to upload and this returns false.
  UpdateTexture();
  return true;
}

// --- Device loss and reset ------------------------------------------------------------------------------

void CTexture::OnLostDevice() {
  // Other pools keep their texture, and with it any pending state.
  if (pool_ != Gpu::PoolDefault) return;
  // Default-pool locks normally lie on the system-memory copy, which survives the loss, so a lock
  // is ended only if it is on the texture about to go.
  if (locked_ && lockedTexture_ == texture_.get()) Unlock();
  texture_.reset();
}

void CTexture::OnResetDevice() {
  // An existing texture means nothing was lost, and a width of 0 means that no size was ever set
  // to create from.
  if (pool_ != Gpu::PoolDefault || texture_ || width_ == 0) return;
  IGpuDevice* device = GetGpuDevice();
  const uint32_t usage = restoreKind_ == RestoreRenderTarget ? uint32_t(Gpu::UsageRenderTarget) : 0u;
  const GpuResult r = device ? device->CreateTexture(width_, height_, 1, usage, format_, Gpu::PoolDefault, &texture_)
                             : Gpu::ErrInvalidDevice;
  if (Failed(r) || !texture_) {
    texture_.reset();
    VeskLog::WriteError("テクスチャの生成に失敗しました [ %s ]", GetErrorString(r));
    LineEnd();
    return;
  }
  // Without a system-memory copy UpdateTexture returns false and the new texture stays as created.
  if (restoreKind_ == RestoreRefill) UpdateTexture();
}

// --- Pixels ---------------------------------------------------------------------------------------------

bool CTexture::UpdateTexture() {
  Realise();
  IGpuDevice* device = GetGpuDevice();
  // SystemCopy comes last in the test, so a deferred copy is not made when there is no device or
  // no texture to upload to.
  if (!device || !texture_ || !SystemCopy()) return false;
  // A null rectangle marks everything as changed, so the upload is not limited to regions recorded
  // earlier.
  texture_->AddDirtyRect(nullptr);
  system_->AddDirtyRect(nullptr);
  const GpuResult r = device->UpdateTexture(system_.get(), texture_.get());
  if (Failed(r)) {
    VeskLog::WriteError("UpdateTexture() に失敗しました [ %s ]", GetErrorString(r));
    LineEnd();
    return false;
  }
  return true;
}

bool CTexture::ReadBackRenderTarget() {
  IGpuDevice* device = GetGpuDevice();
  // Also the normal way out for textures that are not render targets, so Lock and SaveToFile can
  // call this without looking at the result. The deferred copy is made only once the other
  // conditions hold.
  if (restoreKind_ != RestoreRenderTarget || !texture_ || !device || !SystemCopy()) return false;
  const std::shared_ptr<IGpuSurface> from = TopLevel(texture_.get());
  const std::shared_ptr<IGpuSurface> to = TopLevel(system_.get());
  if (!from || !to) {
    VeskLog::WriteError("サーフェイスの取得に失敗 [%s]", GetErrorString(Gpu::ErrInvalidCall));
    LineEnd();
    return false;
  }
  const GpuResult r = device->GetRenderTargetData(from.get(), to.get());
  if (Failed(r)) {
    VeskLog::WriteError("テクスチャのコピー処理に失敗 [%s]", GetErrorString(r));
    LineEnd();
    return false;
  }
  return true;
}

IGpuTexture* CTexture::LockTarget() { return pool_ == Gpu::PoolDefault ? SystemCopy() : texture_.get(); }

IGpuTexture* CTexture::SystemCopy() {
  if (!systemDeferred_) return system_.get();
  // Cleared before the attempt, so a failed creation is logged once and not repeated on each call;
  // from then on the answer is null.
  systemDeferred_ = false;
  IGpuDevice* device = GetGpuDevice();
  const GpuResult r = device ? device->CreateTexture(width_, height_, 1, 0, format_, Gpu::PoolSystemMem, &system_)
                             : Gpu::ErrInvalidDevice;
  if (Failed(r) || !system_) {
    system_.reset();
    VeskLog::WriteError("ベーステクスチャの生成に失敗しました [ %d x %d ] [ %s ]", int(width_), int(height_),
                        GetErrorString(r));
    LineEnd();
  }
  return system_.get();
}

// Fills a pending picture, reads back a render target, then locks what LockTarget gives. After a
// device loss it fails until the main texture is back, even if the system-memory copy survived.
// The outputs are written only on success.
bool CTexture::Lock(const stGpuRect* rect, void** bits, int* pitch, int* width, int* height, uint32_t* format) {
  Realise();
  if (!texture_) return false;
  KeepPixels();
  if (locked_) {
    // A second lock would hand out a stale or absent pointer: refuse it.
    VeskLog::WriteError("テクスチャは既にロックされています");
    LineEnd();
    return false;
  }
  ReadBackRenderTarget();
  IGpuTexture* target = LockTarget();
  stGpuLockedRect locked;
  const GpuResult r = target ? target->LockRect(0, &locked, rect, 0) : Gpu::ErrInvalidCall;
  if (Failed(r)) {
    VeskLog::WriteError("テクスチャのロックに失敗しました [ %s ]", GetErrorString(r));
    LineEnd();
    return false;
  }
  locked_ = true;
  // Remembered so that Unlock and ReleaseTextures unlock the very object that was locked instead
  // of working it out again.
  lockedTexture_ = target;
  if (format) *format = format_;
  if (width) *width = rect ? rect->right - rect->left : int(width_);
  if (height) *height = rect ? rect->bottom - rect->top : int(height_);
  if (bits) *bits = locked.bits;
  if (pitch) *pitch = locked.pitch;
  return true;
}

void CTexture::Unlock() {
  if (!locked_) return;
  if (lockedTexture_) lockedTexture_->UnlockRect(0);
  locked_ = false;
  lockedTexture_ = nullptr;
}

bool CTexture::ColorFill(uint32_t argb) {
  void* bits = nullptr;
  int pitch = 0, width = 0, height = 0;
  uint32_t format = 0;
  if (!Lock(nullptr, &bits, &pitch, &width, &height, &format)) return false;
  // The fill follows the format's own layout row by row: block formats have fewer rows than pixels, and
  // a 16-bit row is not a whole number of 32-bit words. Formats we cannot convert are cleared to 0.
  gpuimage::stPixelLayout layout;
  // The pitch must be positive because it is converted to an unsigned size below.
  const bool known = gpuimage::GetPixelLayout(format, &layout) && pitch > 0;
  if (known) {
    // Limited to the pitch so that a row's fill cannot run into the next row or past the last one.
    const size_t rowBytes = std::min(gpuimage::LayoutRowBytes(layout, uint32_t(width)), size_t(pitch));
    const uint32_t rows = gpuimage::LayoutRows(layout, uint32_t(height));
    const uint32_t value = gpuimage::PackColor(argb, format);
    for (uint32_t y = 0; y < rows; ++y) {
      uint8_t* row = static_cast<uint8_t*>(bits) + size_t(y) * size_t(pitch);
      // A block width of 1 means each unit holds a single pixel, so the packed colour can simply
      // be repeated. For 2-byte pixels a row of 10 bytes takes five writes, where 4-byte writes
      // would stop at 8.
      if (layout.blockBytes == 4 && layout.blockWidth == 1) {
        for (size_t x = 0; x + 4 <= rowBytes; x += 4) std::memcpy(row + x, &value, 4);
      } else if (layout.blockBytes == 2 && layout.blockWidth == 1) {
        const uint16_t half = uint16_t(value);
        for (size_t x = 0; x + 2 <= rowBytes; x += 2) std::memcpy(row + x, &half, 2);
      } else {
        std::memset(row, 0, rowBytes);
      }
    }
  } else {
    VeskLog::WriteError("CTexture::ColorFill : FORMAT [ %s ]", Vesk3D::GetFormatString(format));
    LineEnd();
  }
  Unlock();
  // Uploaded only after Unlock, so the system copy is not read while locked. A managed texture was
  // written directly and has no copy, so a false result here is no failure and is not returned.
  if (known) UpdateTexture();
  return known;
}

bool CTexture::StretchRect(const stGpuRect* destRect, CTexture* source, const stGpuRect* sourceRect, bool scale) {
  IGpuDevice* device = GetGpuDevice();
  Realise();
  // Only the destination's pixels change; the source is just read and may still be released when
  // idle.
  KeepPixels();
  if (source) source->Realise();
  if (!device || !source || !source->texture_ || !texture_) return false;
  const std::shared_ptr<IGpuSurface> from = TopLevel(source->texture_.get());
  const std::shared_ptr<IGpuSurface> to = TopLevel(texture_.get());
  if (!from || !to) return false;
  stGpuRect d, s;
  const stGpuRect* dp = destRect;
  const stGpuRect* sp = sourceRect;
  auto toAllocated = [](const stGpuRect& r, CTexture& t) {
    // Scales image pixels to allocated texels: in a 300-wide image stretched over 512, left 150
    // becomes 150 * 512 / 300 = 256 and right 300 becomes 512. Where the base is the allocated
    // size the rectangle comes out unchanged. The 64-bit products avoid overflow, and fractions
    // are cut off.
    const int64_t bw = t.TexelBaseWidth(), bh = t.TexelBaseHeight();
    if (bw == 0 || bh == 0) return r;
    return stGpuRect{int32_t(r.left * int64_t(t.width_) / bw), int32_t(r.top * int64_t(t.height_) / bh),
                     int32_t(r.right * int64_t(t.width_) / bw), int32_t(r.bottom * int64_t(t.height_) / bh)};
  };
  // The scaled rectangles live in d and s, so the caller's stay untouched and a null one still
  // means the whole level.
  if (scale && destRect) dp = &(d = toAllocated(*destRect, *this));
  if (scale && sourceRect) sp = &(s = toAllocated(*sourceRect, *source));
  // The first filter the device accepts ends the loop; false means it refused all three.
  for (uint32_t filter : {Gpu::FilterLinear, Gpu::FilterPoint, Gpu::FilterNone}) {
    if (Gpu::Succeeded(device->StretchRect(from.get(), sp, to.get(), dp, filter))) return true;
  }
  return false;
}

// --- Access ---------------------------------------------------------------------------------------------

bool CTexture::GetDC(void** dc) {
  // Cleared so that a caller who ignores the result does not go on with an old value.
  if (dc) *dc = nullptr;
  return false;
}

void CTexture::ReleaseDC(void*) {}

bool CTexture::GetSurface(std::shared_ptr<IGpuSurface>* surface) {
  if (!surface) return false;
  Realise();
  // The caller could write through the surface at any later time, so the file can no longer stand
  // in for the pixels.
  KeepPixels();
  *surface = TopLevel(texture_.get());
  return *surface != nullptr;
}

bool CTexture::GetSystemSurface(std::shared_ptr<IGpuSurface>* surface) {
  if (!surface) return false;
  std::shared_ptr<IGpuTexture> texture;
  // This call also does the Realise and KeepPixels steps. The local pointer holds the texture
  // while its top level is fetched.
  GetSystemTexture(&texture);
  *surface = TopLevel(texture.get());
  return *surface != nullptr;
}

bool CTexture::GetTexture(std::shared_ptr<IGpuTexture>* texture) {
  if (!texture) return false;
  Realise();
  KeepPixels();
  *texture = texture_;
  return *texture != nullptr;
}

bool CTexture::GetSystemTexture(std::shared_ptr<IGpuTexture>* texture) {
  if (!texture) return false;
  Realise();
  KeepPixels();
  // Makes a deferred copy if needed. For a render target it may not hold the current picture until
  // ReadBackRenderTarget has run.
  if (SystemCopy()) {
    *texture = system_;
  } else if (pool_ == Gpu::PoolManaged) {
    *texture = texture_;
  } else {
    texture->reset();
  }
  return *texture != nullptr;
}

uint32_t CTexture::TexelBaseWidth() const { return stretched_ ? info_.width : width_; }
uint32_t CTexture::TexelBaseHeight() const { return stretched_ ? info_.height : height_; }

// Gives 0 instead of dividing by zero when no size is set. Pixel 75 of a loaded 300-wide image
// gives 0.25; in a texture created 300 wide and allocated 512 wide, pixel 128 does.
float CTexture::PixelToTexelU(float x) {
  const uint32_t base = TexelBaseWidth();
  return base ? x / float(base) : 0.0f;
}

float CTexture::PixelToTexelV(float y) {
  const uint32_t base = TexelBaseHeight();
  return base ? y / float(base) : 0.0f;
}

bool CTexture::SaveToFile(const char* fileName, uint32_t fileFormat) {
  Realise();
  if (!texture_ || !fileName) return false;
  // Must run before the copy is locked below, or the file would show an older picture of the
  // target. For other textures it does nothing.
  ReadBackRenderTarget();
  std::shared_ptr<IGpuTexture> source;
  if (!GetSystemTexture(&source) || fileFormat != ImageFilePng || !gpuimage::CanPack(format_)) return false;
  stGpuLockedRect locked;
  if (Failed(source->LockRect(0, &locked, nullptr, Gpu::LockReadOnly))) return false;
  // Sized by the allocated width and height, so the saved picture has the texture's size, not the
  // image's. The cast makes the product size_t, not 32-bit.
  std::vector<uint32_t> argb(size_t(width_) * height_);
  for (uint32_t y = 0; y < height_; ++y) {
    // Source rows are a pitch in bytes apart and may carry padding, while the output rows are
    // packed width_ entries apart, so each side needs its own step.
    gpuimage::UnpackRow(static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch, width_, format_,
                        argb.data() + size_t(y) * width_);
  }
  // The pixels are in argb by now, so the texture is not kept locked while the file is written.
  source->UnlockRect(0);
  std::string error;
  const bool ok =
      GpuPng::Write(TextEncoding::SjisToUtf8(fileName), argb.data(), int(width_), int(height_), 0, false, &error);
  if (!ok) {
    VeskLog::WriteError("%s", error.c_str());
    LineEnd();
  }
  return ok;
}
