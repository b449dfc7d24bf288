#pragma once
// A monotonic tick source with its own sleep, so that the frame clock can run on the real counter or on a
// fake one in tests. Counter values only grow; the frequency never changes for the life of a clock.
#include <cstdint>

class IClock {
 public:
  virtual ~IClock() = default;

  // The counter now, in ticks. May be called from any thread.
  virtual uint64_t Counter() = 0;
  // Ticks per second.
  virtual uint64_t Frequency() const = 0;
  // Sleeps for about ms milliseconds; a real clock may overshoot by a millisecond or more.
  virtual void Sleep(uint32_t ms) = 0;
  // Gives the processor away once (a sleep of 0).
  virtual void Yield() = 0;
  // True when SleepUntil can sleep to a counter value. A clock without it (the fake one) gets millisecond
  // sleeps from the frame clock, as it always has.
  virtual bool HasSleepUntil() const { return false; }
  // Sleeps until the counter reads at least `counter` (returns at once if it already does); a real clock
  // wakes late by the system's timer slack and scheduling, tens of microseconds on an idle machine.
  virtual void SleepUntil(uint64_t counter) { (void)counter; }
};

// The millisecond tick count of a clock: its counter in milliseconds, low 32 bits (wraps like a system
// tick count, so compare ticks by unsigned difference).
uint32_t ClockTickCount(IClock& clock);
