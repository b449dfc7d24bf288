// The lock-step's frame counter and the clocks it keeps frames against: the engine's, or, where the engine's
// clock is a fake one (headless), the frames the copy runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "engine/core/VeskFrame.h"
#include "src/Network/CNet/CFrameSync.h"

namespace Network {
namespace {

class CEngineNetFrameClock : public INetFrameClock {
 public:
  int64_t GetDelayFrameCount() override { return Vesk::GetDelayFrameCount(); }
  uint32_t GetFrameRate() override { return Vesk::GetFrameRate(); }
  uint64_t GetBaseCounter() override { return Vesk::GetBaseCounter(); }
  uint64_t GetCounterFrequency() override { return Vesk::GetCounterFrequency(); }
  uint64_t GetFrameCount() override { return Vesk::GetFrameCount(); }
  void GetFrameTime(uint64_t counter, uint64_t* frame, uint64_t* remainder, uint64_t* base) override {
    Vesk::GetFrameTime(counter, frame, remainder, base);
  }
  void AdjustTime(int64_t delta) override { Vesk::AdjustTime(delta); }
  void AddFrameCount(int64_t n) override { Vesk::AddFrameCount(n); }
  uint32_t NowMs() override { return Vesk::GetTickCount(); }
};

class CSteppedNetFrameClock : public INetFrameClock {
 public:
  explicit CSteppedNetFrameClock(uint32_t periodMs)
      : period_(static_cast<uint64_t>(periodMs == 0 ? 1 : periodMs) * 1000000u), lastStep_(Now()) {}
  // Never late: the frame time follows the frames run, so there is no schedule to fall behind.
  int64_t GetDelayFrameCount() override { return 0; }
  uint32_t GetFrameRate() override { return 60; }
  uint64_t GetBaseCounter() override { return 0; }
  uint64_t GetCounterFrequency() override { return 1000000000u; }
  uint64_t GetFrameCount() override {
    std::lock_guard<std::mutex> lock(lock_);
    return slot_;
  }
  void GetFrameTime(uint64_t counter, uint64_t* frame, uint64_t* remainder, uint64_t* base) override {
    std::lock_guard<std::mutex> lock(lock_);
    // A copy that waits stays in its frame: the time past its period is not a frame it ran.
    const auto into = static_cast<int64_t>(counter - lastStep_);
    *frame = slot_;
    *remainder = into <= 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(into), period_ - 1);
    *base = 0;
  }
  void AdjustTime(int64_t delta) override {
    std::lock_guard<std::mutex> lock(lock_);
    lastStep_ += static_cast<uint64_t>(delta);
  }
  void AddFrameCount(int64_t n) override {
    std::lock_guard<std::mutex> lock(lock_);
    slot_ += static_cast<uint64_t>(n);
  }
  uint32_t NowMs() override { return static_cast<uint32_t>(Now() / 1000000u); }
  void OnStep(uint64_t slot) override {
    const uint64_t now = Now();
    std::lock_guard<std::mutex> lock(lock_);
    slot_ = slot;
    lastStep_ = now;
  }

 private:
  // The transport's counter (CNet::NowCounter): the steady clock in nanoseconds.
  static uint64_t Now() {
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count());
  }
  const uint64_t period_;
  std::mutex lock_;
  uint64_t slot_ = 0;
  uint64_t lastStep_;
};

// x as a whole part and a fraction in [0, 1).
void SplitFraction(double x, int64_t* whole, double* fraction) {
  const double w = std::floor(x);
  *whole = static_cast<int64_t>(w);
  *fraction = x - w;
}

}  // namespace

std::shared_ptr<INetFrameClock> MakeEngineNetFrameClock() { return std::make_shared<CEngineNetFrameClock>(); }

std::shared_ptr<INetFrameClock> MakeSteppedNetFrameClock(uint32_t periodMs) {
  return std::make_shared<CSteppedNetFrameClock>(periodMs);
}

// ---- frame counter ----

uint32_t CFrameCounter::Step() {
  NET_LOCK(lock, mFrameCountCS);
  {
    NET_LOCK(lags, mClientLagFrameListCS);
    if (pendingLag_ != 0) clock_->AddFrameCount(pendingLag_);
    pendingLag_ = 0;
  }
  if (correctionPending_) {
    correctionPending_ = false;
    const double ticks = static_cast<double>(clock_->GetCounterFrequency()) * correction_;
    clock_->AdjustTime(static_cast<int64_t>(ticks) / 60);
    baseCounter_ = static_cast<int64_t>(clock_->GetBaseCounter());
  }
  if (!started_) {
    started_ = true;
    frameNumber_ = startFrameCount_ = static_cast<int64_t>(clock_->GetFrameCount());
    baseCounter_ = static_cast<int64_t>(clock_->GetBaseCounter());
  } else {
    ++frameNumber_;
  }
  lastStepMs_ = clock_->NowMs();
  clock_->OnStep(static_cast<uint64_t>(frameNumber_ + accumulatedLag_));
  return static_cast<uint32_t>(frameNumber_);
}

