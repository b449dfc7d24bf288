#pragma once
// A font of the dialog layer: line metrics and the glyph of each character, as a coverage mask in grey
// levels. Implementations: CGlyphFaceDialogFont (the game's font bytes) and CMetricDialogFont (fixed
// advances and no pixels, for tests).
#include <cstdint>
#include <vector>

struct stDialogGlyph {
  uint32_t index = 0;  // the glyph's number within its face (0: the face has none for the character)
  int advance = 0;     // pen advance in pixels
  int left = 0;        // mask's left edge relative to the pen
  int top = 0;         // mask's top edge above the baseline
  int width = 0;
  int height = 0;
  std::vector<uint8_t> mask;  // width x height coverage levels 0..255, rows width apart; empty when blank
};

class IDialogFont {
 public:
  virtual ~IDialogFont() = default;

  // Distance between two lines, in pixels.
  virtual int GetLineHeight() const = 0;
  // Distance from the top of a line to its baseline, in pixels.
  virtual int GetAscent() const = 0;
  // The glyph of a character, made on first use. The reference stays valid for the life of the font.
  virtual const stDialogGlyph& GetGlyph(char32_t code) = 0;
};
