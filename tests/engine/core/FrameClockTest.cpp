#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/CFrameClock.h"
#include "platform/os/CFakeClock.h"
#include "tests/TestParamName.h"

namespace {

constexpr uint64_t kFrequency = 1000000000ull;
constexpr uint32_t kRate = 60;
constexpr uint64_t kMs = 1000000ull;

// Slot k of a schedule that started at base, with the engine's truncating arithmetic.
uint64_t Due(uint64_t base, uint64_t k) { return base + kFrequency * k / kRate; }

class FrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.SetFrameRate(kRate);
    clock.SetFrameWait(true);
  }
  // Starts the schedule (slot 0) and returns its base.
  uint64_t Start() {
    clock.WaitFrame();
    return clock.GetBaseCounter();
  }

  std::shared_ptr<CFakeClock> fake = std::make_shared<CFakeClock>();
  CFrameClock clock{fake};
};

TEST_F(FrameClockTest, SixtyFramesSpanExactlyOneSecondAndNothingDrifts) {
  const uint64_t base = Start();
  EXPECT_EQ(clock.GetCurrentDeadline(), base);
  for (uint64_t k = 1; k <= 60; ++k) {
    clock.WaitFrame();
    ASSERT_EQ(clock.GetCurrentDeadline(), Due(base, k));
    // The frame ends at its due time, not before, and only a read or two after.
    ASSERT_GE(clock.GetLastEntry() + clock.GetLastWaitLength(), Due(base, k));
    ASSERT_LE(clock.GetLastEntry() + clock.GetLastWaitLength(), Due(base, k) + 2 * CFakeClock::kDefaultStep);
    ASSERT_EQ(clock.GetDelayFrameCount(), 0);
  }
  EXPECT_EQ(clock.GetCurrentDeadline() - base, kFrequency);
  EXPECT_EQ(clock.GetFrameCount(), 61u);

  // Three minutes later the schedule is still exactly on whole seconds (coarser reads keep the spins short).
  fake->SetStep(100000);
  for (int k = 0; k < 3 * 60 * 60; ++k) clock.WaitFrame();
  EXPECT_EQ(clock.GetCurrentDeadline() - base, 181 * kFrequency);
  EXPECT_EQ(clock.GetFrameIndex(), 1u);
}

TEST_F(FrameClockTest, OverrunOfFiftyMillisecondsIsTwoFramesLateAndDropped) {
  const uint64_t base = Start();
  clock.WaitFrame();  // slot 1
  fake->ClearRecord();
  fake->Advance(50 * kMs);  // the frame's work
  clock.WaitFrame();        // slot 2 is long due: no wait
  EXPECT_TRUE(fake->Sleeps().empty());
  EXPECT_LT(clock.GetLastWaitLength(), 10 * CFakeClock::kDefaultStep);
  EXPECT_EQ(clock.GetDelayFrameCount(), 2);  // slots 3 and 4 have passed as well

  const uint64_t frames = clock.GetFrameCount();
  clock.AddFrameCount(2);
  EXPECT_EQ(clock.GetDelayFrameCount(), 0);
  EXPECT_EQ(clock.GetFrameCount(), frames + 2);
  EXPECT_EQ(clock.GetCurrentDeadline(), Due(base, 5));

  // The next frame waits for slot 5, the first one after now.
  clock.WaitFrame();
  EXPECT_EQ(clock.GetCurrentDeadline(), Due(base, 5));
  EXPECT_FALSE(fake->Sleeps().empty());
  EXPECT_EQ(clock.GetDelayFrameCount(), 0);
}

