/*
 * Feeds the IME text buffer one byte at a time and checks the Shift-JIS text it collects. Lead and
 * trail bytes arrive in separate calls, so what a byte means depends on the one before it: that
 * decides whether it is text, a control code or half a character, and how much a backspace
 * removes.
 */
#include "engine/core/VeskIme.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VeskImeTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(VeskIme::Initialize()); }
  void TearDown() override { VeskIme::Reset(); }
  static void Type(const std::string& bytes) {
    // Goes through unsigned char, so a byte such as 0x82 arrives as 130 and not as a negative
    // number.
    for (unsigned char b : bytes) VeskIme::OnChar(b);
  }
};

TEST_F(VeskImeTest, BytesAndControlCodes) {
  struct {
    const char* name;
    std::string typed;
    std::string text;
  } rows[] = {
      {"plain text", "abc", "abc"},
      {"double-byte characters", "a\x82\xa0\x95\x5c", "a\x82\xa0\x95\x5c"},
      {"carriage return and other control codes are not text", "a\r\n\tb\x1b", "ab"},
      {"backspace deletes a single byte", "abc\b", "ab"},
      {"backspace deletes a whole double-byte character", "a\x82\xa0\b", "a"},
      {"a trail byte 0x5C or in the lead range is no separate character", "\x95\x5c\x81\x81\b", "\x95\x5c"},
      {"a control-looking trail byte belongs to its pair", std::string("\x81\x08", 2), std::string("\x81\x08", 2)},
      {"backspace on empty text", "\b\b", ""},
      {"half-width katakana is one byte", "\xb1\xb2\b", "\xb1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts the row with empty text, or the previous row's result would still be in front.
    VeskIme::Initialize();
    Type(row.typed);
    EXPECT_EQ(VeskIme::GetText(), row.text);
  }
}

TEST_F(VeskImeTest, NothingIsTakenWhileDisabledOrForCodesAboveAByte) {
  VeskIme::OnChar(0x3042);
  EXPECT_EQ(VeskIme::GetText(), "");
  VeskIme::Finalize();
  EXPECT_FALSE(VeskIme::IsEnabled());
  Type("abc");
  EXPECT_EQ(VeskIme::GetText(), "");
}

TEST_F(VeskImeTest, TheBufferHolds2048BytesAndNeverEndsInsideACharacter) {
  Type(std::string(2047, 'x'));
  Type("\x82\xa0");  // does not fit whole: dropped whole
  EXPECT_EQ(VeskIme::GetText().size(), 2047u);
  // The dropped pair leaves no half behind: one byte is still free and a single-byte character
  // takes it, 2047 + 1 = 2048.
  Type("y");
  EXPECT_EQ(VeskIme::GetText().size(), VeskIme::kBufferSize);
  Type("z");
  EXPECT_EQ(VeskIme::GetText(), std::string(2047, 'x') + "y");
  // Backspace still works on a full buffer.
  Type("\b\b");
  // One backspace took the y and the other an x, so 2046 bytes remain and the pair typed next fits
  // exactly.
  EXPECT_EQ(VeskIme::GetText(), std::string(2046, 'x'));
  Type("\x82\xa0");
  EXPECT_EQ(VeskIme::GetText(), std::string(2046, 'x') + "\x82\xa0");
  Type("\b");
  EXPECT_EQ(VeskIme::GetText(), std::string(2046, 'x'));
}

}  // namespace
