#pragma once
// The real clock: CLOCK_MONOTONIC in nanoseconds (frequency 1e9), nanosleep, and clock_nanosleep to an
// absolute time of the same clock.
#include "platform/os/IClock.h"

class CMonotonicClock : public IClock {
 public:
  uint64_t Counter() override;
  uint64_t Frequency() const override { return 1000000000ull; }
  void Sleep(uint32_t ms) override;
  void Yield() override;
  bool HasSleepUntil() const override { return true; }
  void SleepUntil(uint64_t counter) override;
};
