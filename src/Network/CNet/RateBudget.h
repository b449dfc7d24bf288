#pragma once
// A budget of events over time (a token bucket): `burst` at once, then `perSecond` a second. Kept in thousandths
// of an event so a refill of a few milliseconds counts. Times come from one clock read in order: the unsigned
// difference is the time gone by, across the clock's wrap too.
#include <algorithm>
#include <cstdint>

namespace Network {

struct stRateBudget {
  uint32_t milli = 0;
  uint32_t lastMs = 0;
  bool started = false;

  // Whether one more event fits now; it is counted when it does.
  bool Take(uint32_t now, uint32_t burst, uint32_t perSecond) {
    const uint32_t full = burst * 1000;
    if (!started) {
      started = true;
      milli = full;
      lastMs = now;
    }
    // Past a full refill the budget is full: the product is capped before it can overflow.
    const uint64_t refill = std::min<uint64_t>(uint64_t{now - lastMs} * perSecond, full);
    milli = static_cast<uint32_t>(std::min<uint64_t>(milli + refill, full));
    lastMs = now;
    if (milli < 1000) return false;
    milli -= 1000;
    return true;
  }
};

}  // namespace Network