bool CFrameCounter::GetFrameTime(uint64_t counter, uint32_t* frame, uint64_t* remainder, uint32_t* base) {
  int64_t lag;
  std::shared_ptr<INetFrameClock> clock;
  {
    NET_LOCK(lock, mFrameCountCS);
    if (!started_) return false;
    lag = accumulatedLag_;
    clock = clock_;
  }
  // Outside the counter's lock: the engine clock has its own, and the packet threads must not queue here.
  uint64_t engineFrame = 0, rest = 0, engineBase = 0;
  clock->GetFrameTime(counter, &engineFrame, &rest, &engineBase);
  *frame = static_cast<uint32_t>(static_cast<int64_t>(engineFrame) - lag);
  *remainder = rest;
  *base = static_cast<uint32_t>(engineBase);
  return true;
}

void CFrameCounter::AddLag(int64_t frames) {
  // The host reports a longer stall a window at a time: a report beyond it is no copy's.
  if (frames < 0 || frames > CFrameSync::kMaxFramesAhead) return;
  NET_LOCK(lock, mFrameCountCS);
  if (!started_) return;
  NET_LOCK(lags, mClientLagFrameListCS);
  TakeLag(frames);
}

void CFrameCounter::TakeLag(int64_t frames) {
  // Reports that come together move the clock by one window at most, as one long stall does.
  const int64_t window = CFrameSync::kMaxFramesAhead;
  const int64_t taken = std::clamp(pendingLag_ + frames, -window, window) - pendingLag_;
  pendingLag_ += taken;
  accumulatedLag_ += taken;
}

void CFrameCounter::ShiftFrames(int64_t frames) {
  NET_LOCK(lock, mFrameCountCS);
  if (!started_) return;
  accumulatedLag_ += frames;
  frameNumber_ -= frames;
}

void CFrameCounter::SetClockOffset(int64_t whole, double fraction) {
  NET_LOCK(lock, mFrameCountCS);
  if (!started_) return;
  int64_t w;
  double f;
  SplitFraction(fraction, &w, &f);
  accumulatedLag_ = whole + w;
  correction_ = f;
  correctionPending_ = true;
  frameNumber_ -= accumulatedLag_;
}

void CFrameCounter::AddClockOffset(int64_t whole, double fraction) {
  NET_LOCK(lock, mFrameCountCS);
  if (!started_) return;
  int64_t w;
  double f;
  SplitFraction(fraction, &w, &f);
  // A correction follows drift between copies already level: one beyond the frame window is no copy's.
  if (w + whole < -CFrameSync::kMaxFramesAhead || w + whole > CFrameSync::kMaxFramesAhead) return;
  {
    NET_LOCK(lags, mClientLagFrameListCS);
    TakeLag(w + whole);
  }
  correction_ = f;
  correctionPending_ = true;
}

void CFrameCounter::Reset() {
  NET_LOCK(lock, mFrameCountCS);
  started_ = false;
  baseCounter_ = startFrameCount_ = frameNumber_ = accumulatedLag_ = 0;
  lastStepMs_ = 0;
  correctionPending_ = false;
  correction_ = 0;
  NET_LOCK(lags, mClientLagFrameListCS);
  pendingLag_ = 0;
}

bool CFrameCounter::Started() {
  NET_LOCK(lock, mFrameCountCS);
  return started_;
}

uint32_t CFrameCounter::Frame() {
  NET_LOCK(lock, mFrameCountCS);
  return static_cast<uint32_t>(frameNumber_);
}

int64_t CFrameCounter::AccumulatedLag() {
  NET_LOCK(lock, mFrameCountCS);
  return accumulatedLag_;
}

void CFrameCounter::SetClock(std::shared_ptr<INetFrameClock> clock) {
  NET_LOCK(lock, mFrameCountCS);
  clock_ = std::move(clock);
  // A counter that runs already tells the new clock which frame it is in, or its frame time starts at 0.
  if (started_) clock_->OnStep(static_cast<uint64_t>(frameNumber_ + accumulatedLag_));
}

}  // namespace Network
