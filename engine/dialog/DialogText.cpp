/*
 * Turns UTF-16 text into measured lines and positioned glyphs. NextCodePoint is the one decoder
 * under both measuring and drawing, so the two agree on what counts as a character. DrawFormatted
 * splits the text with SplitLines, aligns each line by its measured width, lets AddGlyphs fill a
 * single run and hands that to the renderer. Positions are offsets in UTF-16 units, not character
 * counts.
 */
#include "engine/dialog/DialogText.h"

#include <algorithm>
#include <cmath>

#include "engine/dialog/VeskDialogTypes.h"

namespace DialogText {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// *i must be below s.size(). It moves by two units for a valid pair and by one otherwise: D83D
// DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
char32_t NextCodePoint(std::u16string_view s, size_t* i) {
  const char16_t c = s[*i];
  ++*i;
  if (IsHighSurrogate(c)) {
    if (*i < s.size() && IsLowSurrogate(s[*i])) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[*i] - 0xDC00);
      ++*i;
      return cp;
    }
    // Only the lone high surrogate is consumed, so the unit after it is still read on its own.
    return 0xFFFD;
  }
  if (IsLowSurrogate(c)) return 0xFFFD;
  return c;
}

size_t NextBoundary(std::u16string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  NextCodePoint(s, &i);
  return i;
}

size_t PrevBoundary(std::u16string_view s, size_t i) {
  if (i == 0) return 0;
  i = std::min(i, s.size());
  --i;
  // From the end of "A" plus a surrogate pair, i goes from 3 to 2 and then to 1, the start of the
  // pair.
  if (i > 0 && IsLowSurrogate(s[i]) && IsHighSurrogate(s[i - 1])) --i;
  return i;
}

size_t CutBoundary(std::u16string_view s, size_t n) {
  if (n >= s.size()) return s.size();
  // In the same text n = 2 falls inside the pair and becomes 1.
  if (n > 0 && IsLowSurrogate(s[n]) && IsHighSurrogate(s[n - 1])) return n - 1;
  return n;
}

size_t AdvanceCodePoints(std::u16string_view s, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < s.size(); ++n) NextCodePoint(s, &i);
  return i;
}

int Width(IDialogFont& font, std::u16string_view s) {
  int w = 0;
  for (size_t i = 0; i < s.size();) w += font.GetGlyph(NextCodePoint(s, &i)).advance;
  return w;
}

// An empty text has no lines, but a trailing break adds an empty one: "a\n" gives [0, 1) and [2,
// 2).
std::vector<stLine> SplitLines(IDialogFont& font, std::u16string_view s, uint32_t format) {
  std::vector<stLine> lines;
  if (s.empty()) return lines;
  const bool single = (format & VeskDialog::kFormatSingleLine) != 0;
  size_t begin = 0;
  for (;;) {
    // In single-line format a '\n' stays in the line and is measured like any other character.
    const size_t end = single ? s.npos : s.find(u'\n', begin);
    stLine line;
    line.begin = begin;
    line.end = end == s.npos ? s.size() : end;
    line.width = Width(font, s.substr(line.begin, line.end - line.begin));
    lines.push_back(line);
    if (end == s.npos) break;
    begin = end + 1;
  }
  return lines;
}

void Measure(IDialogFont& font, std::u16string_view s, uint32_t format, int* width, int* height) {
  const std::vector<stLine> lines = SplitLines(font, s, format);
  int w = 0;
  for (const stLine& l : lines) w = std::max(w, l.width);
  *width = w;
  *height = static_cast<int>(lines.size()) * font.GetLineHeight();
}

void AddGlyphs(IDialogFont& font, std::u16string_view s, float x, float lineTop, stDialogTextRun* run) {
  const float baseline = lineTop + static_cast<float>(font.GetAscent());
  float pen = x;
  for (size_t i = 0; i < s.size();) {
    const stDialogGlyph& g = font.GetGlyph(NextCodePoint(s, &i));
    // A blank glyph only moves the pen.
    if (!g.mask.empty()) {
      stDialogGlyphDraw d;
      d.x = pen + static_cast<float>(g.left);
      // y grows downwards, so top is subtracted: a line top of 100, an ascent of 16 and a top of
      // 12 put the mask at y = 104.
      d.y = baseline - static_cast<float>(g.top);
      // The pointer outlives this loop and relies on GetGlyph's references lasting as long as the
      // font.
      d.glyph = &g;
      run->glyphs.push_back(d);
    }
    pen += static_cast<float>(g.advance);
  }
}

void DrawFormatted(IDialogRenderer& renderer, int fontNumber, IDialogFont& font, std::u16string_view s,
                   const stDialogRectF& rect, uint32_t format, uint32_t colour) {
  const std::vector<stLine> lines = SplitLines(font, s, format);
  const float lineHeight = static_cast<float>(font.GetLineHeight());
  const float total = lineHeight * static_cast<float>(lines.size());
  float top = rect.y;
  // Bottom takes precedence when both vertical flags are set. Text taller than the rectangle then
  // starts above it.
  if (format & VeskDialog::kFormatBottom) {
    top = rect.y + rect.height - total;
  } else if (format & VeskDialog::kFormatVCenter) {
    // floor keeps the offset whole: 5 spare pixels give 2, and 5 too few give -3.
    top = rect.y + std::floor((rect.height - total) / 2.0f);
  }
  stDialogTextRun run;
  run.font = fontNumber;
  run.text.assign(s.begin(), s.end());
  run.colour = colour;
  run.clipped = (format & VeskDialog::kFormatNoClip) == 0;
  run.clip = rect;
  run.x = rect.x;
  run.y = top;
  for (size_t i = 0; i < lines.size(); ++i) {
    const stLine& l = lines[i];
    float x = rect.x;
    // Negative when the line is wider than the rectangle; right or centre alignment then starts
    // left of its edge.
    const float spare = rect.width - static_cast<float>(l.width);
    if (format & VeskDialog::kFormatRight) {
      x += spare;
    } else if (format & VeskDialog::kFormatCenter) {
      x += std::floor(spare / 2.0f);
    }
    if (i == 0) run.x = x;
    AddGlyphs(font, s.substr(l.begin, l.end - l.begin), x, top, &run);
    top += lineHeight;
  }
  // All lines share one run and one clip rectangle. An empty text still sends a run, without
  // glyphs.
  renderer.DrawTextRun(run);
}

}  // namespace DialogText
