/*
 * Checks the LFD font format in two steps: the mapping from a character code to a slot of the code
 * map, and the parser that turns a file's bytes into a font. Most parser tests start from bytes
 * that WriteLfd makes of a font built in memory, while one reads a font from disk, so that parser
 * and writer cannot merely agree with each other. The magic and refusal tests patch valid bytes at
 * fixed offsets, which hold only while ValidBytes keeps its three glyphs and two sheets.
 */
#include "engine/font/LfdFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/font/FontTestData.h"

namespace {

using fonttest::MakeFont;

// The expected values follow one offset per range: 0x82A0 - 0x8041 = 0x025F, 0xE040 - 0xC082 =
// 8126, 0xFC4B - 0xCA23 = 12840. Raw codes may share an index, as 0x9FFF and 0xE040 both give 8126
// and 0xEF00 lands on the slot of 0xE55F.
TEST(LfdCodeIndex, RangesAndTheirEdges) {
  struct {
    uint16_t code;
    uint16_t index;
  } const cases[] = {
      {0x0000, 0},       {0x0041, 0x41},     {0x00FF, 255},     {0x8041, 0},       {0x8140, 255},
      {0x82A0, 0x025F},  {0x9FFF, 0x1FBE},   {0xC082, 0},       {0xE040, 8126},    {0xEEFF, 11901},
      {0xEF00, 0x24DD},  {0xE55F, 0x24DD},   {0xF8A1, 11902},   {0xFC4B, 12840},   {0xFC4E, 12843},
      {0x0100, kLfdNoIndex}, {0x8040, kLfdNoIndex}, {0xA000, kLfdNoIndex}, {0xC081, kLfdNoIndex},
      {0xFC4F, kLfdNoIndex}, {0xFD40, kLfdNoIndex}, {0xFE40, kLfdNoIndex}, {0xFFFF, kLfdNoIndex},
  };
  for (const auto& c : cases) EXPECT_EQ(LfdCodeIndex(c.code), c.index) << std::hex << c.code;
}

// Every character of the code page (as Debian's Python decodes it), user-defined ones left out: each has
// an index inside the map, no two share one, and the highest is 12,840.
TEST(LfdCodeIndex, EveryShiftJisCharacterHasItsOwnIndex) {
  const std::vector<uint8_t> pairs = fonttest::ReadFile(fonttest::FixturePath("cp932_codes.bin"));
  // ReadFile returns no bytes for a file it cannot open, so this stops the test before a loop that
  // would check nothing.
  ASSERT_GT(pairs.size(), 4u * 7000);
  std::set<uint16_t> seen;
  uint16_t highest = 0;
  for (size_t i = 0; i + 4 <= pairs.size(); i += 4) {
    // Each record is four bytes, code then index, both low byte first: A0 82 5F 02 reads as code
    // 0x82A0 with index 0x025F.
    const uint16_t code = static_cast<uint16_t>(pairs[i] | pairs[i + 1] << 8);
    const uint16_t expected = static_cast<uint16_t>(pairs[i + 2] | pairs[i + 3] << 8);
    const uint16_t index = LfdCodeIndex(code);
    ASSERT_EQ(index, expected) << std::hex << code;
    ASSERT_LT(index, kLfdCodeMapEntries) << std::hex << code;
    ASSERT_TRUE(seen.insert(index).second) << "index shared by " << std::hex << code;
    highest = std::max(highest, index);
  }
  // This is the slot of 0xFC4B. The map goes on to index 12843, which the table above reaches with
  // 0xFC4E.
  EXPECT_EQ(highest, 12840);
}

// Glyph 0 lies on sheet 0, glyphs 1 and 2 on sheet 1. The refusal cases rely on this order, on the
// counts and on the file ending with the last glyph record.
std::vector<uint8_t> ValidBytes() {
  return WriteLfd(MakeFont(26,
                           {{0x41, {0, 1, 14, 0, 0, 0, 14, 28}},
                            {0x82A0, {1, 0, 26, 0, 0, 0, 26, 28}},
                            {0x57, {1, 0, 200, 0, 50, 30, 250, 58}}},
                           2));
}

// A glyph record takes 12 bytes: the sheet at 0, then left, top, right and bottom as 16-bit values
// at 4, 6, 8 and 10. So kGlyphs + 24 + 8 is the right edge of the third glyph.
constexpr size_t kGlyphs = kLfdSheetNamesOffset + 2 * kLfdSheetNameSize;  // glyph records of ValidBytes

// Stores the low byte first, as the format does. Both bytes must already exist, since the vector
// is not grown.
void PutU16(std::vector<uint8_t>* b, size_t at, uint16_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(ParseLfd, ReadsEveryField) {
  const std::vector<uint8_t> bytes = ValidBytes();
  stLfdFont font;
  std::string error;
  ASSERT_TRUE(ParseLfd(bytes.data(), bytes.size(), &font, &error)) << error;
  EXPECT_EQ(font.header.fontSize, 26);
  EXPECT_EQ(font.header.sheetCount, 2);
  EXPECT_EQ(font.header.sheetWidth, 256);
  EXPECT_EQ(font.header.sheetHeight, 64);
  ASSERT_EQ(font.glyphs.size(), 3u);
  EXPECT_EQ(font.sheetNames, (std::vector<std::string>{"s0", "s1"}));
  EXPECT_EQ(font.codeMap[0x41], 0);
  // 0x025F is the index of 0x82A0, the second glyph given to MakeFont.
  EXPECT_EQ(font.codeMap[0x025F], 1);
  EXPECT_EQ(font.codeMap[0x42], kLfdNoIndex);
  EXPECT_EQ(font.glyphs[0].leftBearing, 1);
  EXPECT_EQ(font.glyphs[1].sheet, 1);
  EXPECT_EQ(font.glyphs[2].cellWidth, 200);  // a byte above 127 is a width, not a negative number
  EXPECT_EQ(font.glyphs[2].Width(), 200);
  EXPECT_EQ(font.glyphs[2].Height(), 28);
  // Writing the parsed font back must give the same bytes, which also covers the fields not
  // compared one by one above, such as the other rectangles.
  EXPECT_EQ(WriteLfd(font), bytes);
}

TEST(ParseLfd, ReadsTheFixtureFont) {
  const std::vector<uint8_t> bytes = fonttest::ReadFile(fonttest::FixturePath("cells.lfd"));
  stLfdFont font;
  std::string error;
  ASSERT_TRUE(ParseLfd(bytes.data(), bytes.size(), &font, &error)) << error;
  ASSERT_EQ(font.glyphs.size(), fonttest::Cells().size());
  for (const fonttest::stCell& cell : fonttest::Cells()) {
    // The glyph is found through the code map, so the order of the records in the file does not
    // matter here.
    const stLfdGlyph& g = font.glyphs[font.codeMap[LfdCodeIndex(cell.code)]];
    EXPECT_EQ(std::memcmp(&g, &cell.glyph, sizeof(g)), 0) << std::hex << cell.code;
  }
}

TEST(ParseLfd, MagicIgnoresCaseButNeedsItsZero) {
  struct {
    const char magic[4];
    bool accepted;
  } const cases[] = {{{'L', 'F', 'D', 0}, true}, {{'l', 'f', 'd', 0}, true}, {{'L', 'f', 'D', 0}, true},
                     {{'L', 'F', 'D', 'X'}, false}, {{'L', 'F', 0, 0}, false}, {{'P', 'A', 'C', 'K'}, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = ValidBytes();
    std::memcpy(bytes.data(), c.magic, 4);
    stLfdFont font;
    // Only the first four bytes differ from a valid file, so the magic alone decides. The null
    // argument shows that a caller may do without the error text.
    EXPECT_EQ(ParseLfd(bytes.data(), bytes.size(), &font, nullptr), c.accepted) << std::string(c.magic, 3);
  }
}

// Each case breaks one promise of the file; the parse must refuse it, say why, and change nothing.
TEST(ParseLfd, RefusesWhatItCannotTrust) {
  struct stCase {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> mutate;
    const char* message;
  };
  // Where a case raises the sheet count, it also lengthens the file: 33 sheets need 31 more names
  // of 32 bytes. Otherwise the length check could refuse the file before the sheet limit is
  // reached. With 0 sheets the glyph records are expected where the names stand, so the message is
  // matched only by its "of 0".
  const stCase cases[] = {
      {"empty", [](std::vector<uint8_t>* b) { b->clear(); }, "shorter than the 12-byte header"},
      {"header only", [](std::vector<uint8_t>* b) { b->resize(12); }, "shorter than the"},
      {"code map cut", [](std::vector<uint8_t>* b) { b->resize(kLfdSheetNamesOffset - 1); }, "shorter than the"},
      {"last glyph cut", [](std::vector<uint8_t>* b) { b->pop_back(); }, "shorter than the"},
      {"more glyphs than bytes", [](std::vector<uint8_t>* b) { PutU16(b, 10, 4); }, "shorter than the"},
      {"33 sheets", [](std::vector<uint8_t>* b) { (*b)[5] = 33; b->resize(b->size() + 31 * 32 + 100); },
       "more than the 32"},
      {"255 sheets", [](std::vector<uint8_t>* b) { (*b)[5] = 255; b->resize(b->size() + 300 * 32); },
       "more than the 32"},
      {"map entry = glyph count", [](std::vector<uint8_t>* b) { PutU16(b, kLfdCodeMapOffset + 2 * 0x42, 3); },
       "maps to glyph 3 of 3"},
      {"last map entry too big", [](std::vector<uint8_t>* b) { PutU16(b, kLfdSheetNamesOffset - 2, 0xFFFE); },
       "code index 12843"},
      {"glyph on sheet 2 of 2", [](std::vector<uint8_t>* b) { (*b)[kGlyphs + 12] = 2; }, "on sheet 2 of 2"},
      {"right beyond the sheet", [](std::vector<uint8_t>* b) { PutU16(b, kGlyphs + 24 + 8, 257); }, "not inside"},
      {"bottom beyond the sheet", [](std::vector<uint8_t>* b) { PutU16(b, kGlyphs + 10, 65); }, "not inside"},
      {"left after right", [](std::vector<uint8_t>* b) { PutU16(b, kGlyphs + 4, 15); }, "not inside"},
      {"top after bottom", [](std::vector<uint8_t>* b) { PutU16(b, kGlyphs + 6, 29); }, "not inside"},
      {"no sheets for a glyph", [](std::vector<uint8_t>* b) { (*b)[5] = 0; }, "of 0"},
  };
  for (const stCase& c : cases) {
    std::vector<uint8_t> bytes = ValidBytes();
    c.mutate(&bytes);
    stLfdFont font;
    // A value the file does not hold (its size is 26), so that a partly filled font would show
    // after the refusal.
    font.header.fontSize = 99;
    std::string error;
    EXPECT_FALSE(ParseLfd(bytes.data(), bytes.size(), &font, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    // rfind from position 0 can only match at the start, so this tests the prefix of the message.
    EXPECT_EQ(error.rfind("LFD: ", 0), 0u) << c.what;
    EXPECT_EQ(font.header.fontSize, 99) << c.what;
  }
}

// Right and bottom are exclusive: 256 and 64 are allowed on a 256 x 64 sheet, where 257 and 65 are
// refused above. Left may equal right, which makes the width 256 - 256 = 0.
TEST(ParseLfd, AcceptsEmptyCellsOnTheSheetEdgeAndTrailingBytes) {
  std::vector<uint8_t> bytes = WriteLfd(MakeFont(13, {{0x41, {0, 0, 2, 0, 256, 64, 256, 64}}}));
  bytes.resize(bytes.size() + 7, 0xEE);
  stLfdFont font;
  std::string error;
  EXPECT_TRUE(ParseLfd(bytes.data(), bytes.size(), &font, &error)) << error;
  EXPECT_EQ(font.glyphs[0].Width(), 0);
}

TEST(ParseLfd, SheetNamesOfAllThirtyTwoBytesKeepThemAll) {
  stLfdFont font = MakeFont(13, {});
  // A name that fills its field leaves no room for a closing zero, so the parser has to stop at 32
  // bytes by itself.
  font.sheetNames[0] = std::string(32, 'n');
  std::vector<uint8_t> bytes = WriteLfd(font);
  stLfdFont parsed;
  ASSERT_TRUE(ParseLfd(bytes.data(), bytes.size(), &parsed, nullptr));
  EXPECT_EQ(parsed.sheetNames[0], std::string(32, 'n'));
}

}  // namespace
