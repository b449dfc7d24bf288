#pragma once
// A font without pixels: half the line height for single-byte-width characters, the full height for the
// others, zero for control characters. Deterministic measuring for tests and headless runs.
#include <map>

#include "engine/dialog/IDialogFont.h"

class CMetricDialogFont : public IDialogFont {
 public:
  explicit CMetricDialogFont(int lineHeight);

  int GetLineHeight() const override { return lineHeight_; }
  int GetAscent() const override { return ascent_; }
  const stDialogGlyph& GetGlyph(char32_t code) override;

  // The advance this font gives a character.
  static int Advance(char32_t code, int lineHeight);

 private:
  int lineHeight_;
  int ascent_;
  std::map<char32_t, stDialogGlyph> glyphs_;
};
