/*
 * Draws and measures single characters with sprite fonts that are loaded once per size and
 * released in the destructor. RegisterFont fills the table, SelectFont picks the entry used by
 * DrawChar and MeasureChar, and Begin, End and Rendering run over every loaded font, whichever is
 * selected. Unless the kPacked bit is set in the id, a character sits in a fixed cell, half as
 * wide for one-byte characters.
 */
#include "src/talk/FontPhysicalLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/font/VeskFontSprite.h"
#include "src/talk/IMessageStructure.h"

namespace {

// Offers only one byte when the terminator follows, so a cut-off two-byte character is not read
// past its end.
int CharLength(const char* c) { return c[0] == '\0' ? 0 : MessageCharLength(c, c[1] == '\0' ? 1 : 2); }
bool IsSpace(const char* c) { return c[0] == ' '; }
bool IsCommaOrStop(const char* c) {
  static const char* const kMarks[] = {"、", "。"};
  for (const char* m : kMarks) {
    if (m[0] == c[0] && m[1] == c[1] && m[1] != '\0') return true;
  }
  return false;
}

}  // namespace

FontPhysicalLayer::~FontPhysicalLayer() {
  for (auto& entry : fonts_) VeskFontSprite::Release(entry.second);
}

// The first file registered for a size stays; a repeat returns true without looking at the name.
bool FontPhysicalLayer::RegisterFont(const char* fileName, uint16_t size) {
  if (fonts_.count(Key(size, 0)) != 0) return true;
  if (fileName == nullptr) return false;
  CFontSprite2D* font = VeskFontSprite::CreateFromFile(fileName, ".tga", 1, 1024, false, 14);
  if (font == nullptr) return false;
  fonts_[Key(size, 0)] = font;
  return true;
}

void FontPhysicalLayer::Begin() {
  for (auto& entry : fonts_) VeskFontSprite::Begin(entry.second, 0);
}

void FontPhysicalLayer::End() {
  for (auto& entry : fonts_) VeskFontSprite::End(entry.second);
}

void FontPhysicalLayer::Rendering() {
  for (auto& entry : fonts_) VeskFontSprite::Rendering(entry.second);
}

// The + 1 makes 255 neutral, while 0 still gives 0 because b / 256 rounds down. For a = 127 and b
// = 200 the result is 128 * 200 / 256 = 100.
uint32_t FontPhysicalLayer::Modulate(uint32_t current, uint32_t color) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = current >> shift & 0xFF, b = color >> shift & 0xFF;
    out |= ((a + 1) * b / 256) << shift;
  }
  return out;
}

void FontPhysicalLayer::DrawChar(const char* character, float x, float y, uint32_t color) {
  if (character == nullptr || font_ == nullptr || character[0] == '\0') return;
  const int length = CharLength(character);
  int gw = 0, gh = 0;
  VeskFontSprite::GetCharSize(font_, character, &gw, &gh);
  const uint32_t effective = Modulate(color_, color);
  if (length == 1 && IsSpace(character)) return;
  float dx = x, dy = y;
  if ((id_ & kPacked) == 0) {
    // At size 24 a one-byte glyph 6 wide has a cell of 12 and is drawn at x + 3. A comma or full
    // stop is not centred but shifted by the first value of GetCharInfo.
    const int cell = length == 1 ? size_ / 2 : size_;
    int a = 0, b = 0, c = 0;
    if (length == 2 && IsCommaOrStop(character) && VeskFontSprite::GetCharInfo(font_, character, &a, &b, &c)) {
      dx = x + float(a);
    } else {
      dx = x + float(cell - gw) / 2;
    }
    // Centring can give half pixels, so the position is rounded down to whole ones.
    dx = std::floor(dx);
    dy = std::floor(dy);
  }
  stFontRect r;
  r.x = dx;
  r.y = dy;
  r.width = float(gw);
  r.height = float(gh);
  VeskFontSprite::DrawChar(font_, character, r, 32767.0f, effective);
}

// The height is set even for a null or empty character, whose width is 0. Unpacked, a glyph wider
// than its cell counts in full: at size 24 a two-byte glyph 26 wide measures 26, one 20 wide
// measures 24.
void FontPhysicalLayer::MeasureChar(const char* character, int* width, int* height) {
  if (height != nullptr) *height = size_;
  if (width == nullptr) return;
  *width = 0;
  if (character == nullptr || character[0] == '\0') return;
  const int length = CharLength(character);
  if (length == 1 && IsSpace(character)) {
    *width = size_ / 2;
    return;
  }
  int gw = 0, gh = 0;
  if (font_ != nullptr) VeskFontSprite::GetCharSize(font_, character, &gw, &gh);
  if (id_ & kPacked) {
    *width = std::max(0, gw);
  } else {
    *width = std::max(length == 1 ? size_ / 2 : int(size_), gw);
  }
}

// An unknown font returns false before anything is assigned, so the previous selection stays
// whole.
bool FontPhysicalLayer::SelectFont(uint16_t size, uint16_t id) {
  auto it = fonts_.find(Key(size, id));
  if (it == fonts_.end()) return false;
  size_ = size;
  id_ = id;
  font_ = it->second;
  return true;
}
