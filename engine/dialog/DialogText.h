#pragma once
// Text helpers of the dialog layer: walking UTF-16 by characters, measuring with a dialog font, and
// laying formatted text out into runs of glyphs.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/dialog/IDialogFont.h"
#include "engine/dialog/IDialogRenderer.h"

namespace DialogText {

// The character at *i, moving *i past it; a lone surrogate reads as U+FFFD.
char32_t NextCodePoint(std::u16string_view s, size_t* i);
// Character boundaries next to position i (a surrogate pair is never split).
size_t NextBoundary(std::u16string_view s, size_t i);
size_t PrevBoundary(std::u16string_view s, size_t i);
// The largest boundary not above n.
size_t CutBoundary(std::u16string_view s, size_t n);
// Position after `count` characters from the start (the end when there are fewer).
size_t AdvanceCodePoints(std::u16string_view s, size_t count);

// Width of one line in pixels (line breaks take no room).
int Width(IDialogFont& font, std::u16string_view s);

struct stLine {
  size_t begin = 0;
  size_t end = 0;
  int width = 0;
};
// Lines of a text: broken at '\n' unless the format asks for a single line.
std::vector<stLine> SplitLines(IDialogFont& font, std::u16string_view s, uint32_t format);
// Extent of a formatted text: the widest line, and the line height times the number of lines (0 x 0 for an
// empty text).
void Measure(IDialogFont& font, std::u16string_view s, uint32_t format, int* width, int* height);

// Appends the glyphs of one line whose pen starts at (x, lineTop).
void AddGlyphs(IDialogFont& font, std::u16string_view s, float x, float lineTop, stDialogTextRun* run);
// Draws a text laid out in a rectangle by the format's alignment flags, cut at the rectangle unless the
// format has the no-clipping flag.
void DrawFormatted(IDialogRenderer& renderer, int fontNumber, IDialogFont& font, std::u16string_view s,
                   const stDialogRectF& rect, uint32_t format, uint32_t colour);

}  // namespace DialogText
