#include <gtest/gtest.h>

#include <cstring>

// The engine, game and updater compile narrow literals as Shift-JIS (CP932).
TEST(Build, NarrowLiteralsAreShiftJis) {
#if KV_SJIS_LITERALS
  const char* s = "あ";
  ASSERT_EQ(std::strlen(s), 2u);
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0x82);
  EXPECT_EQ(static_cast<unsigned char>(s[1]), 0xA0);
#else
  GTEST_SKIP() << "compiler without CP932 literals";
#endif
}
