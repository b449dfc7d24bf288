#include "platform/os/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace TextEncoding;

namespace {

// Literals in tests are compiled as Shift-JIS; u8"" gives UTF-8 and u"" UTF-16 of the same text.
struct stRoundTrip {
  const char* sjis;
  const char* utf8;
  const char16_t* utf16;
};

const stRoundTrip kRoundTrips[] = {
    {"", u8"", u""},
    {"data\\img/a.png", u8"data\\img/a.png", u"data\\img/a.png"},
    {"\x82\xa0", u8"あ", u"あ"},                                  // hiragana
    {"\x95\x5c\x8e\xa6", u8"表示", u"表示"},                      // trail byte 0x5C
    {"\x83\x5c\x83\x74\x83\x67", u8"ソフト", u"ソフト"},          // trail byte 0x5C
    {"\x82\x61\x82\x62", u8"ＢＣ", u"ＢＣ"},  // trail bytes in the letter range
    {"\xb1\xb2", u8"ｱｲ", u"ｱｲ"},                                  // half-width katakana
    {"\x87\x40", u8"①", u"①"},                                   // NEC special row
    {"\xfa\x40", u8"ⅰ", u"ⅰ"},                                   // IBM extension
    {"\x81\x60", u8"～", u"～"},                                  // CP932's wave dash
    {"Kovelin\x81\x49 ver1.2", u8"Kovelin！ ver1.2", u"Kovelin！ ver1.2"},
};

TEST(TextEncoding, RoundTripsBetweenAllThreeEncodings) {
  for (const auto& row : kRoundTrips) {
    SCOPED_TRACE(row.utf8);
    EXPECT_EQ(SjisToUtf8(row.sjis), row.utf8);
    EXPECT_EQ(SjisToUtf16(row.sjis), row.utf16);
    EXPECT_EQ(Utf8ToSjis(row.utf8), row.sjis);
    EXPECT_EQ(Utf16ToSjis(row.utf16), row.sjis);
    EXPECT_EQ(Utf8ToUtf16(row.utf8), row.utf16);
    EXPECT_EQ(Utf16ToUtf8(row.utf16), row.utf8);
  }
}

TEST(TextEncoding, LiteralsOfTheEngineAreShiftJis) {
  EXPECT_EQ(SjisToUtf8("ファイルシステムの初期化に失敗"), u8"ファイルシステムの初期化に失敗");
}

TEST(TextEncoding, EmbeddedZerosAreConverted) {
  const std::string sjis("a\0\x82\xa0", 4);
  const std::string utf8 = SjisToUtf8(sjis);
  EXPECT_EQ(utf8, std::string("a\0\xe3\x81\x82", 5));
  EXPECT_EQ(Utf8ToSjis(utf8), sjis);
}

// Bytes that start no valid CP932 character become one U+FFFD each, and reading goes on after them.
TEST(TextEncoding, InvalidShiftJisBecomesReplacementCharacters) {
  struct {
    std::string sjis;
    std::u16string utf16;
  } rows[] = {
      {"\x82", u"\uFFFD"},  // a lone lead byte at the end
      {"ab\x82", u"ab\uFFFD"},
      {"\x82\xa0\x82", u"あ\uFFFD"},
      {"\x81\x20x", u"\uFFFD x"},  // bad trail byte: it is read again as a character
      {"\x80", u"\uFFFD"},
      {"\xa0", u"\uFFFD"},
      {"\xfd\xfe\xff", u"\uFFFD\uFFFD\uFFFD"},
      {std::string("\x82\0", 2), std::u16string(u"\uFFFD\0", 2)},  // the zero is no trail byte
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.sjis));
    EXPECT_EQ(SjisToUtf16(row.sjis), row.utf16);
    EXPECT_EQ(SjisToUtf8(row.sjis), Utf16ToUtf8(row.utf16));
  }
}

TEST(TextEncoding, CharactersOutsideCp932BecomeQuestionMarks) {
  // Spelled with escapes: gtest quotes its arguments in narrow (Shift-JIS) literals.
  EXPECT_EQ(Utf8ToSjis(u8"a\u20ACb"), "a?b");
  EXPECT_EQ(Utf8ToSjis(u8"\U0001F600"), "?");  // one mark per character, not per unit
  EXPECT_EQ(Utf16ToSjis(u"\u2665\u3042\U0001F600"), "?\x82\xa0?");
  EXPECT_EQ(Utf8ToSjis(u8"\uFFFD"), "?");
  // One-way mappings of CP932, as on the original platform.
  EXPECT_EQ(Utf8ToSjis(u8"¥"), "\\");
}

TEST(TextEncoding, SurrogatePairs) {
  const std::u16string pair = u"\U0001F600";
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(pair), "\xf0\x9f\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("\xf0\x9f\x98\x80"), pair);
  EXPECT_EQ(Utf16ToUtf8(u"\U0010FFFF"), "\xf4\x8f\xbf\xbf");

  // Lone halves, reversed halves and a half at the end.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD83D))), u8"\uFFFD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDE00), char16_t(0xD83D)}), u8"\uFFFD\uFFFD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD83D), u'b'}), u8"a\uFFFDb");
  EXPECT_EQ(Utf16ToSjis(std::u16string{u'a', char16_t(0xDC00)}), "a?");
}

// One U+FFFD per maximal ill-formed subpart.
TEST(TextEncoding, InvalidUtf8BecomesReplacementCharacters) {
  struct {
    const char* utf8;
    const char16_t* utf16;
  } rows[] = {
      {"\x80", u"\uFFFD"},                            // continuation byte alone
      {"\xc0\xaf", u"\uFFFD\uFFFD"},                  // overlong '/'
      {"\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},        // overlong, three bytes
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},        // encoded surrogate
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xf5", u"\uFFFD"},
      {"\xe3\x81", u"\uFFFD"},                        // truncated at the end
      {"\xe3\x81x", u"\uFFFDx"},                      // truncated in the middle
      {"\xf0\x9f\x98", u"\uFFFD"},
      {"a\xffz", u"a\uFFFDz"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.utf8)));
    EXPECT_EQ(Utf8ToUtf16(row.utf8), row.utf16);
    EXPECT_FALSE(IsValidUtf8(row.utf8));
  }
  EXPECT_EQ(Utf8ToSjis("a\xe3\x81"), "a?");
  EXPECT_TRUE(IsValidUtf8(u8"\u3042\uFFFD\U0001F600"));
}

TEST(TextEncoding, LongTextsAreConvertedWhole) {
  std::string sjis;
  std::string utf8;
  for (int i = 0; i < 5000; ++i) {
    sjis += "\x82\xa0z";
    utf8 += u8"あz";
  }
  EXPECT_EQ(SjisToUtf8(sjis), utf8);
  EXPECT_EQ(Utf8ToSjis(utf8), sjis);
}

}  // namespace
