#pragma once
// The spike block (object ids 164..171): solid on every side, it hurts a player who arrives at its spiked
// face. The mode value is the face (2 down, 4 left, 6 right, any other up); placement int1 1 makes the
// spikes deadly.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjToge : public CActObject {
 public:
  static constexpr int32_t kDamage = 1;
  static constexpr int32_t kDeadlyDamage = 99;
  static constexpr int32_t kDamageKind = 1;

  CActObjToge() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  bool IsDeadly() const { return placementInt1_ == 1; }

  // The hit callbacks of the four spiked faces: (tested record, the block's record).
  static void TogeUpHit(CCollision* tested, CCollision* own);
  static void TogeDownHit(CCollision* tested, CCollision* own);
  static void TogeLeftHit(CCollision* tested, CCollision* own);
  static void TogeRightHit(CCollision* tested, CCollision* own);
};
