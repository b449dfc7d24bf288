/*
 * Supplies glyphs that carry an index and an advance but no mask, so laid-out text takes up room
 * yet adds no glyphs to a run.
 */
#include "engine/dialog/CMetricDialogFont.h"

#include <algorithm>

// A height below 1 becomes 1; a height of 20 gives an ascent of 16.
CMetricDialogFont::CMetricDialogFont(int lineHeight)
    : lineHeight_(std::max(lineHeight, 1)), ascent_(lineHeight_ * 4 / 5) {}

int CMetricDialogFont::Advance(char32_t code, int lineHeight) {
  if (code < 0x20 || code == 0x7F) return 0;
  // Latin text and half-width katakana take half a cell, everything else a whole one.
  const bool narrow = code < 0x100 || (code >= 0xFF61 && code <= 0xFF9F);
  // Integer division: a line height of 15 gives narrow characters 7.
  return narrow ? lineHeight / 2 : lineHeight;
}

const stDialogGlyph& CMetricDialogFont::GetGlyph(char32_t code) {
  auto it = glyphs_.find(code);
  if (it == glyphs_.end()) {
    stDialogGlyph g;
    g.index = static_cast<uint32_t>(code);
    g.advance = Advance(code, lineHeight_);
    // Map nodes do not move on insertion, so references returned earlier stay valid.
    it = glyphs_.emplace(code, std::move(g)).first;
  }
  return it->second;
}