// Slots whose due time is truncated (1, 2, 4, 5) and exact (3, 6), read at, just before and just after.
TEST_F(FrameClockTest, DelayIsZeroExactlyAtADueTime) {
  const uint64_t base = Start();
  for (uint64_t k = 1; k <= 6; ++k) {
    clock.WaitFrame();  // ran slot k; slot k + 1 is next
    SCOPED_TRACE(k);
    fake->Set(Due(base, k));
    EXPECT_EQ(clock.GetDelayFrameCount(), 0);
    fake->Set(Due(base, k) + 1);
    EXPECT_EQ(clock.GetDelayFrameCount(), 0);
    fake->Set(Due(base, k + 1) - 1);
    EXPECT_EQ(clock.GetDelayFrameCount(), 0);
    fake->Set(Due(base, k + 1));
    EXPECT_EQ(clock.GetDelayFrameCount(), 1);  // slot k + 1 is due and has not run
    fake->Set(Due(base, k) + 1);
  }
}

class FrameClockMoveTest : public FrameClockTest, public ::testing::WithParamInterface<int64_t> {};

// Frame index stays in 0..r-1 and the second start moves by whole seconds, both ways, including moves of
// exactly one or more seconds backwards.
TEST_P(FrameClockMoveTest, AddFrameCountCrossesSeconds) {
  Start();
  for (int i = 0; i < 7; ++i) clock.WaitFrame();
  const int64_t n = GetParam();
  const int64_t index0 = clock.GetFrameIndex();
  const uint64_t second0 = clock.GetSecondStart();
  const uint64_t count0 = clock.GetFrameCount();
  clock.AddFrameCount(n);

  int64_t index = index0 + n;
  int64_t q = index >= 0 ? index / kRate : -((-index + kRate - 1) / kRate);
  index -= q * kRate;
  EXPECT_EQ(static_cast<int64_t>(clock.GetFrameIndex()), index);
  EXPECT_LT(clock.GetFrameIndex(), kRate);
  EXPECT_EQ(clock.GetSecondStart(), second0 + static_cast<uint64_t>(q * static_cast<int64_t>(kFrequency)));
  EXPECT_EQ(clock.GetCurrentDeadline(), clock.GetSecondStart() + kFrequency * clock.GetFrameIndex() / kRate);
  EXPECT_EQ(clock.GetFrameCount(), count0 + static_cast<uint64_t>(n));
}

INSTANTIATE_TEST_SUITE_P(Moves, FrameClockMoveTest, ::testing::Values(1, 52, 53, 60, 125, -1, -8, -9, -60, -68, -180),
                         [](const ::testing::TestParamInfo<int64_t>& info) { return testname::Number(info.param); });

class FrameClockAdjustTest : public FrameClockTest, public ::testing::WithParamInterface<int64_t> {};

// Every future due time moves by delta (within rounding) and frame numbers stay attached to the schedule.
TEST_P(FrameClockAdjustTest, AdjustTimeMovesTheScheduleByDelta) {
  Start();
  for (int i = 0; i < 7; ++i) clock.WaitFrame();
  const int64_t delta = GetParam();
  const uint64_t count0 = clock.GetFrameCount();
  // The due time of the next slot to run.
  const uint64_t deadline0 = clock.GetSecondStart() + kFrequency * clock.GetFrameIndex() / kRate;
  clock.AdjustTime(delta);

  EXPECT_LT(clock.GetFrameIndex(), kRate);
  const uint64_t next1 = clock.GetSecondStart() + kFrequency * clock.GetFrameIndex() / kRate;
  EXPECT_EQ(clock.GetCurrentDeadline(), next1);
  const int64_t moved = static_cast<int64_t>(next1 - deadline0);
  EXPECT_NEAR(static_cast<double>(moved), static_cast<double>(delta), 2.0);

  // The frame counter skipped the whole frames in delta: the next slot keeps its number on the schedule.
  uint64_t slot = 0;
  uint64_t ticks = 0;
  clock.GetFrameTime(next1 + 10, &slot, &ticks, nullptr);
  EXPECT_EQ(slot, clock.GetFrameCount());
  EXPECT_LE(ticks, 11u);
  const int64_t g = static_cast<int64_t>(clock.GetFrameCount() - count0);
  EXPECT_NEAR(static_cast<double>(g) * kFrequency / kRate, static_cast<double>(delta), kFrequency / kRate + 2.0);
}

