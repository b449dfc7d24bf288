/*
 * Keeps a frame's quads and strings as records in fixed arrays, with a list of record numbers per
 * layer, and turns them into sprite and font calls on a flush. The push methods get a record from
 * Take or TakeText, which also enter its number in the layer's list, and then fill it in. Flush
 * walks the layers in ascending order and ends with Clear, which resets lists and counts together
 * because the numbers are meaningless once the counts restart.
 */
#include "src/stage/CDrawRequestQueue.h"

#include <memory>

#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "engine/text/VeskString.h"
#include "src/shell/ImageSlots.h"

namespace {

// The holder is a local static, so it is built on the first call and does not depend on the
// initialisation order of other files.
std::unique_ptr<CDrawRequestQueue>& Instance() {
  static std::unique_ptr<CDrawRequestQueue> instance;
  return instance;
}

// Pointers reserved per layer, so a normal frame never grows a list.
constexpr size_t kReserved[CDrawRequestQueue::kLayerCount] = {256, 8, 8, 8, 8, 1024, 64, 64, 8, 512, 0};
constexpr size_t kReservedTexts = 4;
// Must stay above kMessageFont (2) and kFreeTextFont (4), or their strings would be drawn without
// Begin and End.
constexpr int kFontSlotsDrawn = 5;  // 0..4
// The effect sheets drawn additively.
bool IsAdditiveSlot(int slot) { return slot == 47 || slot == 48 || slot == 50; }
constexpr int kBlendAdditive = 2;
constexpr int kBlendAlpha = 1;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// At most kTextBytes - 1 bytes, never ending in the first half of a double-byte character.
void CopyText(char* out, const char* text) {
  size_t n = 0;
  while (text[n] != '\0') {
    // A lead byte right before the terminator counts as one byte, so the scan cannot step over the
    // NUL.
    const bool lead = VeskString::IsLeadByte(static_cast<unsigned char>(text[n])) && text[n + 1] != '\0';
    const size_t width = lead ? 2 : 1;
    // With 126 bytes taken, a double-byte character would make 128, more than 127, so the copy
    // stops at 126.
    if (n + width > stTextRequest::kTextBytes - 1) break;
    n += width;
  }
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = '\0';
}

}  // namespace

CDrawRequestQueue* CDrawRequestQueue::GetInstance() {
  if (!Instance()) {
    Instance() = std::make_unique<CDrawRequestQueue>();
    Instance()->InitTarget();
  }
  return Instance().get();
}

void CDrawRequestQueue::DestroyInstance() { Instance().reset(); }

bool CDrawRequestQueue::HasInstance() { return Instance() != nullptr; }

CDrawRequestQueue::CDrawRequestQueue() {
  for (int i = 0; i < kLayerCount; ++i) {
    layers_[i].reserve(kReserved[i]);
    textLayers_[i].reserve(kReservedTexts);
  }
  // The overlay layer can hold its own records on top of shared ones, hence 64 + 128 = 192
  // entries.
  layers_[kOverlayLayer].reserve(kReserved[kOverlayLayer] + kReservedOverlaySprites);
}

CDrawRequestQueue::~CDrawRequestQueue() {
  if (target_) VeskTexture::Release(target_);
}

void CDrawRequestQueue::InitTarget() {
  if (targetCreated_) return;
  // No device yet (tests of queuing alone): try again on a later call rather than never.
  if (!Vesk3D::GetDevice()) return;
  // Set before the attempt, so a failed creation is not repeated at every flush; target_ then
  // stays null.
  targetCreated_ = 1;
  target_ = VeskTexture::CreateRenderTarget(kTargetWidth, kTargetHeight, kTargetFormatCode);
}

stDrawRequest* CDrawRequestQueue::Take(int32_t layer) {
  // The unsigned cast turns a negative layer into a huge number, so one comparison rejects both
  // ends.
  if (static_cast<uint32_t>(layer) >= static_cast<uint32_t>(kLayerCount)) return nullptr;
  uint32_t record;
  // The overlay uses its own records first, numbered 1024 to 1151, and its 129th request falls
  // back to the shared ones. The layer list keeps queue order whichever range a number comes from.
  if (layer == kOverlayLayer && overlayCount_ < kReservedOverlaySprites) {
    record = kMaxSprites + overlayCount_++;
  } else if (spriteCount_ < kMaxSprites) {
    record = spriteCount_++;
  } else {
    ++dropped_;
    return nullptr;
  }
  layers_[layer].push_back(static_cast<uint16_t>(record));
  return &sprites_[record];
}

