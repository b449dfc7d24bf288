#include "src/shell/TextBand.h"

#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSimple.h"
#include "src/shell/ImageSlots.h"

float TextBandHeight(const stTextBand& band, size_t lines) {
  return band.lineHeight * static_cast<float>(lines) + band.padding;
}

void DrawTextBand(const stTextBand& band, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  VeskSimple::DrawSquare(stRect2D{0.0f, band.top, 1024.0f, TextBandHeight(band, lines.size())}, 0, nullptr, band.colour,
                         nullptr, 0, 0, 0);
  CFontSprite2D* font = GetFontSlot(band.fontSlot);
  if (!font) return;
  VeskFontSprite::Begin(font, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int y = static_cast<int>(band.top + band.textInset + band.lineHeight * static_cast<float>(i));
    VeskFontSprite::DrawStringP(font, lines[i].c_str(), band.textLeft, y, band.depth, 0xFFFFFFFFu);
  }
  VeskFontSprite::End(font);
  VeskFontSprite::Rendering(font);
}
