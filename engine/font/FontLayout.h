#pragma once
// The pen of bitmap-font text: where each glyph of a Shift-JIS text goes. Drawing and measuring walk
// the same code, so what is measured is what is drawn.
//
// S is the font size, P = S + spacing the pitch. The pen's x is a float starting at the given x, its y
// an integer. Per character:
//
//                     fixed advance (DrawString)          proportional (DrawStringP)
//   8  backspace      x -= P                              x -= S
//   9  tab            x += 4P                             x += 4S
//   10, 13            x = start, y += S                   x = start, y += S
//   32 space          x += P / 2                          x += S / 2
//   no glyph          x += P                              x += S / 2 (integer division)
//   a glyph           cell at trunc(x) + left bearing;    cell at trunc(x) + 1;
//                     x += P, or P / 2 for a single-byte  x += cell width + 1
//                     code with the half-width advance
//
// A glyph's destination is its cell's size at (that x, y). Cell widths are unsigned bytes: a wide cell
// moves the pen forward, never back.
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/font/CBaseFontSheet.h"
#include "engine/text/VeskString.h"
#include "engine/font/IFontDevice.h"

enum class eFontAdvance { Fixed, Proportional };

struct stFontStyle {
  eFontAdvance advance = eFontAdvance::Fixed;
  int spacing = 0;         // added to the font size to make the fixed pitch
  bool halfWidth = true;   // fixed advance: single-byte characters advance half the pitch
};

struct stFontPoint {
  int x = 0;
  int y = 0;
  bool operator==(const stFontPoint& o) const { return x == o.x && y == o.y; }
};

namespace FontLayout {

// trunc(x) as an int. The pen of an endless text stays inside the int range (2^31 - 128 is the largest
// float below 2^31), so no conversion or bearing added to it overflows.
inline int TruncatePen(float x) {
  constexpr float kEdge = 2147483520.0f;
  if (x <= -kEdge) return -static_cast<int>(kEdge);
  if (x >= kEdge) return static_cast<int>(kEdge);
  return static_cast<int>(x);
}

// Walks `text` from (x, y) and calls emit(const stLfdGlyph&, const stFontRect& destination) for every
// glyph. Returns the pen after the last character, x truncated.
template <class TEmit>
stFontPoint Walk(const CBaseFontSheet& font, const char* text, int x, int y, const stFontStyle& style, TEmit&& emit) {
  const int size = font.GetFontSizeValue();
  const bool fixed = style.advance == eFontAdvance::Fixed;
  const float step = static_cast<float>(fixed ? size + style.spacing : size);  // P or S
  const float startX = static_cast<float>(x);
  float penX = startX;
  int penY = y;
  if (!text) return {x, y};
  while (*text) {
    uint16_t code = 0;
    text += VeskString::GetCharCode(text, &code);
    switch (code) {
      case 8: penX -= step; continue;
      case 9: penX += step * 4; continue;
      case 10:
      case 13:
        penX = startX;
        if (penY <= std::numeric_limits<int>::max() - size) penY += size;
        continue;
      case 32: penX += step * 0.5f; continue;
      default: break;
    }
    const stLfdGlyph* glyph = font.FindGlyph(code);
    if (!glyph) {
      penX += fixed ? step : static_cast<float>(size / 2);
      continue;
    }
    const int cellX = TruncatePen(penX) + (fixed ? glyph->leftBearing : 1);
    emit(*glyph, stFontRect{static_cast<float>(cellX), static_cast<float>(penY), static_cast<float>(glyph->Width()),
                            static_cast<float>(glyph->Height())});
    if (fixed)
      penX += (code <= 0xFF && style.halfWidth) ? step * 0.5f : step;
    else
      penX += static_cast<float>(glyph->cellWidth + 1);
  }
  return {TruncatePen(penX), penY};
}

// The pen after the text, nothing drawn.
inline stFontPoint Measure(const CBaseFontSheet& font, const char* text, int x, int y, const stFontStyle& style) {
  return Walk(font, text, x, y, style, [](const stLfdGlyph&, const stFontRect&) {});
}

// The glyph of a lone character stretched over `destination`, as a quad (false when it has none).
// `bytes` receives the character's length: 2 for a code above 0xFF, else 1.
bool CharQuad(const CBaseFontSheet& font, const char* text, const stFontRect& destination, float depth,
              uint32_t colour, stGlyphQuad* quad, int* bytes);

// The quads of a whole text, appended to `quads`; returns the pen after it.
stFontPoint LayoutQuads(const CBaseFontSheet& font, const char* text, int x, int y, const stFontStyle& style,
                        float depth, uint32_t colour, std::vector<stGlyphQuad>* quads);

inline stGlyphQuad MakeQuad(const stLfdGlyph& glyph, const stFontRect& destination, float depth, uint32_t colour) {
  stGlyphQuad quad;
  quad.sheet = glyph.sheet;
  quad.source = stFontRect{static_cast<float>(glyph.left), static_cast<float>(glyph.top),
                           static_cast<float>(glyph.Width()), static_cast<float>(glyph.Height())};
  quad.destination = destination;
  quad.colour = colour;
  quad.depth = depth;
  return quad;
}

}  // namespace FontLayout
