#pragma once
// The spiked ball (object ids 215..217): it stays where it is placed and hurts a player whose small body
// circle touches its own. The mode value (0, 1, 2) is its look; mode 2 is deadly.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjTogeBall : public CActObject {
 public:
  static constexpr float kRadius = 17.0f;
  static constexpr int32_t kLooks = 3;
  static constexpr int32_t kDeadlyMode = 2;

  CActObjTogeBall() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  // The hit callback of the ball's circle: (tested record, the ball's record).
  static void TogeBallHit(CCollision* tested, CCollision* own);
};
