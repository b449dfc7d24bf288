/*
 * Turns glyphs into quads, for one character stretched over a given rectangle or for a whole text
 * placed by Walk.
 */
#include "engine/font/FontLayout.h"

namespace FontLayout {

bool CharQuad(const CBaseFontSheet& font, const char* text, const stFontRect& destination, float depth,
              uint32_t colour, stGlyphQuad* quad, int* bytes) {
  if (!text) return false;
  uint16_t code = 0;
  VeskString::GetCharCode(text, &code);
  const stLfdGlyph* glyph = font.FindGlyph(code);
  if (!glyph) return false;
  if (quad) *quad = MakeQuad(*glyph, destination, depth, colour);
  // The length follows from the code: 0x82A0 gives 2, 0x41 gives 1.
  if (bytes) *bytes = code > 0xFF ? 2 : 1;
  return true;
}

stFontPoint LayoutQuads(const CBaseFontSheet& font, const char* text, int x, int y, const stFontStyle& style,
                        float depth, uint32_t colour, std::vector<stGlyphQuad>* quads) {
  return Walk(font, text, x, y, style, [&](const stLfdGlyph& glyph, const stFontRect& destination) {
    // Control codes, spaces and characters without a glyph move the pen but add no quad.
    quads->push_back(MakeQuad(glyph, destination, depth, colour));
  });
}

}  // namespace FontLayout
