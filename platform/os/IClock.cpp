#include "platform/os/IClock.h"

uint32_t ClockTickCount(IClock& clock) {
  const uint64_t c = clock.Counter();
  const uint64_t f = clock.Frequency();
  // Split so that the multiplication cannot overflow on long-running counters.
  const uint64_t ms = c / f * 1000 + c % f * 1000 / f;
  return static_cast<uint32_t>(ms);
}
