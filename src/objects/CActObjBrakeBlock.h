#pragma once
// A block that crumbles (object id 152). A player who touches it, or stands within 32 x 24 of its centre,
// starts it: it cracks for 101 updates, breaks for 13 and is gone. It stays solid until then. The mode value
// is its state, so an actor message can set it.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjBrakeBlock : public CActObject {
 public:
  enum eState : int32_t { kIntact = 0, kCracking = 1, kBreaking = 2 };
  static constexpr float kReachX = 32.0f;
  static constexpr float kReachY = 24.0f;
  static constexpr float kCrackFrames = 100.0f;  // the counter must pass it
  static constexpr float kBreakFrames = 12.0f;
  static constexpr int32_t kDebrisEffect = 12;
  static constexpr int32_t kDustEffect = 9;
  static constexpr int32_t kCrackSound = 16;
  static constexpr int32_t kBreakSound = 15;

  CActObjBrakeBlock() = default;

  void Setup(void* param) override;
  void Update() override;
  // A touch (event 7) starts an intact block; every other event is ignored.
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  // Push-out, then a player's touch tells the block: (tested, own).
  static void BrakeHit(CCollision* tested, CCollision* own);

 private:
  void StartBreaking();
  void Turn();
};
