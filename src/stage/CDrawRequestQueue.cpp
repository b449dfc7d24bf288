#include "src/stage/CDrawRequestQueue.h"

#include <memory>

#include "engine/graphics/VeskSprite.h"
#include "src/shell/ImageSlots.h"

namespace {

std::unique_ptr<CDrawRequestQueue>& Instance() {
  static std::unique_ptr<CDrawRequestQueue> instance;
  return instance;
}

// Pointers reserved per layer, so a normal frame never grows a list.
constexpr size_t kReserved[CDrawRequestQueue::kLayerCount] = {256, 8, 8, 8, 8, 1024, 64, 64, 8, 512, 0};

}  // namespace

CDrawRequestQueue* CDrawRequestQueue::GetInstance() {
  if (!Instance()) Instance() = std::make_unique<CDrawRequestQueue>();
  return Instance().get();
}

void CDrawRequestQueue::DestroyInstance() { Instance().reset(); }

CDrawRequestQueue::CDrawRequestQueue() {
  for (int i = 0; i < kLayerCount; ++i) layers_[i].reserve(kReserved[i]);
}

stDrawRequest* CDrawRequestQueue::Take(int32_t layer) {
  if (static_cast<uint32_t>(layer) >= static_cast<uint32_t>(kLayerCount)) return nullptr;
  if (spriteCount_ >= kMaxSprites) return nullptr;
  layers_[layer].push_back(static_cast<uint16_t>(spriteCount_));
  return &sprites_[spriteCount_++];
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

size_t CDrawRequestQueue::GetLayerSize(int32_t layer) const {
  return static_cast<uint32_t>(layer) < static_cast<uint32_t>(kLayerCount) ? layers_[layer].size() : 0;
}

const stDrawRequest* CDrawRequestQueue::GetLayerRequest(int32_t layer, size_t n) const {
  if (n >= GetLayerSize(layer)) return nullptr;
  return &sprites_[layers_[layer][n]];
}

void CDrawRequestQueue::Flush() {
  for (int layer = 0; layer < kLayerCount; ++layer) {
    if (layers_[layer].empty()) continue;
    for (int slot = kFirstDrawnSlot; slot <= kLastDrawnSlot; ++slot) BeginImageSlot(slot);
    for (uint16_t n : layers_[layer]) {
      const stDrawRequest& r = sprites_[n];
      stImageSlot* image = GetImageSlot(r.imageSlot);
      if (!image || !image->sprite) continue;
      if (r.type == 0) {
        VeskSprite::DrawSquare(image->sprite, r.destination, r.depth, &r.source, r.colour, r.stageCount);
      } else if (r.type == 1) {
        VeskSprite::DrawSquareRotate(image->sprite, r.destination, r.depth, &r.source, r.colour, r.angle,
                                     r.stageCount, r.centreOffsetX, r.centreOffsetY);
      }
    }
    for (int slot = kFirstDrawnSlot; slot <= kLastDrawnSlot; ++slot) EndImageSlot(slot);
    for (int slot = kFirstDrawnSlot; slot <= kLastDrawnSlot; ++slot) RenderImageSlot(slot);
  }
  Clear();
}

void CDrawRequestQueue::Clear() {
  for (auto& layer : layers_) layer.clear();
  spriteCount_ = 0;
}
