#pragma once
// The wall spring (object ids 227 and 228): a level line 10 below its position along the side of its tile
// that throws any player whose body spans it sideways at the speed value, away from the wall (mode 4 left,
// any other mode right), first setting the player just clear of the line's end.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjKabeBane : public CActObject {
 public:
  CActObjKabeBane() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  // The hit callbacks of the line: (tested record, the spring's record).
  static void RightHit(CCollision* tested, CCollision* own);
  static void LeftHit(CCollision* tested, CCollision* own);

  int32_t GetFiringCounter() const { return firingCounter_; }
  void VisitFields(IFieldVisitor& visit) const override;

 private:
  bool ThrowsLeft() const { return mode_ == 4; }
  // Turned every update, as the firing animation's start clears the turn.
  void Turn();

  int32_t firingCounter_ = 0;
};