INSTANTIATE_TEST_SUITE_P(Deltas, FrameClockAdjustTest,
                         ::testing::Values(1, 1000000, 16666666, 16666667, 900000000, 1000000000, 2500000000, -1,
                                           -1000000, -16666667, -900000000, -1000000000, -2000000000, -2500000000),
                         [](const ::testing::TestParamInfo<int64_t>& info) { return testname::Number(info.param); });

TEST_F(FrameClockTest, FrameTimeBeforeTheSecondStartIsTheLastSlotOfThePreviousSecond) {
  Start();
  for (int i = 0; i < 64; ++i) clock.WaitFrame();  // into the second second
  const uint64_t second = clock.GetSecondStart();
  const uint64_t first = clock.GetFrameCount() - clock.GetFrameIndex();  // first slot of this second
  uint64_t slot = 0;
  uint64_t ticks = 0;
  uint64_t base = 0;
  clock.GetFrameTime(second - 1, &slot, &ticks, &base);
  EXPECT_EQ(slot, first - 1);
  EXPECT_EQ(ticks, kFrequency / kRate - 1);
  EXPECT_EQ(base, clock.GetBaseCounter());

  clock.GetFrameTime(second - kFrequency - 1, &slot, &ticks, nullptr);
  EXPECT_EQ(slot, first - kRate - 1);
  EXPECT_LT(ticks, kFrequency / kRate);

  clock.GetFrameTime(second, &slot, &ticks, nullptr);
  EXPECT_EQ(slot, first);
  EXPECT_EQ(ticks, 0u);
}

struct stSleepCase {
  uint64_t remainingMs;
  std::vector<uint32_t> sleeps;
};

class FrameClockSleepTest : public FrameClockTest, public ::testing::WithParamInterface<stSleepCase> {};

// On a clock without a sleep to a counter value (the fake one of headless runs): waits of 3 ms or less are
// spun; longer ones sleep 2 ms short of the due time and spin the rest.
TEST_P(FrameClockSleepTest, SleepsAllButTwoMillisecondsAndSpinsTheRest) {
  const uint64_t base = Start();
  fake->Set(Due(base, 1) - GetParam().remainingMs * kMs);
  fake->ClearRecord();
  clock.WaitFrame();
  EXPECT_EQ(fake->Sleeps(), GetParam().sleeps);
  EXPECT_GE(clock.GetLastEntry() + clock.GetLastWaitLength(), Due(base, 1));
  EXPECT_GT(fake->Reads(), 2u);  // the rest was spun on the counter
}

INSTANTIATE_TEST_SUITE_P(Waits, FrameClockSleepTest,
                         ::testing::Values(stSleepCase{1, {}}, stSleepCase{3, {}}, stSleepCase{4, {2}},
                                           stSleepCase{10, {8}}, stSleepCase{16, {14}}),
                         [](const ::testing::TestParamInfo<stSleepCase>& info) {
                           return std::to_string(info.param.remainingMs) + "msLeft";
                         });

// The fake clock with a sleep to a counter value, which wakes a set time late.
class CDeadlineClock : public CFakeClock {
 public:
  bool HasSleepUntil() const override { return true; }
  void SleepUntil(uint64_t counter) override {
    targets.push_back(counter);
    if (Peek() < counter + wakeLate) Set(counter + wakeLate);
  }

  uint64_t wakeLate = 0;
  std::vector<uint64_t> targets;
};

class FrameClockDeadlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.SetFrameRate(kRate);
    clock.SetFrameWait(true);
  }
  uint64_t Start() {
    clock.WaitFrame();
    return clock.GetBaseCounter();
  }
  uint64_t End() { return clock.GetLastEntry() + clock.GetLastWaitLength(); }

  std::shared_ptr<CDeadlineClock> fake = std::make_shared<CDeadlineClock>();
  CFrameClock clock{fake};
};

