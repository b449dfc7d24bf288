/*
 * Drives CSecureRandom with a scripted source in place of the system's random call, so that
 * interruptions, short reads and failures can be produced at will. Scripted turns a list of stStep
 * into the callable the object draws from, and a counter owned by the test shows how often it was
 * asked. The last test uses the default-constructed object on a large buffer instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/SecureRandom.h"

namespace {

// One scripted answer of the source: `give` bytes of 0x5A, or -1 with `error`.
struct stStep {
  long give;
  int error;
};

// The lambda keeps its own copy of the steps but only points at the counter, so the counter has to
// outlive the returned object.
CSecureRandom Scripted(std::vector<stStep> steps, size_t* calls) {
  return CSecureRandom([steps, calls](void* data, size_t size) -> long {
    // Past the end of the script the source fails with EIO, so asking once too often ends in an
    // error and not in an endless loop.
    const stStep s = *calls < steps.size() ? steps[*calls] : stStep{-1, EIO};
    ++*calls;
    if (s.give < 0) {
      errno = s.error;
      return -1;
    }
    // The write is capped at the size asked for while the returned count is not: {9, 0} against 8
    // bytes claims too much without overrunning the buffer.
    std::memset(data, 0x5A, std::min(size, static_cast<size_t>(s.give)));
    return s.give;
  });
}

TEST(SecureRandom, FillGoesOnAfterInterruptionsAndShortReadsAndFailsClearly) {
  const struct {
    const char* what;
    std::vector<stStep> steps;
    bool ok;
    size_t calls;
    const char* error;
  } cases[] = {
      {"all at once", {{8, 0}}, true, 1, ""},
      {"interrupted twice", {{-1, EINTR}, {-1, EINTR}, {8, 0}}, true, 3, ""},
      {"short reads", {{3, 0}, {1, 0}, {4, 0}}, true, 3, ""},
      {"interrupted between short reads", {{5, 0}, {-1, EINTR}, {3, 0}}, true, 3, ""},
      {"no such call", {{-1, ENOSYS}}, false, 1, "getrandom: Function not implemented"},
      {"fails after a short read", {{4, 0}, {-1, EIO}}, false, 2, "getrandom: Input/output error"},
      {"gives nothing", {{0, 0}}, false, 1, "getrandom: the source gave no bytes"},
      {"claims too much", {{9, 0}}, false, 1, "getrandom: the source claimed more bytes than were asked for"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t calls = 0;
    const CSecureRandom random = Scripted(c.steps, &calls);
    unsigned char bytes[8];
    // 0x11 is neither 0x5A nor 0, so a byte that Fill left alone fails the check in both outcomes.
    std::memset(bytes, 0x11, sizeof bytes);
    std::string error = "stale";
    EXPECT_EQ(random.Fill(bytes, sizeof bytes, &error), c.ok);
    EXPECT_EQ(calls, c.calls);
    const unsigned char want = c.ok ? 0x5A : 0;  // never half-random bytes
    for (unsigned char b : bytes) EXPECT_EQ(b, want);
    if (!c.ok) {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(SecureRandom, ValuesComeFromTheFilledBytes) {
  size_t calls = 0;
  // Next32 needs the first two steps for its 4 bytes, Next64 takes the third for its 8, and the
  // next call finds no step left.
  const CSecureRandom random = Scripted({{2, 0}, {2, 0}, {8, 0}}, &calls);
  uint32_t v32 = 1;
  uint64_t v64 = 1;
  ASSERT_TRUE(random.Next32(&v32));
  ASSERT_TRUE(random.Next64(&v64));
  EXPECT_EQ(v32, 0x5A5A5A5Au);
  EXPECT_EQ(v64, 0x5A5A5A5A5A5A5A5Aull);
  std::string error;
  EXPECT_FALSE(random.Next32(&v32, &error));  // the script has run out
  EXPECT_EQ(v32, 0u);
  EXPECT_FALSE(error.empty());
}

TEST(SecureRandom, TheSystemSourceFillsLargeBuffers) {
  const CSecureRandom random;
  std::vector<unsigned char> bytes(1 << 20, 0);
  std::string error;
  ASSERT_TRUE(random.Fill(bytes.data(), bytes.size(), &error)) << error;
  // 1 MiB of zeros from a working source has probability 2^-8388608.
  size_t zeros = 0;
  for (unsigned char b : bytes) zeros += b == 0;
  // Even bytes are zero about once in 256, some 4096 times in 1 MiB; the limit of 8192 leaves
  // twice that.
  EXPECT_LT(zeros, bytes.size() / 128);
  uint64_t a = 0, b = 0;
  ASSERT_TRUE(random.Next64(&a));
  ASSERT_TRUE(random.Next64(&b));
  EXPECT_NE(a, b);
  EXPECT_TRUE(random.Fill(nullptr, 0));
}

}  // namespace
