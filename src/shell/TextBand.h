#pragma once
// White lines on a dark band, legible over whatever is drawn below: the notices of network play, a failed
// network check, a save that was not written.
#include <cstdint>
#include <string>
#include <vector>

class CBaseFontSheet;

struct stTextBand {
  float top = 0.0f;
  float left = 0.0f;
  float width = 1024.0f;
  float lineHeight = 40.0f;
  float padding = 4.0f;    // added to the lines' height
  float textInset = 6.0f;  // from the band's top to the first line
  int textLeft = 40;       // from the band's left edge; the text keeps as far from its right edge
  uint32_t colour = 0xC0000000u;
  int fontSlot = 2;
  float depth = 32767.0f;
};

// The lines as the band shows them: a line that would run past the band's right margin is broken after
// the last "。", "、" or space that fits, else after the last character that fits. Without the band's font,
// the lines as given.
std::vector<std::string> BandLines(const stTextBand& band, const std::vector<std::string>& lines);
// One line broken so, each piece at most `width` pixels wide in `font`'s proportional advance.
std::vector<std::string> WrapText(const CBaseFontSheet& font, const std::string& line, int width);
float TextBandHeight(const stTextBand& band, size_t lines);
// Draws the lines wrapped (BandLines).
void DrawTextBand(const stTextBand& band, const std::vector<std::string>& lines);
