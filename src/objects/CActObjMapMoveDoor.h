#pragma once
// The door to another map of the stage (object id 260). A player standing in it who holds up sends the party
// to the map of the door's mode value, starting at the door's target tile (placement int1, int2): the door
// writes both into the per-run state and asks for "CStateIngameMapMove".
#include <cstdint>
#include <memory>
#include <string>

#include "src/stage/CActObject.h"
#include "src/stage/CSpriteAct.h"

class CCollision;

class CActObjMapMoveDoor : public CActObject {
 public:
  static constexpr int32_t kImage = 33;
  static constexpr int32_t kLayer = 0;

  CActObjMapMoveDoor() = default;

  void Setup(void* param) override;
  void Update() override;
  void ResetPosition() override {}

  // The target tile; Setup takes it from placement int1 and int2.
  void SetTarget(int32_t column, int32_t row) {
    targetColumn_ = column;
    targetRow_ = row;
  }
  int32_t GetTargetColumn() const { return targetColumn_; }
  int32_t GetTargetRow() const { return targetRow_; }

  // The hit callback of the door's box: (tested record, the door's record).
  static void MapMoveDoorHit(CCollision* tested, CCollision* own);

  void VisitFields(IFieldVisitor& visit) const override;

 private:
  int32_t targetColumn_ = 0;
  int32_t targetRow_ = 0;
};