// The layer is not checked here, unlike in Take: callers must pass a valid one, as both push
// methods do with constants.
stTextRequest* CDrawRequestQueue::TakeText(int32_t layer) {
  if (textCount_ >= kMaxTexts) {
    ++dropped_;
    return nullptr;
  }
  textLayers_[layer].push_back(static_cast<uint8_t>(textCount_));
  return &texts_[textCount_++];
}

void CDrawRequestQueue::PushSprite(int32_t layer, int32_t imageSlot, const stRect2D* source,
                                   const stRect2D* destination, float depth, uint32_t colour) {
  if (!source || !destination) return;
  stDrawRequest* r = Take(layer);
  if (!r) return;
  // A plain quad leaves angle and offsets as the record held them; the flush does not read them.
  r->type = 0;
  r->source = *source;
  r->destination = *destination;
  r->depth = depth;
  r->colour = colour;
  r->imageSlot = imageSlot;
  r->stageCount = 1;
}

void CDrawRequestQueue::PushSpriteEx(int32_t layer, int32_t imageSlot, const stRect2D* source,
                                     const stRect2D* destination, float depth, int32_t angle, float centreOffsetX,
                                     float centreOffsetY, uint32_t colour) {
  if (!source || !destination) return;
  stDrawRequest* r = Take(layer);
  if (!r) return;
  // Records are reused without being reset, so every field the rotated draw reads has to be
  // written here.
  r->type = 1;
  r->source = *source;
  r->destination = *destination;
  r->colour = colour;
  r->imageSlot = imageSlot;
  r->stageCount = 1;
  r->angle = angle;
  r->depth = depth;
  r->centreOffsetX = centreOffsetX;
  r->centreOffsetY = centreOffsetY;
}

void CDrawRequestQueue::PushText(const char* text, float depth, uint32_t colour) {
  stTextRequest* r = TakeText(9);
  if (!r) return;
  r->type = 0;
  r->x = 90;
  r->y = 500;
  r->colour = colour;
  r->fontSlot = kMessageFont;
  r->depth = depth;
  // A null text is stored as an empty string: it still uses up a record, but ReplayTexts skips it.
  CopyText(r->text, text ? text : "");
}

void CDrawRequestQueue::PushTextEx(const char* text, int32_t x, int32_t y, float depth, uint32_t colour) {
  stTextRequest* r = TakeText(kOverlayLayer);
  if (!r) return;
  r->type = 1;
  r->x = x;
  r->y = y;
  r->colour = colour;
  r->fontSlot = kFreeTextFont;
  r->depth = depth;
  CopyText(r->text, text ? text : "");
}

void CDrawRequestQueue::SetCompositeSource(float width, float height) {
  compositeWidth_ = width;
  compositeHeight_ = height;
}

bool CDrawRequestQueue::HasRoom(int32_t layer, uint32_t n) const {
  if (static_cast<uint32_t>(layer) >= static_cast<uint32_t>(kLayerCount)) return false;
  // Mirrors the choice in Take: with 1020 shared and 100 overlay records used, layer 7 has room
  // for 4 + 28 = 32, other layers for 4. The counts never pass their limits, so the subtractions
  // cannot wrap.
  uint32_t room = kMaxSprites - spriteCount_;
  if (layer == kOverlayLayer) room += kReservedOverlaySprites - overlayCount_;
  return n <= room;
}

size_t CDrawRequestQueue::GetLayerSize(int32_t layer) const {
  return static_cast<uint32_t>(layer) < static_cast<uint32_t>(kLayerCount) ? layers_[layer].size() : 0;
}

size_t CDrawRequestQueue::GetTextLayerSize(int32_t layer) const {
  return static_cast<uint32_t>(layer) < static_cast<uint32_t>(kLayerCount) ? textLayers_[layer].size() : 0;
}

const stDrawRequest* CDrawRequestQueue::GetLayerRequest(int32_t layer, size_t n) const {
  // GetLayerSize gives 0 for a layer out of range, so this one test also covers a bad layer.
  if (n >= GetLayerSize(layer)) return nullptr;
  return &sprites_[layers_[layer][n]];
}

const stTextRequest* CDrawRequestQueue::GetTextRequest(int32_t layer, size_t n) const {
  if (n >= GetTextLayerSize(layer)) return nullptr;
  return &texts_[textLayers_[layer][n]];
}

