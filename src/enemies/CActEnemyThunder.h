#pragma once
// The lightning bolt (enemy id 413), sent down by the final boss: a thin warning line for 29 frames, then
// for 12 frames a strike column as high as the stage and 80 wide that hurts players it touches and sheds
// sparks, then it is gone. It runs whether the camera is near or not, ignores every event (even the kill
// zone) and players' shots pass through it. It is drawn from the top of the screen down, whatever its y.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"

class CActEnemyThunder : public CActEnemyBase {
 public:
  static constexpr int32_t kImage = 47;  // "img/dot/zot_thun.png"
  static constexpr float kWarningFrames = 30.0f;
  static constexpr float kStrikeFrames = 10.0f;
  static constexpr int32_t kSparkEffect = 40;
  static constexpr int32_t kHitPointsAfterReset = 10;

  CActEnemyThunder();

  void Setup(void* param) override;
  void Update() override;
  void Draw() override;
  void ResetPosition() override;
  void OnEvent(int32_t) override {}
};
