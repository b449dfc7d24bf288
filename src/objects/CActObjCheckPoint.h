#pragma once
// The checkpoint flag (object id 269). The first living player to touch it records a restart point in the
// per-run state: the current stage position with the common start at the flag (players start side by side
// from there), the result bytes of the moment, and the player's character, whose flag it then shows; a
// player at power 1 is raised to 2. A stage rebuilt after a restart shows the recorded flag as taken.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjCheckPoint : public CActObject {
 public:
  // 0 untaken, then taken by character 0..3.
  enum eAnimation : int32_t { kUntaken = 0, kTakenFirst = 1 };
  static constexpr int32_t kSaveSound = 41;
  static constexpr int32_t kTakenEffect = 9;
  // The recorded start lies this far above the flag's position.
  static constexpr float kStartAbove = 20.0f;

  CActObjCheckPoint() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  // The hit callback of the flag's box (solid list, pushes nothing): (tested record, the flag's record).
  static void CheckPointHit(CCollision* tested, CCollision* own);

  // The taken picture of the character the run recorded.
  static int32_t TakenAnimation();
};
