#include "engine/text/VeskString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(VeskString, LeadBytes) {
  for (int b = 0; b < 256; ++b) {
    const bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFE);
    EXPECT_EQ(VeskString::IsLeadByte(static_cast<unsigned char>(b)), expected) << b;
  }
  EXPECT_TRUE(VeskString::IsLeadByte('\x81'));  // plain (signed) char works too
}

struct stPathRow {
  const char* source;
  const char* normalized;
  const char* slashes;  // ReplaceChar(source, '/', '\\')
};

// Trail bytes 0x5C ('\') and 0x61 to 0x7A (letters) stay as they are inside a pair.
const stPathRow kPaths[] = {
    {"data/img", "DATA\\IMG", "data/img"},
    {"Data\\Sub/x.PNG", "DATA\\SUB\\X.PNG", "Data/Sub/x.PNG"},
    {"a\x95\x5c/b", "A\x95\x5c\\B", "a\x95\x5c/b"},              // 表
    {"\x83\x5c\\x", "\x83\x5c\\X", "\x83\x5c/x"},                 // ソ
    {"\x82\x61\x82\x7a.txt", "\x82\x61\x82\x7a.TXT", "\x82\x61\x82\x7a.txt"},  // trail bytes 0x61 and 0x7A
    {"\xb1/a", "\xb1\\A", "\xb1/a"},                            // half-width katakana is one byte
    {"ab\x82", "AB\x82", "ab\x82"},                              // lone lead byte before the end
    {"\x95\\", "\x95\\", "\x95\\"},                              // a pair whose trail is '\'
    {"", "", ""},
};

TEST(VeskString, NormalizePathAndReplaceChar) {
  for (const auto& row : kPaths) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.source)));
    EXPECT_EQ(VeskString::NormalizePath(row.source), row.normalized);
    EXPECT_EQ(VeskString::ReplaceChar(row.source, '/', '\\'), row.slashes);

    char buffer[64];
    std::memset(buffer, 'Z', sizeof buffer);
    ASSERT_TRUE(VeskString::NormalizePath(buffer, sizeof buffer, row.source));
    EXPECT_STREQ(buffer, row.normalized);
    ASSERT_TRUE(VeskString::ReplaceChar(buffer, sizeof buffer, row.source, '/', '\\'));
    EXPECT_STREQ(buffer, row.slashes);
  }
}

TEST(VeskString, CopiesStopAtTheTerminatorAndRespectTheDestinationSize) {
  EXPECT_EQ(VeskString::NormalizePath(std::string("ab\0cd", 5)), "AB");
  // A lead byte right before a zero in the middle of a view: the zero ends the text, not the pair.
  EXPECT_EQ(VeskString::NormalizePath(std::string("a\x82\0b", 4)), "A\x82");

  char small[4];
  EXPECT_TRUE(VeskString::NormalizePath(small, sizeof small, "abc"));
  EXPECT_STREQ(small, "ABC");
  EXPECT_FALSE(VeskString::NormalizePath(small, sizeof small, "abcd"));
  EXPECT_STREQ(small, "");
  EXPECT_FALSE(VeskString::ReplaceChar(small, 0, "a", 'x', 'a'));
}

TEST(VeskString, GetCharCode) {
  struct {
    const char* text;
    int length;
    uint16_t code;
  } rows[] = {
      {"\x95\x5c", 2, 0x955C},  // trail byte '\'
      {"\x83\x5c", 2, 0x835C},
      {"\x82\x61", 2, 0x8261},  // trail byte 'a'
      {"\xe0\x40", 2, 0xE040},
      {"\xb1", 1, 0x00B1},      // half-width katakana
      {"A", 1, 0x0041},
      {"\xff\x40", 1, 0x00FF},  // 0xFF is not a lead byte
      {"\xe0", 1, 0x00E0},      // lone lead byte: the terminator is not read as its trail
      {"", 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.text)));
    uint16_t code = 0xFFFF;
    EXPECT_EQ(VeskString::GetCharCode(row.text, &code), row.length);
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(VeskString::GetCharCodeAt(row.text), row.code);
    EXPECT_EQ(VeskString::GetCharCode(row.text, nullptr), row.length);
  }
}

TEST(VeskString, GetCharCodeInAViewStopsAtItsEnd) {
  const std::string text = "a\x82\xa0\x82";  // a, あ, then a lead byte cut off by the end of the view
  uint16_t code = 0;
  EXPECT_EQ(VeskString::GetCharCode(text, 0, &code), 1);
  EXPECT_EQ(code, 'a');
  EXPECT_EQ(VeskString::GetCharCode(text, 1, &code), 2);
  EXPECT_EQ(code, 0x82A0);
  EXPECT_EQ(VeskString::GetCharCode(text, 3, &code), 1);
  EXPECT_EQ(code, 0x82);
  EXPECT_EQ(VeskString::GetCharCode(text, 4, &code), 0);
  EXPECT_EQ(VeskString::GetCharCode(std::string_view(text.data(), 2), 1, &code), 1);
}

}  // namespace
