#pragma once
// The door to another map of the stage (object id 260). A player standing in it who holds up sends the party
// to the map of the door's mode value, starting at the door's target tile (placement int1, int2): the door
// writes both into the per-run state and asks for "CStateIngameMapMove". Its box pushes nothing: the door
// is walked through.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjMapMoveDoor : public CActObject {
 public:
  static constexpr int32_t kImage = 33;
  static constexpr int32_t kLayer = 0;

  CActObjMapMoveDoor() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  // The target tile: placement int1 and int2.
  int32_t GetTargetColumn() const { return placementInt1_; }
  int32_t GetTargetRow() const { return placementInt2_; }

  // The hit callback of the door's box: (tested record, the door's record).
  static void MapMoveDoorHit(CCollision* tested, CCollision* own);
};
