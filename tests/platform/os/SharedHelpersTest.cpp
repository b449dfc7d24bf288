// The helpers every layer shares: byte order, CRC-32 and the retry of interrupted calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/os/ByteOrder.h"
#include "platform/os/Crc32.h"
#include "platform/os/Eintr.h"

namespace {

TEST(ByteOrder, LoadsAndStoresLittleEndianAtAnyAlignment) {
  const uint8_t bytes[] = {0xAA, 0x78, 0x56, 0x34, 0x12, 0xFF};
  EXPECT_EQ(LoadLe16(bytes + 1), 0x5678u);
  EXPECT_EQ(LoadLe32(bytes + 1), 0x12345678u);
  EXPECT_EQ(LoadLe16(bytes + 4), 0xFF12u);  // top bit set: no sign spreads into the result
  EXPECT_EQ(LoadLe32(bytes + 2), 0xFF123456u);

  uint8_t out[7] = {};
  StoreLe32(out + 1, 0x89ABCDEFu);
  StoreLe16(out + 5, 0xBEEF);
  const uint8_t want[7] = {0, 0xEF, 0xCD, 0xAB, 0x89, 0xEF, 0xBE};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), std::vector<uint8_t>(want, want + 7));
  EXPECT_EQ(LoadLe32(out + 1), 0x89ABCDEFu);
  EXPECT_EQ(LoadLe16(out + 5), 0xBEEFu);
}

TEST(Crc32, MatchesTheZipCheckValues) {
  struct {
    const char* text;
    size_t size;
    uint32_t crc;
  } rows[] = {
      {"", 0, 0x00000000u},
      {"123456789", 9, 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 43, 0x414FA339u},
  };
  for (const auto& r : rows) EXPECT_EQ(Crc32(r.text, r.size), r.crc) << r.text;
}

TEST(RetryOnEintr, RepeatsOnlyInterruptedCalls) {
  int calls = 0;
  // Interrupted twice, then through.
  EXPECT_EQ(RetryOnEintr([&] {
              errno = EINTR;
              return ++calls < 3 ? -1 : 7;
            }),
            7);
  EXPECT_EQ(calls, 3);

  calls = 0;
  EXPECT_EQ(RetryOnEintr([&] {
              ++calls;
              errno = EIO;
              return -1L;
            }),
            -1L);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(errno, EIO);  // the caller still learns why
}

}  // namespace
