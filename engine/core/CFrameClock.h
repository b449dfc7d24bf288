#pragma once
// The frame clock: paces frames on a fixed schedule of a counter, counts them, measures the real rate once
// a second, and moves the schedule for dropped frames and network time sync.
//
// While the pacer is on at rate r > 0 the schedule is a row of slots numbered from 0 at the base counter;
// slot k of the current second is due at second start + frequency * k / r (product first, truncating
// division). The frame counter counts the same slots from 1: after the wait for slot n it holds n + 1.
//
// A wait sleeps until the spin margin before its due time and spins the rest on the counter, when the clock
// can sleep to a counter value (the real one). Otherwise (the fake clock of tests and headless runs) it
// sleeps whole milliseconds, 2 ms short of a wait longer than 3 ms, and spins the rest.
//
// One instance per clock; every operation on the record takes the timing lock, except the rate, frame
// count, spin margin and polygon accessors. WaitFrame releases the lock while it sleeps and spins, so other
// threads (network transport calling GetFrameTime) are never held up for longer than the bookkeeping.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/os/CCriticalSection.h"
#include "platform/os/IClock.h"

class CFrameClock {
 public:
  explicit CFrameClock(std::shared_ptr<IClock> clock);

  IClock& Clock() const { return *clock_; }
  CCriticalSection& Lock() { return lock_; }

  // Paces one frame. True when this wait closed a rate-measuring interval (about once a second): the
  // measured rate and polygon averages are then fresh.
  bool WaitFrame();
  // Arms the clock for a new schedule: previous end and interval start := now, deadline := 0 (the next
  // WaitFrame starts the schedule).
  void Restart();

  void SetFrameRate(uint32_t rate);
  uint32_t GetFrameRate() const { return rate_.load(); }
  void SetFrameWait(bool on);
  bool GetFrameWait() const;

  // How long before a due time the sleep ends, in counter ticks; the rest is spun. The default covers the
  // wake-up lateness of an idle machine with room to spare; 0 only sleeps.
  static constexpr uint64_t kDefaultSpinMarginNs = 500000;
  void SetSpinMargin(uint64_t ticks) { spinMargin_.store(ticks); }
  uint64_t GetSpinMargin() const { return spinMargin_.load(); }

  uint64_t GetCounter() const { return clock_->Counter(); }
  uint64_t GetCounterFrequency() const { return frequency_; }

  uint64_t GetFrameCount() const { return frameCount_.load(); }
  void SetFrameCount(uint64_t count);
  // Whole frames the program is behind its schedule; 0 when on time (also exactly at a due time).
  int64_t GetDelayFrameCount();
  // Counts n frames as run and moves the schedule by n frames.
  void AddFrameCount(int64_t n);
  // Moves the schedule by a counter delta (network time sync).
  void AdjustTime(int64_t delta);
  // Where a counter value lies on the schedule: slot number, ticks into that slot (never negative), and
  // the base counter. Each output may be null. Safe from any thread.
  void GetFrameTime(uint64_t value, uint64_t* slot, uint64_t* ticks, uint64_t* base);
  uint64_t GetBaseCounter();
  // value - current deadline (0 at rate 0).
  int64_t ToFrameTime(uint64_t value);
  int64_t GetTime() { return ToFrameTime(clock_->Counter()); }

  void AddPolygonCount2D(uint32_t n) { polygons2D_.fetch_add(n); }
  void AddPolygonCount3D(uint32_t n) { polygons3D_.fetch_add(n); }

  // Results of the last measurement and of the last wait.
  int GetMeasuredRate() const { return measuredRate_.load(); }
  uint32_t GetAveragePolygons2D() const { return averagePolygons2D_.load(); }
  uint32_t GetAveragePolygons3D() const { return averagePolygons3D_.load(); }
  float GetLastFrameLength();
  uint64_t GetLastWaitLength();
  uint64_t GetLastEntry();
  uint64_t GetCurrentDeadline();
  uint32_t GetFrameIndex();
  uint64_t GetSecondStart();

 private:
  bool WaitPaced();
  bool WaitUnpaced();
  uint64_t DueTime() const;  // of the current frame index; lock held, rate > 0
  void MoveIndex(int64_t frames);  // lock held, rate > 0
  void SleepBefore(uint64_t due, uint64_t remaining);  // lock not held
  void SpinUntil(uint64_t from, uint64_t ticks);
  bool Measure();  // lock held

  std::shared_ptr<IClock> clock_;
  const uint64_t frequency_;
  mutable CCriticalSection lock_;
  std::atomic<uint64_t> spinMargin_;

  std::atomic<uint32_t> rate_{0};
  uint64_t ticksPerFrame_ = 0;
  bool pacer_ = false;
  uint64_t base_ = 0;
  uint32_t frameIndex_ = 0;
  uint64_t secondStart_ = 0;

  std::atomic<uint64_t> frameCount_{0};  // also written on window close, read without the lock
  uint64_t deadline_ = 0;
  uint64_t lastEntry_ = 0;
  uint64_t previousEnd_ = 0;
  uint64_t lastWait_ = 0;
  float lastFrameLength_ = 0.0f;

  uint64_t intervalStart_ = 0;
  uint32_t intervalFrames_ = 0;
  std::atomic<int> measuredRate_{0};
  std::atomic<uint32_t> polygons2D_{0};
  std::atomic<uint32_t> polygons3D_{0};
  std::atomic<uint32_t> averagePolygons2D_{0};
  std::atomic<uint32_t> averagePolygons3D_{0};
};
