/*
 * Serves time, sleeps and yields from the system's monotonic clock in nanoseconds, so a Counter
 * value plus a span can be given to SleepUntil.
 */
#include "platform/os/CMonotonicClock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

uint64_t CMonotonicClock::Counter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void CMonotonicClock::Sleep(uint32_t ms) {
  if (ms == 0) {
    Yield();
    return;
  }
  // Split because tv_nsec must stay below 1e9: 2500 ms becomes 2 s and 500000000 ns.
  timespec want{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec left{};
  while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

void CMonotonicClock::SleepUntil(uint64_t counter) {
  // An absolute time: a signal or a late start cannot stretch the sleep past the target.
  const timespec until{static_cast<time_t>(counter / 1000000000ull), static_cast<long>(counter % 1000000000ull)};
  // clock_nanosleep returns its error instead of setting errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void CMonotonicClock::Yield() { sched_yield(); }
