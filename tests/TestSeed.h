#pragma once
// The seed of a test that draws random cases. A fresh one each run finds more faults than a fixed one, and
// KV_TEST_SEED replays a failing run without an edit:
//     KV_TEST_SEED=1234567 ctest --preset default -R SoftFastPaths
// The seed is printed when the test starts and is attached to every failure it reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

class CTestSeed {
 public:
  CTestSeed() : seed_(Pick()), trace_(__FILE__, __LINE__, "replay with KV_TEST_SEED=" + std::to_string(seed_)) {
    std::printf("KV_TEST_SEED=%u\n", seed_);
  }
  CTestSeed(const CTestSeed&) = delete;
  CTestSeed& operator=(const CTestSeed&) = delete;

  uint32_t Value() const { return seed_; }

 private:
  // A value that is not a 32-bit number fails the test instead of quietly running another seed.
  static uint32_t Pick() {
    const char* text = std::getenv("KV_TEST_SEED");
    if (!text || !*text) return std::random_device{}();
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (*end != '\0' || errno != 0 || v > 0xFFFFFFFFull || text[0] == '-') {
      ADD_FAILURE() << "KV_TEST_SEED='" << text << "' is not a number from 0 to 4294967295";
      return 0;
    }
    return uint32_t(v);
  }

  uint32_t seed_;
  testing::ScopedTrace trace_;
};
