#pragma once
// A ladder (object id 197). Its top is a one-way floor; a player inside it counts as standing every frame
// and is carried up by the speed value (a negative speed) unless something already carries it up faster.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjHasigo : public CActObject {
 public:
  static constexpr int32_t kLayer = 0;

  CActObjHasigo() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  // A player's feet at most 5 below the top land on it; deeper in, the carry and event 2: (tested, own).
  static void LadderHit(CCollision* tested, CCollision* own);
};
