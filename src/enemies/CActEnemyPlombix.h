#pragma once
// The ceiling dropper (enemy id 31): hangs waiting until a living player comes within 160 units across,
// drops under gravity until it lands, rests 120 frames, climbs back 3 a frame until its head meets the
// ceiling, and waits at least 30 frames before it can drop again. Its mode value is that state (0 waiting,
// 1 falling, 2 resting and climbing), its animation timer the frames in it. It hurts players it touches;
// players' shots and arms pass through it and nothing stomps it. It never moves sideways.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"

class CActEnemyPlombix : public CActEnemyBase {
 public:
  static constexpr int32_t kImage = 45;  // "img/dot/enemy.png"
  enum eState : int32_t { kWaiting = 0, kFalling = 1, kResting = 2 };
  static constexpr float kReach = 160.0f;
  static constexpr float kRestFrames = 120.0f;
  static constexpr float kClimbSpeed = 3.0f;
  static constexpr float kWaitAfterClimb = 30.0f;
  static constexpr int32_t kDropSound = 59;  // "SE/plombix.wav"

  CActEnemyPlombix();

  void Setup(void* param) override;
  void Update() override;
  void Draw() override { DrawWhenActive(); }
  void ResetPosition() override { ResetPositionOneHit(); }
  // Recorded; landing (or a head bump while falling) starts the rest, a head bump while climbing ends it;
  // a side push turns its facing and picture.
  void OnEvent(int32_t code) override;
};
