/*
 * Draws lines of text on a coloured rectangle, first breaking those too wide for it. DrawTextBand
 * passes its lines through BandLines, which runs WrapText on each, and sizes the rectangle by the
 * wrapped count, so the band grows with the text. Nothing is kept between calls: each draw wraps
 * anew with the font in the band's slot.
 */
#include "src/shell/TextBand.h"

#include <algorithm>

#include "engine/font/FontLayout.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/text/VeskString.h"
#include "src/shell/ImageSlots.h"

namespace {

// Compares the character's `length` bytes as a whole, so part of a multi-byte mark does not count
// as a match.
bool BreaksAfter(const std::string& text, size_t position, int length) {
  for (const char* mark : {"。", "、", " "}) {
    if (text.compare(position, static_cast<size_t>(length), mark) == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> WrapText(const CBaseFontSheet& font, const std::string& line, int width) {
  const stFontStyle style{eFontAdvance::Proportional, 0, true};
  std::vector<std::string> out;
  std::string rest = line;
  while (FontLayout::Measure(font, rest.c_str(), 0, 0, style).x > width) {
    size_t fits = 0, breakAt = 0;
    for (size_t at = 0; at < rest.size();) {
      const int length = VeskString::GetCharCode(std::string_view(rest), at, nullptr);
      if (length <= 0) break;
      const size_t end = at + static_cast<size_t>(length);
      // The whole prefix is measured, not a sum of characters, so this test and the outer loop's
      // compare the same quantity.
      if (FontLayout::Measure(font, rest.substr(0, end).c_str(), 0, 0, style).x > width) break;
      fits = end;
      // The break lies after the mark, which stays on the upper line. If seven characters of "ab
      // cd efg" fit, `fits` is 7 and `breakAt` 6: the head becomes "ab cd", the rest "efg".
      if (BreaksAfter(rest, at, length)) breakAt = end;
      at = end;
    }
    // A single character wider than the band still goes on a line of its own.
    size_t cut = breakAt != 0 ? breakAt : fits;
    if (cut == 0) cut = static_cast<size_t>(std::max(1, VeskString::GetCharCode(std::string_view(rest), 0, nullptr)));
    std::string head = rest.substr(0, cut);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    out.push_back(head);
    rest.erase(0, cut);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  }
  // An empty line still yields one empty piece and so keeps its height in the band; a rest used up
  // by the trimming adds none.
  if (!rest.empty() || out.empty()) out.push_back(rest);
  return out;
}

std::vector<std::string> BandLines(const stTextBand& band, const std::vector<std::string>& lines) {
  const CFontSprite2D* font = GetFontSlot(band.fontSlot);
  if (!font) return lines;
  const int width = static_cast<int>(band.width) - 2 * band.textLeft;
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    for (std::string& part : WrapText(*font, line, width)) out.push_back(std::move(part));
  }
  return out;
}

// With the default band, two lines give 40 * 2 + 4 = 84.
float TextBandHeight(const stTextBand& band, size_t lines) {
  return band.lineHeight * static_cast<float>(lines) + band.padding;
}

void DrawTextBand(const stTextBand& band, const std::vector<std::string>& given) {
  if (given.empty()) return;
  const std::vector<std::string> lines = BandLines(band, given);
  VeskSimple::DrawSquare(stRect2D{band.left, band.top, band.width, TextBandHeight(band, lines.size())}, 0, nullptr,
                         band.colour, nullptr, 0, 0, 0);
  // Looked up after the rectangle is drawn: without a font the band still appears, sized for the
  // unwrapped lines.
  CFontSprite2D* font = GetFontSlot(band.fontSlot);
  if (!font) return;
  VeskFontSprite::Begin(font, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int y = static_cast<int>(band.top + band.textInset + band.lineHeight * static_cast<float>(i));
    VeskFontSprite::DrawStringP(font, lines[i].c_str(), static_cast<int>(band.left) + band.textLeft, y, band.depth,
                                0xFFFFFFFFu);
  }
  VeskFontSprite::End(font);
  VeskFontSprite::Rendering(font);
}