TEST_F(FrameClockDeadlineTest, DefaultMarginIsHalfAMillisecondAtAnyFrequency) {
  EXPECT_EQ(clock.GetSpinMargin(), 500000u);
  CFrameClock slow(std::make_shared<CFakeClock>(1000, 1, 3579545));
  EXPECT_EQ(slow.GetSpinMargin(), 1789u);  // 3579545 * 0.0005, truncated
}

struct stDeadlineCase {
  uint64_t remainingUs;
  bool sleeps;
};

class FrameClockDeadlineSplitTest : public FrameClockDeadlineTest,
                                    public ::testing::WithParamInterface<stDeadlineCase> {};

// A wait longer than the margin sleeps to the margin before the due time and spins the rest; a shorter one
// only spins. No millisecond sleep either way.
TEST_P(FrameClockDeadlineSplitTest, SleepsToTheMarginBeforeDueAndSpinsTheRest) {
  const uint64_t base = Start();
  fake->Set(Due(base, 1) - GetParam().remainingUs * 1000);
  fake->ClearRecord();
  clock.WaitFrame();
  if (GetParam().sleeps) {
    EXPECT_EQ(fake->targets, std::vector<uint64_t>{Due(base, 1) - 500000});
  } else {
    EXPECT_TRUE(fake->targets.empty());
  }
  EXPECT_TRUE(fake->Sleeps().empty());
  EXPECT_GE(End(), Due(base, 1));
  EXPECT_LE(End(), Due(base, 1) + 2 * CFakeClock::kDefaultStep);
  // The spin after the sleep: the margin at one microsecond a read.
  if (GetParam().sleeps) {
    EXPECT_GE(fake->Reads(), 500u);
  }
  EXPECT_EQ(clock.GetCurrentDeadline(), Due(base, 1));
}

INSTANTIATE_TEST_SUITE_P(Waits, FrameClockDeadlineSplitTest,
                         ::testing::Values(stDeadlineCase{16000, true}, stDeadlineCase{3000, true},
                                           stDeadlineCase{501, true}, stDeadlineCase{500, false},
                                           stDeadlineCase{100, false}),
                         [](const ::testing::TestParamInfo<stDeadlineCase>& info) {
                           return std::to_string(info.param.remainingUs) + "usLeft";
                         });

TEST_F(FrameClockDeadlineTest, AWakePastTheDueTimeEndsTheWaitAndLeavesTheScheduleAlone) {
  const uint64_t base = Start();
  fake->wakeLate = 700000;  // 0.2 ms past the due time
  clock.WaitFrame();
  EXPECT_GE(End(), Due(base, 1) + 200000);
  EXPECT_LE(End(), Due(base, 1) + 200000 + 2 * CFakeClock::kDefaultStep);
  EXPECT_EQ(clock.GetDelayFrameCount(), 0);
  fake->wakeLate = 0;
  clock.WaitFrame();
  EXPECT_EQ(clock.GetCurrentDeadline(), Due(base, 2));
  EXPECT_GE(End(), Due(base, 2));
  EXPECT_LE(End(), Due(base, 2) + 2 * CFakeClock::kDefaultStep);
}

TEST_F(FrameClockDeadlineTest, MarginZeroSleepsToTheDueTimeItself) {
  clock.SetSpinMargin(0);
  const uint64_t base = Start();
  for (uint64_t k = 1; k <= 3; ++k) {
    clock.WaitFrame();
    ASSERT_EQ(fake->targets.size(), k);
    EXPECT_EQ(fake->targets.back(), Due(base, k));
    EXPECT_GE(End(), Due(base, k));
    EXPECT_LE(End(), Due(base, k) + 2 * CFakeClock::kDefaultStep);
  }
}

