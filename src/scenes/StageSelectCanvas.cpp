/*
 * Sends squares and text to the screen through the image and font slots, with at most one image
 * batch open at a time. Put leaves its slot's batch open for the next square; another slot, a text
 * or Flush ends and renders it. That keeps the order of the calls on the screen.
 */
#include "src/scenes/StageSelectCanvas.h"

#include <algorithm>

#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSprite.h"
#include "src/shell/ImageSlots.h"

namespace {
constexpr float kDepth = 32767.0f;

bool Draw(CSprite2D* sprite, const stRect2D& source, const stRect2D& destination, uint32_t colour, int32_t angle) {
  if (angle == 0) return VeskSprite::DrawSquare(sprite, destination, kDepth, &source, colour, 1);
  return VeskSprite::DrawSquareRotate(sprite, destination, kDepth, &source, colour, angle, 1, 0.0f, 0.0f);
}
}  // namespace

uint32_t StageSelectWhite(int32_t alpha) {
  // Alpha fills the top byte: 128 gives 0x80FFFFFF, and 300 is clamped to 0xFFFFFFFF.
  return (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24) | 0x00FFFFFFu;
}

void CScreenCanvas::Put(int slot, const stRect2D& source, const stRect2D& destination, uint32_t colour, int32_t angle) {
  const stImageSlot* image = GetImageSlot(slot);
  if (image == nullptr || image->sprite == nullptr) return;
  if (open_ != slot) {
    Flush();
    BeginImageSlot(slot);
    open_ = slot;
  }
  if (Draw(image->sprite, source, destination, colour, angle)) return;
  // The batch is full: draw what it holds and start it again.
  Flush();
  BeginImageSlot(slot);
  open_ = slot;
  Draw(image->sprite, source, destination, colour, angle);
}

void CScreenCanvas::Text(int font, const char* text, int x, int y, uint32_t colour) {
  // Waiting squares are rendered first, or they would land on top of a text asked for after them.
  Flush();
  CFontSprite2D* sprite = GetFontSlot(font);
  if (sprite == nullptr || text == nullptr) return;
  VeskFontSprite::Begin(sprite, 0);
  VeskFontSprite::DrawString(sprite, text, x, y, kDepth, colour);
  VeskFontSprite::End(sprite);
  VeskFontSprite::Rendering(sprite);
}

void CScreenCanvas::Flush() {
  if (open_ < 0) return;
  EndImageSlot(open_);
  RenderImageSlot(open_);
  open_ = -1;
}
