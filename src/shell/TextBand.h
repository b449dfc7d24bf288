#pragma once
// White lines on a dark band across the screen, legible over whatever is drawn below: the notices of network
// play, a failed network check, a save that was not written.
#include <cstdint>
#include <string>
#include <vector>

struct stTextBand {
  float top = 0.0f;
  float lineHeight = 40.0f;
  float padding = 4.0f;    // added to the lines' height
  float textInset = 6.0f;  // from the band's top to the first line
  int textLeft = 40;
  uint32_t colour = 0xC0000000u;
  int fontSlot = 2;
  float depth = 32767.0f;
};

float TextBandHeight(const stTextBand& band, size_t lines);
void DrawTextBand(const stTextBand& band, const std::vector<std::string>& lines);
