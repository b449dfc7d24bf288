/*
 * Turns the font code's opaque texture and batch handles back into CTexture and CSprite2D pointers
 * and passes each request on, either to the VeskTexture and VeskSprite facades or straight to the
 * object. A null name or a zero size gives a null texture without reaching the facade. Pixel
 * access goes through surfaces_, which holds one lockable view for each texture that was asked for
 * one, until ReleaseTexture drops it. The draw calls convert a stGlyphQuad into the sprite's own
 * rectangles and hand it to the batch.
 */
#include "engine/font/CEngineFontDevice.h"

#include "engine/graphics/CSprite2D.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"

namespace {

constexpr uint32_t kSheetColourKey = 0;  // sheet images carry their own alpha
constexpr uint32_t kSheetStages = 1;     // glyph quads read one texture

CTexture* AsTexture(FontTexture texture) { return static_cast<CTexture*>(texture); }
CSprite2D* AsSprite(FontBatch batch) { return static_cast<CSprite2D*>(batch); }

stRect2D ToRect(const stFontRect& r) { return stRect2D{r.x, r.y, r.width, r.height}; }

}  // namespace

uint32_t CEngineFontDevice::CTextureSurface::GetFormat() const { return texture_->GetFormat(); }

bool CEngineFontDevice::CTextureSurface::Lock(stFontSurfaceLock* lock) {
  if (!lock) return false;
  void* bits = nullptr;
  int pitch = 0, width = 0, height = 0;
  uint32_t format = 0;
  // The caller's struct is filled only after the lock has succeeded and the pointer and sizes are
  // checked. The sizes are cast to unsigned below, where a height of -1 would turn into 4294967295
  // rows.
  if (!VeskTexture::Lock(texture_, &bits, &pitch, &format, &width, &height) || !bits || width < 0 || height < 0)
    return false;
  *lock = stFontSurfaceLock{bits, pitch, format, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  return true;
}

void CEngineFontDevice::CTextureSurface::Unlock(bool update) { VeskTexture::Unlock(texture_, update); }

FontTexture CEngineFontDevice::CreateTextureFromFile(const char* fileName, int formatCode) {
  return fileName ? VeskTexture::CreateFromFile(fileName, formatCode, kSheetColourKey) : nullptr;
}

FontTexture CEngineFontDevice::CreateTextureFromLag(const char* archiveName, const char* entryName, int formatCode) {
  return archiveName && entryName ? VeskTexture::CreateFromLAG(archiveName, entryName, formatCode) : nullptr;
}

FontTexture CEngineFontDevice::CreateTexture(uint32_t width, uint32_t height, int formatCode) {
  if (width == 0 || height == 0) return nullptr;
  return VeskTexture::Create(width, height, formatCode);
}

void CEngineFontDevice::GetMaxTextureSize(uint32_t* width, uint32_t* height) {
  // Zeroed first, so both sizes come out as 0 when the query is skipped. Either output may be
  // null.
  stDeviceCaps caps{};
  if (Vesk3D::GetDevice()) Vesk3D::GetDeviceCaps(&caps);
  if (width) *width = caps.maxTextureWidth;
  if (height) *height = caps.maxTextureHeight;
}

IFontSurface* CEngineFontDevice::GetTextureSurface(FontTexture texture) {
  if (!texture) return nullptr;
  // A texture has a single surface: a second request finds the first by pointer and returns the
  // same address.
  for (CTextureSurface& surface : surfaces_)
    if (surface.GetTexture() == texture) return &surface;
  surfaces_.emplace_back(AsTexture(texture));
  return &surfaces_.back();
}

void CEngineFontDevice::UpdateTexture(FontTexture texture) {
  if (texture) AsTexture(texture)->UpdateTexture();
}

void CEngineFontDevice::ReleaseTexture(FontTexture texture) {
  if (!texture) return;
  // The count is read before the release, because the texture may be gone afterwards. At a count
  // of 1 this call gives up the last reference and the surface goes too; at 3 the surface stays
  // for the two references left.
  CTexture* t = AsTexture(texture);
  // The surface goes with the texture's last reference; a texture shared with others keeps it.
  if (t->GetRefCount() <= 1) surfaces_.remove_if([t](const CTextureSurface& s) { return s.GetTexture() == t; });
  VeskTexture::Release(t);
}

FontBatch CEngineFontDevice::CreateBatch(uint32_t vertices, bool depthOrder, FontTexture texture) {
  CSprite2D* sprite = VeskSprite::Create(vertices, kSheetStages, depthOrder);
  // Stage 0 is the only stage the sprite was created with. A failed creation skips this and
  // returns null.
  if (sprite) VeskSprite::SetTexture(sprite, 0, AsTexture(texture));
  return sprite;
}

void CEngineFontDevice::ReleaseBatch(FontBatch batch) { VeskSprite::Release(AsSprite(batch)); }

void CEngineFontDevice::ResizeBatch(FontBatch batch, uint32_t vertices) {
  if (batch) AsSprite(batch)->Resize(vertices);
}

void CEngineFontDevice::Begin(FontBatch batch) { VeskSprite::Begin(AsSprite(batch)); }
void CEngineFontDevice::End(FontBatch batch) { VeskSprite::End(AsSprite(batch)); }
void CEngineFontDevice::Rendering(FontBatch batch) { VeskSprite::Rendering(AsSprite(batch)); }

bool CEngineFontDevice::DrawSquare(FontBatch batch, const stGlyphQuad& quad) {
  // The array holds one source rectangle per texture stage, so its length has to match
  // kSheetStages.
  const stRect2D source[1] = {ToRect(quad.source)};
  return VeskSprite::DrawSquare(AsSprite(batch), ToRect(quad.destination), quad.depth, source, quad.colour,
                                kSheetStages);
}

bool CEngineFontDevice::DrawSquareRotate(FontBatch batch, const stGlyphQuad& quad, int angle) {
  const stRect2D source[1] = {ToRect(quad.source)};
  return VeskSprite::DrawSquareRotate(AsSprite(batch), ToRect(quad.destination), quad.depth, source, quad.colour, angle,
                                      kSheetStages, 0.0f, 0.0f);
}

bool CEngineFontDevice::DrawSquareRotate3D(FontBatch batch, const stGlyphQuad& quad, int angleA, int angleB,
                                           int angleC) {
  // The call goes directly to the sprite and not through VeskSprite, so a null batch has to be
  // turned away here.
  if (!batch) return false;
  const stRect2D source[1] = {ToRect(quad.source)};
  return AsSprite(batch)->DrawSquareRotate3D(ToRect(quad.destination), quad.depth, source, quad.colour, angleA, angleB,
                                             angleC, kSheetStages);
}
