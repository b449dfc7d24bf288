#pragma once
// A clock for tests: every read advances the counter by a fixed step (so that spin loops end), a sleep
// advances it by the time slept, and it does not start at 0 (its millisecond tick count wraps ten seconds
// after the start, to catch 32-bit tick arithmetic). It records what was asked of it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/os/IClock.h"

class CFakeClock : public IClock {
 public:
  // 2^32 ms minus ten seconds, in nanoseconds.
  static constexpr uint64_t kDefaultStart = (4294967296ull - 10000ull) * 1000000ull;
  static constexpr uint64_t kDefaultStep = 1000;  // 1 microsecond per read at 1e9 Hz

  explicit CFakeClock(uint64_t start = kDefaultStart, uint64_t step = kDefaultStep,
                      uint64_t frequency = 1000000000ull);

  // Returns the counter, then advances it by the step.
  uint64_t Counter() override;
  uint64_t Frequency() const override { return frequency_; }
  void Sleep(uint32_t ms) override;
  void Yield() override;

  // Test controls: the value the next read returns, moves, and the step per read.
  uint64_t Peek() const { return now_.load(); }
  void Set(uint64_t value) { now_.store(value); }
  void Advance(uint64_t ticks) { now_.fetch_add(ticks); }
  void SetStep(uint64_t step) { step_.store(step); }

  // What happened so far.
  uint64_t Reads() const { return reads_.load(); }
  uint64_t Yields() const { return yields_.load(); }
  std::vector<uint32_t> Sleeps() const;
  void ClearRecord();

 private:
  std::atomic<uint64_t> now_;
  std::atomic<uint64_t> step_;
  const uint64_t frequency_;
  std::atomic<uint64_t> reads_{0};
  std::atomic<uint64_t> yields_{0};
  mutable std::mutex mutex_;
  std::vector<uint32_t> sleeps_;
};
