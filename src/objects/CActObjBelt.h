#pragma once
// A conveyor block (object ids 176, 177): solid, and a body standing on top of it is carried sideways by
// the speed value each frame; the sign of the speed picks the picture's direction.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjBelt : public CActObject {
 public:
  enum eAnimation : int32_t { kMovingLeft = 0, kMovingRight = 1 };

  CActObjBelt() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  // Push-out, then the carry for a player whose feet are above the belt's centre line: (tested, own).
  static void BeltHit(CCollision* tested, CCollision* own);
};
