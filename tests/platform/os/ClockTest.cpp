/*
 * Checks two clocks that share the same counter calls: the fake one mostly against exact values,
 * the monotonic one against lower bounds, because a real sleep may last longer than asked. Each
 * test builds its own clock, so no count carries over from another test. Sleeps are given in
 * milliseconds, while the counter runs in units of Frequency().
 */
#include <gtest/gtest.h>

#include "platform/os/CFakeClock.h"
#include "platform/os/CMonotonicClock.h"

namespace {

TEST(FakeClock, AdvancesOnEveryReadAndOnSleepAndDoesNotStartAtZero) {
  CFakeClock c;
  EXPECT_NE(c.Peek(), 0u);
  const uint64_t a = c.Counter();
  const uint64_t b = c.Counter();
  EXPECT_EQ(b - a, CFakeClock::kDefaultStep);
  c.Sleep(15);
  // The read adds one step, and the sleep adds 15 ms at 1000000 counts each.
  EXPECT_EQ(c.Counter() - b, CFakeClock::kDefaultStep + 15000000u);
  c.Yield();
  EXPECT_EQ(c.Sleeps(), std::vector<uint32_t>{15});
  EXPECT_EQ(c.Yields(), 1u);
  EXPECT_EQ(c.Reads(), 3u);
  EXPECT_EQ(c.Frequency(), 1000000000u);
}

TEST(FakeClock, TickCountWrapsTenSecondsAfterTheStart) {
  CFakeClock c(CFakeClock::kDefaultStart, 0);
  const uint32_t t0 = ClockTickCount(c);
  EXPECT_EQ(t0, 0xFFFFFFFFu - 9999u);
  c.Advance(10000000000ull);
  const uint32_t t1 = ClockTickCount(c);
  EXPECT_EQ(t1, 0u);
  // The start lies 10000 ms short of 2^32, so t1 wraps to 0; subtracting in 32 bits still gives
  // 10000.
  EXPECT_EQ(static_cast<uint32_t>(t1 - t0), 10000u);
}

TEST(FakeClock, SleepsAtOtherFrequencies) {
  CFakeClock c(1000, 0, 3579545);  // an old performance-counter frequency
  c.Sleep(1000);
  // 1000 ms is one second, so exactly one Frequency() of counts is added.
  EXPECT_EQ(c.Peek(), 1000u + 3579545u);
}

TEST(MonotonicClock, GoesForwardAndSleeps) {
  CMonotonicClock c;
  EXPECT_EQ(c.Frequency(), 1000000000u);
  uint64_t last = c.Counter();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = c.Counter();
    ASSERT_GE(now, last);
    last = now;
  }
  const uint64_t before = c.Counter();
  c.Sleep(5);
  EXPECT_GE(c.Counter() - before, 5000000u);
}

TEST(MonotonicClock, SleepsUntilACounterValueAndNotBefore) {
  CMonotonicClock c;
  EXPECT_TRUE(c.HasSleepUntil());
  const uint64_t target = c.Counter() + 3000000u;
  c.SleepUntil(target);
  EXPECT_GE(c.Counter(), target);
  c.SleepUntil(target - 1000000u);  // already past: returns at once
  c.SleepUntil(0);
}

TEST(FakeClock, HasNoSleepUntil) {
  // So that the frame clock keeps its millisecond sleeps on it, and headless runs their counter values.
  EXPECT_FALSE(CFakeClock().HasSleepUntil());
}

}  // namespace