void CDrawRequestQueue::ReplaySprites(int layer) {
  for (int slot = kFirstDrawnSlot; slot <= kLastDrawnSlot; ++slot) BeginImageSlot(slot);
  for (uint16_t n : layers_[layer]) {
    const stDrawRequest& r = sprites_[n];
    stImageSlot* image = GetImageSlot(r.imageSlot);
    if (!image || !image->sprite) continue;
    if (r.type == 0) {
      VeskSprite::DrawSquare(image->sprite, r.destination, r.depth, &r.source, r.colour, r.stageCount);
    } else if (r.type == 1) {
      VeskSprite::DrawSquareRotate(image->sprite, r.destination, r.depth, &r.source, r.colour, r.angle, r.stageCount,
                                   r.centreOffsetX, r.centreOffsetY);
    }
  }
  for (int slot = kFirstDrawnSlot; slot <= kLastDrawnSlot; ++slot) EndImageSlot(slot);
  // Slots are rendered in ascending number after the whole layer has been walked, so queue order
  // does not set the order between two slots.
  for (int slot = kFirstDrawnSlot; slot <= kLastDrawnSlot; ++slot) {
    const bool additive = IsAdditiveSlot(slot);
    if (additive) Vesk3D::SetBlendingType(kBlendAdditive);
    RenderImageSlot(slot);
    // Blending is put back at once because the next slot may need it: 49 lies between the additive
    // slots 48 and 50.
    if (additive) Vesk3D::SetBlendingType(kBlendAlpha);
  }
}

void CDrawRequestQueue::ReplayTexts(int layer) {
  for (int f = 0; f < kFontSlotsDrawn; ++f)
    if (CFontSprite2D* font = GetFontSlot(f)) VeskFontSprite::Begin(font, 0);
  for (uint8_t n : textLayers_[layer]) {
    const stTextRequest& r = texts_[n];
    CFontSprite2D* font = GetFontSlot(r.fontSlot);
    if (!font || r.text[0] == '\0') continue;
    if (r.type == 0)
      VeskFontSprite::DrawString(font, r.text, r.x, r.y, r.depth, r.colour);
    else if (r.type == 1)
      VeskFontSprite::DrawStringP(font, r.text, r.x, r.y, r.depth, r.colour);
  }
  // Every font begun above is ended before any is rendered; slots without a font are skipped in
  // all three passes.
  for (int f = 0; f < kFontSlotsDrawn; ++f)
    if (CFontSprite2D* font = GetFontSlot(f)) VeskFontSprite::End(font);
  for (int f = 0; f < kFontSlotsDrawn; ++f)
    if (CFontSprite2D* font = GetFontSlot(f)) VeskFontSprite::Rendering(font);
}

void CDrawRequestQueue::Flush() {
  if (overlayHook_) overlayHook_(*this);
  InitTarget();
  // When this is false, the world layers go onto the current target, and both the clear and the
  // composite are left out.
  const bool toTarget = target_ != nullptr && Vesk3D::SetRenderTargetTexture(target_);
  if (toTarget) Vesk3D::Clear(Gpu::ClearTarget, kWhite, 1.0f, 0, nullptr);
  for (int layer = 0; layer < kLayerCount; ++layer) {
    if (!layers_[layer].empty()) ReplaySprites(layer);
    if (!textLayers_[layer].empty()) ReplayTexts(layer);
    // Tested outside the emptiness checks, so the composite happens even when layer 6 holds
    // nothing; otherwise the overlay layers would land in the off-screen target too.
    if (layer == kLastWorldLayer && toTarget) {
      // The target must be unbound before it is drawn from as a texture.
      Vesk3D::SetRenderTargetTexture(nullptr);
      const stRect2D destination{0.0f, 0.0f, kScreenWidth, kScreenHeight};
      // A 1280 x 720 view is shrunk to 1024 x 576, a factor of 0.8 on both axes.
      const stRect2D source{0.0f, 0.0f, compositeWidth_, compositeHeight_};
      VeskSimple::Draw(target_, destination, source, kWhite);
    }
  }
  Clear();
}

// Clearing a vector keeps its capacity, so the constructor's reservations last from frame to
// frame. dropped_ is left alone because it counts over the queue's whole life.
void CDrawRequestQueue::Clear() {
  for (auto& layer : layers_) layer.clear();
  for (auto& layer : textLayers_) layer.clear();
  spriteCount_ = 0;
  overlayCount_ = 0;
  textCount_ = 0;
}
