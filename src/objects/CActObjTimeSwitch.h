#pragma once
// What the two time switches share. Touched by a player's body (or told event 7 by a shot or an arm) while
// idle, a switch runs: it lengthens its kind's countdown on the player monitor by placement int1 frames and
// tells every timed block of its kind 1; in the first update that finds the countdown below 1 it tells
// them 0 and is idle again. The mode value is the running flag. Not solid: a player passes through.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjTimeSwitch : public CActObject {
 public:
  enum eAnimation : int32_t { kIdle = 0, kRunning = 1 };
  enum eTimer : int32_t { kTimerAppear, kTimerHidden };
  static constexpr int32_t kSound = 54;  // "SE/switch_counton.wav"

  void Setup(void* param) override;
  void Update() override;
  // Event 7 while idle presses the switch.
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  // A player's body in the box presses the switch; (tested, own).
  static void TimeSwitchHit(CCollision* tested, CCollision* own);

  int32_t GetBlockId() const { return blockId_; }

 protected:
  CActObjTimeSwitch(eTimer timer, int32_t blockId, const stAnimEntry* table)
      : timer_(timer), blockId_(blockId), table_(table) {}

 private:
  int32_t TimerLeft() const;

  eTimer timer_;
  int32_t blockId_;
  const stAnimEntry* table_;  // two entries: idle, running
};
