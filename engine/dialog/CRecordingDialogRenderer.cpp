/*
 * Stores each drawing command in arrival order and can replay the list into a pixel array.
 * FillRect and DrawTextRun only append; Rasterise and AllText read the list without changing it,
 * so they can be called repeatedly. BeginDraw leaves earlier commands in place, so they pile up
 * over several draws until Clear is called.
 */
#include "engine/dialog/CRecordingDialogRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

// Source-over of one colour with an extra coverage (0..255) onto an opaque-or-not ARGB pixel.
uint32_t Blend(uint32_t dst, uint32_t src, uint32_t coverage) {
  // Adding 127 rounds the division to nearest: alpha 128 with coverage 128 gives 16511 / 255 = 64.
  const uint32_t a = ((src >> 24) * coverage + 127) / 255;
  if (a == 0) return dst;
  auto channel = [&](int shift) {
    const uint32_t s = (src >> shift) & 0xFF;
    const uint32_t d = (dst >> shift) & 0xFF;
    return ((s * a + d * (255 - a) + 127) / 255) << shift;
  };
  const uint32_t da = dst >> 24;
  // An opaque pixel stays opaque: with da = 255 the second term is 255 - a, and the sum is 255.
  const uint32_t outA = a + (da * (255 - a) + 127) / 255;
  return (outA << 24) | channel(16) | channel(8) | channel(0);
}

// Pixel columns or rows whose centres lie in [from, from + size), limited to [0, limit).
void Span(float from, float size, int limit, int* begin, int* end) {
  *begin = std::max(0, static_cast<int>(std::ceil(from - 0.5f)));
  *end = std::min(limit, static_cast<int>(std::ceil(from + size - 0.5f)));
}

}  // namespace

void CRecordingDialogRenderer::FillRect(const stDialogRectF& rect, uint32_t argb) {
  stDialogDrawCommand c;
  c.kind = stDialogDrawCommand::eKind::Fill;
  c.rect = rect;
  c.colour = argb;
  commands_.push_back(std::move(c));
}

// Copying the run copies its glyph pointers, not the masks, so Rasterise reads the fonts' own
// glyphs later.
void CRecordingDialogRenderer::DrawTextRun(const stDialogTextRun& run) {
  stDialogDrawCommand c;
  c.kind = stDialogDrawCommand::eKind::Text;
  c.run = run;
  commands_.push_back(std::move(c));
}

// Runs are joined without a separator: "AB" and "CD" give "ABCD".
std::u16string CRecordingDialogRenderer::AllText() const {
  std::u16string all;
  for (const auto& c : commands_) {
    if (c.kind == stDialogDrawCommand::eKind::Text) all += c.run.text;
  }
  return all;
}

std::vector<uint32_t> CRecordingDialogRenderer::Rasterise(int width, int height, uint32_t background) const {
  // Negative sizes count as 0 and give an empty result.
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, background);
  for (const auto& c : commands_) {
    if (c.kind == stDialogDrawCommand::eKind::Fill) {
      int x0, x1, y0, y1;
      // A start of 1.5 and a width of 2 cover columns 1 and 2. The end is exclusive, so rectangles
      // that touch share no pixel; an off-picture one gives an empty range.
      Span(c.rect.x, c.rect.width, width, &x0, &x1);
      Span(c.rect.y, c.rect.height, height, &y0, &y1);
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          uint32_t& p = pixels[static_cast<size_t>(y) * width + x];
          p = Blend(p, c.colour, 255);
        }
      }
      continue;
    }
    // Even an unclipped run is limited to the picture, which keeps the pixel index below in range.
    int cx0 = 0, cx1 = width, cy0 = 0, cy1 = height;
    if (c.run.clipped) {
      Span(c.run.clip.x, c.run.clip.width, width, &cx0, &cx1);
      Span(c.run.clip.y, c.run.clip.height, height, &cy0, &cy1);
    }
    for (const stDialogGlyphDraw& g : c.run.glyphs) {
      if (g.glyph == nullptr) continue;
      // Halves round away from zero, as std::round does in CGpuDialogRenderer, so both renderers
      // choose the same whole position.
      const int gx = static_cast<int>(std::lround(g.x));
      const int gy = static_cast<int>(std::lround(g.y));
      for (int row = 0; row < g.glyph->height; ++row) {
        const int y = gy + row;
        if (y < cy0 || y >= cy1) continue;
        for (int col = 0; col < g.glyph->width; ++col) {
          const int x = gx + col;
          if (x < cx0 || x >= cx1) continue;
          const uint8_t level = g.glyph->mask[static_cast<size_t>(row) * g.glyph->width + col];
          if (level == 0) continue;
          uint32_t& p = pixels[static_cast<size_t>(y) * width + x];
          // The mask level acts as coverage, scaling the run colour's alpha for this pixel.
          p = Blend(p, c.run.colour, level);
        }
      }
    }
  }
  return pixels;
}
