#pragma once
// Shared helpers of the font tests: in-memory LFD fonts and the generated fixtures.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/font/LfdFormat.h"

namespace fonttest {

inline std::string FixturePath(const std::string& name) { return std::string(KV_GENERATED_DIR) + "/fixtures/font/" + name; }
inline std::string SamplePath(const std::string& name) { return std::string(KV_GENERATED_DIR) + "/sample/data/" + name; }

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct stGlyphSpec {
  uint16_t code;
  stLfdGlyph glyph;
};

// A font of `size` with the given glyphs on `sheets` sheets of 256 x 64 named "s0", "s1", ...
inline stLfdFont MakeFont(uint8_t size, const std::vector<stGlyphSpec>& wanted, uint8_t sheets = 1) {
  stLfdFont font;
  font.header = stLfdHeader{{'L', 'F', 'D', 0}, size, sheets, 256, 64, static_cast<uint16_t>(wanted.size())};
  font.codeMap.fill(kLfdNoIndex);
  for (size_t i = 0; i < wanted.size(); ++i) {
    font.codeMap[LfdCodeIndex(wanted[i].code)] = static_cast<uint16_t>(i);
    font.glyphs.push_back(wanted[i].glyph);
  }
  for (uint8_t i = 0; i < sheets; ++i) font.sheetNames.push_back("s" + std::to_string(i));
  return font;
}

// The colour-cell fixture's glyphs (tools/gen_fonts.py, CELL_GLYPHS): size 26, two 256 x 64 sheets.
struct stCell {
  uint16_t code;
  stLfdGlyph glyph;
  uint32_t colour;
};
inline const std::vector<stCell>& Cells() {
  static const std::vector<stCell> cells = {
      {0x41, {0, 1, 14, 0, 0, 0, 14, 28}, 0xFFFF0000},       // 'A'
      {0x42, {0, 2, 15, -1, 14, 0, 29, 28}, 0xFF00FF00},     // 'B'
      {0xB1, {0, 0, 13, 0, 29, 0, 42, 28}, 0xFF0000FF},      // half-width katakana a
      {0x57, {0, 0, 200, 0, 50, 30, 250, 58}, 0xFFFFFF00},   // 'W', 200 wide
      {0x82A0, {1, 0, 26, 0, 0, 0, 26, 28}, 0xFFFF00FF},     // hiragana a
      {0x8ABF, {1, -1, 28, -1, 26, 0, 54, 28}, 0xFF00FFFF},  // a kanji
      {0xFC4B, {1, 0, 26, 0, 54, 0, 80, 28}, 0xFF808080},    // the highest code index
  };
  return cells;
}

}  // namespace fonttest
