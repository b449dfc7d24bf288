/*
 * A clock for repeatable timing: reads and yields advance it by a step, sleeps by their length
 * without waiting, and calls are recorded.
 */
#include "platform/os/CFakeClock.h"

CFakeClock::CFakeClock(uint64_t start, uint64_t step, uint64_t frequency)
    : now_(start), step_(step), frequency_(frequency == 0 ? 1 : frequency) {}

uint64_t CFakeClock::Counter() {
  reads_.fetch_add(1);
  return now_.fetch_add(step_.load());
}

void CFakeClock::Sleep(uint32_t ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps_.push_back(ms);
  }
  // Rounds down to whole ticks: at frequency 100, 25 ms adds 2 and 5 ms adds 0.
  now_.fetch_add(static_cast<uint64_t>(ms) * frequency_ / 1000);
}

void CFakeClock::Yield() {
  yields_.fetch_add(1);
  now_.fetch_add(step_.load());
}

std::vector<uint32_t> CFakeClock::Sleeps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sleeps_;
}

void CFakeClock::ClearRecord() {
  std::lock_guard<std::mutex> lock(mutex_);
  sleeps_.clear();
  reads_.store(0);
  yields_.store(0);
}