TEST_F(FrameClockDeadlineTest, WithoutThePacerTheSleepEndsTheMarginBeforeOnePeriodFromThePreviousEnd) {
  clock.SetFrameWait(false);
  clock.Restart();
  clock.WaitFrame();
  const uint64_t end1 = End();
  fake->Advance(5 * kMs);
  fake->targets.clear();
  clock.WaitFrame();
  ASSERT_EQ(fake->targets.size(), 1u);
  EXPECT_GE(fake->targets[0] + 500000, end1 + kFrequency / kRate - 2 * CFakeClock::kDefaultStep);
  EXPECT_LE(fake->targets[0] + 500000, end1 + kFrequency / kRate);
  EXPECT_TRUE(fake->Sleeps().empty());
  EXPECT_GE(End() - end1, kFrequency / kRate);
  EXPECT_LE(End() - end1, kFrequency / kRate + 4 * CFakeClock::kDefaultStep);
}

TEST_F(FrameClockTest, MeasuresTheRateOnceASecond) {
  Start();
  std::vector<int> rates;
  for (int i = 0; i < 240; ++i) {
    if (clock.WaitFrame()) rates.push_back(clock.GetMeasuredRate());
  }
  // Once a second; the first interval also counts the frame that started the schedule and the one that
  // closes it, so it reads a little high.
  ASSERT_EQ(rates.size(), 3u);
  EXPECT_GE(rates[0], 60);
  EXPECT_LE(rates[0], 62);
  EXPECT_EQ(rates[1], 60);
  EXPECT_EQ(rates[2], 60);
}

TEST_F(FrameClockTest, PolygonAveragesArePerFrameOfTheInterval) {
  Start();
  for (int i = 0; i < 200; ++i) {
    clock.AddPolygonCount2D(10);
    clock.AddPolygonCount3D(3);
    if (clock.WaitFrame() && i > 100) {
      EXPECT_EQ(clock.GetAveragePolygons2D(), 10u);
      EXPECT_EQ(clock.GetAveragePolygons3D(), 3u);
    }
  }
}

TEST_F(FrameClockTest, WithoutThePacerEachFrameLastsOnePeriodFromThePreviousEnd) {
  clock.SetFrameWait(false);
  clock.Restart();
  clock.WaitFrame();
  const uint64_t end1 = clock.GetLastEntry() + clock.GetLastWaitLength();
  fake->Advance(5 * kMs);
  clock.WaitFrame();
  const uint64_t end2 = clock.GetLastEntry() + clock.GetLastWaitLength();
  EXPECT_GE(end2 - end1, kFrequency / kRate);
  EXPECT_LE(end2 - end1, kFrequency / kRate + 4 * CFakeClock::kDefaultStep);
  EXPECT_EQ(clock.GetFrameCount(), 2u);
}

TEST_F(FrameClockTest, RateZeroOnlyYieldsAndKeepsTheScheduleAlone) {
  clock.SetFrameRate(0);
  Start();
  fake->ClearRecord();
  for (int i = 0; i < 5; ++i) clock.WaitFrame();
  EXPECT_EQ(fake->Yields(), 5u);
  EXPECT_TRUE(fake->Sleeps().empty());
  EXPECT_EQ(clock.GetDelayFrameCount(), 0);
  EXPECT_EQ(clock.ToFrameTime(clock.GetCounter()), 0);
  const uint32_t index = clock.GetFrameIndex();
  clock.AddFrameCount(3);
  clock.AdjustTime(-12345);
  EXPECT_EQ(clock.GetFrameIndex(), index);
  EXPECT_EQ(clock.GetFrameCount(), 9u);
}

TEST_F(FrameClockTest, RestartBeginsANewSchedule) {
  Start();
  for (int i = 0; i < 10; ++i) clock.WaitFrame();
  fake->Advance(3 * kFrequency);
  clock.Restart();
  EXPECT_EQ(clock.GetCurrentDeadline(), 0u);
  const uint64_t base = Start();
  EXPECT_GE(base, fake->Peek() - 10 * CFakeClock::kDefaultStep);
  EXPECT_EQ(clock.GetFrameCount(), 1u);
  EXPECT_EQ(clock.GetDelayFrameCount(), 0);
}

}  // namespace
