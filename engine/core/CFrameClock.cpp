#include "engine/core/CFrameClock.h"

#include <utility>

#include "engine/core/VeskDefaults.h"

namespace {

using i128 = __int128;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

i128 FloorDiv(i128 a, i128 b) {
  i128 q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b / c);
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

CFrameClock::CFrameClock(std::shared_ptr<IClock> clock)
    : clock_(clock ? std::move(clock) : VeskDefaults::MakeClock()),
      frequency_(clock_->Frequency() != 0 ? clock_->Frequency() : 1),
      spinMargin_(MulDiv(frequency_, kDefaultSpinMarginNs, 1000000000ull)) {}

uint64_t CFrameClock::DueTime() const { return secondStart_ + MulDiv(frequency_, frameIndex_, rate_.load()); }

void CFrameClock::MoveIndex(int64_t frames) {
  const int64_t r = rate_.load();
  int64_t index = static_cast<int64_t>(frameIndex_) + frames;
  const int64_t q = FloorDiv(index, r);
  secondStart_ += static_cast<uint64_t>(static_cast<int64_t>(frequency_) * q);
  index -= q * r;
  frameIndex_ = static_cast<uint32_t>(index);
}

void CFrameClock::SleepBefore(uint64_t due, uint64_t remaining) {
  if (clock_->HasSleepUntil()) {
    const uint64_t margin = spinMargin_.load();
    if (remaining > margin) clock_->SleepUntil(due - margin);
    return;
  }
  // A millisecond sleep may overshoot by a millisecond or more: stop 2 ms short.
  const uint64_t ms = MulDiv(remaining, 1000, frequency_);
  if (ms > 3) clock_->Sleep(static_cast<uint32_t>(ms - 2));
}

void CFrameClock::SpinUntil(uint64_t from, uint64_t ticks) {
  while (clock_->Counter() - from < ticks) CpuRelax();
}

bool CFrameClock::WaitFrame() { return GetFrameWait() ? WaitPaced() : WaitUnpaced(); }

bool CFrameClock::WaitPaced() {
  lock_.Enter();
  const uint32_t r = rate_.load();
  if (deadline_ == 0) {
    // The first wait starts the schedule at once.
    const uint64_t now = clock_->Counter();
    lastFrameLength_ = 0.0f;
    lastEntry_ = deadline_ = previousEnd_ = secondStart_ = intervalStart_ = base_ = now;
    lastWait_ = 0;
    frameCount_.store(0);
    if (r > 0) frameIndex_ = (frameIndex_ + 1) % r;
  } else {
    const uint64_t entry = clock_->Counter();
    if (r == 0) {
      lock_.Leave();
      clock_->Yield();
      lock_.Enter();
    } else {
      const int64_t remaining = static_cast<int64_t>(DueTime() - entry);
      if (remaining > 0) {
        lock_.Leave();
        SleepBefore(entry + static_cast<uint64_t>(remaining), static_cast<uint64_t>(remaining));
        SpinUntil(entry, static_cast<uint64_t>(remaining));
        lock_.Enter();
      }
      const uint64_t end = clock_->Counter();
      lastEntry_ = entry;
      deadline_ = DueTime();
      lastFrameLength_ = static_cast<float>(static_cast<double>(end - previousEnd_) / static_cast<double>(frequency_));
      previousEnd_ = end;
      lastWait_ = end - entry;
      frameIndex_ = (frameIndex_ + 1) % r;
      if (frameIndex_ == 0) secondStart_ += frequency_;
    }
  }
  frameCount_.fetch_add(1);
  ++intervalFrames_;
  const bool measured = Measure();
  lock_.Leave();
  return measured;
}

bool CFrameClock::WaitUnpaced() {
  lock_.Enter();
  const uint32_t r = rate_.load();
  const uint64_t entry = clock_->Counter();
  if (r == 0) {
    lock_.Leave();
    clock_->Yield();
    lock_.Enter();
  } else {
    const uint64_t previousEnd = previousEnd_;
    const int64_t since = static_cast<int64_t>(entry - previousEnd);
    if (since >= 0 && static_cast<uint64_t>(since) < ticksPerFrame_) {
      const uint64_t ticks = ticksPerFrame_;
      lock_.Leave();
      SleepBefore(previousEnd + ticks, ticks - static_cast<uint64_t>(since));
      SpinUntil(previousEnd, ticks);
      lock_.Enter();
    }
  }
  const uint64_t end = clock_->Counter();
  lastEntry_ = entry;
  deadline_ = end;
  lastFrameLength_ = static_cast<float>(static_cast<double>(end - previousEnd_) / static_cast<double>(frequency_));
  previousEnd_ = end;
  lastWait_ = end - entry;
  frameCount_.fetch_add(1);
  ++intervalFrames_;
  const bool measured = Measure();
  if (measured) intervalStart_ = clock_->Counter();
  lock_.Leave();
  return measured;
}

bool CFrameClock::Measure() {
  const int64_t elapsed = static_cast<int64_t>(lastEntry_ - intervalStart_);
  if (elapsed < static_cast<int64_t>(frequency_)) return false;
  const double rate = static_cast<double>(intervalFrames_) * static_cast<double>(frequency_) / static_cast<double>(elapsed);
  measuredRate_.store(static_cast<int>(rate + 0.5));
  const uint32_t frames = intervalFrames_ != 0 ? intervalFrames_ : 1;
  averagePolygons2D_.store(polygons2D_.exchange(0) / frames);
  averagePolygons3D_.store(polygons3D_.exchange(0) / frames);
  intervalFrames_ = 0;
  intervalStart_ = lastEntry_;
  return true;
}

void CFrameClock::Restart() {
  CScopedLock lock(lock_);
  const uint64_t now = clock_->Counter();
  previousEnd_ = intervalStart_ = now;
  deadline_ = 0;
}

void CFrameClock::SetFrameRate(uint32_t rate) {
  CScopedLock lock(lock_);
  rate_.store(rate);
  ticksPerFrame_ = rate != 0 ? frequency_ / rate : 0;
  if (rate != 0) frameIndex_ %= rate;
}

void CFrameClock::SetFrameWait(bool on) {
  CScopedLock lock(lock_);
  pacer_ = on;
}

bool CFrameClock::GetFrameWait() const {
  CScopedLock lock(lock_);
  return pacer_;
}

void CFrameClock::SetFrameCount(uint64_t count) {
  CScopedLock lock(lock_);
  frameCount_.store(count);
}

int64_t CFrameClock::GetDelayFrameCount() {
  const uint32_t r = rate_.load();
  if (r == 0) return 0;
  CScopedLock lock(lock_);
  const int64_t d = static_cast<int64_t>(clock_->Counter() - base_);
  // The number of slots due by now: slot k is due when base + frequency * k / r (truncated) <= now.
  // Counting them exactly keeps a frame that meets its truncated due time from reading as late (-1).
  const i128 due = FloorDiv(static_cast<i128>(d + 1) * r + static_cast<i128>(frequency_) - 1,
                            static_cast<i128>(frequency_));
  return static_cast<int64_t>(due - static_cast<i128>(frameCount_.load()));
}

void CFrameClock::AddFrameCount(int64_t n) {
  CScopedLock lock(lock_);
  frameCount_.fetch_add(static_cast<uint64_t>(n));
  if (rate_.load() == 0) return;
  MoveIndex(n);
  deadline_ = DueTime();
}

void CFrameClock::AdjustTime(int64_t delta) {
  CScopedLock lock(lock_);
  const int64_t r = rate_.load();
  if (r == 0) {
    // No schedule to keep frames on: only the origin moves.
    base_ += static_cast<uint64_t>(delta);
    return;
  }
  const int64_t f = static_cast<int64_t>(frequency_);
  int32_t g = static_cast<int32_t>(static_cast<int64_t>(static_cast<i128>(r) * delta / f));
  if (delta < 0) g -= 1;
  const int32_t c = static_cast<int32_t>(delta - static_cast<int64_t>(g) * f / r);
  frameCount_.fetch_add(static_cast<uint64_t>(static_cast<int64_t>(g)));
  base_ += static_cast<uint64_t>(static_cast<int64_t>(c));
  MoveIndex(g);
  secondStart_ += static_cast<uint64_t>(static_cast<int64_t>(c));
  deadline_ = DueTime();
}

void CFrameClock::GetFrameTime(uint64_t value, uint64_t* slot, uint64_t* ticks, uint64_t* base) {
  CScopedLock lock(lock_);
  const int64_t r = rate_.load();
  uint64_t outSlot = frameCount_.load();
  uint64_t outTicks = 0;
  if (r != 0) {
    const int64_t f = static_cast<int64_t>(frequency_);
    const int64_t h = static_cast<int64_t>(value - secondStart_);
    const int64_t s = h / f;
    const int64_t m = h % f;
    int64_t w = static_cast<int64_t>(static_cast<i128>(r) * m / f);
    int64_t t = m - static_cast<int64_t>(static_cast<i128>(f) * w / r);
    if (h < 0 && t < 0) {
      --w;
      t = m - static_cast<int64_t>(static_cast<i128>(f) * w / r);
    }
    const i128 first = static_cast<i128>(frameCount_.load()) - frameIndex_;
    outSlot = static_cast<uint64_t>(first + static_cast<i128>(r) * s + w);
    outTicks = static_cast<uint64_t>(t);
  }
  if (slot) *slot = outSlot;
  if (ticks) *ticks = outTicks;
  if (base) *base = base_;
}

uint64_t CFrameClock::GetBaseCounter() {
  CScopedLock lock(lock_);
  return base_;
}

int64_t CFrameClock::ToFrameTime(uint64_t value) {
  if (rate_.load() == 0) return 0;
  CScopedLock lock(lock_);
  return static_cast<int64_t>(value - deadline_);
}

float CFrameClock::GetLastFrameLength() {
  CScopedLock lock(lock_);
  return lastFrameLength_;
}

uint64_t CFrameClock::GetLastWaitLength() {
  CScopedLock lock(lock_);
  return lastWait_;
}

uint64_t CFrameClock::GetLastEntry() {
  CScopedLock lock(lock_);
  return lastEntry_;
}

uint64_t CFrameClock::GetCurrentDeadline() {
  CScopedLock lock(lock_);
  return deadline_;
}

uint32_t CFrameClock::GetFrameIndex() {
  CScopedLock lock(lock_);
  return frameIndex_;
}

uint64_t CFrameClock::GetSecondStart() {
  CScopedLock lock(lock_);
  return secondStart_;
}
