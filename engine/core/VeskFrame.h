#pragma once
// The engine's frame clock facade (see CFrameClock for the schedule). Pacing runs inside Vesk::Run once a
// frame; the game's loop drops late frames with GetDelayFrameCount / AddFrameCount, network play moves
// the schedule with AdjustTime and stamps packets with GetFrameTime from its own threads.
#include <cstdint>
#include <memory>

#include "engine/core/CFrameClock.h"
#include "platform/os/IClock.h"

namespace Vesk {

// The clock the engine runs on; a new one replaces the frame clock record (frequency read, all zero).
void SetClock(std::shared_ptr<IClock> clock);
IClock& GetClock();
// The current frame clock record; tests may drive it directly.
CFrameClock& FrameClock();

// Paces one frame; once a second, when the frame rate is shown, rewrites the window title as
// "<name> FPS[<rate>] <extra title text>".
void WaitFrame();
void SetFrameRate(uint32_t rate);
uint32_t GetFrameRate();
void SetFrameWait(bool on);
uint64_t GetCounter();
uint64_t GetCounterFrequency();
uint64_t GetFrameCount();
int64_t GetDelayFrameCount();
void AddFrameCount(int64_t n);
void AdjustTime(int64_t delta);
void GetFrameTime(uint64_t value, uint64_t* slot, uint64_t* ticks, uint64_t* base);
uint64_t GetBaseCounter();
int64_t ToFrameTime(uint64_t value);
int64_t GetTime();
void AddPolygonCount2D(uint32_t n);
void AddPolygonCount3D(uint32_t n);
int GetMeasuredFrameRate();
// Called by the device's present. GPU sync is never waited for here: returns at once.
void PrePresentWait();

// The millisecond tick count of the engine's clock.
uint32_t GetTickCount();

}  // namespace Vesk
