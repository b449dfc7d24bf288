/*
 * Puts plain functions in front of one shared CFrameClock, which does the counting and pacing. The
 * first use builds it on the default clock, and SetClock swaps in a new one. WaitFrame also
 * rewrites the window title when the clock's wait returns true and the rate is shown.
 */
#include "engine/core/VeskFrame.h"

#include <string>
#include <utility>

#include "engine/core/VeskDefaults.h"
#include "engine/core/VeskPlatform.h"
#include "engine/core/VeskSettings.h"
#include "platform/os/TextEncoding.h"

namespace Vesk {
namespace {

std::unique_ptr<CFrameClock>& Instance() {
  // Built on first use rather than at program start, so it does not depend on the order in which
  // globals of different sources are initialised.
  static std::unique_ptr<CFrameClock> clock = std::make_unique<CFrameClock>(VeskDefaults::MakeClock());
  return clock;
}

void UpdateFrameRateTitle() {
  std::string title = GetApplicationNameUtf8();
  title += " FPS[" + std::to_string(FrameClock().GetMeasuredRate()) + "] ";
  title += TextEncoding::Utf16ToUtf8(App().titleText);
  GetVideoBackend().SetTitle(title);
}

}  // namespace

// The old record is destroyed here, so a reference kept from FrameClock() must not be used
// afterwards, and its counts do not carry over.
void SetClock(std::shared_ptr<IClock> clock) { Instance() = std::make_unique<CFrameClock>(std::move(clock)); }
IClock& GetClock() { return Instance()->Clock(); }
CFrameClock& FrameClock() { return *Instance(); }

void WaitFrame() {
  // The wait stands first in the condition, so frames are still paced when the rate is hidden.
  if (FrameClock().WaitFrame() && App().showFrameRate) UpdateFrameRateTitle();
}

void SetFrameRate(uint32_t rate) { FrameClock().SetFrameRate(rate); }
uint32_t GetFrameRate() { return FrameClock().GetFrameRate(); }
void SetFrameWait(bool on) { FrameClock().SetFrameWait(on); }
uint64_t GetCounter() { return FrameClock().GetCounter(); }
uint64_t GetCounterFrequency() { return FrameClock().GetCounterFrequency(); }
uint64_t GetFrameCount() { return FrameClock().GetFrameCount(); }
int64_t GetDelayFrameCount() { return FrameClock().GetDelayFrameCount(); }
void AddFrameCount(int64_t n) { FrameClock().AddFrameCount(n); }
void AdjustTime(int64_t delta) { FrameClock().AdjustTime(delta); }
void GetFrameTime(uint64_t value, uint64_t* slot, uint64_t* ticks, uint64_t* base) {
  FrameClock().GetFrameTime(value, slot, ticks, base);
}
uint64_t GetBaseCounter() { return FrameClock().GetBaseCounter(); }
int64_t ToFrameTime(uint64_t value) { return FrameClock().ToFrameTime(value); }
int64_t GetTime() { return FrameClock().GetTime(); }
void AddPolygonCount2D(uint32_t n) { FrameClock().AddPolygonCount2D(n); }
void AddPolygonCount3D(uint32_t n) { FrameClock().AddPolygonCount3D(n); }
int GetMeasuredFrameRate() { return FrameClock().GetMeasuredRate(); }
void PrePresentWait() {}
uint32_t GetTickCount() { return ClockTickCount(GetClock()); }

}  // namespace Vesk
