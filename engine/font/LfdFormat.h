#pragma once
// The LFD bitmap-font file: which sheet image holds the glyph of every Shift-JIS character a font has,
// where, and how wide it is. Little-endian:
//
//   0       12 bytes        header (stLfdHeader)
//   12      12,844 x u16    code map: glyph number of each code index, 0xFFFF where the font has none
//   25,700  32 x sheets     sheet names, zero-padded: image file name without extension, or LAG entry
//   then    12 x glyphs     glyph records (stLfdGlyph)
//
// ParseLfd checks everything a renderer later trusts, so a font that loads can be drawn without further
// bounds checks: lengths, counts, every map entry and every glyph's sheet and rectangle.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kLfdCodeMapEntries = 12844;
constexpr uint32_t kLfdMaxSheets = 32;
constexpr uint32_t kLfdSheetNameSize = 32;
constexpr size_t kLfdHeaderSize = 12;
constexpr size_t kLfdGlyphSize = 12;
constexpr size_t kLfdCodeMapOffset = kLfdHeaderSize;
constexpr size_t kLfdSheetNamesOffset = kLfdCodeMapOffset + 2 * kLfdCodeMapEntries;  // 25,700
constexpr uint16_t kLfdNoIndex = 0xFFFF;  // a code without index, and a map entry without glyph

struct stLfdHeader {
  char magic[4];         // "LFD" and a zero byte (letters in any case)
  uint8_t fontSize;      // pixels: the line height and fixed advance
  uint8_t sheetCount;    // 0 to 32
  uint16_t sheetWidth;   // pixels
  uint16_t sheetHeight;  // pixels
  uint16_t glyphCount;
};

struct stLfdGlyph {
  uint8_t sheet;         // sheet index
  int8_t leftBearing;    // x offset of the cell when drawn at fixed advance
  uint8_t cellWidth;     // black-box width + 2; the proportional advance is this + 1
  int8_t rightBearing;
  uint16_t left;         // cell rectangle in the sheet, pixels; right and bottom exclusive
  uint16_t top;
  uint16_t right;
  uint16_t bottom;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};
static_assert(sizeof(stLfdGlyph) == kLfdGlyphSize, "glyph records are 12 bytes");

// The code index of a character code (a byte, or lead x 256 + trail), or kLfdNoIndex:
//   0x0000-0x00FF -> the code; 0x8041-0x9FFF -> code - 0x8041; 0xC082-0xEEFF -> code - 0xC082;
//   0xEF00-0xFC4E -> code - 0xCA23 (0xEF00-0xF8A0 share indices with the range before); others none.
constexpr uint16_t LfdCodeIndex(uint16_t code) {
  if (code <= 0x00FF) return code;
  if (code >= 0x8041 && code <= 0x9FFF) return static_cast<uint16_t>(code - 0x8041);
  if (code >= 0xC082 && code <= 0xEEFF) return static_cast<uint16_t>(code - 0xC082);
  if (code >= 0xEF00 && code <= 0xFC4E) return static_cast<uint16_t>(code - 0xCA23);
  return kLfdNoIndex;
}

// A parsed LFD file.
struct stLfdFont {
  stLfdHeader header{};
  std::array<uint16_t, kLfdCodeMapEntries> codeMap{};
  std::vector<std::string> sheetNames;  // sheetCount names, each at most 32 bytes
  std::vector<stLfdGlyph> glyphs;       // glyphCount records
};

// Reads and checks an LFD file. On failure returns false, leaves `font` untouched and, when `error` is
// given, says what is wrong.
bool ParseLfd(const uint8_t* data, size_t size, stLfdFont* font, std::string* error);

// The bytes of an LFD file (for tools and tests; the engine only reads them).
std::vector<uint8_t> WriteLfd(const stLfdFont& font);
