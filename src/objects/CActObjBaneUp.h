#pragma once
// The spring block (object ids 161..163, 207..212): solid on every side, it throws a player who arrives at
// its spring face away from that face. The mode value is the face (2 down, 4 left, 6 right, any other up),
// the speed value the launch speed, placement int1 the look. A face covered by a neighbouring solid never
// fires, so stacked blocks launch only from their open faces. The launch itself is shared by the three
// springs.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjBaneUp : public CActObject {
 public:
  static constexpr int32_t kEffect = 19;  // takes the launch angle as its first value
  static constexpr int32_t kSound = 3;    // "SE/bane.wav"
  // Launch angles, 16-bit units.
  static constexpr int32_t kAngleUp = -0x4000;
  static constexpr int32_t kAngleRight = 0;
  static constexpr int32_t kAngleLeft = 0x8000;
  static constexpr int32_t kAngleDown = 0x4000;

  CActObjBaneUp() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  // The hit callbacks of the four faces: (tested record, the block's record).
  static void UpHit(CCollision* tested, CCollision* own);
  static void RightHit(CCollision* tested, CCollision* own);
  static void LeftHit(CCollision* tested, CCollision* own);
  static void DownHit(CCollision* tested, CCollision* own);

  // What every spring does when it fires: the effect at (x, y) with the launch angle, and the sound.
  static void Announce(float x, float y, int32_t angle);
  // Announce, then the player's impulse and then its event, so the handler sees the impulse it is thrown
  // with.
  static void Launch(CActBase* player, float x, float y, int32_t angle, float vx, float vy, int32_t event);
  // The launch speed of a speed value: one that is not a number throws with nothing.
  static float LaunchSpeed(float speed);
};
