/*
 * Converts short strings between Shift-JIS, UTF-8 and UTF-16 and compares the exact bytes,
 * including input that has no valid form in the target.
 */
#include <gtest/gtest.h>

#include "platform/os/LocalIconv.h"

namespace {

TEST(LocalIconv, ShiftJisToUtf8AndBack) {
#if KV_SJIS_LITERALS
  const std::string sjis = "２重起動は許可されてません";
  EXPECT_EQ(LocalIconv::SjisToUtf8(sjis), u8"２重起動は許可されてません");
  EXPECT_EQ(LocalIconv::Utf8ToSjis(u8"２重起動は許可されてません"), sjis);
#endif
  // The literal is split because a hex escape takes in every hex digit that follows, and a, b and
  // c are hex digits.
  EXPECT_EQ(LocalIconv::SjisToUtf8("\x82\xA0" "abc"), u8"あabc");
  EXPECT_EQ(LocalIconv::Utf8ToSjis(u8"aあ"), "a\x82\xA0");
}

TEST(LocalIconv, BadBytesBecomeQuestionMarks) {
  EXPECT_EQ(LocalIconv::SjisToUtf8("a\x82"), "a?");            // a lead byte cut off
  EXPECT_EQ(LocalIconv::SjisToUtf8("\xA0z"), "?z");            // not a character
  // The four bytes of the emoji give one question mark, not four.
  EXPECT_EQ(LocalIconv::Utf8ToSjis("a\xF0\x9F\x98\x80" "b"), "a?b");  // an emoji has no Shift-JIS form
  EXPECT_EQ(LocalIconv::Utf8ToSjis("a\xC3"), "a?");            // cut-off UTF-8
}

TEST(LocalIconv, Utf16ToUtf8) {
  EXPECT_EQ(LocalIconv::Utf16ToUtf8(u"Kovelin！ ver1.2"), u8"Kovelin！ ver1.2");
  EXPECT_EQ(LocalIconv::Utf16ToUtf8(u""), "");
  EXPECT_EQ(LocalIconv::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "?");  // lone surrogate
}

}  // namespace
